/*
 * Opens a real main window inside the test process and compares what its controls, region,
 * rendered pixels and hit tests report with fixed expectations. The fixture's Open sets the screen
 * size, creates the frame, runs its first mode switch and pumps messages until it settles, while a
 * dialog script answers message boxes and records whether the overlay was up. Settings that the
 * start reads, such as the saved corner or the program folder, must therefore be in place before
 * Open. The last three tests need no window: they check installed files, black list matching and
 * the process-wide, reference-counted locks.
 */
#include "Program/CMainFrame.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "Program/CProgramLock.h"
#include "Program/CStandAloneMode.h"
#include "Program/Common/RegSetting.h"
#include "Program/Component/CPreviewWnd.h"
#include "Program/Component/CTextStatic.h"
#include "Program/Resource.h"
#include "outside/CtrlFactory/CtrlFactory.h"
#include "platform/base/debug.h"
#include "platform/base/wstr.h"
#include "platform/gdi/gdi.h"
#include "platform/user/paint.h"
#include "tests/Program/MainFrame/MainFrameFixture.h"

namespace fs = std::filesystem;

namespace {

using txtest::MainFrameTest;

// Packs a point as WM_NCHITTEST expects it, x in the low word and y in the high word. The masks
// keep a negative x from spilling into y. For example, (204, 89) becomes 0x005900CC.
LPARAM ScreenPoint(int x, int y) {
  return static_cast<LPARAM>((static_cast<DWORD>(y & 0xFFFF) << 16) | static_cast<DWORD>(x & 0xFFFF));
}

struct Shown {
  UINT nId;
  bool bVisible;
  bool bEnabled;
};

// A missing control ends this helper through ASSERT_NE, but not the calling test. A wrong state is
// only recorded, so one run reports each mismatch up to that point. Comparing with FALSE turns any
// nonzero BOOL into true before it meets the expected bool.
void ExpectControls(CMainFrame* pFrame, const std::vector<Shown>& controls, const char* szWhen) {
  for (const Shown& c : controls) {
    CWnd* pWnd = pFrame->GetDlgItem(static_cast<int>(c.nId));
    ASSERT_NE(pWnd, nullptr) << "control " << c.nId << " " << szWhen;
    EXPECT_EQ(pWnd->IsWindowVisible() != FALSE, c.bVisible) << "control " << c.nId << " visible " << szWhen;
    EXPECT_EQ(pWnd->IsWindowEnabled() != FALSE, c.bEnabled) << "control " << c.nId << " enabled " << szWhen;
  }
}

// A null window gives an empty string because the buffer starts zeroed. Text beyond 127 characters
// is cut to leave room for the terminator.
std::string TextOf(CWnd* pWnd) {
  WCHAR szText[128] = {};
  if (pWnd) GetWindowTextW(pWnd->GetSafeHwnd(), szText, 128);
  return tx::ToUtf8(szText);
}

TEST_F(MainFrameTest, WithoutACameraTheWindowOpensWithTheCaptureButtonsOffAndSaysSo) {
  CMainFrame* pFrame = Open(1024, 768);
  ASSERT_TRUE(pFrame->GetSafeHwnd());
  EXPECT_EQ(pFrame->GetCurMode(), CMainFrame::kModeStandAloneSmall);
  EXPECT_FALSE(pFrame->IsSwitching());
  EXPECT_FALSE(pFrame->IsDuringInitialize());
  EXPECT_EQ(pFrame->GetUIIndependentStep(), -1);
  // Visible and enabled are checked separately: most hidden buttons here stay enabled, while the
  // capture buttons are shown but disabled.
  ExpectControls(pFrame,
                 {
                     {IDC_BUTTON_MINIMUM, true, true},
                     {IDC_BUTTON_CLOSE, true, true},
                     {IDC_BUTTON_TAB_FRAME, true, true},
                     {IDC_BUTTON_TAB_EFFECT, true, true},
                     {IDC_BUTTON_TAB_DISTORTION, true, true},
                     {IDC_BUTTON_TAB_AVATAR, true, true},
                     {IDC_BUTTON_CLEAR_EFFECT, true, true},
                     {IDC_BUTTON_SNAPSHOT, true, false},
                     {IDC_BUTTON_BURST, true, false},
                     {IDC_BUTTON_CAPTURE, true, false},
                     {IDC_BUTTON_FREE_HAND_DRAW_OPEN, true, false},
                     {IDC_BUTTON_SET, true, false},
                     {IDC_BUTTON_STOP_CAPTURE, false, false},
                     {IDC_BUTTON_FREE_HAND_DRAW_CLOSE, false, true},
                     {IDC_BUTTON_FREE_HAND_DRAW, false, true},
                     {IDC_BUTTON_EMOTION_NORMAL_ICON, false, true},
                     {IDC_BUTTON_LIST_SMALL_ICON, false, true},
                     {IDC_BUTTON_COUNT_DOWN, false, true},
                     {IDC_BUTTON_IMPORT_EFFECT, false, true},
                     {IDC_BUTTON_README, false, true},
                     {IDC_BUTTON_HELP, false, true},
                     {IDC_BUTTON_SNAPSHOT_KIND, false, true},
                     {IDC_BUTTON_MAIL, false, true},
                     {IDC_BUTTON_PRINT, false, true},
                     {IDC_COMBOBOX_FILE_KIND, true, true},
                     {IDS_COMBOBOX_ALL_CAPTURE_TEXT, false, true},
                 },
                 "without a camera");
  EXPECT_EQ(pFrame->GetButton(IDC_BUTTON_TAB_FRAME)->GetCheck(), 1);
  EXPECT_EQ(pFrame->GetButton(IDC_BUTTON_TAB_EFFECT)->GetCheck(), 0);
  EXPECT_EQ(TextOf(pFrame->GetButton(IDC_BUTTON_SET)), "Settings");
  EXPECT_EQ(TextOf(pFrame->GetButton(IDC_BUTTON_CAPTURE)), "Record");
  EXPECT_EQ(TextOf(pFrame->GetButton(IDC_BUTTON_SNAPSHOT)), "Snapshot");
  EXPECT_EQ(TextOf(pFrame->GetButton(IDC_BUTTON_STOP_CAPTURE)), "Stop");
  CTextStatic* pLabel = pFrame->GetElapsedLabel();
  ASSERT_NE(pLabel, nullptr);
  EXPECT_FALSE(pLabel->IsWindowVisible());
  ASSERT_NE(pFrame->GetStandAloneMode(), nullptr);
  EXPECT_TRUE(pFrame->GetStandAloneMode()->GetPreviewWindow()->IsWindowVisible());

  // The one message of this start: no camera, with the overlay under it.
  CString strNoCamera;
  ASSERT_TRUE(strNoCamera.LoadString(742));
  // The script pushes to both vectors for each box, so index 0 of each describes the same message.
  // The fatal size check also guards the indexing below.
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(m_messages[0], strNoCamera.str());
  EXPECT_TRUE(m_overlayDuringMessage[0]);
  EXPECT_EQ(pFrame->GetDlgItem(CMainFrame::kOverlayId), nullptr) << "the overlay went with the message";

  // Later paints do not start the staged updates again.
  pFrame->Invalidate(FALSE);
  tx::RunUntilIdle();
  EXPECT_EQ(pFrame->GetUIIndependentStep(), -1);
  EXPECT_EQ(m_messages.size(), 1u);

  // A snapshot without a camera does nothing and writes nothing.
  pFrame->OnSnapshotButton();
  EXPECT_TRUE(ListedFiles().empty());
  EXPECT_FALSE(pFrame->IsBusy());
}

// The layout a screen gives, the window's shape and its drag band; the screen's class is read
// once per process, so each size has a test of its own.
struct LayoutCase {
  int nScreenWidth;
  int nScreenHeight;
  int nMode;
  int nWidth;
  int nHeight;
  // Height of the drag band, counted from the window's top: row nStrip - 1 still drags, row nStrip
  // is already client area.
  int nStrip;
};

class MainFrameLayoutTest : public MainFrameTest {
 protected:
  void Check(const LayoutCase& c) {
    CMainFrame* pFrame = Open(c.nScreenWidth, c.nScreenHeight);
    EXPECT_EQ(pFrame->GetCurMode(), c.nMode);
    CRect rcWindow;
    pFrame->GetWindowRect(&rcWindow);
    EXPECT_EQ(rcWindow.Width(), c.nWidth);
    EXPECT_EQ(rcWindow.Height(), c.nHeight);
    // Integer division rounds the margin down. On 1024 x 768 the 1015 x 730 window lands at (9 /
    // 2, 38 / 2) = (4, 19); on 1280 x 1024 the 1250 x 960 one lands at (15, 32).
    EXPECT_EQ(rcWindow.left, (c.nScreenWidth - c.nWidth) / 2) << "centred: nothing saved";
    EXPECT_EQ(rcWindow.top, (c.nScreenHeight - c.nHeight) / 2);

    // The region is the background picture less its magenta: the rounded corners are cut.
    HRGN hRegion = CreateRectRgn(0, 0, 0, 0);
    // GetWindowRgn copies into a region that must already exist, hence the empty one made first.
    // ERROR would mean that the window has no region at all. The copy belongs to the test, which
    // deletes it below.
    ASSERT_NE(GetWindowRgn(pFrame->GetSafeHwnd(), hRegion), ERROR);
    EXPECT_FALSE(PtInRegion(hRegion, 0, 0));
    EXPECT_FALSE(PtInRegion(hRegion, c.nWidth - 1, c.nHeight - 1));
    EXPECT_TRUE(PtInRegion(hRegion, c.nWidth / 2, c.nHeight / 2));
    // A point close to the corner is already inside, so the cut stays small.
    EXPECT_TRUE(PtInRegion(hRegion, 12, 12));
    DeleteObject(hRegion);
    const tx::RenderedWindow render = tx::RenderWindow(pFrame->GetSafeHwnd());
    ASSERT_EQ(render.width, c.nWidth);
    EXPECT_EQ(render.At(0, 0), 0u) << "outside the shape nothing is drawn";
    // The top byte of a pixel is its alpha, so this asks for full opacity 20 rows below the drag
    // band, whatever the colour there.
    EXPECT_EQ(render.At(c.nWidth / 2, c.nStrip + 20) >> 24, 0xFFu);

    // The caption band drags the window; its edges and the band's bottom row do not.
    const LPARAM inside = ScreenPoint(rcWindow.left + 200, rcWindow.top + c.nStrip - 1);
    // Hit tests take screen coordinates, so the window's corner is added. In the small layout,
    // with its top at 19 and a strip of 71, the point inside is at row 89 and this one at row 90.
    const LPARAM below = ScreenPoint(rcWindow.left + 200, rcWindow.top + c.nStrip);
    // Row 10 lies within the band's height, so it is the leftmost column alone that makes this
    // point client area.
    const LPARAM edge = ScreenPoint(rcWindow.left, rcWindow.top + 10);
    EXPECT_EQ(pFrame->SendMessage(WM_NCHITTEST, 0, inside), HTCAPTION);
    EXPECT_EQ(pFrame->SendMessage(WM_NCHITTEST, 0, below), HTCLIENT);
    EXPECT_EQ(pFrame->SendMessage(WM_NCHITTEST, 0, edge), HTCLIENT);
  }
};

TEST_F(MainFrameLayoutTest, AScreenBelow1280x1024GetsTheSmallLayout) {
  Check({1024, 768, CMainFrame::kModeStandAloneSmall, 1015, 730, 71});
}

// Open passes the small mode to SwitchMode on every screen, so getting the large one here shows
// that the frame chooses by screen size.
TEST_F(MainFrameLayoutTest, A1280x1024ScreenGetsTheLargeLayout) {
  Check({1280, 1024, CMainFrame::kModeStandAloneLarge, 1250, 960, 80});
}

TEST_F(MainFrameTest, ASavedCornerPlacesTheWindowAndOneOffTheScreenIsPulledBack) {
  struct Case {
    POINT saved;
    POINT want;
  };
  // 1024 x 768: the small window, 1015 x 730.
  const Case cases[] = {
      {{5, 20}, {5, 20}},
      {{4000, 3000}, {1024 - 1015, 768 - 730}},
  };
  // The first corner fits, as 5 + 1015 = 1020 and 20 + 730 = 750 stay within 1024 x 768, and is
  // kept. The second is moved to (9, 38), where the window's right and bottom edges meet the
  // screen's. The corner is saved before Open because the frame is placed during it.
  for (const Case& c : cases) {
    SetStandaloneTopLeft(&c.saved);
    CMainFrame* pFrame = Open(1024, 768);
    CRect rcWindow;
    pFrame->GetWindowRect(&rcWindow);
    EXPECT_EQ(rcWindow.left, c.want.x) << c.saved.x;
    EXPECT_EQ(rcWindow.top, c.want.y) << c.saved.y;
    // The next Open overwrites the fixture's frame pointer without freeing the old frame, so each
    // round has to close its own.
    Close();
  }
}

TEST_F(MainFrameTest, EachMessageBoxHasItsOwnOverlayAndTheFrameEndsWholly) {
  CMainFrame* pFrame = Open(1024, 768);
  // Opening without a camera has already recorded one message. Both vectors are cleared together
  // so that their indices keep matching.
  m_messages.clear();
  m_overlayDuringMessage.clear();
  CPreviewWnd* pPreview = pFrame->GetStandAloneMode()->GetPreviewWindow();
  pFrame->MessageBoxText(u"first", MB_OK, 0);
  pFrame->MessageBoxId(1257, MB_OK, 0);
  ASSERT_EQ(m_messages.size(), 2u);
  EXPECT_TRUE(m_overlayDuringMessage[0]);
  EXPECT_TRUE(m_overlayDuringMessage[1]);
  EXPECT_FALSE(pFrame->IsModalOverlayShown());
  EXPECT_TRUE(pPreview->IsWindowVisible()) << "the preview comes back after the modal phase";
  EXPECT_FALSE(pFrame->AreListsBusy());

  pFrame->BeginModal();
  EXPECT_TRUE(pFrame->IsModalOverlayShown());
  EXPECT_FALSE(pPreview->IsWindowVisible());
  EXPECT_FALSE(pFrame->GetDlgItem(IDC_BUTTON_SNAPSHOT)->IsWindowVisible());
  EXPECT_TRUE(pFrame->AreListsBusy());
  // The handle is kept to show that a second BeginModal reuses this same window, and later that
  // the window is gone.
  const HWND hOverlay = pFrame->GetDlgItem(CMainFrame::kOverlayId)->GetSafeHwnd();
  pFrame->BeginModal();
  EXPECT_EQ(pFrame->GetDlgItem(CMainFrame::kOverlayId)->GetSafeHwnd(), hOverlay) << "one overlay at a time";
  // One EndModal removes the overlay even after two BeginModal calls. The second call below then
  // has no overlay to remove, and the snapshot button and preview must be visible after it.
  pFrame->EndModal();
  EXPECT_FALSE(IsWindow(hOverlay));
  pFrame->EndModal();
  EXPECT_TRUE(pFrame->GetDlgItem(IDC_BUTTON_SNAPSHOT)->IsWindowVisible());
  EXPECT_TRUE(pPreview->IsWindowVisible());

  // Teardown: the children, the mode and both program-wide locks go with the window.
  EXPECT_GE(CProgramLock::CaptureLock().GetRefCount(), 1);
  // Both handles are read before DestroyWindow, because the mode that gives access to the preview
  // goes with the window. The frame object itself outlives its window: it is still queried below,
  // and the fixture's Close deletes it.
  const HWND hPreview = pPreview->GetSafeHwnd();
  const HWND hFrame = pFrame->GetSafeHwnd();
  pFrame->DestroyWindow();
  EXPECT_FALSE(IsWindow(hFrame));
  EXPECT_FALSE(IsWindow(hPreview));
  EXPECT_EQ(pFrame->GetStandAloneMode(), nullptr);
  EXPECT_EQ(pFrame->GetLayoutMgr(), nullptr);
  EXPECT_FALSE(CProgramLock::CaptureLock().Exists());
  EXPECT_FALSE(CProgramLock::ChannelLock().Exists());
}

TEST_F(MainFrameTest, ASkinWithoutItsBackgroundOpensPlainAndNamesTheTag) {
  // The skin is copied to a folder of the test's own, so that removing an entry leaves the build's
  // skin intact for other tests.
  const fs::path program = txtest::MakeDir("bin");
  fs::copy(txtest::ProgramBuildDir() / "Skin", program / "Skin", fs::copy_options::recursive);
  fs::copy_file(txtest::ProgramBuildDir() / "Resource.h", program / "Resource.h");
  const fs::path layout = program / "Skin" / "skin_MainFrame.xml";
  std::string xml = txtest::ReadFile(layout);
  // [^>]* cannot run past the end of the element, so only the Image entry with this tag is dropped
  // and the rest of the layout stays valid.
  xml = std::regex_replace(xml, std::regex("<Image tag=\"IDP_BACKGROUND_STD_SMALL\"[^>]*/>"), "");
  txtest::WriteFile(layout, xml);
  // Replaces the folder that SetUp chose, and has to come before Open, which looks up the skin
  // folders. SetUp sets it anew for each test of the fixture.
  setenv("TX_PROGRAM_DIR", program.c_str(), 1);
  std::u16string trace;
  tx::SetDebugSink([&trace](std::u16string_view text) { trace += text; });
  CMainFrame* pFrame = Open(1024, 768);
  // The sink holds a reference to the local trace, so it is removed before trace can go out of
  // scope.
  tx::SetDebugSink(nullptr);
  ASSERT_TRUE(pFrame->GetSafeHwnd());
  EXPECT_NE(tx::ToUtf8(trace).find("lacks IDP_BACKGROUND_STD_SMALL"), std::string::npos) << tx::ToUtf8(trace);
  const tx::RenderedWindow render = tx::RenderWindow(pFrame->GetSafeHwnd());
  ASSERT_GT(render.width, 0);
  // Opaque at the very corner, where the normal layouts render 0: without the picture no corner is
  // cut.
  EXPECT_EQ(render.At(0, 0), 0xFF1E222Au) << "a plain, rectangular face";
  EXPECT_TRUE(pFrame->GetDlgItem(IDC_BUTTON_CLOSE)->IsWindowVisible()) << "the window can still be closed";
}

// The pictures and sounds the main window and its modes load by path, not by tag.
TEST(MainFrameSkinFiles, EveryFileTheWindowLoadsByPathIsInstalled) {
  const fs::path bin = txtest::ProgramBuildDir();
  const fs::path layout = bin / "Skin" / "1024x768" / "MainFrame";
  // The small and large sets spell their names differently, such as STD_ScrollVThumb and
  // STD_scroll_v_thumb, and on a case-sensitive file system the spelling must match exactly.
  for (const char* szFile : {"Small/STD_L_ScrollBg.png", "Small/STD_ScrollVThumb.png", "Small/STD_ScrollBg.png",
                             "Small/STD_ScrollHThumb.png", "Small/STD_R_ScrollBg.png", "Large/STD_L_scroll_bg.png",
                             "Large/STD_scroll_v_thumb.png", "Large/STD_ScrollBg.png", "Large/STD_ScrollHThumb.png",
                             "Large/STD_R_scroll_bg.png"}) {
    EXPECT_TRUE(fs::exists(layout / szFile)) << szFile;
  }
  for (const char* szFile : {"Skin/Common/splash.png", "Skin/Common/wait.png", "snapshot.wav", "Logo.jpg"}) {
    EXPECT_TRUE(fs::exists(bin / szFile)) << szFile;
  }
}

TEST(MainFrameBlackList, OnlyARowNamingAllThreeValuesListsTheMachine) {
  const fs::path folder = txtest::MakeDir("blacklist");
  const fs::path ini = folder / "black_list.ini";
  txtest::WriteFile(ini,
                    "[AVATAR]\n"
                    "BLACK_0_BaseBoardProduct=B1\nBLACK_0_SystemProductName=P1\nBLACK_0_ProcessorName=C1\n"
                    "BLACK_1_BaseBoardProduct=B2\nBLACK_1_SystemProductName=P2\nBLACK_1_ProcessorName=C2\n");
  const std::u16string path = tx::FromUtf8(ini.string());
  struct Case {
    const char16_t* szBoard;
    const char16_t* szProduct;
    const char16_t* szCpu;
    BOOL bListed;
  };
  // All three values must come from the same row: B1, P1, C2 are each in the file, but C2 belongs
  // to row 1, so nothing matches. Case counts, as b1 shows, and three empty values match no row.
  const Case cases[] = {
      {u"B1", u"P1", u"C1", TRUE},  {u"B2", u"P2", u"C2", TRUE},  {u"B1", u"P1", u"C2", FALSE},
      {u"B1", u"P2", u"C2", FALSE}, {u"b1", u"P1", u"C1", FALSE}, {u"", u"", u"", FALSE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CMainFrame::IsBlackListed(path.c_str(), c.szBoard, c.szProduct, c.szCpu), c.bListed)
        << tx::ToUtf8(c.szBoard) << tx::ToUtf8(c.szProduct) << tx::ToUtf8(c.szCpu);
  }
  // A list that does not exist lists nobody, even for values that matched above.
  const std::u16string missing = tx::FromUtf8((folder / "none.ini").string());
  EXPECT_FALSE(CMainFrame::IsBlackListed(missing.c_str(), u"B1", u"P1", u"C1"));
}

TEST(MainFrameLocks, TheLastReferenceDeletesALockAndTheNextMakesItAgain) {
  CProgramLock& lock = CProgramLock::CaptureLock();
  // The lock is shared by the process, so this holds only if earlier tests released what their
  // frames took.
  ASSERT_FALSE(lock.Exists());
  lock.AddRef();
  lock.AddRef();
  EXPECT_EQ(lock.GetRefCount(), 2);
  {
    // The scope holds one reference until the closing brace. The count goes 2, 3, 2, which is why
    // exactly two releases are needed below before the lock is gone.
    CProgramLockScope scope(lock);
    EXPECT_EQ(lock.GetRefCount(), 3);
  }
  lock.Release();
  EXPECT_TRUE(lock.Exists());
  lock.Release();
  EXPECT_FALSE(lock.Exists());
  lock.Release();
  EXPECT_EQ(lock.GetRefCount(), 0) << "a release without a reference changes nothing";
}

}  // namespace
