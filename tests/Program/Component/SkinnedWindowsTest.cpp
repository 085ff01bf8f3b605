// The skinned dialog, child window, sheet and page bases over small skins of the test: placement
// on the layout's view, page sizes, tabs, keys, the drag strip and the layout holder's helpers.
#include <gtest/gtest.h>

#include <vector>

#include "Program/Common/CRegValueDword.h"
#include "Program/Component/CGBaseDialog.h"
#include "Program/Component/CGBasePropertySheet.h"
#include "Program/Component/CGBaseWnd.h"
#include "Program/Definition/Definition.h"
#include "platform/registry/registry.h"
#include "tests/Program/Component/SkinnedWindowFixture.h"

namespace fs = std::filesystem;

namespace {

constexpr UINT kPopupTemplate = 39;      // popup, no caption
constexpr UINT kCaptionTemplate = 1363;  // popup with a caption
constexpr UINT kSheetTemplate = 101;
constexpr UINT kPageTemplates[] = {405, 406, 851};

// Builds a layout with one view filled by bg.bmp. The rectangle is written as left, top, width and
// height, not as two corners: 30, 40, 200, 100 describes a window from (30, 40) to (230, 140).
// Further images and controls go in through the last argument, which is inserted unescaped before
// the closing tag.
std::string View(const char* name, int x, int y, int w, int h, const std::string& more = "") {
  return "<Layout view=\"" + std::string(name) + "\"><View state=\"0\" rect=\"" + std::to_string(x) + "," +
         std::to_string(y) + "," + std::to_string(w) + "," + std::to_string(h) +
         "\" background=\"IDP_BG\"/><Image tag=\"IDP_BG\" file=\"bg.bmp\"/>" + more + "</Layout>";
}

class CTestDialog : public CGBaseDialog {
 public:
  CTestDialog(UINT nID, LPCWSTR szFile, const RECT* pFixed = nullptr)
      : CGBaseDialog(nullptr, nID, nullptr, szFile, pFixed) {}
};

// A page whose permission to be left with Backspace can be switched by the test. It keeps its
// template number itself in order to answer GetTemplateID.
class CTestPage : public CGBasePropertyPage {
 public:
  CTestPage(UINT nID, LPCWSTR szFile, IPageEventSink* pSink)
      : CGBasePropertyPage(nID, nullptr, szFile, pSink, nullptr), m_nID(nID) {}
  UINT GetTemplateID() override { return m_nID; }
  BOOL CanGoBack() override { return m_bCanGoBack; }
  UINT m_nID;
  BOOL m_bCanGoBack = TRUE;
};

class CTestSheet : public CGBasePropertySheet {
 public:
  // The 10 and 40 are where the pages are placed in the sheet's client area; the page size test
  // checks that corner.
  explicit CTestSheet(BOOL bKeepCaption = FALSE)
      : CGBasePropertySheet(nullptr, kSheetTemplate, nullptr, u"skin_Sheet.xml", 0, 10, 40, bKeepCaption,
                            nullptr) {}
  // Only records the number and does not pass the event on, so a page's OK or Cancel has no
  // further effect here and the order of the events can be compared.
  void OnPageEvent(void* pSender, int nEvent) override { m_events.push_back(nEvent); }
  std::vector<int> m_events;
};

class SkinnedBasesTest : public SkinnedWindowTest {
 protected:
  void SetUp() override {
    SkinnedWindowTest::SetUp();
    // The header ties the control names of the layout to numbers, so GetDlgItem finds the three
    // tabs as 729, 730 and 852.
    m_skin = UseOwnSkin("#define IDC_TAB_ONE 729\n#define IDC_TAB_TWO 730\n#define IDC_TAB_THREE 852\n");
    skintest::WriteSolidBmp(m_skin / "1024x768/bg.bmp", 600, 400, 0x3060A0);
    // With 8 cells the 80 x 10 face divides into cells of 10 x 10. The left four are dark and the
    // right four blue, so the colour on screen tells an unchecked tab from a checked one.
    skintest::WriteBmp(m_skin / "1024x768/tab.bmp", 80, 10,
                       [](int x, int) { return x < 40 ? 0x222222u : 0x0090F0u; });
    std::string tabs;
    const char* names[] = {"IDC_TAB_ONE", "IDC_TAB_TWO", "IDC_TAB_THREE"};
    // The tabs stand 20 apart: the last one, i = 2, gets the rectangle 50,10,10,10.
    for (int i = 0; i < 3; ++i) {
      tabs += "<Control name=\"" + std::string(names[i]) +
              "\" type=\"GButton\" kind=\"radio\" cells=\"8\" face=\"IDP_TAB\" rect=\"" +
              std::to_string(10 + i * 20) + ",10,10,10\"/>";
    }
    Write("skin_Sheet.xml",
          View("Sheet", 0, 0, 600, 400, "<Image tag=\"IDP_TAB\" file=\"tab.bmp\"/>" + tabs));
    // The largest width, 320, belongs to the second page and the largest height, 220, to the
    // third, so width and height must be tracked separately to give the sizes expected below.
    Write("skin_P1.xml", View("P1", 0, 0, 300, 200));
    Write("skin_P2.xml", View("P2", 0, 0, 320, 180));
    Write("skin_P3.xml", View("P3", 0, 0, 310, 220));
  }
  void Write(const char* name, const std::string& xml) { txtest::WriteFile(m_skin / name, xml); }
  fs::path m_skin;
};

CSize ClientSize(CWnd* pWnd) {
  CRect rc;
  pWnd->GetClientRect(&rc);
  return CSize(rc.Width(), rc.Height());
}

CRect ScreenRect(CWnd* pWnd) {
  CRect rc;
  pWnd->GetWindowRect(&rc);
  return rc;
}

TEST_F(SkinnedBasesTest, DialogWithoutCaptionStandsExactlyOnTheView) {
  Write("skin_Dlg.xml", View("Dlg", 30, 40, 200, 100));
  CTestDialog dlg(kPopupTemplate, u"skin_Dlg.xml");
  ASSERT_TRUE(dlg.Create(kPopupTemplate, nullptr));
  dlg.ShowWindow(SW_SHOW);
  // The template has no caption, so nothing is added around the view: 30 + 200 = 230 and 40 + 100
  // = 140.
  EXPECT_EQ(ScreenRect(&dlg), CRect(30, 40, 230, 140));
  EXPECT_EQ(Shown(dlg.GetSafeHwnd(), 100, 50), 0x3060A0u) << "painted by the layout";
  dlg.DestroyWindow();
  EXPECT_EQ(dlg.m_pUILayoutMgr, nullptr) << "the layout goes with the window";
}

TEST_F(SkinnedBasesTest, PaintsReplaceTheControlsOnlyWhenTheLayoutChanged) {
  Write("skin_Dlg.xml",
        View("Dlg", 0, 0, 200, 100, "<Control name=\"IDC_TAB_ONE\" type=\"GButton\" rect=\"10,10,20,10\"/>"));
  CTestDialog dlg(kPopupTemplate, u"skin_Dlg.xml");
  ASSERT_TRUE(dlg.Create(kPopupTemplate, nullptr));
  dlg.ShowWindow(SW_SHOW);
  tx::RunUntilIdle();
  CWnd* button = dlg.GetDlgItem(729);
  ASSERT_NE(button, nullptr);
  // The button's window rectangle is in screen coordinates; converting it to the dialog's client
  // area makes it comparable with the layout's numbers.
  auto place = [&] {
    CRect rc;
    button->GetWindowRect(&rc);
    dlg.ScreenToClient(&rc);
    return rc;
  };
  EXPECT_EQ(place(), CRect(10, 10, 30, 20));
  // Moving the button by hand makes a replacement visible: a paint that applied the layout again
  // would put it back at (10, 10).
  button->MoveWindow(50, 50, 20, 10);
  dlg.Invalidate();
  tx::RunUntilIdle();
  EXPECT_EQ(place(), CRect(50, 50, 70, 60)) << "an unchanged layout leaves the controls";
  CRect rect(0, 0, 200, 100);
  // The rectangle is the size the dialog already has, so it is the refresh itself, not a new size,
  // that makes the next paint place the controls.
  dlg.m_pUILayoutMgr->RefreshLayout(&rect, nullptr, nullptr, nullptr, nullptr, 1);
  dlg.Invalidate();
  tx::RunUntilIdle();
  EXPECT_EQ(place(), CRect(10, 10, 30, 20)) << "a refreshed layout places them again";
  dlg.DestroyWindow();
}

TEST_F(SkinnedBasesTest, CaptionedDialogIsFramedAroundTheViewAndCentred) {
  Write("skin_Dlg.xml", View("Dlg", 0, 0, 400, 300));
  CTestDialog dlg(kCaptionTemplate, u"skin_Dlg.xml");
  ASSERT_TRUE(dlg.Create(kCaptionTemplate, nullptr));
  int caption = GetSystemMetrics(SM_CYCAPTION), fx = GetSystemMetrics(SM_CXDLGFRAME),
      fy = GetSystemMetrics(SM_CYDLGFRAME);
  CRect rc = ScreenRect(&dlg);
  // The view's 400 x 300 is the client area. The frame is added on both sides, the caption only
  // once, at the top.
  EXPECT_EQ(rc.Width(), 400 + 2 * fx);
  EXPECT_EQ(rc.Height(), 300 + caption + 2 * fy);
  int sx = GetSystemMetrics(SM_CXSCREEN), sy = GetSystemMetrics(SM_CYSCREEN);
  // One pixel of tolerance covers the halves lost when an odd difference is divided by two.
  EXPECT_NEAR((rc.left + rc.right) / 2, sx / 2, 1) << "centred";
  EXPECT_NEAR((rc.top + rc.bottom) / 2, sy / 2, 1);
  dlg.DestroyWindow();
}

TEST_F(SkinnedBasesTest, CenterOnOwnerStaysInsideTheFullScreenArea) {
  Write("skin_Dlg.xml", View("Dlg", 0, 0, 200, 100));
  CTestDialog dlg(kPopupTemplate, u"skin_Dlg.xml");
  ASSERT_TRUE(dlg.Create(kPopupTemplate, nullptr));
  dlg.ShowWindow(SW_SHOW);
  int sx = GetSystemMetrics(SM_CXFULLSCREEN), sy = GetSystemMetrics(SM_CYFULLSCREEN);
  // The dialog is 200 x 100. The first owner's centre (300, 250) puts its corner at (200, 200).
  // The second centre lies on the right edge, so the dialog would end at sx + 100 and is pulled
  // back to start at sx - 200. The third would start at (-100, -50) and stops at (0, 0). The
  // fourth would end at sy + 50 and moves up to sy - 100.
  struct Case {
    CRect owner;
    CPoint want;
  } cases[] = {
      {CRect(100, 100, 500, 400), CPoint(200, 200)},
      {CRect(sx - 100, 100, sx + 100, 300), CPoint(sx - 200, 150)},
      {CRect(-50, -50, 50, 50), CPoint(0, 0)},
      {CRect(100, sy - 20, 300, sy + 20), CPoint(100, sy - 100)},
  };
  for (const Case& c : cases) {
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), u"owner", WS_POPUP, c.owner, nullptr, 0));
    dlg.CenterOnOwner(&owner);
    EXPECT_EQ(ScreenRect(&dlg).TopLeft(), c.want) << c.owner.left << "," << c.owner.top;
    owner.DestroyWindow();
  }
  CRect before = ScreenRect(&dlg);
  // Without an owner the call must leave the dialog where the last case put it.
  dlg.CenterOnOwner(nullptr);
  EXPECT_EQ(ScreenRect(&dlg), before);
  dlg.DestroyWindow();
}

TEST_F(SkinnedBasesTest, ChildWindowTakesTheViewOfItsLayout) {
  Write("skin_Child.xml", View("Child", 10, 20, 120, 80));
  CWnd host;
  // The host stands at the screen's origin without a caption, so the child's screen rectangle can
  // be compared directly with the numbers of its view.
  ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), u"host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200),
                            nullptr, 0));
  // The constructor already makes the window; no Create call follows before its rectangle is read.
  CGBaseWnd child(nullptr, u"skin_Child.xml", &host, 1051, nullptr, TRUE, 0);
  CRect rc = ScreenRect(&child);
  EXPECT_EQ(rc, CRect(10, 20, 130, 100));
  EXPECT_EQ(Shown(host.GetSafeHwnd(), 60, 60), 0x3060A0u);
  // The point (5, 5) lies outside the child, which starts at (10, 20), and so shows the host's own
  // surface.
  EXPECT_EQ(Shown(host.GetSafeHwnd(), 5, 5), 0u) << "the host itself paints nothing";
  child.DestroyWindow();
  EXPECT_EQ(child.m_pUILayoutMgr, nullptr);
  host.DestroyWindow();
}

// Each page is sized when it is first shown, to the larger of its own view and the sizes seen
// before, width and height apart. The second page, 320 x 180 after 300 x 200, becomes 320 x 200;
// the third, 310 x 220, becomes 320 x 220. The order in which pages are activated therefore
// decides their sizes.
TEST_F(SkinnedBasesTest, PagesTakeTheLargestSizeMadeSoFar) {
  CTestSheet sheet;
  CTestPage one(kPageTemplates[0], u"skin_P1.xml", &sheet), two(kPageTemplates[1], u"skin_P2.xml", &sheet),
      three(kPageTemplates[2], u"skin_P3.xml", &sheet);
  sheet.AddPage(&one, 729);
  sheet.AddPage(&two, 730);
  sheet.AddPage(&three, 852);
  ASSERT_TRUE(sheet.Create(kSheetTemplate, nullptr));
  sheet.ShowWindow(SW_SHOW);
  EXPECT_EQ(ClientSize(&one), CSize(300, 200));
  EXPECT_TRUE(one.IsWindowVisible());
  EXPECT_EQ(two.GetSafeHwnd(), nullptr) << "pages are made on first use";
  ASSERT_TRUE(sheet.SetActivePage(1));
  EXPECT_EQ(ClientSize(&two), CSize(320, 200));
  ASSERT_TRUE(sheet.SetActivePage(&three));
  EXPECT_EQ(ClientSize(&three), CSize(320, 220));
  ASSERT_TRUE(sheet.SetActivePage(0));
  EXPECT_EQ(ClientSize(&one), CSize(300, 200)) << "a page made earlier keeps its size";
  EXPECT_TRUE(one.IsWindowVisible());
  EXPECT_FALSE(three.IsWindowVisible());
  // The second page is no longer the active one, but a hidden window keeps its rectangle, so its
  // place can still be read.
  CRect placed = ScreenRect(&two);
  sheet.ScreenToClient(&placed);
  EXPECT_EQ(placed.TopLeft(), CPoint(10, 40)) << "at the page origin";
  EXPECT_EQ(Shown(sheet.GetSafeHwnd(), 15, 45), 0x3060A0u);

  auto* tab1 = dynamic_cast<CGButton*>(sheet.GetDlgItem(729));
  auto* tab3 = dynamic_cast<CGButton*>(sheet.GetDlgItem(852));
  // The casts give null if the layout made no button, or one of another class, and the checks
  // below would then read through null.
  ASSERT_TRUE(tab1 && tab3);
  EXPECT_EQ(tab1->GetCheck(), 1);
  EXPECT_EQ(tab3->GetCheck(), 0);
  // The first tab covers (10, 10) to (20, 20), so this point lies in its middle.
  EXPECT_EQ(Shown(sheet.GetSafeHwnd(), 15, 15), 0x0090F0u) << "the checked half of the tab face";
  sheet.DestroyWindow();
}

// With one page added, index 1 equals the number of pages and is the first one past the end. It is
// refused with a trace, while a negative index and an unknown page are refused silently; in each
// case the visible page stays.
TEST_F(SkinnedBasesTest, IndexesOutsideTheListAreRefused) {
  CRegValueDword dump(HKEY_CURRENT_USER, GetWebcamRegKey(), u"DumpMsg", 0);
  dump.SetValue(1);
  ASSERT_TRUE(dump.Write());
  CTestSheet sheet;
  CTestPage one(kPageTemplates[0], u"skin_P1.xml", &sheet), stray(kPageTemplates[1], u"skin_P2.xml", &sheet);
  sheet.AddPage(&one, 729);
  ASSERT_TRUE(sheet.Create(kSheetTemplate, nullptr));
  sheet.ShowWindow(SW_SHOW);
  skintest::TraceCapture trace;
  EXPECT_FALSE(sheet.SetActivePage(1));
  EXPECT_NE(trace.Text().find("Page size overflow\n"), std::string::npos) << trace.Text();
  EXPECT_NE(trace.Text().find("[./Component/CGBasePropertySheet: "), std::string::npos) << trace.Text();
  // A second capture begins here, so that the overflow message above does not count against the
  // silent refusals.
  skintest::TraceCapture quiet;
  EXPECT_FALSE(sheet.SetActivePage(-1));
  EXPECT_FALSE(sheet.SetActivePage(&stray)) << "a page that was not added";
  EXPECT_EQ(quiet.Text(), "");
  EXPECT_TRUE(one.IsWindowVisible());
  sheet.DestroyWindow();
}

// Backspace is tried at both levels. Given to the sheet, it shows the previous page if the current
// one allows it; given to a page, it is reported to the sink. The messages go straight to
// PreTranslateMessage, so the test needs no message loop.
TEST_F(SkinnedBasesTest, BackspaceGoesBackAndPagesReportTheirKeys) {
  CTestSheet sheet;
  CTestPage one(kPageTemplates[0], u"skin_P1.xml", &sheet), two(kPageTemplates[1], u"skin_P2.xml", &sheet);
  sheet.AddPage(&one, 729);
  sheet.AddPage(&two, 730);
  ASSERT_TRUE(sheet.Create(kSheetTemplate, nullptr));
  sheet.ShowWindow(SW_SHOW);
  auto* tab1 = dynamic_cast<CGButton*>(sheet.GetDlgItem(729));
  auto* tab2 = dynamic_cast<CGButton*>(sheet.GetDlgItem(730));
  ASSERT_TRUE(tab1 && tab2);
  // A key the loop hands to the sheet while a control of it has the focus.
  MSG back = {tab1->GetSafeHwnd(), WM_KEYDOWN, VK_BACK, 0, 0, {0, 0}};
  sheet.PreTranslateMessage(&back);
  EXPECT_TRUE(one.IsWindowVisible()) << "nothing before the first page";
  EXPECT_EQ(tab1->GetCheck(), 1);

  sheet.SetActivePage(1);
  EXPECT_EQ(tab1->GetCheck(), 0);
  EXPECT_EQ(tab2->GetCheck(), 1);
  // The page being left is the one asked, so the flag is set on the second page and not on the
  // first.
  two.m_bCanGoBack = FALSE;
  sheet.PreTranslateMessage(&back);
  EXPECT_TRUE(two.IsWindowVisible()) << "a page may refuse to be left";
  two.m_bCanGoBack = TRUE;
  sheet.PreTranslateMessage(&back);
  EXPECT_TRUE(one.IsWindowVisible());
  EXPECT_FALSE(two.IsWindowVisible());
  EXPECT_EQ(tab1->GetCheck(), 1);
  EXPECT_EQ(tab2->GetCheck(), 0);

  // Events from the page changes above are dropped, so that only the next three remain.
  sheet.m_events.clear();
  one.PreTranslateMessage(&back);
  one.SendMessage(WM_COMMAND, IDOK);
  one.SendMessage(WM_COMMAND, IDCANCEL);
  // Backspace arrives as 2, OK as 0 and Cancel as 1, in the order they were sent.
  EXPECT_EQ(sheet.m_events, (std::vector<int>{2, 0, 1}));
  EXPECT_TRUE(::IsWindow(one.GetSafeHwnd())) << "pages do not close";
  EXPECT_TRUE(::IsWindow(sheet.GetSafeHwnd()));
  sheet.DestroyWindow();
}

// The strip that answers as a caption ends at row 27; row 28 is client area. The topmost row and
// the leftmost column do not belong to it either, as the points (100, 0) and (0, 10) show.
TEST_F(SkinnedBasesTest, CaptionlessSheetIsDraggedByItsTopStrip) {
  struct Case {
    BOOL keepCaption;
    int dx, dy;
    LRESULT want;
  } cases[] = {
      {FALSE, 100, 27, HTCAPTION}, {FALSE, 100, 28, HTCLIENT},  {FALSE, 0, 10, HTCLIENT},
      {FALSE, 100, 0, HTCLIENT},   {FALSE, 100, 200, HTCLIENT},
  };
  Write("skin_P1.xml", View("P1", 0, 0, 300, 200));
  for (const Case& c : cases) {
    CTestSheet sheet(c.keepCaption);
    CTestPage one(kPageTemplates[0], u"skin_P1.xml", &sheet);
    sheet.AddPage(&one, 0);
    ASSERT_TRUE(sheet.Create(kSheetTemplate, nullptr));
    sheet.ShowWindow(SW_SHOW);
    // The window has no caption style, so HTCAPTION below can only come from the sheet's own hit
    // test.
    EXPECT_EQ(sheet.GetStyle() & WS_CAPTION, 0u);
    CRect rc = ScreenRect(&sheet);
    // WM_NCHITTEST carries screen coordinates, x in the low word and y in the high word, hence the
    // offsets from the window's corner.
    LRESULT hit = sheet.SendMessage(
        WM_NCHITTEST, 0, MAKELONG(static_cast<WORD>(rc.left + c.dx), static_cast<WORD>(rc.top + c.dy)));
    EXPECT_EQ(hit, c.want) << c.dx << "," << c.dy;
    sheet.DestroyWindow();
  }
}

TEST_F(SkinnedBasesTest, LayoutHolderHelpers) {
  CLayoutHolder holder;
  // Destroy must succeed on a holder that has nothing to free and when it is repeated; the end of
  // the test asks the same after a real layout.
  EXPECT_TRUE(holder.Destroy()) << "before anything was made";
  EXPECT_TRUE(holder.Destroy());

  // One marked pixel at each tile's origin: 32 x 20 tiles over 100 x 50 make 4 columns and 3 rows.
  skintest::WriteBmp(m_skin / "1024x768/tile.bmp", 32, 20,
                     [](int x, int y) { return x == 0 && y == 0 ? 0xFF0000u : 0x0000FFu; });
  Write("skin_Tile.xml", View("Tile", 0, 0, 10, 10, "<Image tag=\"IDP_TILE\" file=\"tile.bmp\"/>"));
  holder.Init(nullptr, u"skin_Tile.xml", nullptr);
  ASSERT_TRUE(holder.CreateLayout(CRect(0, 0, 10, 10)));
  HBITMAP tiled = LoadSkinImageToBitmap(100, 50, holder.m_pUILayoutMgr, u"IDP_TILE");
  int marked = 0;
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 100; ++x) marked += skintest::PixelOf(tiled, x, y) == 0xFF0000u;
  }
  // Tiles start at x = 0, 32, 64, 96 and y = 0, 20, 40, and each start has one marked pixel: 4 x 3
  // = 12.
  EXPECT_EQ(marked, 12);
  // The last tile starts at (96, 40), and only 4 x 10 pixels of it fit into the bitmap.
  EXPECT_EQ(skintest::PixelOf(tiled, 96, 40), 0xFF0000u) << "the last tiles are cut at the edge";
  EXPECT_EQ(skintest::PixelOf(tiled, 99, 49), 0x0000FFu);
  // The returned bitmap belongs to the caller; the blank one below is deleted in the same way.
  DeleteObject(tiled);
  HBITMAP blank = LoadSkinImageToBitmap(8, 8, holder.m_pUILayoutMgr, u"IDP_NONE");
  ASSERT_NE(blank, nullptr) << "a missing image gives the bitmap as created";
  DeleteObject(blank);
  EXPECT_TRUE(holder.Destroy());
  EXPECT_EQ(holder.m_pUILayoutMgr, nullptr);
  EXPECT_TRUE(holder.Destroy());
}

// A layout that cannot be read, or whose picture is missing, must cost only the looks: the dialog
// is still created, paints a plain face and leaves the reason in the trace.
TEST_F(SkinnedBasesTest, BrokenSkinStillOpensTheWindow) {
  struct Case {
    const char* what;
    const char* layout;  // null: no file
    const char* trace;
  } cases[] = {
      {"missing file", nullptr, "skin_Dlg.xml: cannot be used"},
      {"malformed file", "<Layout view=\"Dlg\"><View", "skin_Dlg.xml: cannot be used"},
      {"missing picture",
       "<Layout view=\"Dlg\"><View state=\"0\" rect=\"0,0,50,50\" background=\"IDP_BG\"/>"
       "<Image tag=\"IDP_BG\" file=\"gone.png\"/></Layout>",
       "the image of IDP_BG, gone.png, cannot be loaded"},
  };
  for (const Case& c : cases) {
    // Takes away the file of the case before, so that a case with no layout really finds none.
    fs::remove(m_skin / "skin_Dlg.xml");
    if (c.layout) Write("skin_Dlg.xml", c.layout);
    // The capture has to start before the dialog is built, or messages from loading the skin would
    // be missed.
    skintest::TraceCapture trace;
    CTestDialog dlg(kPopupTemplate, u"skin_Dlg.xml");
    ASSERT_TRUE(dlg.Create(kPopupTemplate, nullptr)) << c.what;
    dlg.ShowWindow(SW_SHOW);
    // A layout that failed to load supplies no size, so the test sets one that is sure to contain
    // the point (20, 20).
    dlg.MoveWindow(0, 0, 50, 50, TRUE);
    dlg.Invalidate();
    EXPECT_EQ(Shown(dlg.GetSafeHwnd(), 20, 20), 0x2E323Au) << c.what << ": a plain face";
    EXPECT_NE(trace.Text().find(c.trace), std::string::npos) << c.what << ": " << trace.Text();
    dlg.DestroyWindow();
  }
}

}  // namespace
