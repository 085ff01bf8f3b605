// The mirror's start step over a fake engine: the engine client draws into the preview child, the
// mode starts the picture or the logo shows, and the window opens at its saved corner on the screen.
#include "Mirror/CMainFrame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mirror/CPreviewWnd.h"
#include "Mirror/CSettingSheetDlg.h"
#include "Mirror/CStandAloneMode.h"
#include "Mirror/CSuspendRecord.h"
#include "Mirror/MirrorMessage.h"
#include "Mirror/Common/MirrorRegSetting.h"
#include "Mirror/Definition/MirrorProfile.h"
#include "Program/Common/RegSetting.h"
#include "Program/CFxRecWrapper.h"
#include "Interfaces/IKVRCEngine3.h"
#include "Program/FxRecNotify.h"
#include "Program/Setting/Functions/SettingMessage.h"
#include "Program/Setting/Functions/SettingsPolicy.h"
#include "outside/CtrlFactory/CGButton.h"
#include "outside/UILayoutMgr/UILayoutMgr.h"
#include "platform/base/wstr.h"
#include "platform/user/desktop.h"
#include "platform/user/controls_dialog.h"
#include "platform/user/testing.h"
#include "tests/Program/Setting/Functions/EngineFixture.h"
#include "tests/outside/KVRCEngine3/input_records.h"
#include "tests/support/message_pump.h"
#include "tests/support/sandbox.h"

namespace {

// Makes a frame over the fake engine but does not start it: tests change the engine first and then
// call OnUIIndependentUpdate() themselves. Message boxes are answered with OK and their texts land
// in m_messages.
class MirrorStartTest : public settingstest::EngineTest {
 protected:
  // The environment, the profile and the dialog answers are in place before Create(), since making
  // the frame already depends on them.
  void SetUp() override {
    settingstest::EngineTest::SetUp();
    setenv("TX_PROGRAM_DIR", txtest::ProgramBuildDir().c_str(), 1);
    // The remote control reads only what a test writes, never this machine's devices.
    setenv("TX_REMOTE_INPUT", (txtest::SandboxDir() / "remote").c_str(), 1);
    // The frame finds the mirror's skin by the mirror's profile.
    SetProgramProfile(GetMirrorProfile());
    m_engine.videoCaps = {{640, 480, settingstest::kYUY2}};
    // Answers the settings' own messages with OK and drops their text, so m_messages holds message
    // boxes alone.
    SetSettingMessageHandler([](const CString&, UINT) { return IDOK; });
    tx::SetDialogScript([this](const tx::DialogRequest& request) -> std::optional<tx::DialogAnswer> {
      if (request.kind != tx::DialogKind::kMessageBox) return std::nullopt;
      m_messages.push_back(request.text);
      return tx::DialogAnswer{IDOK, {}};
    });
    // 680 wide and 570 high, the size that the corner test calculates with.
    Create(CRect(100, 50, 780, 620));
  }
  void TearDown() override {
    // The frame goes first, while the dialog script and the engine beneath it are still there to
    // answer it.
    m_pFrame.reset();
    txmirror::CMainFrame::ReleaseFrameRegion();
    tx::SetDialogScript(nullptr);
    SetSettingMessageHandler(nullptr);
    // The policy is shared by the whole process, so the main program's is put back for the tests
    // that follow.
    SetSettingsPolicy(GetMainSettingsPolicy());
    settingstest::EngineTest::TearDown();
  }
  // Replaces the frame; the old window is destroyed before the new one is made. A failed ASSERT
  // leaves this function only, so a test that calls it carries on to its next line.
  void Create(const CRect& rect) {
    if (m_pFrame) m_pFrame->DestroyWindow();
    m_pFrame = std::make_unique<txmirror::CMainFrame>();
    ASSERT_TRUE(m_pFrame->CreateEx(0, AfxRegisterWndClass(0), u"mirror", WS_POPUP, rect, nullptr, 0));
  }
  CRect WindowRect() const {
    CRect rect;
    m_pFrame->GetWindowRect(&rect);
    return rect;
  }

  // Builds the expected text from the string resource, so the tests follow the resource and not a
  // fixed wording. With an argument the resource serves as the format.
  static std::u16string Text(UINT nId, const char16_t* szArgument = nullptr) {
    CString strFormat, strText;
    strFormat.LoadString(nId);
    if (szArgument) {
      strText.Format(strFormat, szArgument);
    } else {
      strText = strFormat;
    }
    return strText.GetString();
  }

  std::unique_ptr<txmirror::CMainFrame> m_pFrame;
  std::vector<std::u16string> m_messages;
};

TEST_F(MirrorStartTest, ThePictureGoesIntoThePreviewChildAndStarts) {
  EXPECT_EQ(m_pFrame->OnUIIndependentUpdate(), 0);
  ASSERT_NE(m_pFrame->GetPreviewWnd(), nullptr);
  EXPECT_EQ(m_pFrame->GetPreviewWnd()->GetParent(), m_pFrame.get());
  EXPECT_EQ(m_pFrame->GetPreviewWnd()->GetDlgCtrlID(), 129);
  CRect rcPreview;
  m_pFrame->GetPreviewWnd()->GetWindowRect(&rcPreview);
  m_pFrame->ScreenToClient(&rcPreview);
  // The child has the size of the camera's single format: 660 - 20 = 640 wide and 526 - 46 = 480
  // high.
  EXPECT_EQ(rcPreview, CRect(20, 46, 660, 526));
  // Keeps the preview from painting over sibling windows such as the buttons.
  EXPECT_TRUE(m_pFrame->GetPreviewWnd()->GetStyle() & WS_CLIPSIBLINGS);
  ASSERT_NE(m_pFrame->GetMode(), nullptr);
  EXPECT_EQ(txmirror::CStandAloneMode::GetInstance(), m_pFrame->GetMode());
  // The state is 1 while the picture runs and 0 once the camera is let go.
  EXPECT_EQ(m_engine.nState, 1);
  EXPECT_TRUE(m_pFrame->IsSnapshotEnabled());
  // Armed by the start step and cleared by the first paint.
  EXPECT_TRUE(m_pFrame->IsNotifyAfterPaint());

  // A second run keeps the client, the sheet and the mode, and starts the picture again.
  txapp::CFxRecWrapper* pClient = m_pFrame->GetFxRecWrapper();
  txmirror::CStandAloneMode* pMode = m_pFrame->GetMode();
  // The first start has called this already, so the second run is measured as a difference.
  const int nIMModeCalls = m_engine.Count("SetIMMode");
  m_pFrame->OnUIIndependentUpdate();
  EXPECT_EQ(m_engine.Count("SetIMMode"), nIMModeCalls + 1) << "the layout takes the engine out of IM mode";
  EXPECT_EQ(m_pFrame->GetFxRecWrapper(), pClient);
  EXPECT_EQ(m_pFrame->GetMode(), pMode);
  EXPECT_EQ(m_engine.nState, 1);
}

TEST_F(MirrorStartTest, WithoutACameraTheLogoShowsAndNoPictureStarts) {
  // The list and the selection are separate fields of the fake, so both are emptied. The frame
  // exists by now; what counts is what the engine has at the start step.
  m_engine.cameras.clear();
  m_engine.nSelected = -1;
  m_pFrame->OnUIIndependentUpdate();
  EXPECT_FALSE(m_pFrame->GetSettingSheet()->HasCaptureDevice());
  EXPECT_EQ(m_engine.Count("StartSeamlessPreview"), 0);
  EXPECT_FALSE(m_pFrame->IsSnapshotEnabled());
  ASSERT_NE(m_pFrame->GetPreviewWnd(), nullptr);
  m_pFrame->ShowWindow(SW_SHOW);
  tx::RunUntilIdle();
  // Comparing the whole list also fails on a second box, so this message comes exactly once.
  EXPECT_EQ(m_messages, std::vector<std::u16string>{Text(742)}) << "told once the window shows";
  EXPECT_FALSE(m_pFrame->GetSnapshotButton()->IsWindowEnabled());
  const tx::RenderedWindow shown = tx::RenderWindow(m_pFrame->GetPreviewWnd()->GetSafeHwnd());
  // A plain fill would give a single colour, so more than one shows that something was drawn.
  const std::set<uint32_t> colours(shown.pixels.begin(), shown.pixels.end());
  EXPECT_GT(colours.size(), 1u) << "a picture, not a bare background";
  // Asking for the logo outright must change no pixel, which proves that the picture rendered
  // above was the logo.
  m_pFrame->GetPreviewWnd()->ShowLogo();
  tx::RunUntilIdle();
  EXPECT_EQ(tx::RenderWindow(m_pFrame->GetPreviewWnd()->GetSafeHwnd()).pixels, shown.pixels) << "the logo";
}

// The window opens where it was closed, pulled back onto the screen, and the corner is stored again.
TEST_F(MirrorStartTest, TheWindowOpensAtItsSavedCornerOnTheScreen) {
  // Read at run time, so the expected corners hold for any screen large enough for the window.
  const int nScreenWidth = GetSystemMetrics(SM_CXSCREEN);
  const int nScreenHeight = GetSystemMetrics(SM_CYSCREEN);
  struct Case {
    const char* szName;
    POINT saved;  // {-1, -1}: none stored
    BOOL bFirstStart;
    POINT expected;
  };
  // The frame is made at 100,50 and centred; a saved corner is only read on the first start.
  const POINT centred = {(nScreenWidth - 680) / 2, (nScreenHeight - 570) / 2};
  // On a 1920 x 1080 screen the centred corner is (620, 255), and a corner saved past the edges is
  // pulled back to (1240, 510), where the 680 x 570 window just fits.
  const Case cases[] = {
      {"no corner", {-1, -1}, TRUE, centred},
      {"a corner on the screen", {30, 40}, TRUE, {30, 40}},
      {"a corner past the screen's edges", {nScreenWidth + 500, nScreenHeight + 500}, TRUE,
       {nScreenWidth - 680, nScreenHeight - 570}},
      {"a corner after the first start", {30, 40}, FALSE, centred},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    // Nothing here removes a stored corner, so the case without one has to come first.
    if (c.saved.x >= 0) SetMirrorTopLeft(&c.saved);
    Create(CRect(100, 50, 780, 620));
    // Set between making the frame and the start step, which decides by it whether the saved
    // corner is read.
    m_pFrame->SetFirstStart(c.bFirstStart);
    m_pFrame->OnUIIndependentUpdate();
    const CRect expected(c.expected.x, c.expected.y, c.expected.x + 680, c.expected.y + 570);
    // The layout's own rectangle and the real window are checked apart, as one could move without
    // the other.
    EXPECT_EQ(CRect(m_pFrame->GetLayoutRect()), expected);
    EXPECT_EQ(WindowRect(), expected);
    POINT stored = {-1, -1};
    GetMirrorTopLeft(&stored);
    // What is stored is the corner actually used: the pulled-back one in the third case, and in
    // the fourth the centre, which replaces 30,40.
    EXPECT_EQ(stored.x, c.expected.x);
    EXPECT_EQ(stored.y, c.expected.y);
  }
}

}  // namespace

namespace {

// Starts each test with a usable photo folder, a running picture and a shown window.
class MirrorKeyTest : public MirrorStartTest {
 protected:
  void SetUp() override {
    MirrorStartTest::SetUp();
    SetPhotoWorkFolder(CString(txtest::MakeDir("photos").u16string().c_str()));
    m_pFrame->OnUIIndependentUpdate();
    // No messages are run here, so the first paint is still pending when a test begins; the test
    // of the skin and its title relies on that.
    m_pFrame->ShowWindow(SW_SHOW);
  }
};

TEST_F(MirrorKeyTest, APhotoNeedsAFolderAndACamera) {
  EXPECT_TRUE(m_pFrame->TakeSnapshot());
  EXPECT_EQ(m_engine.Count("TakeSnapshotEx"), 1);
  EXPECT_NE(m_pFrame->GetMode()->GetModeTimer(), 0u) << "the one-second guard runs";

  // A folder that cannot take files: nothing is asked of the engine.
  txtest::WriteFile(txtest::SandboxDir() / "plain-file", "x");
  // A path below a plain file cannot become a folder whatever rights the user has, which a
  // write-protected folder would not guarantee.
  SetPhotoWorkFolder(CString((txtest::SandboxDir() / "plain-file" / "photos").u16string().c_str()));
  EXPECT_FALSE(m_pFrame->TakeSnapshot());
  EXPECT_EQ(m_engine.Count("TakeSnapshotEx"), 1);

  // No camera.
  SetPhotoWorkFolder(CString(txtest::MakeDir("photos").u16string().c_str()));
  m_engine.cameras.clear();
  m_engine.nSelected = -1;
  // The sheet keeps its own device list, so the emptied engine shows there only after a refresh.
  m_pFrame->GetSettingSheet()->RefreshDeviceList(m_pFrame->GetFxRecWrapper(), TRUE, FALSE);
  ASSERT_FALSE(m_pFrame->GetSettingSheet()->HasCaptureDevice());
  EXPECT_FALSE(m_pFrame->TakeSnapshot());
  EXPECT_EQ(m_engine.Count("TakeSnapshotEx"), 1);
}

// The keys the window takes; only F2 with the button on takes a photo and only Alt+F4 closes.
TEST_F(MirrorKeyTest, TheWindowsKeys) {
  // bTaken tells whether the frame used up the key, not whether it did anything: F2 with the
  // button off is taken but gives no photo, while A is left for others.
  struct Case {
    const char* szName;
    UINT nKey;
    BOOL bAlt;
    BOOL bSnapshotOn;
    BOOL bTaken;
    int nPhotos;
    BOOL bCloses;
  };
  const Case cases[] = {
      {"F2", VK_F2, FALSE, TRUE, TRUE, 1, FALSE},
      {"F2 with the button off", VK_F2, FALSE, FALSE, TRUE, 0, FALSE},
      {"F3", VK_F3, FALSE, TRUE, TRUE, 0, FALSE},
      {"F4 alone", VK_F4, FALSE, TRUE, TRUE, 0, FALSE},
      {"Delete", VK_DELETE, FALSE, TRUE, TRUE, 0, FALSE},
      {"F5", VK_F5, FALSE, TRUE, TRUE, 0, FALSE},
      {"A", 'A', FALSE, TRUE, FALSE, 0, FALSE},
      {"Alt+F4", VK_F4, TRUE, TRUE, TRUE, 0, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    const int nBefore = m_engine.Count("TakeSnapshotEx");
    // Set anew for each case, so that none depends on how the one before left the button.
    m_pFrame->EnableSnapshotButton(c.bSnapshotOn);
    EXPECT_EQ(m_pFrame->OnShortcutKey(c.nKey, FALSE, c.bAlt), c.bTaken);
    EXPECT_EQ(m_engine.Count("TakeSnapshotEx") - nBefore, c.nPhotos);
    MSG msg;
    // The filter lets only WM_QUIT through, and removing it keeps one case's quit from counting
    // for the next. Both sides are compared with FALSE because a BOOL may be any non-zero value.
    EXPECT_EQ(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE, c.bCloses != FALSE);
  }
  // Closing stored where the window stands.
  POINT stored = {-1, -1};
  GetMirrorTopLeft(&stored);
  EXPECT_EQ(stored.x, WindowRect().left);
  EXPECT_EQ(stored.y, WindowRect().top);

  m_pFrame->ShowWindow(SW_HIDE);
  EXPECT_FALSE(m_pFrame->OnShortcutKey(VK_F2, FALSE, FALSE)) << "a hidden window takes no key";
}

}  // namespace

namespace {

// The frame's messages after a start on a camera: each case from a running picture.
class MirrorMessageTest : public MirrorKeyTest {};

TEST_F(MirrorMessageTest, TheFramesMessages) {
  // Static, so that the pointer carried in lParam stays good however late it is read.
  static const char16_t kName[] = u"Second Camera";
  const LPARAM lName = reinterpret_cast<LPARAM>(kName);
  // One message and its whole effect: the result, the snapshot state afterwards, the one box
  // shown, if any, and the photos taken.
  struct Case {
    const char* szName;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;
    BOOL bSnapshotAfter;
    std::u16string message_shown;  // empty: none
    int nPhotos;
  };
  // The hit test passes screen point 0,0 and still gets HTCAPTION, by which the system lets a
  // window be dragged. TRUE for the erase message means that no background is left to paint. Both
  // auto-selection results show text 740 with the camera's name; only the failed one turns the
  // snapshot off.
  const Case cases[] = {
      {"hit test", WM_NCHITTEST, 0, 0, HTCAPTION, TRUE, {}, 0},
      {"erase", WM_ERASEBKGND, 0, 0, TRUE, TRUE, {}, 0},
      {"end of session asked", WM_QUERYENDSESSION, 0, 0, TRUE, TRUE, {}, 0},
      {"snapshot command", WM_COMMAND, 144, 0, 0, TRUE, {}, 1},
      {"auto-selection done", WM_FXREC_AUTOSELECT_OK, 0, lName, 0, TRUE, Text(740, kName), 0},
      {"auto-selection failed", WM_FXREC_AUTOSELECT_FAILED, 0, lName, 0, FALSE, Text(740, kName), 0},
      {"device error", txmirror::WM_DEVICE_ERROR_REFRESH, 0, 0, 0, FALSE, {}, 0},
      {"camera removed", WM_FXREC_DEVICE_REMOVED, 0, 0, 0, FALSE, Text(739), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    // Some cases stop the picture, so each begins by starting it again. The removal has to stay
    // last: it leaves no camera selected to restart from.
    m_pFrame->OnRestartStandalonePreview();
    ASSERT_TRUE(m_pFrame->IsSnapshotEnabled());
    m_messages.clear();
    const int nBefore = m_engine.Count("TakeSnapshotEx");
    // SendMessage returns after the handler has run, so the checks below need no message pumping.
    EXPECT_EQ(m_pFrame->SendMessage(c.message, c.wParam, c.lParam), c.result);
    EXPECT_EQ(m_pFrame->IsSnapshotEnabled(), c.bSnapshotAfter);
    EXPECT_EQ(m_messages, c.message_shown.empty() ? std::vector<std::u16string>{}
                                                  : std::vector<std::u16string>{c.message_shown});
    EXPECT_EQ(m_engine.Count("TakeSnapshotEx") - nBefore, c.nPhotos);
  }
  // The removal left no camera selected; the timer of the photo ends on its message.
  EXPECT_EQ(m_pFrame->GetFxRecWrapper()->GetCurrentDeviceIndex(), -1);
  m_pFrame->SendMessage(WM_COMMAND, 144, 0);
  // Sends the timer's message by hand instead of waiting for the second to pass.
  m_pFrame->SendMessage(WM_TIMER, 3, 0);
  EXPECT_EQ(m_pFrame->GetMode()->GetModeTimer(), 0u);
}

TEST_F(MirrorMessageTest, TheCloseButtonKeepsTheCornerAndEndsTheProgram) {
  // Moved away from where the start step put it, so the corner found below can only have been
  // stored after the move. SWP_NOSIZE makes the zero width and height irrelevant.
  m_pFrame->SetWindowPos(nullptr, 200, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // 134 is the close button's control id.
  m_pFrame->SendMessage(WM_COMMAND, 134, 0);
  MSG msg;
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  POINT stored = {-1, -1};
  GetMirrorTopLeft(&stored);
  EXPECT_EQ(stored.x, 200);
  EXPECT_EQ(stored.y, 120);
}

}  // namespace

namespace {

// The engine's device notice reaches the frame once and is handled after it returns.
TEST_F(MirrorMessageTest, TheCameraGoesToTheLogoAndANewOneIsOffered) {
  ASSERT_TRUE(m_pFrame->IsSnapshotEnabled());
  // A copy, because the engine's list is about to change and a reference into it could dangle.
  const kvtest::FakeCameraEntry second = m_engine.cameras[1];
  // Set before the notice is sent, so that the new list is ready when the frame gets to handle it.
  m_engine.nextCameras = std::vector<kvtest::FakeCameraEntry>{second};
  static const char16_t kGone[] = u"\\\\?\\usb#vid_1d6b&pid_0100&mi_00#1#{guid}\\global";
  m_pFrame->SendMessage(WM_KVFXREC_DEVICECHANGE, reinterpret_cast<WPARAM>(kGone), 0);
  EXPECT_TRUE(m_messages.empty()) << "handled after the engine's call returns";
  tx::RunUntilIdle();
  EXPECT_FALSE(m_pFrame->IsSnapshotEnabled());
  EXPECT_EQ(m_engine.nState, 0);
  // Stops the test on an empty list, where back() would be undefined. Only the last text is
  // compared, so other boxes may come before it.
  ASSERT_FALSE(m_messages.empty());
  EXPECT_EQ(m_messages.back(), Text(739));

  m_messages.clear();
  // Lives to the end of the test, so the path pointer sent below is still good when the notice is
  // handled later.
  const kvtest::FakeCameraEntry third = {u"Third Camera", u"\\\\?\\usb#vid_1d6b&pid_0102&mi_00#3#{guid}\\global"};
  m_engine.nextCameras = std::vector<kvtest::FakeCameraEntry>{second, third};
  m_pFrame->SendMessage(WM_KVFXREC_DEVICECHANGE, reinterpret_cast<WPARAM>(third.path.c_str()), 0);
  tx::RunUntilIdle();
  // Exactly one box: the second camera was there before and is not offered again.
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(m_messages[0], Text(741, u"Third Camera"));
}

}  // namespace

namespace {

// A record key on the remote control takes a photo; other keys only bring the window forward.
TEST_F(MirrorMessageTest, TheRemoteControlsRecordKeyTakesAPhoto) {
  // The input source has to exist before the frame that reads it. SetUp made its frame without
  // one, so a new frame is created and started here.
  txtest::InputFifo fifo(txtest::SandboxDir() / "remote");
  Create(CRect(100, 50, 780, 620));
  m_pFrame->OnUIIndependentUpdate();
  m_pFrame->ShowWindow(SW_SHOW);
  ASSERT_TRUE(m_pFrame->IsSnapshotEnabled());
  ASSERT_TRUE(fifo.Connect()) << "the frame's remote-control engine reads the test's source";
  // A press (1) and a release (0) together make one photo; a release that counted too would give
  // two.
  ASSERT_TRUE(fifo.Write(txtest::Bytes({txtest::KeyRecord(KEY_RECORD, 1), txtest::KeyRecord(KEY_RECORD, 0)})));
  // The key travels through the input source and then the message queue, so the test pumps until
  // the photo is asked for, for at most 30 seconds.
  EXPECT_TRUE(txtest::PumpMessagesUntil([this] { return m_engine.Count("TakeSnapshotEx") == 1; }, 30000));

  // Key codes sent straight to the frame, past the input source. These three leave the count at 1,
  // and 48 below raises it to 2.
  for (WPARAM wCode : {WPARAM{1}, WPARAM{10001}, WPARAM{53}}) {
    SCOPED_TRACE(wCode);
    EXPECT_EQ(m_pFrame->SendMessage(WM_MIRROR_REMOTE_KEY, wCode, 0), 0);
    EXPECT_EQ(m_engine.Count("TakeSnapshotEx"), 1);
  }
  m_pFrame->SendMessage(WM_MIRROR_REMOTE_KEY, 48, 0);
  EXPECT_EQ(m_engine.Count("TakeSnapshotEx"), 2);

  // By name, the record key in any case and nothing else.
  const struct {
    const char16_t* szName;
    int nPhotos;
  } names[] = {{u"record", 1}, {u"RECORDS", 0}, {u"PLAY", 0}, {u"", 0}, {nullptr, 0}};
  // RECORDS shows that the whole name is compared and not just its beginning; an empty name and a
  // null pointer must both do nothing.
  for (const auto& n : names) {
    SCOPED_TRACE(n.szName ? tx::ToUtf8(n.szName) : "null");
    const int nBefore = m_engine.Count("TakeSnapshotEx");
    m_pFrame->OnRemoteKeyName(n.szName);
    EXPECT_EQ(m_engine.Count("TakeSnapshotEx") - nBefore, n.nPhotos);
  }
}

}  // namespace

namespace {

// The window as made: its two buttons, the title on the skin, and the first paint after the start
// step bringing it forward; the desktop kept awake while it exists.
TEST_F(MirrorKeyTest, TheSkinHasItsButtonsAndTitleAndTheDesktopStaysAwake) {
  CGButton* pClose = m_pFrame->GetCloseButton();
  CGButton* pSnapshot = m_pFrame->GetSnapshotButton();
  ASSERT_NE(pClose, nullptr);
  ASSERT_NE(pSnapshot, nullptr);
  EXPECT_EQ(pClose->GetDlgCtrlID(), 134);
  EXPECT_EQ(pSnapshot->GetDlgCtrlID(), 144);
  CString strText;
  pClose->GetWindowText(strText);
  EXPECT_EQ(std::u16string(strText.GetString()), Text(134));
  pSnapshot->GetWindowText(strText);
  // Here the control id and the text differ: the button is 144 and its caption is string 145.
  EXPECT_EQ(std::u16string(strText.GetString()), Text(145));
  EXPECT_TRUE(pClose->GetTooltip().IsEmpty());
  EXPECT_TRUE(pSnapshot->IsWindowEnabled()) << "the picture runs";

  // Still the first start, since SetUp ran no messages. RunUntilIdle() then lets the first paint
  // through, which clears both flags.
  EXPECT_TRUE(m_pFrame->IsFirstStart());
  tx::RunUntilIdle();
  EXPECT_FALSE(m_pFrame->IsFirstStart()) << "the first paint told that everything was drawn";
  EXPECT_FALSE(m_pFrame->IsNotifyAfterPaint());
  EXPECT_TRUE(m_messages.empty()) << "the engine has a camera";

  // The product title in its grey on the skin's title band.
  const tx::RenderedWindow shown = tx::RenderWindow(m_pFrame->GetSafeHwnd());
  // Taken from the skin's layout, so the search follows the title if the skin moves it.
  const CRect rcTitle = m_pFrame->GetSkinLayout()->GetRectTag(u"IDR_PRODUCT_TITLE");
  ASSERT_FALSE(rcTitle.IsRectEmpty());
  int nTitlePixels = 0;
  for (int y = rcTitle.top; y < rcTitle.bottom; ++y) {
    for (int x = rcTitle.left; x < rcTitle.right; ++x) {
      const uint32_t pixel = shown.At(x, y);
      const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
      // Counts neutral greys from 0x50 to 0x66: 0x5A5A5A counts, 0x5A5A60 does not because its
      // channels differ. The range leaves room for shades that text smoothing produces.
      if (r == g && g == b && r >= 0x50 && r <= 0x66) ++nTitlePixels;
    }
  }
  EXPECT_GT(nTitlePixels, 20) << "no title drawn";
  CString strCaption;
  m_pFrame->GetWindowText(strCaption);
  EXPECT_EQ(std::u16string(strCaption.GetString()), Text(163)) << "the desktop's title is the drawn caption";

  EXPECT_FALSE(tx::IsScreenSaverActive());
  // Masked to the two flags in question, as the state can carry others such as ES_CONTINUOUS.
  EXPECT_EQ(tx::ProcessExecutionState() & (ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED),
            ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
  // A setting change with flags 0 switches the screen saver off again.
  SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, 0);
  m_pFrame->SendMessage(WM_SETTINGCHANGE, 0, 0);
  EXPECT_FALSE(tx::IsScreenSaverActive());
  m_pFrame->DestroyWindow();
  // Destroying the window has to undo both measures, or the desktop would stay awake after the
  // mirror is gone.
  EXPECT_TRUE(tx::IsScreenSaverActive());
  EXPECT_EQ(tx::ProcessExecutionState() & (ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED), 0u);
}

// Sleep and wake, and the session's switches, each from a running picture.
TEST_F(MirrorKeyTest, ASleepLetsTheCameraGoAndTheWakeTakesItAgain) {
  // Gets the pending first paint out of the way, so the sleep starts from a settled window.
  tx::RunUntilIdle();
  ASSERT_EQ(m_engine.nState, 1);
  const CString strCamera = m_pFrame->GetSettingSheet()->GetCurrentDeviceName();
  ASSERT_FALSE(strCamera.IsEmpty());

  EXPECT_TRUE(m_pFrame->SendMessage(WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0));
  EXPECT_EQ(m_engine.nState, 0) << "the camera is let go";
  // The record exists from the sleep notice until the resume and holds the name of the camera to
  // take up again.
  ASSERT_NE(m_pFrame->GetSuspendRecord(), nullptr);
  EXPECT_EQ(m_pFrame->GetSuspendRecord()->GetDeviceName(), strCamera);
  // The notice that follows on this system keeps the same camera.
  EXPECT_TRUE(m_pFrame->SendMessage(WM_POWERBROADCAST, PBT_APMSUSPEND, 0));
  // This notice comes when the camera is already off; taking the record anew from the present
  // state could lose the name.
  ASSERT_NE(m_pFrame->GetSuspendRecord(), nullptr);
  EXPECT_EQ(m_pFrame->GetSuspendRecord()->GetDeviceName(), strCamera);
  // A start step meanwhile leaves the camera alone.
  m_pFrame->OnUIIndependentUpdate();
  EXPECT_EQ(m_engine.nState, 0);

  // The system sends this notice at every wake and PBT_APMRESUMESUSPEND when a user is there, so
  // the record has to outlast the first for the second to use it.
  EXPECT_TRUE(m_pFrame->SendMessage(WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0));
  EXPECT_NE(m_pFrame->GetSuspendRecord(), nullptr) << "only the resume notices act";
  EXPECT_TRUE(m_pFrame->SendMessage(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0));
  EXPECT_EQ(m_engine.nState, 1) << "the picture runs again";
  EXPECT_TRUE(m_pFrame->IsSnapshotEnabled());
  EXPECT_EQ(m_pFrame->GetSuspendRecord(), nullptr);
  // One box for the whole cycle of sleep and wake.
  EXPECT_EQ(m_messages, std::vector<std::u16string>{Text(738)});

  // A resume with no camera kept starts nothing.
  m_messages.clear();
  // Stopped without a sleep notice, so there is no record and the resume has nothing to take up.
  m_pFrame->GetMode()->StopPreview();
  const int nStarts = m_engine.Count("StartSeamlessPreview");
  m_pFrame->SendMessage(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0);
  EXPECT_EQ(m_engine.Count("StartSeamlessPreview"), nStarts);
  EXPECT_FALSE(m_pFrame->IsSnapshotEnabled());
  EXPECT_TRUE(m_messages.empty());
}

TEST_F(MirrorKeyTest, TheSessionsSwitches) {
  tx::RunUntilIdle();
  ASSERT_EQ(m_engine.nState, 1);
  // Another user takes the console: the logo shows, the camera keeps running.
  EXPECT_EQ(m_pFrame->SendMessage(WM_WTSSESSION_CHANGE, WTS_CONSOLE_DISCONNECT, 0), 0);
  EXPECT_EQ(m_engine.nState, 1);

  // Back at the console with the camera stopped: the picture starts again and the window shows.
  m_pFrame->GetMode()->StopPreview();
  // Minimised as well as stopped, so the return has both the picture and the window to bring back.
  m_pFrame->ShowWindow(SW_MINIMIZE);
  m_pFrame->SendMessage(WM_WTSSESSION_CHANGE, WTS_CONSOLE_CONNECT, 0);
  EXPECT_EQ(m_engine.nState, 1);
  EXPECT_TRUE(m_pFrame->IsSnapshotEnabled());
  EXPECT_TRUE(m_pFrame->IsWindowVisible());
  // Checked besides IsWindowVisible(), because a minimised window still counts as visible.
  EXPECT_FALSE(m_pFrame->IsIconic());

  m_pFrame->ShowWindow(SW_MINIMIZE);
  // Unlocking brings the window back in the same way as returning to the console.
  m_pFrame->SendMessage(WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 0);
  EXPECT_TRUE(m_pFrame->IsWindowVisible());
  EXPECT_FALSE(m_pFrame->IsIconic());
  // Locking must neither start nor stop the picture: the count rules out a restart that the state
  // alone would hide.
  const int nStarts = m_engine.Count("StartSeamlessPreview");
  m_pFrame->SendMessage(WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0);
  EXPECT_EQ(m_engine.Count("StartSeamlessPreview"), nStarts);
  EXPECT_EQ(m_engine.nState, 1);
}

}  // namespace
