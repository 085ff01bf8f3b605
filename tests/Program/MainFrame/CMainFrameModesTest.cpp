// The main window's layouts, switches between them and their interruptions, its timers and its
// private messages, headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Interfaces/IKVFxRec.h"
#include "Program/CEffectItem.h"
#include "Program/CFxRecWrapper.h"
#include "Program/CMainFrame.h"
#include "Program/CRecorderBase.h"
#include "Program/CSettingSheetDlg.h"
#include "Program/CStandAloneMode.h"
#include "Program/Common/PathAux.h"
#include "Program/Common/RegSetting.h"
#include "Program/Component/CListViewBase.h"
#include "Program/Component/CPreviewWnd.h"
#include "Program/Component/CTextStatic.h"
#include "Program/Component/IListView.h"
#include "Program/FxRecNotify.h"
#include "Program/Helper/CUpdateChecker.h"
#include "Program/Resource.h"
#include "Program/ThumbListResources.h"
#include "Program/UI_IMBuilder.h"
#include "Program/UI_LayoutBuilder.h"
#include "Program/UI_ModeDirector.h"
#include "Program/UserEffectSet.h"
#include "outside/UILayoutMgr/UILayoutMgr.h"
#include "platform/base/wstr.h"
#include "platform/dshow/devices.h"
#include "platform/kernel/clock.h"
#include "platform/user/paint.h"
#include "tests/Program/MainFrame/MainFrameFixture.h"
#include "tests/support/child_process.h"

namespace {

using txtest::MainFrameTest;

// Returns a window's rectangle in the frame's client coordinates. GetWindowRect gives screen
// coordinates, and ScreenToClient moves both corners. The layout manager's tagged rectangles count
// from the frame's own corner, so the two can only be compared after this step.
CRect ClientRectOf(CMainFrame* pFrame, HWND hWnd) {
  CRect rect;
  ::GetWindowRect(hWnd, &rect);
  pFrame->ScreenToClient(&rect);
  return rect;
}

// Tells whether a message still waits in the queue, without running it. Only posted entries count:
// an entry of another kind does not match even if it carries the same number.
bool IsQueued(UINT nMessage) {
  for (const tx::QueuedMessage& queued : tx::InspectQueue()) {
    if (queued.kind == tx::QueuedKind::kPosted && queued.message == nMessage) return true;
  }
  return false;
}

// Adds to the base fixture the ways to ask for a mode, to run messages until the frame is quiet,
// and to check that nothing was left half done. The camera and device fixtures further down build
// on it.
class MainFrameModesTest : public MainFrameTest {
 protected:
  // What the copy-data handler does with a mode request: a running switch is asked to stop.
  void RequestMode(int nMode) {
    // The abort is asked for only while a switch runs. A flag raised with nothing to stop would
    // stay up and end the next build before its first step, as the end of the director's test
    // shows.
    if (m_pFrame->IsSwitching()) m_pFrame->RequestAbort();
    // Posted, not sent: the call returns before the mode changes, so the caller has to run
    // messages before it looks at the frame.
    m_pFrame->PostMessage(WM_CHANGE_MODE, 0, nMode);
  }
  void SwitchTo(int nMode) {
    RequestMode(nMode);
    RunUntilSettled();
  }
  // A request that waits for an abort to be honoured comes back on timer 4.
  void RunUntilSettled() {
    // Gives the frame at most 300 rounds of 10 ms, about three seconds. Running out of rounds is
    // not reported here; the ExpectSettled that usually follows fails on whatever is still up.
    for (int i = 0; i < 300 && (m_pFrame->IsWaitTimerRunning() || m_pFrame->IsSwitching() ||
                                m_pFrame->IsFirstPaintPending() || m_pFrame->IsIMRelayoutRunning());
         ++i) {
      tx::RunMessagesFor(10);
    }
    // This also serves a request that was only just posted. Until its handler has run, none of the
    // flags above is up, so the loop passes without a round and the switch is started from here.
    tx::RunUntilIdle();
  }
  // Looks the tag up in the frame's present layout, so the call belongs after the switch whose
  // places are checked.
  CRect Tag(LPCWSTR szTag) const { return m_pFrame->GetLayoutMgr()->GetRectTag(szTag); }
  // A settled frame: nothing runs, nothing is pending, the effect buttons work.
  void ExpectSettled(int nMode, int nWidth, int nHeight, const char* szWhen) {
    EXPECT_EQ(m_pFrame->GetCurMode(), nMode) << szWhen;
    EXPECT_FALSE(m_pFrame->IsSwitching()) << szWhen;
    EXPECT_FALSE(m_pFrame->IsAbortRequested()) << szWhen;
    EXPECT_FALSE(m_pFrame->IsFirstPaintPending()) << szWhen;
    // A value of -1 means that no UI-independent step is due. While a switch finishes its work,
    // the value is the number of the next step; the interruption test stops at 1 to 5.
    EXPECT_EQ(m_pFrame->GetUIIndependentStep(), -1) << szWhen;
    EXPECT_FALSE(m_pFrame->IsWaitTimerRunning()) << szWhen;
    // The Frame tab button stands for the whole group that EnableEffectButtons turns on and off.
    EXPECT_TRUE(m_pFrame->GetDlgItem(IDC_BUTTON_TAB_FRAME)->IsWindowEnabled()) << szWhen;
    CRect rcWindow;
    m_pFrame->GetWindowRect(&rcWindow);
    EXPECT_EQ(rcWindow.Width(), nWidth) << szWhen;
    EXPECT_EQ(rcWindow.Height(), nHeight) << szWhen;
  }
};

// ---- Layouts ----

struct Placed {
  UINT nId;
  LPCWSTR szRectTag;  // null: only its visibility counts
  bool bVisible;
};

// One window form. The screen size, bIM and bHideOnHold are what the test sets up; the mode, kind,
// size, rooms and controls are what it then expects to find.
struct LayoutCase {
  const char* szName;
  int nScreenWidth;
  int nScreenHeight;
  bool bIM;
  BOOL bHideOnHold;
  int nMode;
  // The kind is a different number from the mode: the small IM form is expected as kind 2,
  // although its mode has the value 1.
  int nKind;
  int nWidth;
  int nHeight;
  int nEmotionList;
  // Tag of the room whose top left corner the Emotion list must share. szEffectRoom does the same
  // for the Frame list.
  LPCWSTR szEmotionRoom;
  LPCWSTR szEffectRoom;
  std::vector<Placed> controls;
};

// The screen picks the size of the form: the 1024x768 rows expect the small forms and the
// 1280x1024 rows the large ones. A form 960 high would not fit on a screen of 768, while the small
// IM form, at 676, does.
const LayoutCase kLayouts[] = {
    {"StandAloneSmall",
     1024,
     768,
     false,
     FALSE,
     kModeStandAloneSmall,
     4,
     1015,
     730,
     163,
     u"IDR_EMOTION_320x240_ROOM",
     u"IDR_EFFECT_320x240_ROOM",
     {{IDC_BUTTON_CAPTURE, u"IDR_STD_SMALL_BTN_CAPTURE", true},
      {IDC_BUTTON_SNAPSHOT, u"IDR_STD_SMALL_BTN_SNAPSHOT", true},
      {IDC_BUTTON_BURST, u"IDR_STD_SMALL_BTN_BURST", true},
      {IDC_BUTTON_SET, u"IDR_STD_SMALL_BUTTON_SET", true},
      {IDC_BUTTON_TAB_FRAME, u"IDR_STD_SMALL_BTN_TAB_FRAME", true},
      {IDC_BUTTON_TAB_DISTORTION, u"IDR_STD_SMALL_BTN_TAB_DISTORTION", true},
      {IDC_BUTTON_CLOSE, u"IDR_STD_SMALL_BTN_CLOSE", true},
      {IDC_BUTTON_DELETE_FILE, u"IDR_STD_SMALL_BTN_DELETE_FILE", true},
      {IDC_COMBOBOX_FILE_KIND, u"IDR_STD_SMALL_FILE_KIND_COMBO", true},
      {IDS_COMBOBOX_ALL_CAPTURE_TEXT, nullptr, false},
      {IDC_BUTTON_FREE_HAND_DRAW, nullptr, false},
      {IDC_BUTTON_TAB_ONHOLDPIC, nullptr, false}}},
    {"StandAloneLarge",
     1280,
     1024,
     false,
     FALSE,
     kModeStandAloneLarge,
     5,
     1250,
     960,
     163,
     u"IDR_EMOTION_640x480_ROOM",
     u"IDR_EFFECT_640x480_ROOM",
     {{IDC_BUTTON_CAPTURE, u"IDR_STD_LARGE_BTN_CAPTURE", true},
      {IDC_BUTTON_SET, u"IDR_STD_LARGE_BUTTON_SET", true},
      {IDC_BUTTON_TAB_AVATAR, u"IDR_STD_LARGE_BTN_TAB_AVATAR", true},
      {IDC_BUTTON_DELETE_FILE, u"IDR_STD_LAREG_BTN_DELETE_FILE", true},
      {IDC_COMBOBOX_FILE_KIND, u"IDR_STD_LARGE_FILE_KIND_COMBO", true},
      {IDC_BUTTON_FREE_HAND_DRAW, nullptr, false}}},
    {"IMSmall",
     1024,
     768,
     true,
     FALSE,
     kModeIMTwoRowsSmallIcons,
     2,
     320,
     676,
     163,
     u"IDR_EMOTION_3ROW_IM_ROOM",
     u"IDR_EFFECT_3ROW_IM_ROOM",
     {{IDC_BUTTON_SET, u"IDR_IM_SMALL_BUTTON_SET", true},
      {IDC_BUTTON_SNAPSHOT, u"IDR_IM_SMALL_BTN_SNAPSHOT", true},
      {IDC_BUTTON_FREE_HAND_DRAW, u"IDR_IM_SMALL_BTN_FREE_HAND_DRAW", true},
      {IDC_BUTTON_CLEAR_EFFECT, u"IDR_IM_SMALL_BTN_CLEAR_EFFECT", true},
      {IDC_BUTTON_MINIMUM, u"IDR_IM_SMALL_BTN_MINI", true},
      {IDC_BUTTON_CLOSE, u"IDR_IM_SMALL_BTN_CLOSE", true},
      {IDC_BUTTON_TAB_FRAME, u"IDR_IM2_SMALL_BTN_TAB_FRAME", true},
      {IDC_BUTTON_TAB_DISTORTION, u"IDR_IM2_SMALL_BTN_TAB_DISTORTION", true},
      {IDC_BUTTON_TAB_ONHOLDPIC, u"IDR_IM2_SMALL_BTN_TAB_ONHOLDPIC", true},
      {IDC_BUTTON_CAPTURE, nullptr, false},
      {IDC_BUTTON_BURST, nullptr, false},
      {IDC_BUTTON_DELETE_FILE, nullptr, false},
      {IDC_COMBOBOX_FILE_KIND, nullptr, false},
      {IDC_BUTTON_FREE_HAND_DRAW_OPEN, nullptr, false}}},
    {"IMSmallWithoutOnHold",
     1024,
     768,
     true,
     TRUE,
     kModeIMTwoRowsSmallIcons,
     2,
     320,
     676,
     163,
     u"IDR_EMOTION_3ROW_IM_ROOM",
     u"IDR_EFFECT_3ROW_IM_ROOM",
     {{IDC_BUTTON_TAB_FRAME, u"IDR_3ROW_IM_BUTTON_TAB_FRAME", true},
      {IDC_BUTTON_TAB_AVATAR, u"IDR_3ROW_IM_BUTTON_TAB_AVATAR", true},
      {IDC_BUTTON_TAB_DISTORTION, u"IDR_3ROW_IM_BUTTON_TAB_DISTORTION", true},
      {IDC_BUTTON_TAB_ONHOLDPIC, nullptr, false}}},
    {"IMLarge",
     1280,
     1024,
     true,
     FALSE,
     kModeIMTwoRows,
     0,
     480,
     960,
     163,
     u"IDR_EMOTION_2ROW_IM_ROOM",
     u"IDR_EFFECT_2ROW_IM_ROOM",
     {{IDC_BUTTON_SET, u"IDR_IM_LARGE_BUTTON_SET", true},
      {IDC_BUTTON_SNAPSHOT, u"IDR_IM_LARGE_BTN_SNAPSHOT", true},
      {IDC_BUTTON_FREE_HAND_DRAW, u"IDR_IM_LARGE_BTN_FREE_HAND_DRAW", true},
      {IDC_BUTTON_CLOSE, u"IDR_IM_LARGE_BTN_CLOSE", true},
      {IDC_BUTTON_TAB_EFFECT, u"IDR_IM2_BTN_TAB_EFFECT", true},
      {IDC_BUTTON_TAB_ONHOLDPIC, u"IDR_IM2_BTN_TAB_ONHOLDPIC", true},
      {IDC_BUTTON_CAPTURE, nullptr, false},
      {IDC_COMBOBOX_FILE_KIND, nullptr, false}}},
};

// GoogleTest finds this overload by the argument's type and uses it to print the parameter.
// Without it, a case would be shown as a dump of the struct's bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.szName;
}

class MainFrameLayoutsTest : public MainFrameModesTest, public ::testing::WithParamInterface<LayoutCase> {};

// The screen's class is read once per process: each case runs as a test of its own.
TEST_P(MainFrameLayoutsTest, WindowRegionControlsAndRoomsFollowTheBuilder) {
  const LayoutCase& c = GetParam();
  // Written before Open, so that the frame builds its form with the setting already in place. It
  // decides whether the on-hold tab is there and which set of tab rectangles the other tabs use.
  SetRegSettingDWORD(c.bHideOnHold ? 1 : 0, u"HideOnHoldPicture");
  Open(c.nScreenWidth, c.nScreenHeight);
  // The request names the two-row form on either screen. On 1024x768 the frame answers it with the
  // small-icon form, so the mode to expect comes from the row, not from the request.
  if (c.bIM) SwitchTo(kModeIMTwoRows);
  ExpectSettled(c.nMode, c.nWidth, c.nHeight, c.szName);
  EXPECT_EQ(m_pFrame->GetLayoutKind(), c.nKind);

  // GetWindowRgn copies into a region that must already exist, hence the empty one made here. The
  // copy belongs to the test, which deletes it after the three probes. A result of ERROR would
  // mean that the window has no region set.
  HRGN hRegion = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(m_pFrame->GetSafeHwnd(), hRegion), ERROR);
  EXPECT_FALSE(PtInRegion(hRegion, 0, 0)) << "the rounded corner is cut";
  // The last pixel of the window, not the first one past it: for 1015x730 the point is (1014,
  // 729). A point outside the rectangle would pass even if the corner had not been cut.
  EXPECT_FALSE(PtInRegion(hRegion, c.nWidth - 1, c.nHeight - 1));
  EXPECT_TRUE(PtInRegion(hRegion, c.nWidth / 2, c.nHeight / 2));
  DeleteObject(hRegion);
  const tx::RenderedWindow render = tx::RenderWindow(m_pFrame->GetSafeHwnd());
  ASSERT_EQ(render.width, c.nWidth);
  ASSERT_EQ(render.height, c.nHeight);
  // A pixel carries its alpha in the top byte. The cut corner must be wholly empty, 0 in all four
  // bytes, while the middle of the window must be opaque, 0xFF after the shift by 24.
  EXPECT_EQ(render.At(0, 0), 0u);
  EXPECT_EQ(render.At(c.nWidth / 2, c.nHeight / 2) >> 24, 0xFFu);

  for (const Placed& placed : c.controls) {
    CWnd* pWnd = m_pFrame->GetDlgItem(static_cast<int>(placed.nId));
    ASSERT_NE(pWnd, nullptr) << placed.nId;
    // The visibility is turned into a bool before the comparison, because a BOOL may be true with
    // a value other than 1.
    EXPECT_EQ(pWnd->IsWindowVisible() != FALSE, placed.bVisible) << "control " << placed.nId;
    if (placed.szRectTag) {
      const CRect rcWant = Tag(placed.szRectTag);
      // Shows first that the tag names a real rectangle. Otherwise a misspelt tag could be matched
      // by a control that was never placed and has no size either.
      ASSERT_FALSE(rcWant.IsRectEmpty()) << tx::ToUtf8(placed.szRectTag);
      EXPECT_EQ(ClientRectOf(m_pFrame, pWnd->GetSafeHwnd()), rcWant)
          << "control " << placed.nId << " at " << tx::ToUtf8(placed.szRectTag);
    }
  }
  // Nothing shown runs past the window's edges.
  const CRect rcClient(0, 0, c.nWidth, c.nHeight);
  // Walks the frame's direct children in z-order. Hidden ones are passed over, since a control
  // that the present form does not use may keep a place from another form.
  for (HWND hChild = ::GetWindow(m_pFrame->GetSafeHwnd(), GW_CHILD); hChild;
       hChild = ::GetWindow(hChild, GW_HWNDNEXT)) {
    if (!::IsWindowVisible(hChild)) continue;
    CRect rcChild = ClientRectOf(m_pFrame, hChild);
    CRect rcInside;
    // The intersection equals the child only if the child lies wholly inside the client area. In a
    // window 320 wide, a control from 300 to 330 would be cut to 300 to 320 and fail.
    rcInside.IntersectRect(&rcChild, &rcClient);
    EXPECT_EQ(rcInside, rcChild) << "control " << ::GetDlgCtrlID(hChild) << " of " << c.szName;
  }
  // The about button is a quarter of its four-state face wide.
  CWnd* pAbout = m_pFrame->GetDlgItem(IDC_BUTTON_MAINFRAME_ABOUT);
  HBITMAP hAboutFace = nullptr;
  ASSERT_TRUE(m_pFrame->GetLayoutMgr()->LoadImageTag(
      c.bIM ? u"IDP_BUTTON_IM_ABOUT" : u"IDP_BUTTON_STANDALONE_ABOUT", hAboutFace));
  BITMAP face = {};
  GetObjectW(hAboutFace, sizeof face, &face);
  // The image holds the four states side by side, so the button shows one quarter: a face 80
  // pixels wide asks for a button 20 wide.
  EXPECT_EQ(ClientRectOf(m_pFrame, pAbout->GetSafeHwnd()).Width(), face.bmWidth / 4);

  IListView* pEmotion = m_pFrame->GetList(CMainFrame::kListEmotion);
  ASSERT_NE(pEmotion, nullptr);
  const CRect rcEmotion = ClientRectOf(m_pFrame, pEmotion->GetSafeHwnd());
  // Only the corner is compared. The list's own width and height may differ from those of the
  // room.
  EXPECT_EQ(rcEmotion.TopLeft(), Tag(c.szEmotionRoom).TopLeft());
  const CRect rcFrames = ClientRectOf(m_pFrame, m_pFrame->GetList(CMainFrame::kListFrame)->GetSafeHwnd());
  EXPECT_EQ(rcFrames.TopLeft(), Tag(c.szEffectRoom).TopLeft()) << "the effect rooms share the effect room";
  // The list of recorded files belongs to the stand-alone forms, so its visibility must be the
  // opposite of bIM.
  EXPECT_EQ(m_pFrame->GetList(CMainFrame::kListFiles)->IsVisible() != FALSE, !c.bIM);
  // The switch ends on the Frame tab, which shows its list alone; the on-hold tab, there when the
  // pictures are enabled, brings theirs in its place.
  EXPECT_FALSE(m_pFrame->GetList(CMainFrame::kListOnHold)->IsVisible());
  EXPECT_TRUE(m_pFrame->GetList(CMainFrame::kListFrame)->IsVisible());
  if (c.bIM && !c.bHideOnHold) {
    // Sent, so the handler has finished before the next two lines look at the lists.
    m_pFrame->SendMessage(WM_COMMAND, IDC_BUTTON_TAB_ONHOLDPIC, 0);  // BN_CLICKED is 0
    EXPECT_TRUE(m_pFrame->GetList(CMainFrame::kListOnHold)->IsVisible());
    EXPECT_FALSE(m_pFrame->GetList(CMainFrame::kListFrame)->IsVisible());
  }

  // The drag band of the mode: strictly inside it the window is moved, on its bottom row not.
  CRect rcWindow;
  m_pFrame->GetWindowRect(&rcWindow);
  const int nStrip = CMainFrame::GetDragStripHeight(c.nMode);
  // WM_NCHITTEST takes screen coordinates, x in the low word and y in the high word. The casts to
  // WORD keep the 16 bits of a negative coordinate, so that a window partly off the screen does
  // not spoil the other half.
  auto hit = [&](int x, int y) {
    return m_pFrame->SendMessage(WM_NCHITTEST, 0,
                                 static_cast<LPARAM>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y))));
  };
  // The two probes are neighbouring rows: with a strip of 30, row 29 must drag the window and row
  // 30 must be ordinary client area. That pins the edge to the pixel.
  EXPECT_EQ(hit(rcWindow.left + c.nWidth / 2, rcWindow.top + nStrip - 1), HTCAPTION) << c.szName;
  EXPECT_EQ(hit(rcWindow.left + c.nWidth / 2, rcWindow.top + nStrip), HTCLIENT) << c.szName;

  if (c.bIM) {
    // Starts at -1, a value the expectation can never have because it is held at 0 or above. If
    // GetIMTopLeft wrote nothing, the checks below would fail.
    POINT saved = {-1, -1};
    GetIMTopLeft(&saved);
    // A position left of or above the screen is saved as 0: a window whose top is at -192 is
    // remembered with top 0.
    EXPECT_EQ(saved.x, std::max<LONG>(rcWindow.left, 0));
    EXPECT_EQ(saved.y, std::max<LONG>(rcWindow.top, 0));
  }
}

// Makes one test for each row and takes its name from szName. The names therefore have to be
// unique and may hold only letters, digits and the like, no spaces.
INSTANTIATE_TEST_SUITE_P(Modes, MainFrameLayoutsTest, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.szName; });

// ---- Switching ----

TEST(MainFrameIMLayouts, LayoutCommandsChangeOnlyTheLayoutsTheyName) {
  // Calls the static function alone, without a frame. In nTo, -1 means that the command leaves the
  // layout as it is.
  struct Case {
    UINT nCommand;
    int nFrom;
    int nTo;
  };
  // Three rules are tabled. An icon-size command changes the icons and keeps the number of rows,
  // so three rows with small icons become three rows with normal ones. A tab command brings three
  // rows down to two and keeps the icons. Anything else, including a size already in use or a
  // stand-alone mode, gives -1.
  static constexpr Case kCases[] = {
      {IDC_BUTTON_EMOTION_NORMAL_ICON, kModeIMTwoRowsSmallIcons, kModeIMTwoRows},
      {IDC_BUTTON_EMOTION_NORMAL_ICON, kModeIMThreeRowsSmallIcons, kModeIMThreeRows},
      {IDC_BUTTON_EMOTION_NORMAL_ICON, kModeIMTwoRows, -1},
      {IDC_BUTTON_EMOTION_SMALL_ICON, kModeIMTwoRows, kModeIMTwoRowsSmallIcons},
      {IDC_BUTTON_EMOTION_SMALL_ICON, kModeIMThreeRows, kModeIMThreeRowsSmallIcons},
      {IDC_BUTTON_EMOTION_SMALL_ICON, kModeIMTwoRowsSmallIcons, -1},
      {IDC_BUTTON_TAB_AVATAR, kModeIMThreeRows, kModeIMTwoRows},
      {IDC_BUTTON_TAB_FRAME, kModeIMThreeRowsSmallIcons, kModeIMTwoRowsSmallIcons},
      {IDC_BUTTON_TAB_EFFECT, kModeIMTwoRows, -1},
      {IDC_BUTTON_TAB_DISTORTION, kModeStandAloneSmall, -1},
      {IDC_BUTTON_SNAPSHOT, kModeIMTwoRowsSmallIcons, -1},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(CMainFrame::GetIMLayoutAfterCommand(c.nCommand, c.nFrom), c.nTo)
        << c.nCommand << " from " << c.nFrom;
  }
  // The small form paints as state 1 and places its controls as kind 2.
  EXPECT_EQ(CMainFrame::GetModeLayoutKind(kModeIMTwoRowsSmallIcons), 2);
  // The frame and the builder each report a layout kind for a mode. They have to agree, or the
  // controls would be placed for another form than the one the frame believes it has.
  EXPECT_EQ(UI_IMBuilder::GetShape(kModeIMTwoRowsSmallIcons).nLayoutKind, 2);
  EXPECT_EQ(CMainFrame::GetModeLayoutKind(kModeStandAloneSmall), 4);
}

TEST_F(MainFrameModesTest, AnIMRelayoutChangesTheFormAndBackWithoutASwitch) {
  Open(1024, 768);
  SwitchTo(kModeIMTwoRows);
  ExpectSettled(kModeIMTwoRowsSmallIcons, 320, 676, "in the small IM form");
  // The plain numbers in this test are modes: 1 is the small IM form, 0 the large one and 4 the
  // small stand-alone one. From mode 1 this command leads to mode 0.
  const int nLarge = CMainFrame::GetIMLayoutAfterCommand(IDC_BUTTON_EMOTION_NORMAL_ICON, 1);
  // RelayoutIM only starts the change. It returns TRUE while the work still waits for messages,
  // which is why a second call before any message has run must be turned down.
  ASSERT_TRUE(m_pFrame->RelayoutIM(nLarge));
  EXPECT_FALSE(m_pFrame->RelayoutIM(kModeIMTwoRowsSmallIcons)) << "one relayout at a time";
  EXPECT_TRUE(m_pFrame->IsIMRelayoutRunning());
  RunUntilSettled();
  EXPECT_FALSE(m_pFrame->IsIMRelayoutRunning());
  ExpectSettled(0, 480, 960, "in the large IM form");
  CRect rcWindow;
  m_pFrame->GetWindowRect(&rcWindow);
  // The form is 960 high on a screen of 768, so it cannot fit. With the bottom held at 768 its top
  // comes to 768 - 960 = -192, and the part that runs off is at the top.
  EXPECT_EQ(rcWindow.bottom, 768) << "pulled back onto the screen";
  EXPECT_EQ(ClientRectOf(m_pFrame, m_pFrame->GetDlgItem(IDC_BUTTON_SET)->GetSafeHwnd()),
            Tag(u"IDR_IM_LARGE_BUTTON_SET"));
  EXPECT_TRUE(m_pFrame->IsThumbnailTimerRunning());

  // The way back has to be accepted again: the end of the first relayout must have cleared the
  // running state that made the second call fail.
  ASSERT_TRUE(m_pFrame->RelayoutIM(kModeIMTwoRowsSmallIcons));
  RunUntilSettled();
  ExpectSettled(1, 320, 676, "back in the small IM form");
  EXPECT_EQ(ClientRectOf(m_pFrame, m_pFrame->GetDlgItem(IDC_BUTTON_SET)->GetSafeHwnd()),
            Tag(u"IDR_IM_SMALL_BUTTON_SET"))
      << "the small form's places were not overwritten by the large one's";

  // Back to stand-alone: the stand-alone places are the stand-alone ones again.
  SwitchTo(CMainFrame::kModeStandAloneSmall);
  ExpectSettled(4, 1015, 730, "in stand-alone mode");
  EXPECT_EQ(ClientRectOf(m_pFrame, m_pFrame->GetDlgItem(IDC_BUTTON_SET)->GetSafeHwnd()),
            Tag(u"IDR_STD_SMALL_BUTTON_SET"));
  EXPECT_FALSE(m_pFrame->RelayoutIM(kModeIMTwoRows)) << "no IM relayout outside the IM layouts";
}

TEST_F(MainFrameModesTest, TheEmotionIconButtonsSizeTheListsAndChangeTheIMForm) {
  Open(1024, 768);
  // Sends the command as a real click would, with the button's handle in lParam, then waits, since
  // an icon-size command may start a relayout that needs messages to finish.
  auto click = [this](UINT nId) {
    m_pFrame->SendMessage(WM_COMMAND, nId,
                          reinterpret_cast<LPARAM>(m_pFrame->GetDlgItem(nId)->GetSafeHwnd()));
    RunUntilSettled();
  };
  auto style = [this](int nList) { return m_pFrame->GetList(nList)->GetItemStyle(); };
  auto visible = [this](UINT nId) { return m_pFrame->GetDlgItem(nId)->IsWindowVisible() != FALSE; };

  // Stand-alone: only the Emotion list changes, the window keeps its form.
  click(IDC_BUTTON_EMOTION_SMALL_ICON);
  ExpectSettled(CMainFrame::kModeStandAloneSmall, 1015, 730, "small emotions in stand-alone mode");
  // The expected style is looked up by its name, so the test does not depend on the number that
  // the style has.
  EXPECT_EQ(style(CMainFrame::kListEmotion), CListViewBase::FindItemStyle(u"SmallIcon"));

  SwitchTo(kModeIMTwoRows);
  ExpectSettled(kModeIMTwoRowsSmallIcons, 320, 676, "in the small IM form");
  struct Step {
    UINT nCommand;
    int nMode;
    int nWidth;
    int nHeight;
    bool bNormalShown;
  };
  // The steps run in order, each from the form the one before left. The second repeats the first
  // and must change nothing: from the large form the normal-icon command gives -1. The tab
  // commands are there for the same reason, as they keep a two-row form.
  static constexpr Step kSteps[] = {
      {IDC_BUTTON_EMOTION_NORMAL_ICON, kModeIMTwoRows, 480, 960, false},
      {IDC_BUTTON_EMOTION_NORMAL_ICON, kModeIMTwoRows, 480, 960, false},
      {IDC_BUTTON_TAB_EFFECT, kModeIMTwoRows, 480, 960, false},
      {IDC_BUTTON_EMOTION_SMALL_ICON, kModeIMTwoRowsSmallIcons, 320, 676, true},
      {IDC_BUTTON_TAB_FRAME, kModeIMTwoRowsSmallIcons, 320, 676, true},
  };
  for (const Step& step : kSteps) {
    const std::string strWhen = "after command " + std::to_string(step.nCommand);
    click(step.nCommand);
    ExpectSettled(step.nMode, step.nWidth, step.nHeight, strWhen.c_str());
    EXPECT_FALSE(m_pFrame->IsIMRelayoutRunning()) << strWhen;
    EXPECT_TRUE(m_pFrame->IsThumbnailTimerRunning()) << strWhen;
    // Of the two size buttons only the one that leads to the other size is shown. In the large
    // form the small-icon button is visible and the normal one hidden; in the small form it is the
    // other way round.
    EXPECT_EQ(visible(IDC_BUTTON_EMOTION_NORMAL_ICON), step.bNormalShown) << strWhen;
    EXPECT_EQ(visible(IDC_BUTTON_EMOTION_SMALL_ICON), !step.bNormalShown) << strWhen;
    EXPECT_TRUE(m_pFrame->GetDlgItem(IDC_BUTTON_EMOTION_SMALL_ICON)->IsWindowEnabled()) << strWhen;
  }
}

TEST_F(MainFrameModesTest, AnIMRequestWhoseInformationFileCannotBeReadEndsInStandAloneMode) {
  Open(1024, 768);
  SwitchTo(kModeIMTwoRows);
  ASSERT_EQ(m_pFrame->GetCurMode(), kModeIMTwoRowsSmallIcons);
  // The path is changed only after a first IM switch has worked, so the second request starts from
  // the IM form. When its preparation fails the frame must not stay there but go over to
  // stand-alone mode. In the director's own test a failed Prepare gives the result 4.
  m_pFrame->SetIMInfoPath(u"/nonexistent/TX web camera filter/missing.inf");
  SwitchTo(kModeIMTwoRows);
  ExpectSettled(CMainFrame::kModeStandAloneSmall, 1015, 730, "after the failed IM preparation");
  EXPECT_TRUE(m_pFrame->GetDlgItem(IDC_BUTTON_CAPTURE)->IsWindowVisible());
}

// Where a newer request meets a running stand-alone switch (from the IM layout), by what waits in
// the queue: every point ends in the newer request's mode, whole.
TEST_F(MainFrameModesTest, ASwitchInterruptedAtEachCheckPointEndsInTheNewerMode) {
  struct Point {
    const char* szName;
    // Says whether the frame now stands at this point. It is asked between two messages and must
    // change nothing. It is a plain function pointer, so the lambdas in the table cannot capture
    // and get the frame passed in.
    bool (*reached)(CMainFrame*);
  };
  // The points follow the order in which a switch reaches them. The first paint and step 1 are
  // told apart by the queue as well: before the paint no WM_UI_INDEPENDENT_UPDATE has been posted,
  // while before step 1 it is already waiting.
  static const Point kPoints[] = {
      {"before the UI-dependent update", [](CMainFrame*) { return IsQueued(WM_UI_DEPENDENT_UPDATE); }},
      {"before the first paint",
       [](CMainFrame* f) { return f->IsFirstPaintPending() && !IsQueued(WM_UI_INDEPENDENT_UPDATE); }},
      {"before step 1",
       [](CMainFrame* f) { return f->GetUIIndependentStep() == 1 && IsQueued(WM_UI_INDEPENDENT_UPDATE); }},
      {"before step 2", [](CMainFrame* f) { return f->GetUIIndependentStep() == 2; }},
      {"before step 3", [](CMainFrame* f) { return f->GetUIIndependentStep() == 3; }},
      {"before step 4", [](CMainFrame* f) { return f->GetUIIndependentStep() == 4; }},
      {"before step 5", [](CMainFrame* f) { return f->GetUIIndependentStep() == 5; }},
  };
  Open(1024, 768);
  for (const Point& point : kPoints) {
    // Brings each round back to the IM form, so that the switch to be interrupted always has the
    // same start.
    SwitchTo(kModeIMTwoRows);
    ASSERT_EQ(m_pFrame->GetCurMode(), kModeIMTwoRowsSmallIcons) << point.szName;
    // Sent, so that the switch has begun by the time the call returns, while its later parts are
    // still waiting in the queue.
    m_pFrame->SendMessage(WM_CHANGE_MODE, 0, CMainFrame::kModeStandAloneSmall);
    ASSERT_TRUE(m_pFrame->IsSwitching()) << point.szName;
    bool bReached = false;
    for (int i = 0; i < 200 && !bReached; ++i) {
      // The point is tested before the next message runs. The loop therefore stops with the
      // message in question still queued, which is the moment the new request has to meet. An
      // empty queue ends the search, and the assertion below names the point that was missed.
      bReached = point.reached(m_pFrame);
      if (!bReached && !tx::RunOneMessage()) break;
    }
    ASSERT_TRUE(bReached) << point.szName;
    // If the switch still runs, this raises the abort and posts the new mode. At a point where the
    // frame no longer counts as switching, it only posts.
    RequestMode(kModeIMTwoRows);
    // A second request while the first still waits for the abort: the newest target wins.
    m_pFrame->SendMessage(WM_CHANGE_MODE, 0, kModeIMTwoRows);
    RunUntilSettled();
    // The newer request must win at each point, and completely: the size, the mode and the flags
    // are checked here, and the hidden capture button shows that no stand-alone control was left
    // over the IM form.
    ExpectSettled(1, 320, 676, point.szName);
    EXPECT_FALSE(m_pFrame->GetDlgItem(IDC_BUTTON_CAPTURE)->IsWindowVisible()) << point.szName;
  }
}

// A video chat that takes the camera while the stand-alone start waits for the camera: the
// start's wait runs the IM switch, and the stand-alone preview stays hidden under the IM form.
class CameraModesTest : public txtest::CameraFrameTest {};

TEST_F(CameraModesTest, AnIMSwitchRunWhileTheCameraStartsLeavesNoPreviewOverTheIMForm) {
  ASSERT_TRUE(Create(1024, 768));
  // From here the test runs the queue itself, one message at a time, so that it can stop with the
  // message for step 2 still waiting.
  m_pFrame->SwitchMode(CMainFrame::kModeStandAloneSmall, nullptr);
  m_pFrame->ShowWindowEx(SW_SHOW);
  bool bReached = false;
  for (int i = 0; i < 500 && !bReached; ++i) {
    // Both halves are needed: the number says that step 2 is next, and the queued message says
    // that it has not begun.
    bReached = m_pFrame->GetUIIndependentStep() == 2 && IsQueued(WM_UI_INDEPENDENT_UPDATE);
    // With no message to run, the thread sleeps until input comes or 10 ms have passed. The 500
    // tries thus allow for up to about five seconds without spinning.
    if (!bReached && !tx::RunOneMessage()) MsgWaitForMultipleObjectsEx(0, nullptr, 10, QS_ALLINPUT, 0);
  }
  ASSERT_TRUE(bReached) << "the camera's start was not reached";
  ASSERT_TRUE(m_pFrame->GetStandAloneMode()->GetPreviewWindow());
  // Behind the step: the start's wait takes it.
  m_pFrame->PostMessage(WM_CHANGE_MODE, 0, kModeIMTwoRows);
  // Waits for the mode and for the absence of leftovers together. The mode alone could already be
  // IM while a step of the interrupted start was still to come and show the preview again.
  EXPECT_TRUE(WaitFor([this] {
    return IsIMMode(m_pFrame->GetCurMode()) && !m_pFrame->IsSwitching() && !m_pFrame->IsFirstPaintPending() &&
           m_pFrame->GetUIIndependentStep() == -1 && !IsQueued(WM_UI_INDEPENDENT_UPDATE);
  }));
  tx::RunUntilIdle();
  EXPECT_EQ(m_pFrame->GetCurMode(), kModeIMTwoRowsSmallIcons);
  EXPECT_FALSE(m_pFrame->GetStandAloneMode()->GetPreviewWindow()->IsWindowVisible());
  EXPECT_EQ(m_pFrame->GetUIIndependentStep(), -1);
  EXPECT_TRUE(m_pFrame->GetDlgItem(IDC_BUTTON_TAB_FRAME)->IsWindowEnabled());
}

// A stand-alone start still queued behind a video chat's switch (a format change asks for one
// start after another) finds the program in IM mode and leaves it there.
TEST_F(CameraModesTest, AStandAloneStartQueuedBehindAnIMSwitchLeavesTheIMMode) {
  ASSERT_TRUE(Create(1024, 768));
  m_pFrame->SwitchMode(CMainFrame::kModeStandAloneSmall, nullptr);
  m_pFrame->ShowWindowEx(SW_SHOW);
  // Lets the first stand-alone start finish, so that the start posted below is a further one and
  // not part of the first.
  ASSERT_TRUE(WaitFor([this] {
    return !m_pFrame->IsSwitching() && m_pFrame->GetUIIndependentStep() == -1 && !IsQueued(WM_UI_INDEPENDENT_UPDATE);
  }));
  tx::RunUntilIdle();
  // Posted messages run in the order of posting: the switch goes first, and the start behind it
  // finds the IM mode already chosen.
  m_pFrame->PostMessage(WM_CHANGE_MODE, 0, kModeIMTwoRows);
  m_pFrame->PostMessage(WM_START_STANDALONE_PREVIEW);
  // WM_START_STANDALONE_PREVIEW must have left the queue too. Otherwise the checks below could run
  // before the late start had its chance to disturb the IM mode.
  EXPECT_TRUE(WaitFor([this] {
    return IsIMMode(m_pFrame->GetCurMode()) && !m_pFrame->IsSwitching() && m_pFrame->GetUIIndependentStep() == -1 &&
           !IsQueued(WM_UI_INDEPENDENT_UPDATE) && !IsQueued(WM_START_STANDALONE_PREVIEW);
  }));
  tx::RunUntilIdle();
  EXPECT_EQ(m_pFrame->GetCurMode(), kModeIMTwoRowsSmallIcons);
  EXPECT_FALSE(m_pFrame->GetStandAloneMode()->GetPreviewWindow()->IsWindowVisible());
  EXPECT_TRUE(m_pFrame->GetDlgItem(IDC_BUTTON_TAB_FRAME)->IsWindowEnabled());
}

// The director's own check points: a request that arrives during a step stops the build after it.
class ScriptedBuilder : public UI_LayoutBuilder {
 public:
  // nAbortIn is the step, 0 to 6, during which a new request is played, or -1 for none. bPrepared
  // is what Prepare reports to the director.
  ScriptedBuilder(CMainFrame* pFrame, int nAbortIn, BOOL bPrepared)
      : UI_LayoutBuilder(pFrame), m_nAbortIn(nAbortIn), m_bPrepared(bPrepared) {}
  // The numbers passed to Step are the order in which the director is expected to call the
  // methods. No real window work is done, so a case can stop anywhere without leaving the frame
  // half built.
  BOOL Prepare(const WCHAR*) override {
    Step(0);
    return m_bPrepared;
  }
  void Init() override { Step(1); }
  void InitBorder() override { Step(2); }
  void RoomSetting() override { Step(3); }
  void ButtonSetting() override { Step(4); }
  void ComponentsReposition() override { Step(5); }
  void SetWindowRect(RECT*) override { Step(6); }
  std::vector<int> m_steps;

 private:
  // Notes the step before it raises the abort, so the step in which the request arrives is counted
  // as done: an abort in step 2 leaves 0, 1 and 2 in m_steps.
  void Step(int n) {
    m_steps.push_back(n);
    if (n == m_nAbortIn) m_pFrame->RequestAbort();
  }
  int m_nAbortIn;
  BOOL m_bPrepared;
};

TEST_F(MainFrameModesTest, TheDirectorStopsAfterTheStepARequestArrivedIn) {
  Open(1024, 768);
  struct Case {
    int nAbortIn;
    BOOL bPrepared;
    int nResult;
    size_t nSteps;
  };
  // Build gives 0 for a full run, 3 when a request stopped it and 4 when Prepare failed. An abort
  // in step n lets n + 1 steps run: {2, TRUE, 3, 3} means steps 0, 1 and 2, then the result 3. A
  // failed Prepare ends the build after that one step.
  static constexpr Case kCases[] = {
      {0, TRUE, 3, 1}, {1, TRUE, 3, 2}, {2, TRUE, 3, 3},  {3, TRUE, 3, 4},
      {4, TRUE, 3, 5}, {5, TRUE, 3, 6}, {-1, TRUE, 0, 7}, {-1, FALSE, 4, 1},
  };
  for (const Case& c : kCases) {
    ScriptedBuilder builder(m_pFrame, c.nAbortIn, c.bPrepared);
    UI_ModeDirector director(m_pFrame);
    EXPECT_EQ(director.Build(&builder, nullptr), c.nResult) << "abort in step " << c.nAbortIn;
    EXPECT_EQ(builder.m_steps.size(), c.nSteps) << "abort in step " << c.nAbortIn;
    // Build has to take the abort flag down again before it returns. If it stayed up, the next
    // case would give 3 without running a step.
    EXPECT_FALSE(m_pFrame->IsAbortRequested());
    EXPECT_FALSE(m_pFrame->IsSwitching());
  }
  // A request already waiting stops the build before it starts.
  m_pFrame->RequestAbort();
  ScriptedBuilder builder(m_pFrame, -1, TRUE);
  // The flag is raised here while no build runs. The result is the same 3 as for a stop on the
  // way, and only the empty list of steps tells that nothing was begun.
  EXPECT_EQ(UI_ModeDirector(m_pFrame).Build(&builder, nullptr), 3);
  EXPECT_TRUE(builder.m_steps.empty());
}

// ---- Timers ----

TEST_F(MainFrameModesTest, AnEmotionsTimeEndsItsHighlightAndTicksWaitWhileASwitchRuns) {
  Open(1024, 768);
  m_pFrame->SetHighlightedEmotion(2);
  m_pFrame->StartEmotionTimer(300);
  ASSERT_TRUE(m_pFrame->IsEmotionTimerRunning());
  // Well short of the 300 ms asked for, so the highlight has to be still there.
  tx::RunMessagesFor(100);
  EXPECT_EQ(m_pFrame->GetHighlightedEmotion(), 2) << "still playing";
  // Waits for the timer's end for up to about two seconds rather than for exactly 300 ms, so that
  // a slow run does not fail.
  for (int i = 0; i < 100 && m_pFrame->IsEmotionTimerRunning(); ++i) tx::RunMessagesFor(20);
  EXPECT_FALSE(m_pFrame->IsEmotionTimerRunning());
  EXPECT_EQ(m_pFrame->GetHighlightedEmotion(), -1);

  // While a switch runs a tick does nothing.
  m_pFrame->SetHighlightedEmotion(3);
  m_pFrame->SendMessage(WM_CHANGE_MODE, 0, kModeIMTwoRows);
  ASSERT_TRUE(m_pFrame->IsSwitching());
  // The tick is sent by hand because it has to arrive while the switch runs. The same message
  // after the switch, a few lines below, does clear the highlight, which shows that it was the
  // switch that held it back.
  m_pFrame->SendMessage(WM_TIMER, CMainFrame::kTimerEmotion, 0);
  EXPECT_EQ(m_pFrame->GetHighlightedEmotion(), 3);
  RunUntilSettled();
  m_pFrame->SendMessage(WM_TIMER, CMainFrame::kTimerEmotion, 0);
  EXPECT_EQ(m_pFrame->GetHighlightedEmotion(), -1);

  // A duration past what a timer runs is cut to the longest one, not wrapped to a short one.
  m_pFrame->StartEmotionTimer(0x100000001ULL);
  tx::RunMessagesFor(200);
  EXPECT_TRUE(m_pFrame->IsEmotionTimerRunning());
}

TEST_F(MainFrameModesTest, TheThumbnailTimerRunsOnlyWhileTheListsAreFree) {
  Open(1024, 768);
  EXPECT_TRUE(m_pFrame->IsThumbnailTimerRunning());
  // Without a camera the stand-alone mode has no thumbnail frame to give.
  tx::RunMessagesFor(300);
  EXPECT_FALSE(m_pFrame->IsThumbnailSourceReady());
  m_pFrame->SendMessage(WM_CHANGE_MODE, 0, kModeIMTwoRows);
  // Checked right after the sent request and before any further message, so the timer must stop
  // and the lists be marked busy as the switch begins, not somewhere later in it.
  EXPECT_FALSE(m_pFrame->IsThumbnailTimerRunning()) << "stopped for the switch";
  EXPECT_TRUE(m_pFrame->IsListBusy(0));
  RunUntilSettled();
  EXPECT_TRUE(m_pFrame->IsThumbnailTimerRunning());
  EXPECT_FALSE(m_pFrame->IsListBusy(0));
}

// ---- Messages ----

TEST_F(MainFrameModesTest, PrivateMessagesAndEngineNotificationsByState) {
  Open(1024, 768);
  CString strLost;
  // The expected texts come from the program's own string table, so the test compares with what
  // the program would load and not with a copy of the wording. Text 740 is a format that takes the
  // camera's name.
  ASSERT_TRUE(strLost.LoadString(739));
  CString strFormat;
  ASSERT_TRUE(strFormat.LoadString(740));
  CString strCamera;
  strCamera.Format(strFormat, u"Cam One");
  struct Case {
    const char* szName;
    bool bIM;
    UINT nMessage;
    WPARAM wParam;
    LPARAM lParam;
    std::u16string strShown;  // the message box it shows, if any
    // Looks at the frame after the message and after what it posted has run. A check that only
    // returns true leaves two things tested: the message is answered with 0 and shows no box.
    bool (*check)(CMainFrame*);
  };
  static const std::u16string kNone;
  // The message carries only this pointer. A literal lives as long as the program, so the pointer
  // stays good for as long as a handler may need it.
  const WCHAR* szCamera = u"Cam One";
  const std::vector<Case> cases = {
      {"update check done", false, 0x9DC, 0, 0, kNone,
       [](CMainFrame* f) { return f->GetDlgItem(IDC_BUTTON_MAINFRAME_ABOUT)->IsWindowEnabled() != FALSE; }},
      {"selected device changed", false, 0xC45, 0, 0, kNone,
       [](CMainFrame* f) {
         return !f->GetDlgItem(IDC_BUTTON_SNAPSHOT)->IsWindowEnabled() &&
                !f->GetDlgItem(IDC_BUTTON_TAB_FRAME)->IsWindowEnabled() &&
                !f->GetDlgItem(IDC_BUTTON_CLEAR_EFFECT)->IsWindowEnabled();
       }},
      {"snapshot finished", false, 0xC36, 0, 0, kNone,
       [](CMainFrame* f) { return f->GetDlgItem(IDC_BUTTON_SNAPSHOT)->IsWindowEnabled() && !f->IsBusy(); }},
      {"device error", false, 0xC49, 0, 0, kNone,
       [](CMainFrame* f) {
         return f->GetSettingSheet()->GetControlState() == 0 &&
                !f->GetDlgItem(IDC_BUTTON_CAPTURE)->IsWindowEnabled();
       }},
      {"auto-select failed", false, WM_FXREC_AUTOSELECT_FAILED, 0, reinterpret_cast<LPARAM>(szCamera),
       strCamera.str(),
       [](CMainFrame* f) {
         // Starts as "x" so that an empty result can only come from the call. \"Stale\" was saved
         // before the message, hence empty here means that the handler wiped the saved camera.
         CString strDevice = u"x";
         GetCaptureDevice(&strDevice);
         return strDevice.IsEmpty() && f->GetSettingSheet()->GetControlState() == 0;
       }},
      // Saved before it as "Stale": the camera in use (none here) replaces it.
      {"auto-select ok", false, WM_FXREC_AUTOSELECT_OK, 0, reinterpret_cast<LPARAM>(szCamera),
       strCamera.str(),
       [](CMainFrame* f) {
         CString strSaved = u"x";
         GetCaptureDevice(&strSaved);
         txapp::CFxRecWrapper* pWrapper = f->GetFxRecWrapper();
         WCHAR szName[MAX_PATH] = {};
         // Without a camera in use the index is negative and the name stays empty, so the saved
         // camera is then expected to be empty too.
         if (pWrapper->GetCurrentDeviceIndex() >= 0)
           pWrapper->GetWebCameraProperty()->GetRealVideoDeviceName(pWrapper->GetCurrentDeviceIndex(), szName);
         return strSaved == CString(szName);
       }},
      {"device removed in stand-alone mode", false, WM_FXREC_DEVICE_REMOVED, 0, 0, strLost.str(),
       [](CMainFrame* f) {
         return !f->GetDlgItem(IDC_BUTTON_SNAPSHOT)->IsWindowEnabled() &&
                !f->GetDlgItem(IDC_BUTTON_STOP_CAPTURE)->IsWindowVisible();
       }},
      {"device removed in an IM layout", true, WM_FXREC_DEVICE_REMOVED, 0, 0, kNone,
       [](CMainFrame* f) { return f->IsThumbnailTimerRunning() != FALSE; }},
      {"device change", false, WM_KVFXREC_DEVICECHANGE, reinterpret_cast<WPARAM>(u"/dev/video7"), 0x8000,
       kNone,
       [](CMainFrame* f) {
         return f->GetDeviceChangeText() == u"/dev/video7" && !f->IsHandlingDeviceChange();
       }},
      {"device change without a text", false, WM_KVFXREC_DEVICECHANGE, 0, 0x8000, kNone,
       [](CMainFrame* f) { return f->GetDeviceChangeText().IsEmpty(); }},
      {"output frame with no window to take it", false, 0xC38, 0, 0, kNone, [](CMainFrame*) { return true; }},
      {"redraw", false, 0x17BF, 0, 0, kNone, [](CMainFrame*) { return true; }},
  };
  // The first switch's end started the update check; until it is done the About button is off.
  ASSERT_NE(m_pFrame->GetUpdateChecker(), nullptr);
  CWnd* pAbout = m_pFrame->GetDlgItem(IDC_BUTTON_MAINFRAME_ABOUT);
  // Allows the update check up to about ten seconds. It has to finish before the cases begin, or
  // its own message could enable the button in the middle of them.
  for (int i = 0; i < 1000 && !pAbout->IsWindowEnabled(); ++i) tx::RunMessagesFor(10);
  EXPECT_TRUE(m_pFrame->GetUpdateChecker()->IsDone());
  EXPECT_TRUE(pAbout->IsWindowEnabled()) << "the done message enables the About button";
  // Turned off again so that the first case proves something: only the message it sends can turn
  // the button back on.
  pAbout->EnableWindow(FALSE);
  for (const Case& c : cases) {
    // Switches only if the case needs the other family of layouts, so neighbouring cases in the
    // same mode share one frame.
    if (c.bIM != IsIMMode(m_pFrame->GetCurMode())) SwitchTo(c.bIM ? kModeIMTwoRows : kModeStandAloneSmall);
    // Several cases turn buttons off, and the cases share the frame. Buttons and saved camera are
    // therefore set afresh before each one, so a check sees the effect of its own message.
    m_pFrame->EnableCaptureButtons();
    m_pFrame->EnableEffectButtons(TRUE);
    SetCaptureDevice(u"Stale");
    m_messages.clear();
    EXPECT_EQ(m_pFrame->SendMessage(c.nMessage, c.wParam, c.lParam), 0) << c.szName;
    // Runs what the handler has posted, so that a follow-up, or a message box it brings, counts
    // for this case and not for the next.
    tx::RunUntilIdle();
    if (c.strShown.empty()) {
      EXPECT_TRUE(m_messages.empty()) << c.szName;
    } else {
      ASSERT_EQ(m_messages.size(), 1u) << c.szName;
      EXPECT_EQ(m_messages[0], c.strShown) << c.szName;
    }
    EXPECT_TRUE(c.check(m_pFrame)) << c.szName;
  }
}

TEST_F(MainFrameModesTest, ADeviceLossDuringASwitchOnlyTraces) {
  Open(1024, 768);
  m_pFrame->SendMessage(WM_CHANGE_MODE, 0, kModeIMTwoRows);
  ASSERT_TRUE(m_pFrame->IsSwitching());
  m_messages.clear();
  // In a settled stand-alone frame the same message shows a box, as the cases above expect. In the
  // middle of a switch it must show none, and the switch must still reach its end.
  m_pFrame->SendMessage(WM_FXREC_DEVICE_REMOVED, 0, 0);
  m_pFrame->SendMessage(0xC43, 0, 0);
  EXPECT_TRUE(m_messages.empty());
  RunUntilSettled();
  ExpectSettled(1, 320, 676, "after the switch");
}

}  // namespace

namespace {

// With the synthetic camera: the thumbnails come from the preview, and a recording shows its
// elapsed time and takes the engine's split and low-disk notices.
class MainFrameCameraTest : public MainFrameModesTest {
 protected:
  // The order counts: the variable that asks for the synthetic camera is set before the modules
  // are registered, and the folder exists before it is named as the place for recordings.
  void SetUp() override {
    MainFrameModesTest::SetUp();
    setenv("TX_SYNTHETIC_CAMERAS", "1", 1);
    txtest::RegisterModules();
    m_folder = txtest::SandboxDir() / "Captures";
    std::filesystem::create_directories(m_folder);
    SetVideoWorkFolder(tx::FromUtf8(m_folder.string()).c_str());
    // The recording starts on the command, without the count-down's seconds before it.
    SetCountDownEnable(FALSE);
  }
  std::filesystem::path m_folder;
};

TEST_F(MainFrameCameraTest, TimersAndEngineNoticesDuringARecording) {
  Open(1024, 768);
  ASSERT_TRUE(m_pFrame->GetStandAloneMode()->HasCurrentDevice());
  EXPECT_TRUE(WaitFor([&] { return m_pFrame->IsThumbnailSourceReady() != FALSE; }))
      << "the thumbnail timer takes frames from the preview";

  ASSERT_TRUE(WaitFor([&] { return m_pFrame->GetDlgItem(IDC_BUTTON_CAPTURE)->IsWindowEnabled() != FALSE; }));
  // The engine takes a recording once its preview runs, which a slow build reaches late.
  ASSERT_TRUE(WaitFor(
      [&] {
        // Asks again on each poll until a request is taken, and asks only while nothing records,
        // so that a running recording is not started a second time.
        if (!m_pFrame->IsRecording()) m_pFrame->StartRecord();
        return m_pFrame->IsRecording() != FALSE;
      },
      60));
  CTextStatic* pLabel = m_pFrame->GetElapsedLabel();
  ASSERT_NE(pLabel, nullptr);
  EXPECT_TRUE(pLabel->IsWindowVisible());
  {
    // Seen: nothing lies over it, the live picture least of all.
    CRect rcLabel;
    pLabel->GetWindowRect(&rcLabel);
    // Probes two corners and the centre. A rectangle's right and bottom edges lie just outside it,
    // so one pixel is taken off to stay on the label.
    for (const CPoint& pt : {rcLabel.TopLeft(), rcLabel.CenterPoint(), rcLabel.BottomRight() - CSize(1, 1)})
      EXPECT_EQ(::WindowFromPoint(pt), pLabel->GetSafeHwnd()) << pt.x << "," << pt.y;
  }
  // A duration, counted from the start: it reads one second or more after a second, never a
  // time of day.
  auto text = [pLabel] { return std::u16string(pLabel->GetText().GetString()); };
  // Accepts 00:00:01 to 00:00:59. The prefix rules out a time of day, except in the first minute
  // after midnight, and the second test makes sure that the count has moved.
  EXPECT_TRUE(WaitFor([&] { return text().rfind(u"00:00:", 0) == 0 && text() != u"00:00:00"; }))
      << tx::ToUtf8(text());

  // The engine writes a split part before it reports it.
  txtest::WriteFile(m_folder / "Capture_part2.wmv", "part");
  const std::u16string strPart = tx::FromUtf8((m_folder / "Capture_part2.wmv").string());
  // Sent, so that the buffer behind the pointer lives for as long as the handler runs.
  m_pFrame->SendMessage(WM_KVFXREC_FILESPLIT, reinterpret_cast<WPARAM>(strPart.c_str()), 0);
  m_messages.clear();
  // Posted, so the recording is stopped from within the wait below, as the message is taken from
  // the queue there.
  m_pFrame->PostMessage(WM_KVFXREC_LOWDISKSPACE);
  EXPECT_TRUE(WaitFor([&] { return !m_pFrame->IsRecording(); })) << "low disk space stops the recording";
  CString strLowDisk;
  ASSERT_TRUE(strLowDisk.LoadString(1259));
  // Exactly one box: neither the split notice nor the end of the recording may add another.
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(m_messages[0], strLowDisk.str());
  const std::vector<CString> files = ListedFiles();
  EXPECT_NE(std::find(files.begin(), files.end(), CString(strPart.c_str())), files.end())
      << "the split part is among the recording's files";
  EXPECT_FALSE(pLabel->IsWindowVisible());

  // Without a recording the engine's low-disk notice does nothing.
  m_messages.clear();
  m_pFrame->SendMessage(WM_KVFXREC_LOWDISKSPACE);
  tx::RunUntilIdle();
  EXPECT_TRUE(m_messages.empty());

  // A preview restart by capture size in the layout the size needs: no rebuild, the preview
  // comes back and the lists are free again.
  m_pFrame->PostMessage(WM_START_STANDALONE_PREVIEW);
  tx::RunUntilIdle();
  ExpectSettled(CMainFrame::kModeStandAloneSmall, 1015, 730, "after the preview restart");
  EXPECT_TRUE(m_pFrame->IsThumbnailTimerRunning());
  EXPECT_FALSE(m_pFrame->IsListBusy(0));
  EXPECT_TRUE(WaitFor([&] { return m_pFrame->IsThumbnailSourceReady() != FALSE; }));
}

// A mode switch while the machine sleeps leaves the camera closed; the resume opens it again.
TEST_F(MainFrameCameraTest, ASwitchDuringASleepLeavesTheCameraToTheResume) {
  Open(1024, 768);
  // The engine's state is 1 while the preview runs and 0 when it is stopped. Starting at -1 keeps
  // a call that writes nothing from passing for either.
  auto state = [&] {
    int nState = -1;
    m_pFrame->GetFxRecWrapper()->GetEngine()->GetCurrentState(&nState);
    return nState;
  };
  ASSERT_TRUE(WaitFor([&] { return state() == 1; })) << "the preview runs";
  m_pFrame->SendMessage(WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0);
  ASSERT_EQ(state(), 0) << "the sleep stops the preview";

  // Goes to IM and back, because only a real return to stand-alone mode would normally start the
  // camera. The state must still be 0 afterwards, and only the resume message may bring it back to
  // 1.
  SwitchTo(kModeIMTwoRows);
  SwitchTo(CMainFrame::kModeStandAloneSmall);
  ExpectSettled(CMainFrame::kModeStandAloneSmall, 1015, 730, "after the switches in the sleep");
  EXPECT_EQ(state(), 0) << "the switch opened the camera while the machine slept";

  m_pFrame->SendMessage(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0);
  EXPECT_TRUE(WaitFor([&] { return state() == 1; })) << "the resume brings the preview back";
}

}  // namespace

namespace {

// Cameras come and go through the device-change layer while the frame runs; a question is
// answered from the script, one answer each.
class MainFrameDeviceTest : public MainFrameCameraTest {
 protected:
  void SetUp() override {
    MainFrameCameraTest::SetUp();
    // Answers message boxes only, and records the text of each. For another kind of dialog nullopt
    // leaves the question open.
    tx::SetDialogScript([this](const tx::DialogRequest& request) -> std::optional<tx::DialogAnswer> {
      if (request.kind != tx::DialogKind::kMessageBox) return std::nullopt;
      m_messages.push_back(request.text);
      int nAnswer = IDOK;
      // The low four bits of the flags choose the set of buttons. A plain OK box gets IDOK and
      // uses up no answer; a box with a choice takes the next one from m_answers, or IDCANCEL when
      // none is left. An answer still there afterwards thus tells that a question was never asked.
      if ((request.flags & 0xF) != MB_OK) {
        nAnswer = m_answers.empty() ? IDCANCEL : m_answers.front();
        if (!m_answers.empty()) m_answers.erase(m_answers.begin());
      }
      return tx::DialogAnswer{nAnswer, {}};
    });
  }
  // Takes out the cameras added through Plug. They belong to the process, not to the frame, and
  // would otherwise be found by a later test.
  void TearDown() override {
    MainFrameCameraTest::TearDown();
    for (const std::u16string& path : m_plugged) tx::dshow::UnplugSyntheticDevice(path);
  }
  std::u16string Plug(const char16_t* szName) {
    tx::dshow::SyntheticCamera camera;
    camera.name = szName;
    // Gives each camera its own product id, 0x0200 for the first and 0x0201 for the second, so
    // that two of them are not alike.
    camera.pid = static_cast<uint16_t>(0x0200 + m_plugged.size());
    camera.formats = {{MEDIASUBTYPE_RGB24, 320, 240}};
    m_plugged.push_back(tx::dshow::PlugSyntheticCamera(camera));
    return m_plugged.back();
  }
  // Both buffers start zeroed, so a call that fills nothing gives an empty path; the test asserts
  // that the path is not empty before it relies on it.
  std::u16string PathOf(int nIndex) {
    WCHAR szName[MAX_PATH] = {};
    WCHAR szPath[MAX_PATH] = {};
    m_pFrame->GetFxRecWrapper()->GetWebCameraProperty()->GetVideoDeviceNameAndPath(nIndex, szName, szPath);
    return szPath;
  }
  // Without a name the loaded string is returned as it is; with one it is used as a format and the
  // name is put in.
  std::u16string Text(UINT nId, const char16_t* szName = nullptr) {
    CString strText;
    EXPECT_TRUE(strText.LoadString(nId)) << nId;
    if (!szName) return strText.str();
    CString strFormatted;
    strFormatted.Format(strText, szName);
    return strFormatted.str();
  }
  std::vector<int> m_answers;
  std::vector<std::u16string> m_plugged;
};

TEST_F(MainFrameDeviceTest, CamerasArrivingAndGoingByStateAndAnswer) {
  Open(1024, 768);
  txapp::CFxRecWrapper* pWrapper = m_pFrame->GetFxRecWrapper();
  ASSERT_TRUE(WaitFor([&] { return m_pFrame->GetDlgItem(IDC_BUTTON_CAPTURE)->IsWindowEnabled() != FALSE; }));
  const std::u16string strFirst = PathOf(0);
  ASSERT_FALSE(strFirst.empty());
  // Asks the engine itself, not the frame's buttons, so a step can check that the two agree.
  auto previewing = [&] {
    int nState = 0;
    pWrapper->GetEngine()->GetCurrentState(&nState);
    return nState == 1;
  };
  // An empty name stands for no camera in use, since the index is then negative and names no
  // device.
  auto device = [&] {
    WCHAR szName[MAX_PATH] = {};
    if (pWrapper->GetCurrentDeviceIndex() < 0) return std::u16string();
    pWrapper->GetWebCameraProperty()->GetRealVideoDeviceName(pWrapper->GetCurrentDeviceIndex(), szName);
    return std::u16string(szName);
  };
  auto capture = [&] { return m_pFrame->GetDlgItem(IDC_BUTTON_SNAPSHOT)->IsWindowEnabled() != FALSE; };
  ASSERT_TRUE(previewing());
  const std::u16string strFirstName = device();

  struct Step {
    const char* szName;
    std::function<void()> act;
    std::vector<int> answers;
    // This also sets how long a step waits: with a text, the wait goes on until a box has been
    // recorded, even if the state is already right.
    std::u16string strShown;  // the one message box it shows, empty for none
    std::function<bool()> settled;
  };
  // The steps build on one another. Cam Two is still plugged in when the first camera goes, yet
  // the frame must not change over to it by itself. Cam Three is declined, so the frame is still
  // without a camera when Cam Four arrives and is taken.
  const std::vector<Step> steps = {
      {"a camera arrives while another previews: nothing is asked",
       [&] { Plug(u"Cam Two"); }, {}, {},
       [&] { return previewing() && device() == strFirstName && capture(); }},
      {"the camera in use goes: preview stopped, none selected, no live thumbnails",
       [&] { tx::dshow::UnplugSyntheticDevice(strFirst); }, {}, Text(739),
       [&] {
         return !previewing() && pWrapper->GetCurrentDeviceIndex() == -1 && !capture() &&
                !m_pFrame->IsThumbnailSourceReady();
       }},
      {"a camera arrives with none in use and is declined: still none, device controls off",
       [&] { Plug(u"Cam Three"); }, {IDNO}, Text(741, u"Cam Three"),
       [&] {
         return !previewing() && pWrapper->GetCurrentDeviceIndex() == -1 && !capture() &&
                m_pFrame->GetSettingSheet()->GetControlState() == 0;
       }},
      {"a camera arrives and is taken: its preview runs and the buttons come back",
       [&] { Plug(u"Cam Four"); }, {IDYES}, Text(741, u"Cam Four"),
       [&] {
         return previewing() && device() == u"Cam Four" && capture() && m_pFrame->IsThumbnailTimerRunning() &&
                m_pFrame->GetSettingSheet()->GetControlState() == 2;
       }},
      {"the client chose a camera by itself: the one in use becomes the saved camera",
       [&] {
         // The saved name is emptied first. Finding Cam Four there afterwards shows that the
         // handler wrote the camera in use, and not the Cam Gone that came with the message.
         SetCaptureDevice(u"");
         m_pFrame->SendMessage(WM_FXREC_AUTOSELECT_OK, 0, reinterpret_cast<LPARAM>(u"Cam Gone"));
       },
       {}, Text(740, u"Cam Gone"),
       [&] {
         CString strSaved;
         GetCaptureDevice(&strSaved);
         return strSaved == CString(u"Cam Four");
       }},
  };
  for (const Step& step : steps) {
    m_messages.clear();
    m_answers = step.answers;
    step.act();
    // A state can be right before its box has been shown, so both are waited for. With no text
    // expected the limit is 0, and the state alone decides.
    const bool bSettled =
        WaitFor([&] { return step.settled() && (m_messages.size() >= (step.strShown.empty() ? 0u : 1u)); });
    // Lets a late box appear before the boxes are counted, so that one too many is noticed in this
    // step.
    tx::RunUntilIdle();
    EXPECT_TRUE(bSettled) << step.szName;
    if (step.strShown.empty()) {
      EXPECT_TRUE(m_messages.empty()) << step.szName;
    } else {
      ASSERT_EQ(m_messages.size(), 1u) << step.szName;
      EXPECT_EQ(m_messages[0], step.strShown) << step.szName;
    }
    EXPECT_TRUE(m_answers.empty()) << step.szName << ": a question was not asked";
  }

  // In an IM layout the client's choice is told but the saved camera stays.
  SwitchTo(kModeIMTwoRows);
  // In an IM layout the handler may tell of the choice but not save it. A name that belongs to no
  // camera shows at once whether it was overwritten.
  SetCaptureDevice(u"Kept");
  m_messages.clear();
  m_pFrame->SendMessage(WM_FXREC_AUTOSELECT_OK, 0, reinterpret_cast<LPARAM>(u"Cam Four"));
  CString strSaved;
  GetCaptureDevice(&strSaved);
  EXPECT_EQ(strSaved, CString(u"Kept"));
  EXPECT_EQ(m_messages.size(), 1u);
}

// The previews of the Frame room are drawn from the camera's picture; once the camera is gone
// they give way to the blank thumbnail, not to the last picture it gave.
TEST_F(MainFrameDeviceTest, TheFrameRoomTurnsBlankWhenTheCameraGoes) {
  Open(1280, 1024);
  ASSERT_TRUE(WaitFor([&] { return m_pFrame->IsThumbnailSourceReady() != FALSE; }));
  IListView* pFrames = m_pFrame->GetList(CMainFrame::kListFrame);
  ASSERT_TRUE(pFrames && pFrames->IsVisible());
  // Two items are needed because the check uses the one at index 1.
  ASSERT_GE(pFrames->GetItemCount(), 2);
  RECT rcItem = {};
  ASSERT_TRUE(pFrames->GetItemRect(1, &rcItem, LVIR_BOUNDS));
  RECT rcImage = {};
  pFrames->GetImageRect(&rcImage);
  // The image rectangle counts from the item's corner, so the item's own place is added: an item
  // at left 100 with an image at left 5 gives 105. The result still counts from the list and is
  // then mapped to the frame, which is what gets rendered.
  CRect rcPicture(rcItem.left + rcImage.left, rcItem.top + rcImage.top, rcItem.left + rcImage.right,
                  rcItem.top + rcImage.bottom);
  ::MapWindowPoints(pFrames->GetSafeHwnd(), m_pFrame->GetSafeHwnd(), reinterpret_cast<POINT*>(&rcPicture), 2);
  // The blank thumbnail shows a mark of its own colour in its middle.
  HBITMAP hBlank = GetThumbListResources().hBlankThumbnail;
  ASSERT_NE(hBlank, nullptr) << "the frame loads the skin's blank thumbnail";
  BITMAP blank = {};
  GetObjectW(hBlank, sizeof blank, &blank);
  // GetPixel reads through a device context, so the bitmap is selected into one of its own. The
  // former object is put back before the context is deleted, as the bitmap still belongs to the
  // skin.
  HDC hBlankDC = CreateCompatibleDC(nullptr);
  HGDIOBJ hOld = SelectObject(hBlankDC, hBlank);
  const COLORREF mark = GetPixel(hBlankDC, blank.bmWidth / 2, blank.bmHeight / 2);
  SelectObject(hBlankDC, hOld);
  DeleteDC(hBlankDC);
  // A COLORREF keeps red in its lowest byte, while the rendered pixels have red in the highest of
  // the three. The value 0x332211 therefore becomes 0x112233 before the two are compared.
  const uint32_t markShown = (uint32_t{GetRValue(mark)} << 16) | (uint32_t{GetGValue(mark)} << 8) | GetBValue(mark);
  auto showsBlank = [&] {
    const tx::RenderedWindow render = tx::RenderWindow(m_pFrame->GetSafeHwnd());
    std::set<uint32_t> shown;
    for (int y = rcPicture.top; y < rcPicture.bottom; ++y)
      for (int x = rcPicture.left; x < rcPicture.right; ++x) shown.insert(render.At(x, y) & 0xFFFFFF);
    // One pixel of the mark's colour anywhere in the picture is enough. This works only as long as
    // the camera's picture does not contain that colour, which is checked before the camera goes.
    return shown.count(markShown) == 1;
  };
  tx::RunUntilIdle();
  ASSERT_FALSE(showsBlank()) << "the room shows the camera's previews";
  m_answers = {IDNO};
  tx::dshow::UnplugSyntheticDevice(PathOf(0));
  EXPECT_TRUE(WaitFor([&] {
    // Runs the waiting messages first, so that the rendering shows the list after its repaint.
    tx::RunUntilIdle();
    return !m_pFrame->IsThumbnailSourceReady() && showsBlank();
  })) << "the room still shows the camera's last picture";
}

// An emotion named "Party" as the effect decoder registers one.
class CEffectItemEntry : public IKVFxEffectEntry {
 public:
  // Keeps its own copy of the path, so the pointer that GetPath returns stays good for as long as
  // the entry lives.
  explicit CEffectItemEntry(const CString& strPath) : m_strPath(strPath) {}
  LPCWSTR GetPath() override { return m_strPath; }
  LPCWSTR GetGroup() override { return u"Party"; }
  LPCWSTR GetThumbnailPath() override { return u""; }
  LPCWSTR GetExtraText() override { return u""; }
  LPCWSTR GetClassId() override { return u"CLASSID_EMOTION"; }
  LONGLONG GetValue() override { return 0; }
  LONGLONG Unused6() override { return 0; }
  LONGLONG Unused7() override { return 0; }
  INT GetState() override { return 0; }

 private:
  CString m_strPath;
};

// The start-up effect's pack repeated an effect: asked once the first switch is done.
TEST_F(MainFrameDeviceTest, ARepeatedStartupEffectIsAskedForAfterTheFirstSwitch) {
  // Runs the start-up twice in one process, so each round clears the effect set and the pending
  // item before it begins, and closes the frame after it.
  for (int nAnswer : {IDOK, IDCANCEL}) {
    const std::string strWhen = nAnswer == IDOK ? "kept" : "refused";
    ClearUserEffectItems();
    DeletePendingStartupItem();
    const std::filesystem::path folder =
        std::filesystem::path(tx::ToUtf8(GetEmotionEffectsFolder().GetString())) / ("Party" + strWhen);
    txtest::WriteFile(folder / "Party.fx", "kind = colour\n");
    const CString strPack = tx::FromUtf8((folder / "Party.fx").string()).c_str();
    SetStartupEffectPath(tx::FromUtf8((folder / "Party.dzp").string()).c_str());
    CEffectItemEntry shipped(u"/shipped/Party.fx");
    CEffectItemEntry repeated(strPack);
    // The order makes the repeat: the shipped entry goes in first, and the one from the pack, with
    // the same group and file name but another path, is then refused and kept as the pending item.
    ASSERT_TRUE(AddUserEffectItem(&shipped, TRUE));
    ASSERT_FALSE(AddUserEffectItem(&repeated, TRUE));
    ASSERT_NE(GetPendingStartupItem(), nullptr);

    // Set before Open, because the question comes up while Open runs the first switch.
    m_answers = {nAnswer};
    Open(1024, 768);
    EXPECT_TRUE(m_answers.empty()) << strWhen;
    // Looked up among the boxes rather than counted, so another box during the start does not
    // matter.
    EXPECT_NE(std::find(m_messages.begin(), m_messages.end(), Text(263)), m_messages.end()) << strWhen;
    EXPECT_EQ(GetPendingStartupItem(), nullptr) << strWhen;
    // The search goes by the pack's path, as the shipped entry is in the set with either answer.
    const bool bInSet = std::any_of(GetUserEffectSet().begin(), GetUserEffectSet().end(),
                                    [&](const CEffectItem& item) { return item.GetPath() == strPack; });
    EXPECT_EQ(bInSet, nAnswer == IDOK) << strWhen;
    // Keeping the effect leaves its folder in place, while refusing it removes the folder from the
    // disk together with the pending item.
    EXPECT_EQ(std::filesystem::exists(folder), nAnswer == IDOK) << strWhen;
    Close();
    SetStartupEffectPath(nullptr);
    m_messages.clear();
  }
}

// ---- Timers on a fast clock ----
// The children run with the clock fifty times as fast: ten minutes of recording pass in twelve
// seconds.

constexpr char kFastClock[] = "50";

TEST_F(MainFrameCameraTest, DISABLED_ARecordingEndsAfterTenMinutesAndThePreviewGoesOn) {
  // The body makes sense only on the fast clock. The DISABLED_ prefix keeps it out of an ordinary
  // run, and the last test of the file starts it in a child with the scale set.
  ASSERT_EQ(tx::Clock::Scale(), 50.0);
  Open(1024, 768);
  ASSERT_TRUE(
      WaitFor([&] { return m_pFrame->GetDlgItem(IDC_BUTTON_CAPTURE)->IsWindowEnabled() != FALSE; }, 600));
  struct Case {
    DWORD dwLimit;  // the RecordTo10Mins setting
    bool bEnds;
  };
  // The first round, with the setting off, shows that a recording can run past ten minutes; only
  // against that does the end in the second round say something about the setting.
  for (const Case& c : {Case{0, false}, Case{1, true}}) {
    SetRegSettingDWORD(c.dwLimit, u"RecordTo10Mins");
    const size_t nFilesBefore = ListedFiles().size();
    ASSERT_TRUE(WaitFor(
        [&] {
          if (!m_pFrame->IsRecording()) m_pFrame->StartRecord();
          return m_pFrame->IsRecording() != FALSE;
        },
        3000))
        << c.dwLimit;
    // GetTickCount follows the program's fast clock: the 660000 ms below are eleven minutes there
    // but about 13 seconds of real time. The unsigned difference stays right if the counter wraps.
    const DWORD dwStart = GetTickCount();
    // Eleven minutes on the program's clock, or until the recording ends.
    while (m_pFrame->IsRecording() && GetTickCount() - dwStart < 660000) tx::RunMessagesFor(1000);
    const DWORD dwRan = GetTickCount() - dwStart;
    if (c.bEnds) {
      EXPECT_FALSE(m_pFrame->IsRecording()) << "the ten minutes did not end the recording";
      // Allows one second less than the limit, since dwStart is taken only after the wait has seen
      // the recording run, a little later than its true start.
      EXPECT_GE(dwRan, CRecorderBase::kLimitTimerMs - 1000) << "ended before its ten minutes";
      EXPECT_EQ(ListedFiles().size(), nFilesBefore + 1) << "the recording joins the list";
      int nState = 0;
      m_pFrame->GetFxRecWrapper()->GetEngine()->GetCurrentState(&nState);
      EXPECT_EQ(nState, 1) << "the preview goes on";
      EXPECT_TRUE(m_pFrame->GetDlgItem(IDC_BUTTON_CAPTURE)->IsWindowEnabled());
    } else {
      EXPECT_TRUE(m_pFrame->IsRecording()) << "the recording ended without the setting";
      // Here the recording is still running and has to be stopped by hand, so that the next round
      // starts without one.
      m_pFrame->SendMessage(WM_COMMAND, IDC_BUTTON_STOP_CAPTURE);
      tx::RunUntilIdle();
      EXPECT_FALSE(m_pFrame->IsRecording());
    }
  }
  Close();
  // Ends the child at once with a code of its own. The parent sees nothing of the checks except
  // this code, so a failure has to be turned into 1.
  std::exit(testing::Test::HasFailure() ? 1 : 0);
}

// In IM mode without the filter's preview every read fails: twenty are borne, the next clears
// the ready flag, and the timer goes on.
TEST_F(MainFrameCameraTest, DISABLED_TwentyFailedPreviewReadsAreBorneInIMMode) {
  ASSERT_EQ(tx::Clock::Scale(), 50.0);
  Open(1024, 768);
  ASSERT_TRUE(WaitFor([&] { return m_pFrame->IsThumbnailSourceReady() != FALSE; }, 600))
      << "the stand-alone preview feeds the thumbnails";
  SwitchTo(kModeIMTwoRows);
  ASSERT_TRUE(IsIMMode(m_pFrame->GetCurMode()));
  ASSERT_TRUE(m_pFrame->IsThumbnailTimerRunning());
  // The switch does not reset the count: the reads after it are counted from where it stood.
  const int nFirst = m_pFrame->GetThumbnailFailures();
  bool bSeenBorne = false;
  bool bSeenCleared = false;
  for (int i = 0; i < 3000 && !bSeenCleared; ++i) {
    // Short steps let the loop look at the counter often, so it can see counts up to 20 with the
    // flag still set before it meets the first one above.
    tx::RunMessagesFor(5);
    const int nFailures = m_pFrame->GetThumbnailFailures();
    const bool bReady = m_pFrame->IsThumbnailSourceReady() != FALSE;
    // The edge lies between 20 and 21: with 20 failures the source still counts as ready, with 21
    // it no longer does.
    if (nFailures <= 20) {
      EXPECT_TRUE(bReady) << nFailures << " failures";
      bSeenBorne = bSeenBorne || nFailures > nFirst;
    } else {
      EXPECT_FALSE(bReady) << nFailures << " failures";
      bSeenCleared = true;
    }
  }
  // If the count already stood at 20 after the switch, no higher value within the limit is left to
  // be seen, so that start is accepted in place of an observed rise.
  EXPECT_TRUE(bSeenBorne || nFirst >= 20);
  EXPECT_TRUE(bSeenCleared) << "never more than 20 failures";
  const int nCleared = m_pFrame->GetThumbnailFailures();
  tx::RunMessagesFor(1000);
  // The failures have to go on growing after the flag is cleared: the timer keeps trying, so a
  // preview that comes later could still be picked up.
  EXPECT_GT(m_pFrame->GetThumbnailFailures(), nCleared) << "the timer goes on";
  EXPECT_TRUE(m_pFrame->IsThumbnailTimerRunning());
  Close();
  std::exit(testing::Test::HasFailure() ? 1 : 0);
}

TEST(MainFrameFastClock, TimersOfARecordingAndOfTheIMPreview) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  // There the thumbnails of every 100 ms take longer than the fast clock gives them, and the
  // window does nothing else.
  GTEST_SKIP() << "the fast clock outruns this build";
#endif
  // The names are given without the DISABLED_ prefix. Each runs in a process of its own, because
  // the clock's scale comes from the environment and the test ends its process itself.
  for (const char* szName :
       {"ARecordingEndsAfterTenMinutesAndThePreviewGoesOn", "TwentyFailedPreviewReadsAreBorneInIMMode"}) {
    const pid_t child = txtest::StartChild("MainFrameCameraTest", szName, {{"TX_TIME_SCALE", kFastClock}});
    ASSERT_GT(child, 0) << szName;
    // A code of 0 is the only sign of success; a failed check in the child arrives here as another
    // value.
    EXPECT_EQ(txtest::WaitChild(child, 240000), 0) << szName;
  }
}

}  // namespace

