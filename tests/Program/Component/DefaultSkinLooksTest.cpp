// The default skin's secondary windows in every view they have, rendered headless: every text a
// control shows fits the control. With TX_SKIN_SHOTS naming a folder, each render is kept there
// as <window>.png, for a look at the skin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "Program/Helper/ImageHelper.h"
#include "outside/CtrlFactory/CGButton.h"
#include "outside/CtrlFactory/CGStatic.h"
#include "platform/base/wstr.h"
#include "tests/Program/Component/DefaultSkinWindows.h"
#include "tests/Program/Component/SkinnedWindowFixture.h"

namespace {

// What the programs put into the labels the layouts leave empty, at their longest English.
const std::map<int, const char16_t*> kShownTexts = {
    {208, u"About Lumisk Webcam"},
    {209, u"Version 1.0.0"},
    {210, u"Copyright \u00A9 2026 Lumisk. All rights reserved."},
    {212, u"https://www.lumisk.example/webcam"},
    {216, u"Lumisk Webcam is free to use at home and at work."},
    {332, u"12 / 128"},
    {699, u"Camera"},
    {700, u"General"},
    {701, u"Camera"},
    {703, u"Capture folder"},
    {710, u"Video"},
    {711, u"Capture size"},
    {713, u"Quality"},
    {715, u"Burst shooting"},
    {716, u"Pictures"},
    {718, u"Interval"},
    {720, u"Sound"},
    {725, u"Record sound"},
    {732, u"Contrast"},
    {734, u"Brightness"},
    {1301, u"Mirror image"},
    {1452, u"Count down before a snapshot"},
    {1515, u"Version 1.0.0"},
    {1522, u"Start the mirror with the program"},
    {1526, u"640 x 480"},
    {1527, u"10"},
    {1528, u"Integrated Camera"},
    {1529, u"/home/user/Videos/Lumisk"},
    {1551, u"Stop recording after 10 minutes"},
};

// The visible child controls of a window, children's children included.
void VisibleControls(HWND parent, std::vector<HWND>* out) {
  // Walks depth first, so a control comes before its children. A hidden child is skipped with
  // everything below it. IsWindowVisible also asks for visible ancestors, so the window itself
  // must be shown before this is called, or the list stays empty.
  for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (!::IsWindowVisible(child)) continue;
    out->push_back(child);
    VisibleControls(child, out);
  }
}

// Sets a text only where the control is in the table and has none yet, so texts from the layout
// stay. Hidden controls are passed over, so this has to run again after a page or view change.
void FillEmptyLabels(HWND window) {
  std::vector<HWND> controls;
  VisibleControls(window, &controls);
  for (HWND control : controls) {
    auto text = kShownTexts.find(::GetDlgCtrlID(control));
    if (text != kShownTexts.end() && ::GetWindowTextLengthW(control) == 0)
      ::SetWindowTextW(control, text->second);
  }
}

// The controls whose text the control cannot show whole: one line wider than the control, or
// more lines than fit its height.
std::vector<std::string> CutTexts(HWND window) {
  std::vector<std::string> cut;
  std::vector<HWND> controls;
  VisibleControls(window, &controls);
  HDC dc = CreateCompatibleDC(nullptr);
  for (HWND control : controls) {
    // A handle without a CWnd object gives null here, and both casts then give null too, so the
    // control is skipped.
    auto* wnd = CWnd::FromHandlePermanent(control);
    bool label = dynamic_cast<CGStatic*>(wnd) != nullptr;
    auto* button = dynamic_cast<CGButton*>(wnd);
    if (!label && !button) continue;
    WCHAR text[512] = {};
    int length = ::GetWindowTextW(control, text, 512);
    if (length <= 0) continue;
    RECT client;
    ::GetClientRect(control, &client);
    auto font = reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0));
    // Without a font from the control, the text is measured in the DC's default font and there is
    // nothing to put back.
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    // DT_CALCRECT only measures. The first call gives the text's size on one line, the second its
    // height when wrapped at the control's width; a single word wider than that widens the
    // rectangle, so the width test below still catches it.
    RECT line = {0, 0, 0, 0};
    DrawTextW(dc, text, length, &line, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    RECT wrapped = {0, 0, client.right, 0};
    DrawTextW(dc, text, length, &wrapped, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    if (old) SelectObject(dc, old);
    bool oneLine = client.bottom < 2 * line.bottom;
    bool fits = oneLine ? line.right <= client.right && line.bottom <= client.bottom
                        : wrapped.right <= client.right && wrapped.bottom <= client.bottom;
    if (!fits)
      cut.push_back(tx::ToUtf8(text) + " (" + std::to_string(::GetDlgCtrlID(control)) + ": " +
                    std::to_string(client.right) + " x " + std::to_string(client.bottom) + ")");
  }
  DeleteDC(dc);
  return cut;
}

void KeepRender(HWND window, const std::string& name) {
  const char* folder = std::getenv("TX_SKIN_SHOTS");
  if (!folder) return;
  tx::RenderedWindow render = tx::RenderWindow(window);
  HBITMAP out = nullptr;
  void* px = nullptr;
  if (render.pixels.empty() || !CreateDIBSection32(render.width, render.height, &out, &px)) return;
  // The PNG writer reads the rows of a bottom-up DIB.
  for (int y = 0; y < render.height; ++y)
    std::copy_n(&render.pixels[static_cast<size_t>(y) * render.width], render.width,
                static_cast<uint32_t*>(px) + static_cast<size_t>(render.height - 1 - y) * render.width);
  std::filesystem::create_directories(folder);
  SaveBitmapAsPng(out, tx::FromUtf8((std::filesystem::path(folder) / (name + ".png")).string()).c_str());
  DeleteObject(out);
}

// Each Look adds the texts that do not fit to one list, and TearDown reports them together. A cut
// text therefore does not stop a test, and the remaining views are still rendered and checked.
class DefaultSkinLooks : public SkinnedWindowTest {
 protected:
  void SetUp() override {
    SkinnedWindowTest::SetUp();
    // FrameLayouts asks for the skin folders as it is built, so the skin is chosen before it.
    UseDefaultSkin();
    m_layouts = std::make_unique<txtest::FrameLayouts>();
  }
  // Fills the empty labels, keeps the render and collects what does not fit.
  void Look(HWND window, const std::string& name) {
    // The labels are filled before the picture is taken and the texts are measured, so both see
    // the filled-in texts.
    FillEmptyLabels(window);
    tx::RunUntilIdle();
    KeepRender(window, name);
    for (const std::string& text : CutTexts(window)) m_cut.push_back(name + ": " + text);
  }
  void TearDown() override {
    // The message is built only when the check fails, with one line for each cut text.
    EXPECT_TRUE(m_cut.empty()) << [&] {
      std::string all;
      for (const std::string& line : m_cut) all += "\n  " + line;
      return "texts cut off:" + all;
    }();
    SkinnedWindowTest::TearDown();
  }
  std::unique_ptr<txtest::FrameLayouts> m_layouts;
  std::vector<std::string> m_cut;
};

// The stamp page of a drawing window, as the program shows it: the stamps in place of the colours
// and pens.
void ShowStampPage(CWnd* pWnd) {
  // Both ends of a range count: 1070 to 1078 is nine controls. Every id in the ranges must be a
  // control of the window, since each GetDlgItem result is used directly.
  for (auto [first, last, show] :
       {std::tuple{1070, 1078, SW_HIDE}, std::tuple{1461, 1475, SW_HIDE}, std::tuple{1121, 1127, SW_HIDE},
        std::tuple{1100, 1108, SW_SHOW}, std::tuple{1476, 1498, SW_SHOW}})
    for (int id = first; id <= last; ++id) pWnd->GetDlgItem(id)->ShowWindow(show);
}

// A skinned dialog of a layout in one view state.
class CStateDialog : public CGBaseDialog {
 public:
  CStateDialog(CUILayoutMgr* pLayout, LPCWSTR szFile, int nState)
      : CGBaseDialog(nullptr, 39, pLayout, szFile, nullptr) {
    // Set before Create is called, so that the window opens in this view.
    m_nViewState = nState;
  }
};

TEST_F(DefaultSkinLooks, DialogsShowEveryTextWholeInEachView) {
  struct Case {
    const char16_t* file;
    int state;
    const char* name;
  };
  for (const Case& c :
       {Case{u"skin_AboutDlg.xml", 0, "about"}, Case{u"skin_FreeHandDrawDlg.xml", 0, "freehand-large-pen"},
        Case{u"skin_FreeHandDrawDlg.xml", 1, "freehand-large-stamp"},
        Case{u"skin_FreeHandDrawDlg.xml", 2, "freehand-small-pen"},
        Case{u"skin_FreeHandDrawDlg.xml", 3, "freehand-small-stamp"},
        Case{u"skin_Playback.xml", 0, "playback-small"}, Case{u"skin_Playback.xml", 1, "playback-large"}}) {
    CStateDialog dlg(m_layouts->frame.get(), c.file, c.state);
    ASSERT_TRUE(dlg.Create(39, nullptr)) << c.name;
    dlg.ShowWindow(SW_SHOW);
    // The view state alone does not bring up the stamps; their page is switched on here, for the
    // names that contain "stamp".
    if (std::string(c.name).find("stamp") != std::string::npos) ShowStampPage(&dlg);
    Look(dlg.GetSafeHwnd(), c.name);
    dlg.DestroyWindow();
  }
}

TEST_F(DefaultSkinLooks, SettingsPagesShowEveryTextWholeSmallAndLarge) {
  for (int state : {0, 1}) {
    txtest::CSettingSheet sheet(m_layouts->frame.get());
    CLayoutHolder* pages[] = {&sheet.m_capture, &sheet.m_enhance, &sheet.m_snapshot, &sheet.m_about};
    sheet.m_nViewState = state;
    // The pages hold view states of their own, so each gets the same one as the sheet, before any
    // window is made.
    for (CLayoutHolder* page : pages) page->m_nViewState = state;
    ASSERT_TRUE(sheet.Create(101, nullptr));
    sheet.ShowWindow(SW_SHOW);
    // In the order in which CSettingSheet adds its pages, since the index also picks the page.
    const char* names[] = {"capture", "enhance", "snapshot", "about"};
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(sheet.SetActivePage(i));
      Look(sheet.GetSafeHwnd(), std::string("settings-") + (state ? "large-" : "small-") + names[i]);
    }
    sheet.DestroyWindow();
  }
}

TEST_F(DefaultSkinLooks, DrawPanelShowsEveryTextWholeOnBothPages) {
  txtest::HostedDrawPanel drawn(m_layouts->frame.get(), CRect(0, 0, 326, 669));
  ASSERT_TRUE(drawn.panel);
  // The pen page is looked at first because ShowStampPage has no way back. The host is passed, and
  // the walk reaches the panel's controls through it.
  Look(drawn.host.GetSafeHwnd(), "drawpanel-pen");
  ShowStampPage(drawn.panel.get());
  Look(drawn.host.GetSafeHwnd(), "drawpanel-stamp");
}

}  // namespace
