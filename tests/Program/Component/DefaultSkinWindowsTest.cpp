// Windows of the default skin as users see them: a skinned dialog, the settings sheet with its
// pages and the drawing panel as a skinned child window, checked pixel by pixel headless, and the
// sheet on a real X display compared with its headless render.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Program/Common/SkinPath.h"
#include "Program/Component/CGBaseDialog.h"
#include "Program/Component/CGBasePropertySheet.h"
#include "Program/Component/CGBaseWnd.h"
#include "outside/CtrlFactory/CGStatic.h"
#include "tests/Program/Component/DefaultSkinWindows.h"
#include "tests/Program/Component/SkinnedWindowFixture.h"
#include "tests/support/child_process.h"
#include "tests/support/screen_match.h"
#include "tests/support/xvfb.h"

namespace {

using txtest::CAboutDialog;
using txtest::CSettingSheet;
using txtest::FrameLayouts;

// The default skin's colours.
constexpr uint32_t kBase = 0x1E222A;
constexpr uint32_t kFace = 0x343A48;
// A checked tab shows this colour where an unchecked one shows kFace.
constexpr uint32_t kAccent = 0x2F9BEF;

class DefaultSkinWindows : public SkinnedWindowTest {
 protected:
  void SetUp() override {
    SkinnedWindowTest::SetUp();
    UseDefaultSkin();
    m_layouts = std::make_unique<FrameLayouts>();
  }
  // The windows get a raw pointer to the frame layout, so it lives in the fixture and outlasts the
  // windows, which are locals of the tests.
  std::unique_ptr<FrameLayouts> m_layouts;
};

TEST_F(DefaultSkinWindows, AboutDialogOpensFromItsLayout) {
  CAboutDialog dlg(m_layouts->frame.get());
  ASSERT_TRUE(dlg.Create(39, nullptr));
  dlg.ShowWindow(SW_SHOW);
  CRect rc;
  dlg.GetWindowRect(&rc);
  EXPECT_EQ(rc, CRect(0, 0, 420, 320));
  HWND hwnd = dlg.GetSafeHwnd();
  EXPECT_EQ(Shown(hwnd, 6, 100), kBase);
  EXPECT_EQ(Shown(hwnd, 306, 294), kFace) << "the close button's face";
  EXPECT_EQ(Shown(hwnd, 0, 0), 0xFF00FFu) << "outside the shape";
  // The cast gives null for a missing control and for one of another class alike, so this also
  // checks the type made from the layout.
  auto* close = dynamic_cast<CGButton*>(dlg.GetDlgItem(218));
  ASSERT_NE(close, nullptr);
  CString text;
  close->GetWindowText(text);
  EXPECT_EQ(std::u16string(text), u"Close") << "string 134 of the resource library";
  for (int nStatic : {231, 232, 210}) EXPECT_NE(dynamic_cast<CGStatic*>(dlg.GetDlgItem(nStatic)), nullptr) << nStatic;
  dlg.DestroyWindow();
}

TEST_F(DefaultSkinWindows, SettingsSheetShowsItsPagesUnderTheTabs) {
  CSettingSheet sheet(m_layouts->frame.get());
  ASSERT_TRUE(sheet.Create(101, nullptr));
  sheet.ShowWindow(SW_SHOW);
  HWND hwnd = sheet.GetSafeHwnd();
  CRect page;
  sheet.m_capture.GetWindowRect(&page);
  // The page starts at 112, the value CSettingSheet hands its base class, and is 380 - 112 = 268
  // high.
  EXPECT_EQ(page, CRect(0, 112, 560, 380));
  // One point in each of the first two tabs; after the page change below, the two colours must
  // have changed places.
  EXPECT_EQ(Shown(hwnd, 25, 78), kAccent) << "the capture tab is checked";
  EXPECT_EQ(Shown(hwnd, 153, 78), kFace) << "the enhance tab is not";
  EXPECT_EQ(Shown(hwnd, 6, 200), kBase) << "the capture page's background";
  auto* check = dynamic_cast<CGButton*>(sheet.m_capture.GetDlgItem(1451));
  ASSERT_NE(check, nullptr) << "the count-down check box of the capture page";

  // Index 1 is the second page added, the enhance page.
  ASSERT_TRUE(sheet.SetActivePage(1));
  EXPECT_FALSE(sheet.m_capture.IsWindowVisible());
  EXPECT_TRUE(sheet.m_enhance.IsWindowVisible());
  EXPECT_EQ(Shown(hwnd, 153, 78), kAccent);
  EXPECT_EQ(Shown(hwnd, 25, 78), kFace);
  EXPECT_NE(dynamic_cast<CGSelectSlider*>(sheet.m_enhance.GetDlgItem(733)), nullptr);
  sheet.DestroyWindow();
}

TEST_F(DefaultSkinWindows, DrawPanelOpensAsASkinnedChildWindow) {
  txtest::HostedDrawPanel drawn(m_layouts->frame.get(), CRect(0, 0, 1015, 730));
  ASSERT_TRUE(drawn.panel);
  CRect rc;
  drawn.panel->GetWindowRect(&rc);
  // The panel is 236 wide and 762 high, so it reaches 84 rows below the host's bottom edge at 730;
  // the points read below lie above that edge.
  EXPECT_EQ(rc, CRect(45, 52, 281, 814)) << "as high as the large layout's room";
  // The host is rendered, so the points include the panel's offset: (147, 128) is (102, 76) within
  // the panel.
  HWND hwnd = drawn.host.GetSafeHwnd();
  EXPECT_EQ(Shown(hwnd, 147, 128), 0xFFFF00u) << "the third colour button: yellow";
  EXPECT_EQ(Shown(hwnd, 275, 352), kBase);
  EXPECT_FALSE(drawn.panel->GetDlgItem(1100)->IsWindowVisible()) << "the stamp buttons start hidden";
}

TEST_F(DefaultSkinWindows, WindowsOnTheScreenShowTheirHeadlessRender) {
  if (!txtest::Installed("Xvfb") || !txtest::Installed("xwd")) GTEST_SKIP() << "Xvfb or xwd is not installed";
  for (const char* window : {"sheet", "dialog", "child"}) {
    // Each window gets a server and a process of its own, so nothing left by one round can cover
    // the next.
    txtest::Xvfb server;
    ASSERT_TRUE(server.Start(1024, 768)) << "a screen that holds each window whole";
    txtest::Env env = txtest::DesktopEnv(server);
    env.emplace_back("TX_SKINNED_WINDOW", window);
    pid_t child = txtest::StartChild("DefaultSkinWindows", "ShowAndShoot", env);
    EXPECT_EQ(txtest::WaitChild(child, 90000), 0) << window;
  }
}

// Shows one window of the skin (TX_SKINNED_WINDOW: sheet, dialog or child) at 40, 30 of the
// screen and compares the screenshot with its render.
TEST_F(DefaultSkinWindows, DISABLED_ShowAndShoot) {
  // The DISABLED_ prefix keeps this test out of ordinary runs;
  // WindowsOnTheScreenShowTheirHeadlessRender starts it in a child process that has a display.
  std::string which = std::getenv("TX_SKINNED_WINDOW") ? std::getenv("TX_SKINNED_WINDOW") : "sheet";
  CSettingSheet sheet(m_layouts->frame.get());
  CAboutDialog about(m_layouts->frame.get());
  CWnd host;
  std::unique_ptr<CGBaseWnd> panel;
  CWnd* shown = nullptr;
  if (which == "sheet") {
    ASSERT_TRUE(sheet.Create(101, nullptr));
    shown = &sheet;
  } else if (which == "dialog") {
    ASSERT_TRUE(about.Create(39, nullptr));
    shown = &about;
  } else {
    ASSERT_TRUE(
        host.CreateEx(0, AfxRegisterWndClass(0), u"frame", WS_POPUP, CRect(0, 0, 300, 640), nullptr, 0));
    panel = std::make_unique<CGBaseWnd>(m_layouts->frame.get(), u"skin_DrawPanel.xml", &host, 1051, nullptr,
                                        TRUE, 0);
    shown = &host;
  }
  // Moved before the call that shows it, so the window appears in its final place. SWP_NOSIZE
  // makes the two zeros for the size ignored.
  shown->SetWindowPos(nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  shown->ShowWindow(SW_SHOW);
  // The screenshot has meaning only if the windows really go to the X display.
  ASSERT_STREQ(tx::DisplayBackendName(), "gtk");
  std::string file = (txtest::SandboxDir() / "screen.xwd").string();
  int bad = txtest::MatchScreen({shown->GetSafeHwnd()}, file).bad[0];
  // Copied before the check, so a mismatch leaves its picture too. The window's name is added, so
  // "shot" becomes "shot.sheet".
  if (const char* keep = std::getenv("TX_KEEP_SCREENSHOT"))
    std::filesystem::copy_file(file, keep + ("." + which), std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(bad, 0) << which;
  // The panel is a child of the host, so it goes first; for the sheet and the dialog the pointer
  // is null and this does nothing.
  panel.reset();
  shown->DestroyWindow();
}

}  // namespace
