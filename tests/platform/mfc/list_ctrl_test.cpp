// CListCtrl, CHeaderCtrl and CToolTipCtrl over the layer's controls: a report list driven through
// the wrapper with a small image list, an owner-drawn header under a list that keeps its column
// widths, and tool records through the tool tip wrapper.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/mfc/mfc.h"
#include "platform/user/testing.h"

namespace {

std::vector<UINT> g_codes;

LRESULT ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) g_codes.push_back(reinterpret_cast<NMHDR*>(lParam)->code);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class MfcListCtrl : public ::testing::Test {
 protected:
  void SetUp() override {
    g_codes.clear();
    WNDCLASSW wc{0, ParentProc, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, u"TxListCtrlParent"};
    RegisterClassW(&wc);
    m_parent = CreateWindowExW(0, u"TxListCtrlParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 320, 200, nullptr,
                               nullptr, nullptr, nullptr);
    ASSERT_NE(m_parent, nullptr);
  }
  void TearDown() override { DestroyWindow(m_parent); }
  CWnd* Parent() const { return CWnd::FromHandle(m_parent); }
  HWND m_parent = nullptr;
};

int CALLBACK_ByDataDescending(LPARAM a, LPARAM b, LPARAM) {
  return a < b ? 1 : a > b ? -1 : 0;
}

// A 32-bit solid bitmap of w x h.
HBITMAP Solid(int w, int h, uint32_t colour) {
  void* bits = nullptr;
  HBITMAP bmp = tx::gdi::CreateDib32(w, h, &bits);
  auto* px = static_cast<uint32_t*>(bits);
  for (int i = 0; i < w * h; ++i) px[i] = colour;
  return bmp;
}

TEST_F(MfcListCtrl, ReportListThroughTheWrapper) {
  CListCtrl list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, CRect(0, 0, 300, 150),
                          Parent(), 304));
  EXPECT_EQ(list.InsertColumn(0, u"Name", LVCFMT_LEFT, 120), 0);
  EXPECT_EQ(list.InsertColumn(1, u"Size", LVCFMT_RIGHT, 60), 1);
  ASSERT_NE(list.GetHeaderCtrl(), nullptr);
  EXPECT_EQ(list.GetHeaderCtrl()->GetItemCount(), 2);
  for (int i = 0; i < 3; ++i) {
    const WCHAR* names[] = {u"beach.jpg", u"cat.jpg", u"party.wmv"};
    EXPECT_EQ(list.InsertItem(i, names[i]), i);
    list.SetItemData(i, static_cast<DWORD_PTR>(10 + i));
  }
  ASSERT_TRUE(list.SetItemText(1, 1, u"12 KB"));
  EXPECT_EQ(list.GetItemText(1, 1), CString(u"12 KB"));
  EXPECT_EQ(list.GetItemData(2), 12u);

  list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
  std::vector<int> selected;
  for (POSITION pos = list.GetFirstSelectedItemPosition(); pos;)
    selected.push_back(list.GetNextSelectedItem(pos));
  EXPECT_EQ(selected, (std::vector<int>{0, 2}));
  EXPECT_EQ(list.GetSelectedCount(), 2u);

  ASSERT_TRUE(list.SortItems(&CALLBACK_ByDataDescending, 0));
  EXPECT_EQ(list.GetItemText(0, 0), CString(u"party.wmv"));
  EXPECT_EQ(list.GetItemText(1, 1), CString(u"12 KB")) << "sub-items move with their items";
  EXPECT_EQ(list.GetItemState(0, LVIS_SELECTED), LVIS_SELECTED) << "and so do states";

  // A small image list widens the rows' icon part, and its pictures are drawn there.
  CImageList images;
  ASSERT_TRUE(images.Create(16, 16, ILC_COLOR32, 1, 1));
  CBitmap red;
  red.Attach(Solid(16, 16, 0xFFFF0000));
  ASSERT_EQ(images.Add(&red, RGB(0xFF, 0x00, 0xFF)), 0);
  EXPECT_EQ(list.SetImageList(&images, LVSIL_SMALL), nullptr);
  EXPECT_EQ(list.GetImageList(LVSIL_SMALL), &images);
  CRect icon;
  ASSERT_TRUE(list.GetItemRect(1, &icon, LVIR_ICON));
  EXPECT_EQ(icon.Width(), 16);
  EXPECT_EQ(list.HitTest(CPoint(icon.left + 3, icon.top + 3)), 1);
  tx::RunUntilIdle();
  tx::RenderedWindow r = tx::RenderWindow(m_parent);
  EXPECT_EQ(r.At(icon.left + 8, icon.CenterPoint().y), 0xFFFF0000u);
  list.SetImageList(nullptr, LVSIL_SMALL);
  images.DeleteImageList();
}

// The header of the thumbnail lists: owner drawn, under a list that refuses divider drags.
class CFlatHeader : public CHeaderCtrl {
 public:
  int m_drawn = 0;
  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    ++m_drawn;
    HBRUSH face = CreateSolidBrush(RGB(240, 238, 231));
    FillRect(dis->hDC, &dis->rcItem, face);
    DeleteObject(face);
  }
};

class CFixedWidthList : public CListCtrl {
 public:
  void OnBeginTrack(NMHDR*, LRESULT* pResult) { *pResult = TRUE; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CFixedWidthList, CListCtrl)
ON_NOTIFY(HDN_BEGINTRACKW, 0, OnBeginTrack)
END_MESSAGE_MAP()

TEST_F(MfcListCtrl, OwnerDrawnHeaderUnderAListThatKeepsItsWidths) {
  CFixedWidthList list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 150), Parent(), 163));
  list.InsertColumn(0, u"Name", LVCFMT_LEFT, 120);
  list.InsertColumn(1, u"Size", LVCFMT_RIGHT, 60);
  CFlatHeader header;
  ASSERT_TRUE(header.SubclassWindow(list.GetHeaderCtrl()->GetSafeHwnd()));
  EXPECT_EQ(list.GetHeaderCtrl(), &header) << "the object that holds the header answers for it";
  for (int i = 0; i < header.GetItemCount(); ++i) {
    HDITEMW item{HDI_FORMAT};
    ASSERT_TRUE(header.GetItem(i, &item));
    item.fmt |= HDF_OWNERDRAW;
    ASSERT_TRUE(header.SetItem(i, &item));
  }
  tx::RunUntilIdle();
  EXPECT_EQ(header.m_drawn, 2);
  tx::RenderedWindow r = tx::RenderWindow(m_parent);
  EXPECT_EQ(r.At(60, 10), 0xFFF0EEE7u) << "the item as DrawItem filled it";
  EXPECT_EQ(r.At(150, 10), 0xFFF0EEE7u);

  g_codes.clear();
  header.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(120, 10));
  header.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELONG(200, 10));
  header.SendMessage(WM_LBUTTONUP, 0, MAKELONG(200, 10));
  EXPECT_EQ(list.GetColumnWidth(0), 120);
  EXPECT_TRUE(g_codes.empty()) << "the list answered for its header";
  header.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(60, 10));
  header.SendMessage(WM_LBUTTONUP, 0, MAKELONG(60, 10));
  EXPECT_EQ(g_codes, (std::vector<UINT>{HDN_ITEMCLICKW, LVN_COLUMNCLICK}))
      << "the header's click reaches the parent, then the list's column click";
  header.UnsubclassWindow();
}

TEST_F(MfcListCtrl, ToolTipToolsByWindowAndByRectangle) {
  CToolTipCtrl tip;
  ASSERT_TRUE(tip.Create(Parent()));
  CButton stop;
  ASSERT_TRUE(stop.Create(u"Stop", WS_CHILD | WS_VISIBLE, CRect(200, 10, 260, 30), Parent(), 355));
  CRect area(10, 10, 80, 40);
  ASSERT_TRUE(tip.AddTool(Parent(), u"Record", &area, 351));
  ASSERT_TRUE(tip.AddTool(&stop, u"Stop recording"));
  EXPECT_EQ(tip.GetToolCount(), 2);
  CString text;
  tip.GetText(text, Parent(), 351);
  EXPECT_EQ(text, CString(u"Record"));
  tip.UpdateTipText(u"Pause", &stop);
  tip.GetText(text, &stop);
  EXPECT_EQ(text, CString(u"Pause"));
  TTTOOLINFOW info{};
  ASSERT_TRUE(tip.GetToolInfo(info, &stop));
  EXPECT_EQ(info.uFlags, TTF_IDISHWND | TTF_SUBCLASS) << "the wrapper's tools watch the mouse themselves";
  EXPECT_EQ(info.hwnd, m_parent) << "a window tool belongs to the window's parent";
  tip.DelTool(&stop);
  EXPECT_EQ(tip.GetToolCount(), 1);
  tip.SetDelayTime(TTDT_INITIAL, 200);
  EXPECT_EQ(tip.GetDelayTime(TTDT_INITIAL), 200);
}

}  // namespace
