// The stand-alone draw panel in the main window over a synthetic camera: its buttons, its pages,
// the remembered tools, and what the pen, a stamp and the eraser dragged on the preview leave in
// the pictures the snapshots take; closing keeps the drawing until it is cleared.
#include "Program/CFreeHandDrawPanel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "Program/CSettingSheetDlg.h"
#include "Program/CStandAloneMode.h"
#include "Program/Common/PathAux.h"
#include "Program/Common/RegSetting.h"
#include "Program/Resource.h"
#include "outside/CtrlFactory/CGButton.h"
#include "platform/base/wstr.h"
#include "platform/gdi/gdiplus.h"
#include "tests/Program/MainFrame/MainFrameFixture.h"
#include "tests/support/child_process.h"

namespace fs = std::filesystem;

namespace {

constexpr UINT kClearDrawing = 0xC4A;

LPARAM PointParam(POINT pt) {
  return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
}

class DrawPanelTest : public txtest::CameraFrameTest {
 protected:
  void SetUp() override {
    CameraFrameTest::SetUp();
    SetShutterSpeed(0);
    // Places are told in the camera's own picture, not in its mirror image.
    SetRegSettingBool(FALSE, u"IsMirrorImage");
  }

  bool Visible(CWnd* pParent, UINT nId) const {
    CWnd* pWnd = pParent->GetDlgItem(static_cast<int>(nId));
    return pWnd && pWnd->IsWindowVisible();
  }

  void Click(CWnd* pParent, UINT nId) {
    pParent->SendMessage(
        WM_COMMAND, MAKELONG(static_cast<WORD>(nId), BN_CLICKED),
        reinterpret_cast<LPARAM>(::GetDlgItem(pParent->GetSafeHwnd(), static_cast<int>(nId))));
    tx::RunUntilIdle();
  }

  HWND Preview() const { return m_pFrame->GetDlgItem(CStandAloneMode::kPreviewId)->GetSafeHwnd(); }

  // A press, moves and a release at the screen over the preview, in its client pixels: the input
  // finds its window as a user's does.
  void Drag(std::initializer_list<POINT> points) {
    auto at = [this](POINT pt) {
      ::ClientToScreen(Preview(), &pt);
      return pt;
    };
    const POINT* p = points.begin();
    tx::InjectMouse(WM_LBUTTONDOWN, at(*p));
    tx::RunUntilIdle();
    for (++p; p != points.end(); ++p) {
      tx::InjectMouse(WM_MOUSEMOVE, at(*p));
      tx::RunUntilIdle();
    }
    tx::InjectMouse(WM_LBUTTONUP, at(*(points.end() - 1)));
    tx::RunUntilIdle();
  }

  // The next snapshot's file, once written and the snapshot guard over.
  fs::path Snapshot() {
    const size_t nBefore = Pictures().size();
    m_pFrame->OnSnapshotButton();
    EXPECT_TRUE(WaitFor([&] { return Pictures().size() == nBefore + 1; })) << "no snapshot";
    EXPECT_TRUE(WaitFor([this] { return Enabled(IDC_BUTTON_SNAPSHOT); }));
    std::set<fs::path> after = Pictures();
    fs::path newest;
    for (const fs::path& p : after) {
      if (newest.empty() || fs::last_write_time(p) > fs::last_write_time(newest)) newest = p;
    }
    return newest;
  }
  std::set<fs::path> Pictures() const {
    std::set<fs::path> files;
    for (const auto& entry : fs::directory_iterator(m_folder))
      if (entry.path().extension() == ".jpg") files.insert(entry.path());
    return files;
  }

  // The share of the picture's pixels near pure red within a rectangle of the 640 x 480 frame.
  static double RedShare(const fs::path& file, const CRect& rect) {
    Gdiplus::Bitmap picture(tx::FromUtf8(file.string()).c_str());
    int nRed = 0, nAll = 0;
    for (int y = rect.top; y < rect.bottom; ++y) {
      for (int x = rect.left; x < rect.right; ++x) {
        Gdiplus::Color c;
        if (picture.GetPixel(x, y, &c) != Gdiplus::Ok) continue;
        ++nAll;
        if (c.GetR() > 190 && c.GetG() < 80 && c.GetB() < 80) ++nRed;
      }
    }
    return nAll ? static_cast<double>(nRed) / nAll : 0.0;
  }

  // A point of the 640 x 480 frame as the preview shows it.
  POINT PreviewPoint(int x, int y) const {
    const RECT& rc = m_pFrame->GetStandAloneMode()->GetPreviewRect();
    return POINT{x * (rc.right - rc.left) / 640, y * (rc.bottom - rc.top) / 480};
  }
};

TEST_F(DrawPanelTest, TheDrawButtonOpensThePanelWithThePenPageAndTheCloseButtonGivesTheRoomBack) {
  ASSERT_TRUE(OpenWithCamera());
  Click(m_pFrame, IDC_BUTTON_FREE_HAND_DRAW_OPEN);
  CFreeHandDrawPanel* pPanel = m_pFrame->GetFreeHandDrawPanel();
  ASSERT_TRUE(pPanel && pPanel->IsWindowVisible());
  EXPECT_EQ(m_pFrame->GetDrawPanel(), pPanel) << "the preview hands it the mouse";
  EXPECT_FALSE(Visible(m_pFrame, IDC_BUTTON_FREE_HAND_DRAW_OPEN));
  EXPECT_TRUE(Visible(m_pFrame, IDC_BUTTON_FREE_HAND_DRAW_CLOSE));
  EXPECT_FALSE(Enabled(IDC_LIST_EMOTION)) << "the panel lies over the Emotion room";
  CRect rcPanel;
  pPanel->GetWindowRect(&rcPanel);
  m_pFrame->ScreenToClient(&rcPanel);
  EXPECT_EQ(rcPanel, m_pFrame->GetLayoutMgr()->GetRectTag(u"IDR_STD_SMALL_DRAW_PANEL_BACKGROUND"));

  // Each page shows its own buttons and marks its page button.
  struct Page {
    UINT nButton;
    std::vector<UINT> shown, hidden;
  };
  for (const Page& page :
       {Page{IDC_BUTTON_STAMP, {1100, 1108, 1476, 1498}, {1070, 1475, 1121, 1127, 1128, 1137}},
        Page{IDC_BUTTON_ERASER, {1128, 1137}, {1070, 1121, 1100, 1498}},
        Page{IDC_BUTTON_PEN, {1070, 1078, 1461, 1475, 1121, 1127}, {1100, 1498, 1128, 1137}}}) {
    Click(pPanel, page.nButton);
    for (UINT nId : page.shown) EXPECT_TRUE(Visible(pPanel, nId)) << page.nButton << ": " << nId;
    for (UINT nId : page.hidden) EXPECT_FALSE(Visible(pPanel, nId)) << page.nButton << ": " << nId;
    for (UINT nPage : {IDC_BUTTON_PEN, IDC_BUTTON_STAMP, IDC_BUTTON_ERASER}) {
      auto* pButton = dynamic_cast<CGButton*>(pPanel->GetDlgItem(static_cast<int>(nPage)));
      ASSERT_TRUE(pButton);
      EXPECT_EQ(pButton->GetCheck(), nPage == page.nButton ? 1 : 0) << page.nButton;
    }
  }
  // The remembered choices are marked: the defaults, colour 1 and pen 3.
  EXPECT_EQ(dynamic_cast<CGButton*>(pPanel->GetDlgItem(1070))->GetCheck(), 1);
  EXPECT_EQ(dynamic_cast<CGButton*>(pPanel->GetDlgItem(1123))->GetCheck(), 1);

  Click(m_pFrame, IDC_BUTTON_FREE_HAND_DRAW_CLOSE);
  EXPECT_FALSE(pPanel->IsWindowVisible());
  EXPECT_TRUE(Visible(m_pFrame, IDC_BUTTON_FREE_HAND_DRAW_OPEN));
  EXPECT_FALSE(Visible(m_pFrame, IDC_BUTTON_FREE_HAND_DRAW_CLOSE));
  EXPECT_TRUE(Enabled(IDC_LIST_EMOTION));

  // Opened again, on the stamp page when it closed: the pen page shows.
  Click(m_pFrame, IDC_BUTTON_FREE_HAND_DRAW_OPEN);
  EXPECT_EQ(pPanel->GetTools().GetPage(), 0);
  EXPECT_TRUE(Visible(pPanel, 1070));

  // A press held while the panel goes (as a mode switch closes it): the release gives the mouse
  // back all the same.
  tx::PostInputMessage(Preview(), WM_LBUTTONDOWN, MK_LBUTTON, PointParam(POINT{50, 50}));
  tx::RunUntilIdle();
  EXPECT_EQ(::GetCapture(), Preview());
  m_pFrame->CloseDrawingWindows();
  EXPECT_FALSE(pPanel->IsWindowVisible());
  tx::PostInputMessage(Preview(), WM_LBUTTONUP, 0, PointParam(POINT{60, 60}));
  tx::RunUntilIdle();
  EXPECT_NE(::GetCapture(), Preview());
}

TEST_F(DrawPanelTest, APenStrokeAStampAndTheEraserReachTheSnapshotsAndClosingKeepsThemUntilCleared) {
  ASSERT_TRUE(OpenWithCamera());
  const CRect stroke(120, 90, 420, 110), rubbed(300, 90, 420, 110), kept(130, 90, 260, 110),
      stamp(460, 300, 500, 340);
  const fs::path plain = Snapshot();
  ASSERT_LT(RedShare(plain, stroke), 0.05) << "the camera's own picture is red there";
  ASSERT_LT(RedShare(plain, stamp), 0.05);

  Click(m_pFrame, IDC_BUTTON_FREE_HAND_DRAW_OPEN);
  CFreeHandDrawPanel* pPanel = m_pFrame->GetFreeHandDrawPanel();
  ASSERT_TRUE(pPanel);
  // The default pen: red, 14 wide at 320, 28 at the capture's 640. The stroke runs past the
  // picture's edge and on.
  Drag({PreviewPoint(100, 100), PreviewPoint(250, 100), PreviewPoint(440, 100), PreviewPoint(700, 100)});
  // The first stamp, a heart, where the press is.
  Click(pPanel, IDC_BUTTON_STAMP);
  Click(pPanel, IDC_BUTTON_STAMP_1);
  Drag({PreviewPoint(480, 320)});
  const fs::path drawn = Snapshot();
  EXPECT_GT(RedShare(drawn, stroke), 0.8) << drawn;
  EXPECT_GT(RedShare(drawn, stamp), 0.6) << drawn;

  // An eraser 36 wide (72 at 640) over the stroke's right part.
  Click(pPanel, IDC_BUTTON_ERASER);
  Click(pPanel, IDC_BUTTON_ERASER_8);
  Drag({PreviewPoint(280, 100), PreviewPoint(460, 100)});
  // Closed: what was drawn stays.
  Click(m_pFrame, IDC_BUTTON_FREE_HAND_DRAW_CLOSE);
  const fs::path erased = Snapshot();
  EXPECT_LT(RedShare(erased, rubbed), 0.05) << erased;
  EXPECT_GT(RedShare(erased, kept), 0.8) << erased;
  EXPECT_GT(RedShare(erased, stamp), 0.6) << erased;

  // A press on the preview while the panel is closed draws nothing.
  Drag({PreviewPoint(100, 300), PreviewPoint(300, 300)});
  m_pFrame->SendMessage(kClearDrawing);
  const fs::path cleared = Snapshot();
  EXPECT_LT(RedShare(cleared, kept), 0.05) << cleared;
  EXPECT_LT(RedShare(cleared, stamp), 0.05) << cleared;
  EXPECT_LT(RedShare(cleared, CRect(120, 290, 280, 310)), 0.05) << cleared;
}

// Runs in a child whose camera's still pin offers a size above 640 pixels wide, the saved one:
// still mode.
TEST_F(DrawPanelTest, DISABLED_StillModeRefusesTheDrawingWindows) {
  SetDeviceStillResolution(u"1280 x 960");
  CMainFrame* pFrame = Open(1024, 768);
  ASSERT_TRUE(pFrame->GetSettingSheet()->GetStillModeFlag()) << "the camera's size is a still size";
  CString strRefusal;
  strRefusal.LoadString(1273);
  m_messages.clear();
  Click(pFrame, IDC_BUTTON_FREE_HAND_DRAW_OPEN);
  EXPECT_EQ(m_messages, (std::vector<std::u16string>{strRefusal.str()}));
  EXPECT_FALSE(pFrame->GetFreeHandDrawPanel());
  EXPECT_TRUE(Visible(pFrame, IDC_BUTTON_FREE_HAND_DRAW_OPEN));
  // The IM draw dialog's command refuses the same way.
  m_messages.clear();
  pFrame->OpenEffectWindow();
  EXPECT_EQ(m_messages, (std::vector<std::u16string>{strRefusal.str()}));
  EXPECT_FALSE(pFrame->GetFreeHandDrawDlg());
  Close();
  std::exit(testing::Test::HasFailure() ? 1 : 0);
}

TEST(DrawPanelChildren, InStillModeTheDrawingWindowsRefuse) {
  const pid_t pid = txtest::StartChild(
      "DrawPanelTest", "StillModeRefusesTheDrawingWindows",
      {{"TX_DISPLAY_BACKEND", "headless"},
       {"TX_SYNTHETIC_CAMERAS", "Still Camera,formats=YUY2:640x480+YUY2:1280x960,still=1"}});
  EXPECT_EQ(txtest::WaitChild(pid, 180000), 0);
}

}  // namespace
