// The concrete list view over the real control: the item styles and the grid they give, the
// default order, the item walks, and the rendered item with its frame.
#include <gtest/gtest.h>

#include "Program/Component/CListViewBase.h"
#include "tests/Program/Component/FakeListView.h"
#include "tests/Program/Component/ListKitFixture.h"
#include "tests/outside/UILayoutMgr/SkinFixture.h"

namespace {

using txtest::CNamedItem;

// Checks a list view built afresh for each test, from its item metrics down to the pixels of a
// rendered item. Item data is a CThumbItem pointer cast to DWORD_PTR, which is how the tests tell
// which item stands where after a sort or a walk. Item styles are registered through static calls
// of the class and then chosen per view by name. The fixture brings up its base first, because the
// view needs m_parent as its parent window.
class CountingVisitor : public IListItemVisitor {
 public:
  void VisitItem(const LVITEMW* pItem) override { items.push_back(pItem->iItem); }
  std::vector<int> items;
};

class ListViewBaseTest : public txtest::ListKitTest {
 protected:
  void SetUp() override {
    txtest::ListKitTest::SetUp();
    m_view = std::make_unique<CListViewBase>(42);
    ASSERT_TRUE(m_view->Create(WS_CHILD | WS_VISIBLE | LVS_ICON, m_parent.get(), 1300, FALSE));
    RECT rc{kListLeft, kListTop, kListLeft + kListWidth, kListTop + kListHeight};
    m_view->InitLayout(u"Default", &rc, 0, CreateSolidBitmap(txtest::kTileColour, 8, 8), 0, 10, 10);
    m_view->Setup(0, txtest::SolidPicture, TRUE, FALSE);
  }
  void TearDown() override {
    // The view's window is a child of m_parent, so it goes before the base fixture takes its own
    // state down.
    m_view.reset();
    txtest::ListKitTest::TearDown();
  }
  // Reads the paths in the control's current index order, so the result shows what a sort did and
  // not the order of insertion.
  std::vector<std::u16string> Names() {
    std::vector<std::u16string> out;
    for (int i = 0; i < m_view->GetItemCount(); ++i) {
      DWORD_PTR data = 0;
      m_view->GetItemData(i, &data);
      CString name = reinterpret_cast<CThumbItem*>(data)->GetPath();
      out.emplace_back(name.GetString());
    }
    return out;
  }
  std::unique_ptr<CListViewBase> m_view;
};

TEST_F(ListViewBaseTest, StylesSizeTheItemsAndTheGrid) {
  EXPECT_EQ(m_view->GetListId(), 42);
  EXPECT_TRUE(m_view->IsRealView());
  EXPECT_TRUE(m_view->IsOwnWindow(m_view->CWnd::GetSafeHwnd()));
  SIZE size{};
  m_view->GetItemSize(&size);
  EXPECT_EQ(size.cx, 84);
  EXPECT_EQ(size.cy, 64);
  RECT image{};
  // The image lies inside a 2 pixel border on each side: 84 - 2 = 82 and 64 - 2 = 62.
  m_view->GetImageRect(&image);
  EXPECT_EQ(image.left, 2);
  EXPECT_EQ(image.top, 2);
  EXPECT_EQ(image.right, 82);
  EXPECT_EQ(image.bottom, 62);

  CListViewBase::RegisterItemStyle(u"NormalIcon", 80, 60, 2, nullptr, nullptr, nullptr, nullptr);
  // The second record under the same name differs in every number, so a width of 80 afterwards
  // proves it was ignored and did not overwrite the first.
  CListViewBase::RegisterItemStyle(u"NormalIcon", 10, 10, 9, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(CListViewBase::FindItemStyle(u"NormalIcon")->width, 80) << "the first record stays";
  m_view->SetItemStyle(u"NormalIcon", 10, 10, 0);
  EXPECT_EQ(m_view->GetItemStyle(), CListViewBase::FindItemStyle(u"NormalIcon"));
  CImageList* pImages = m_view->GetImageList(LVSIL_NORMAL);
  ASSERT_NE(pImages, nullptr);
  EXPECT_EQ(pImages->GetIconSize().cx, 65);
  EXPECT_EQ(pImages->GetIconSize().cy, 52);
  DWORD spacing = static_cast<DWORD>(m_view->SendMessage(LVM_GETITEMSPACING));
  // The grid step is the item plus the spacing given to SetItemStyle: 80 + 2 * 2 + 10 = 94 across
  // and 60 + 2 * 2 + 10 = 74 down.
  EXPECT_EQ(LOWORD(spacing), 94);
  EXPECT_EQ(HIWORD(spacing), 74);
  m_view->SetItemStyle(u"NoSuchStyle", 10, 10, 0);
  EXPECT_EQ(m_view->GetItemStyle(), CListViewBase::FindItemStyle(u"NormalIcon"))
      << "an unknown name keeps the style";
}

TEST_F(ListViewBaseTest, SortPutsPinnedItemsFirstInBothDirections) {
  // The pinned item is named "z", which plain name order would put last, so finding it in front
  // can only come from the pin.
  CNamedItem b(u"b"), a(u"a"), pinned(u"z", TRUE), c(u"c");
  for (CNamedItem* p : {&b, &a, &pinned, &c}) m_view->InsertItem(reinterpret_cast<DWORD_PTR>(p), -1, FALSE);
  m_view->Sort();
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"z", u"a", u"b", u"c"}));
  EXPECT_TRUE(m_view->GetSortAscending());
  // The arrow is turned to descending before the sort with a foreign comparison.
  m_view->CLibListCtrl::SetSortArrow(0, FALSE);
  // This callback compares paths backwards and knows nothing of pins, so the view itself must keep
  // "z" ahead of "c", "b", "a".
  m_view->SortItems(
      [](LPARAM l1, LPARAM l2, LPARAM) {
        CString n1 = reinterpret_cast<CThumbItem*>(l1)->GetPath();
        CString n2 = reinterpret_cast<CThumbItem*>(l2)->GetPath();
        return n2.Compare(n1);
      },
      0);
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"z", u"c", u"b", u"a"})) << "any other comparison";
  m_view->Sort();
  EXPECT_EQ(Names().front(), u"z") << "pinned first, sorted again ascending";
}

TEST_F(ListViewBaseTest, SelectionAndItemWalks) {
  CNamedItem items[] = {CNamedItem(u"a"), CNamedItem(u"b"), CNamedItem(u"c")};
  for (CNamedItem& item : items) m_view->InsertItem(reinterpret_cast<DWORD_PTR>(&item), -1, FALSE);
  m_view->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  m_view->SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
  DWORD_PTR data = 0;
  // The search begins after the given index, and a start below the list is brought up to item 0.
  // From 0 it skips the unselected item 1 and gives 2; from 2 nothing is left and it gives -1.
  EXPECT_EQ(m_view->GetNextSelected(-5, &data), 0) << "starts at item 0";
  EXPECT_EQ(data, reinterpret_cast<DWORD_PTR>(&items[0]));
  EXPECT_EQ(m_view->GetNextSelected(0, &data), 2);
  EXPECT_EQ(m_view->GetNextSelected(2, &data), -1);
  // Index 3 is one past the last of three items, and the call fails instead of handing back data.
  EXPECT_FALSE(m_view->GetItemData(3, &data));

  struct Case {
    int first, last;
    std::vector<int> want;
  };
  // The pair -1, -1 means the whole list, an end past the list stops at the last item, so 1..5
  // visits 1 and 2, and a range that runs backwards visits nothing.
  const Case cases[] = {{-1, -1, {0, 1, 2}}, {1, 5, {1, 2}}, {0, 0, {0}}, {2, 1, {}}};
  for (const Case& c : cases) {
    CountingVisitor visitor;
    m_view->ForEachItem(c.first, c.last, &visitor, FALSE);
    EXPECT_EQ(visitor.items, c.want) << c.first << ".." << c.last;
  }
}

TEST_F(ListViewBaseTest, RenderedItemCarriesTheFrameOfItsState) {
  // Each frame is 84 by 64, the full item size for an 80 by 60 image with a border of 2.
  HBITMAP normal = CreateSolidBitmap(RGB(0, 0, 200), 84, 64);
  HBITMAP select = CreateSolidBitmap(RGB(200, 0, 0), 84, 64);
  HBITMAP high = CreateSolidBitmap(RGB(0, 200, 0), 84, 64);
  // The frames go in as selected, normal, highlighted, which is not the order they are made in
  // above.
  CListViewBase::RegisterItemStyle(u"Framed", 80, 60, 2, select, normal, high, nullptr);
  m_view->SetItemStyle(u"Framed", 10, 10, 0);
  CNamedItem item(u"a");
  m_view->InsertItem(reinterpret_cast<DWORD_PTR>(&item), -1, FALSE);
  // Pixel (1, 1) lies in the 2 pixel border, where the image does not cover the frame. The caller
  // owns the rendered bitmap, so it is deleted once the pixel is read.
  auto corner = [&](int nItem) {
    HBITMAP bmp = m_view->RenderItemBitmap(nItem);
    EXPECT_NE(bmp, nullptr);
    uint32_t c = skintest::PixelOf(bmp, 1, 1);
    DeleteObject(bmp);
    return c;
  };
  // RGB() keeps red in the low byte while PixelOf gives red in the high one, so RGB(0, 0, 200)
  // reads as 0x0000C8.
  EXPECT_EQ(corner(0), 0x0000C8u);
  m_view->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(corner(0), 0xC80000u);
  // The mask names both bits but only the drop highlight is set, so this also clears the
  // selection.
  m_view->SetItemState(0, LVIS_DROPHILITED, LVIS_SELECTED | LVIS_DROPHILITED);
  EXPECT_EQ(corner(0), 0x00C800u);
  for (HBITMAP b : {normal, select, high}) DeleteObject(b);
}

}  // namespace
