// The library list control over the real list view: what it paints from its callbacks, the
// hover progress, drag reordering, report rows, the header, and what its parent hears.
#include <gtest/gtest.h>

#include <cmath>

#include "Program/Component/CLibListCtrl.h"
#include "tests/Program/Component/ListKitFixture.h"

namespace {

using txtest::PictureColour;
using txtest::Rgb;

// Builds the control on the parent window of the base fixture, either as icons or as a report.
// Tests act through ListMouse or direct messages, then read the pixels shown, the control's own
// state, or the messages the parent has noted in its heard list.
class LibListTest : public txtest::ListKitTest {
 protected:
  // The icon branch gives each 80 by 60 picture a cell of 90 by 70, so ten pixels of the tiled
  // background remain between neighbours for the tests to look at. The report branch needs columns
  // before the items go in, and a label text to be hit on.
  void MakeList(DWORD dwView, int nItems, BOOL bTaller = FALSE) {
    m_list = std::make_unique<CLibListCtrl>();
    RECT rc{kListLeft, kListTop, kListLeft + kListWidth, kListTop + kListHeight};
    ASSERT_TRUE(m_list->Create(WS_CHILD | WS_VISIBLE | dwView, rc, m_parent.get(), 1200, bTaller));
    m_list->SetItemBitmap(CreateSolidBitmap(txtest::kTileColour, 8, 8));
    m_list->SetImageCallback(txtest::SolidPicture, m_parent.get());
    // The mask keeps just the view bits of the style, so that a report with LVS_EDITLABELS added
    // still takes this branch.
    if ((dwView & LVS_TYPEMASK) == LVS_REPORT) {
      m_list->InsertColumn(0, u"Name", LVCFMT_LEFT, 150);
      m_list->InsertColumn(1, u"Size", LVCFMT_RIGHT, 100);
    } else {
      m_images.Create(80, 60, ILC_COLOR24, 0, 1);
      m_list->SetImageList(&m_images, LVSIL_NORMAL);
      m_list->SetIconSpacing(90, 70);
      m_list->SetImageRect(0, 0, 80, 60, FALSE);
    }
    // A report row is hit on its label's text.
    for (int i = 0; i < nItems; ++i)
      m_list->InsertItem(i, (dwView & LVS_TYPEMASK) == LVS_REPORT ? u"Recording" : u"");
    // Handles the messages and paints left by the set-up, so that a test starts from a settled
    // window.
    tx::RunUntilIdle();
  }
  void TearDown() override {
    // The list is a child of the base fixture's parent window, so it is destroyed before the base
    // tears down.
    m_list.reset();
    txtest::ListKitTest::TearDown();
  }
  CRect Bounds(int nItem) const {
    CRect rc;
    m_list->GetItemRect(nItem, &rc, LVIR_BOUNDS);
    return rc;
  }
  CPoint Centre(int nItem) const { return Bounds(nItem).CenterPoint(); }
  void Select(std::initializer_list<int> items) {
    // Index -1 addresses all items at once, which clears the old selection before the new one is
    // made.
    m_list->SetItemState(-1, 0, LVIS_SELECTED);
    for (int i : items) m_list->SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
  }
  std::unique_ptr<CLibListCtrl> m_list;
  CImageList m_images;
};

TEST_F(LibListTest, IconViewPaintsEachPictureOverTheTiledBackground) {
  MakeList(LVS_ICON, 4);
  for (int i = 0; i < 4; ++i) {
    POINT pt{};
    ASSERT_TRUE(m_list->GetImageOffset(i, &pt));
    // The picture spans columns 0 to 79 and rows 0 to 59 from its offset. The two points checked
    // lie just inside opposite corners, and column 80 is the first one past its right edge.
    EXPECT_EQ(ListShown(pt.x + 1, pt.y + 1), Rgb(PictureColour(i))) << "item " << i;
    EXPECT_EQ(ListShown(pt.x + 79, pt.y + 59), Rgb(PictureColour(i))) << "item " << i;
    EXPECT_EQ(ListShown(pt.x + 80, pt.y + 30), Rgb(txtest::kTileColour)) << "right of item " << i;
  }
  // The banded picture differs between its top and its bottom, so drawing it upside down would
  // swap the two colours checked below. A solid picture could not show that.
  m_list->SetImageCallback(txtest::BandedPicture, m_parent.get());
  m_list->Invalidate();
  POINT pt0{};
  m_list->GetImageOffset(0, &pt0);
  EXPECT_EQ(ListShown(pt0.x + 1, pt0.y + 1), Rgb(PictureColour(0))) << "upright";
  EXPECT_EQ(ListShown(pt0.x + 1, pt0.y + 58), Rgb(txtest::kBandColour)) << "upright";
  EXPECT_EQ(ListShown(kListWidth - 2, kListHeight - 2), Rgb(txtest::kTileColour));

  // Without a picture callback nothing but the background is drawn.
  m_list->SetImageCallback(nullptr, nullptr);
  m_list->Invalidate();
  POINT pt{};
  m_list->GetImageOffset(0, &pt);
  EXPECT_EQ(ListShown(pt.x + 1, pt.y + 1), Rgb(txtest::kTileColour));
}

TEST_F(LibListTest, HoverProgressCompletesOnTheEleventhTickAndRestartsOnAnotherItem) {
  MakeList(LVS_ICON, 3);
  m_list->SetHoverProgress(TRUE);
  CPoint c0 = Centre(0), c1 = Centre(1);
  ListMouse(WM_MOUSEMOVE, c0.x, c0.y);
  ListMouse(WM_MOUSEMOVE, c0.x + 1, c0.y);  // the first move asks for leave tracking
  ASSERT_EQ(m_list->GetHoverItem(), 0);
  // The test pumps the progress timer itself; a tick the real timer gave meanwhile counts too.
  ::KillTimer(m_list->GetSafeHwnd(), 1);
  // A tick adds 0.1, so ten times the progress, rounded, is the number of ticks already taken: 0.2
  // gives 2. Rounding matters because the float sum may lie slightly to either side.
  int ticks = static_cast<int>(std::lround(m_list->GetProgress() * 10.0f));
  // The limit of 20 turns a message that does not come into a failed check instead of an endless
  // loop.
  while (m_parent->Count(WM_LIBLIST_HOVERDONE) == 0 && ticks < 20) {
    // After ten ticks the progress has passed 1, yet the parent has heard nothing: the tick that
    // finds it there, the eleventh, sends the message.
    if (ticks == 10) {
      EXPECT_GT(m_list->GetProgress(), 1.0f) << "ten float steps of 0.1 lie just above 1";
    }
    m_list->SendMessage(WM_TIMER, 1);
    ++ticks;
  }
  EXPECT_EQ(ticks, 11) << "the eleventh tick completes the progress";
  ASSERT_EQ(m_parent->Count(WM_LIBLIST_HOVERDONE), 1);
  EXPECT_EQ(m_parent->heard.back().wParam, 0u) << "the hovered item";

  ListMouse(WM_MOUSEMOVE, c1.x, c1.y);
  EXPECT_EQ(m_list->GetHoverItem(), 1);
  EXPECT_EQ(m_parent->Count(WM_LIBLIST_HOVERDONE), 1);
  EXPECT_LT(m_list->GetProgress(), 0.5f) << "another item starts over (a real tick may have come)";

  // Moving to empty space clears the hover.
  ListMouse(WM_MOUSEMOVE, kListWidth - 5, kListHeight - 5);
  EXPECT_EQ(m_list->GetHoverItem(), -1);
}

TEST_F(LibListTest, HoveredPictureShowsTheProgressOverItsLeftPart) {
  MakeList(LVS_ICON, 2);
  m_list->SetHoverProgress(TRUE);
  CPoint c0 = Centre(0);
  ListMouse(WM_MOUSEMOVE, c0.x, c0.y);
  ListMouse(WM_MOUSEMOVE, c0.x + 1, c0.y);
  ::KillTimer(m_list->GetSafeHwnd(), 1);
  // Comparing with 0.45 stops after the fifth step whichever way the float sum of 0.1 rounds; a
  // test against 0.5 itself could take one step more.
  for (int tick = 0; tick < 20 && m_list->GetProgress() < 0.45f; ++tick) m_list->SendMessage(WM_TIMER, 1);
  ASSERT_FLOAT_EQ(m_list->GetProgress(), 0.5f);
  HDC hScreen = GetDC(nullptr);
  HDC hDC = CreateCompatibleDC(hScreen);
  // Made from the screen's DC, not from hDC: a new memory DC holds a monochrome bitmap, and a
  // bitmap compatible with it would have no colours to read back.
  HBITMAP hTarget = CreateCompatibleBitmap(hScreen, kListWidth, kListHeight);
  ReleaseDC(nullptr, hScreen);
  HGDIOBJ hOld = SelectObject(hDC, hTarget);
  HBITMAP hPicture = CreateSolidBitmap(PictureColour(0), 80, 60);
  // Drawing into a bitmap of the test's own makes this one call's result readable with GetPixel,
  // apart from whatever the window has painted.
  m_list->DrawItemImage(0, hPicture, 0, 0, 80, 60, TRUE, hDC);
  POINT pt{};
  m_list->GetImageOffset(0, &pt);
  // Half white over the picture's red of 0x10 gives some 0x87; half grey some 0x48.
  auto whiteIn = [&](int from, int to) {
    // The limit 0x70 lies between the 0x48 of the grey layer and the 0x87 of the white hatch, so
    // the count takes in the hatch and leaves out the dimmed picture.
    int n = 0;
    for (int x = from; x < to; ++x)
      for (int y = 5; y < 50; ++y) n += GetRValue(GetPixel(hDC, pt.x + x, pt.y + y)) > 0x70;
    return n;
  };
  // Half of 80 pixels puts the edge of the done part near column 40. The two ranges, 4 to 30 and
  // 50 to 78, keep clear of it on both sides.
  EXPECT_GT(whiteIn(4, 30), 20) << "the hatch over the done part";
  EXPECT_EQ(whiteIn(50, 78), 0) << "none beyond it";
  EXPECT_NE(GetPixel(hDC, pt.x + 70, pt.y + 20), PictureColour(0)) << "the layer dims the whole picture";
  EXPECT_EQ(GetPixel(hDC, pt.x + 70, pt.y + 58), PictureColour(0)) << "but not its lowest rows";
  // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back in first.
  SelectObject(hDC, hOld);
  DeleteObject(hPicture);
  DeleteObject(hTarget);
  DeleteDC(hDC);
}

TEST_F(LibListTest, DragShowsTheDropMarkAndReportsADropOutsideTheSelection) {
  MakeList(LVS_ICON, 6);
  m_list->SetDragReorder(TRUE);
  // Two neighbouring items form a selection that can be dragged; the gap tried at the end of this
  // test shows the other case.
  Select({0, 1});
  CPoint from = Centre(1);
  CRect target = Bounds(2);
  ListMouse(WM_MOUSEMOVE, from.x, from.y);
  ListMouse(WM_LBUTTONDOWN, from.x, from.y);
  ASSERT_TRUE(m_list->IsMouseDown());
  ListMouse(WM_MOUSEMOVE, target.left + 5, target.top + 10);
  EXPECT_EQ(m_list->GetDropMark(), 2) << "the left half of item 2";
  // ListShown gives red in the high byte and blue in the low one, the reverse of a COLORREF. Blue
  // is therefore 0x0000FF here, and expected COLORREF values go through Rgb first.
  EXPECT_EQ(ListShown(target.left - 2, target.top + 20), 0x0000FFu) << "the blue mark left of item 2";
  ListMouse(WM_MOUSEMOVE, target.right - 5, target.top + 10);
  // The mark counts positions between items, so 3 means after item 2 and before item 3.
  EXPECT_EQ(m_list->GetDropMark(), 3) << "the right half marks the next position";
  ListMouse(WM_LBUTTONUP, target.right - 5, target.top + 10);
  EXPECT_EQ(m_parent->Count(WM_NOTIFY, NM_LIBLIST_DRAGDROP), 1);
  EXPECT_EQ(m_list->GetDropMark(), -1);
  EXPECT_FALSE(m_list->IsMouseDown());

  // Released over the dragged selection: nothing.
  Select({0, 1});
  ListMouse(WM_LBUTTONDOWN, from.x, from.y);
  ListMouse(WM_MOUSEMOVE, Centre(0).x, Centre(0).y);
  ListMouse(WM_LBUTTONUP, Centre(0).x, Centre(0).y);
  // The count runs on from the first drag, so 1 means that this release added nothing.
  EXPECT_EQ(m_parent->Count(WM_NOTIFY, NM_LIBLIST_DRAGDROP), 1);

  // A selection with a gap ends the drag at the first move.
  Select({0, 2});
  ListMouse(WM_LBUTTONDOWN, Centre(0).x, Centre(0).y);
  // The press itself is accepted even though items 0 and 2 are not neighbours; the selection is
  // turned down when the pointer first moves.
  ASSERT_TRUE(m_list->IsMouseDown());
  ListMouse(WM_MOUSEMOVE, Centre(3).x, Centre(3).y);
  EXPECT_FALSE(m_list->IsMouseDown());
  ListMouse(WM_LBUTTONUP, Centre(3).x, Centre(3).y);
  EXPECT_EQ(m_parent->Count(WM_NOTIFY, NM_LIBLIST_DRAGDROP), 1);
}

// Takes a pixel as 0xRRGGBB and accepts almost no red with almost full blue. Green is left out of
// account, so small differences of shade in the frame do not matter.
bool IsFrameBlue(uint32_t pixel) {
  return (pixel >> 16) < 0x10 && (pixel & 0xFF) > 0xF0;
}

TEST_F(LibListTest, ReportSelectionFramesEachRunOfRowsOnce) {
  MakeList(LVS_REPORT, 8);
  // Rows 1 to 3 form one run and row 5 a run of its own, with row 4 unselected between them.
  Select({1, 2, 3, 5});
  tx::RunUntilIdle();
  int x = 40;
  struct Row {
    int item;
    bool top, bottom;
  };
  // Row 1 carries the top line of its run and row 3 the bottom line, row 2 has neither, and row 5
  // has both. Each row also shows the left edge.
  const Row rows[] = {{1, true, false}, {2, false, false}, {3, false, true}, {5, true, true}};
  for (const Row& r : rows) {
    CRect rc = Bounds(r.item);
    EXPECT_EQ(IsFrameBlue(ListShown(x, rc.top)), r.top) << "top of row " << r.item;
    // A RECT's bottom is exclusive, so the last pixel row is one above it.
    EXPECT_EQ(IsFrameBlue(ListShown(x, rc.bottom - 1)), r.bottom) << "bottom of row " << r.item;
    EXPECT_TRUE(IsFrameBlue(ListShown(rc.left, rc.top + 5))) << "left edge of row " << r.item;
    // Three pixels down is inside the frame. The row must differ from the tile there and have
    // clearly more blue than red, which tells a tint from the frame's full blue.
    uint32_t inside = ListShown(x, rc.top + 3);
    EXPECT_NE(inside, Rgb(txtest::kTileColour)) << "row " << r.item << " is tinted";
    EXPECT_GT(inside & 0xFF, (inside >> 16) + 10) << "towards blue, row " << r.item;
  }
  EXPECT_EQ(ListShown(x, Bounds(4).top + 3), Rgb(txtest::kTileColour)) << "an unselected row";
}

TEST_F(LibListTest, HeaderDrawsTheSortArrowAndRefusesDividerDrags) {
  MakeList(LVS_REPORT, 2);
  m_list->SetSortArrow(0, TRUE);
  CHeaderCtrl* pHeader = m_list->GetHeaderCtrl();
  ASSERT_TRUE(pHeader && pHeader->GetSafeHwnd());
  CRect rcItem;
  pHeader->GetItemRect(0, &rcItem);
  // The arrow is nine pixels wide and five high, starts 14 left of the item's right edge and is
  // centred vertically. With a right edge at 150, ax is 136, so the point is looked for at 140,
  // the middle column.
  int ax = rcItem.right - 14, ay = rcItem.top + (rcItem.Height() - 5) / 2;
  EXPECT_EQ(ListShown(ax + 4, ay), 0x404040u) << "the point of the ascending arrow";
  EXPECT_EQ(ListShown(ax, ay), Rgb(RGB(240, 238, 231))) << "beside the point";
  EXPECT_EQ(ListShown(ax, ay + 4), 0x404040u) << "the arrow's base";
  m_list->SetSortArrow(0, FALSE);
  EXPECT_FALSE(m_list->GetSortAscending());
  EXPECT_EQ(ListShown(ax, ay), 0x404040u) << "the descending arrow's base is on top";
  EXPECT_EQ(ListShown(ax, ay + 4), Rgb(RGB(240, 238, 231)));

  // A divider drag leaves the widths as they are; the divider shows the arrow cursor.
  ListMouse(WM_MOUSEMOVE, rcItem.right, rcItem.top + 5);
  EXPECT_EQ(::GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
  ListMouse(WM_LBUTTONDOWN, rcItem.right, rcItem.top + 5);
  ListMouse(WM_MOUSEMOVE, rcItem.right + 40, rcItem.top + 5);
  ListMouse(WM_LBUTTONUP, rcItem.right + 40, rcItem.top + 5);
  EXPECT_EQ(m_list->GetColumnWidth(0), 150);
  // A header's usual answer to a double click on the divider is to fit the column to its content.
  // The width must stay at 150 here too.
  pHeader->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELONG(rcItem.right, rcItem.top + 5));
  tx::RunUntilIdle();
  EXPECT_EQ(m_list->GetColumnWidth(0), 150);
}

TEST_F(LibListTest, ParentHearsDoubleClicksKeysDropsAndScrolling) {
  MakeList(LVS_ICON, 12);
  ListMouse(WM_LBUTTONDOWN, Centre(1).x, Centre(1).y);
  ListMouse(WM_LBUTTONUP, Centre(1).x, Centre(1).y);
  EXPECT_EQ(::GetCapture(), nullptr) << "the release gives the mouse back";
  // Sent straight to the list, so lParam holds the list's own client coordinates, x in the low
  // word and y in the high one.
  m_list->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELONG(Centre(1).x, Centre(1).y));
  m_list->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELONG(kListWidth - 4, kListHeight - 4));
  ASSERT_EQ(m_parent->Count(WM_NOTIFY, NM_DBLCLK), 2);
  // The last two entries of heard must be the two double clicks in the order sent, so the parent
  // may hear nothing else after the first of them.
  EXPECT_EQ(m_parent->heard[m_parent->heard.size() - 2].item, 1);
  EXPECT_EQ(m_parent->heard.back().item, -1) << "empty space";

  m_list->SendMessage(WM_KEYUP, VK_DELETE);
  EXPECT_EQ(m_parent->Count(WM_NOTIFY, NM_LIBLIST_KEYUP), 1);

  ::DragAcceptFiles(m_list->GetSafeHwnd(), TRUE);
  ASSERT_TRUE(
      tx::DropFiles(POINT{kLeft + kListLeft + 20, kTop + kListTop + 20}, {u"/tmp/a.avi", u"/tmp/b c.wmv"}));
  tx::RunUntilIdle();
  EXPECT_EQ(m_parent->Count(WM_LIBLIST_DROPFILES), 1);
  const CStringList* pFiles = m_list->GetDroppedFiles();
  // Both paths arrive, in the order dropped, and the space in the second one does not split it.
  ASSERT_EQ(pFiles->GetCount(), 2);
  EXPECT_EQ(pFiles->GetHead(), CString(u"/tmp/a.avi"));
  EXPECT_EQ(pFiles->GetTail(), CString(u"/tmp/b c.wmv"));

  // Scrolling changes the scroll state the parent is told of; with the wheel off nothing moves.
  m_parent->heard.clear();
  m_list->Scroll(0, 30);
  tx::RunUntilIdle();
  EXPECT_EQ(m_parent->Count(WM_LIBLIST_VSCROLL), 1);
  // Read after the scroll by 30, so the wheel is tried on a list that has already moved from its
  // start.
  int nBefore = m_list->GetScrollPos(SB_VERT);
  m_list->SetWheelScroll(FALSE);
  // The wheel's distance travels in the high word of wParam; -120 is one notch downwards.
  ListMouse(WM_MOUSEWHEEL, 50, 50, static_cast<DWORD>(-120) << 16);
  EXPECT_EQ(m_list->GetScrollPos(SB_VERT), nBefore);
}

TEST_F(LibListTest, LabelEditingStopsTheHoverUntilItEnds) {
  MakeList(LVS_REPORT | LVS_EDITLABELS, 3);
  // Sends two moves one pixel apart, because the first over the list asks for leave tracking and
  // the hover is set by the one after it.
  auto hover = [&](int nItem) {
    ListMouse(WM_MOUSEMOVE, 20, Centre(nItem).y);
    ListMouse(WM_MOUSEMOVE, 21, Centre(nItem).y);
  };
  hover(1);
  ASSERT_EQ(m_list->GetHoverItem(), 1);
  CEdit* pEdit = m_list->EditLabel(1);
  ASSERT_NE(pEdit, nullptr);
  // The raw handle is kept so that the test can still ask IsWindow about the edit once Escape has
  // ended it.
  HWND hEdit = pEdit->GetSafeHwnd();
  hover(2);
  EXPECT_EQ(m_list->GetHoverItem(), 1) << "no hover while a label is edited";
  ::SendMessageW(hEdit, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(::IsWindow(hEdit));
  EXPECT_EQ(m_list->GetEditControl(), nullptr);
  hover(2);
  EXPECT_EQ(m_list->GetHoverItem(), 2) << "hover again once the edit ended";

  // A held modifier key starts no editing.
  tx::InjectKey(VK_SHIFT, true);
  tx::RunUntilIdle();
  // The key went in through the input queue and was pumped first, so the list sees Shift as held
  // by the time it is asked to edit.
  EXPECT_EQ(m_list->EditLabel(1), nullptr);
  // Released again, so that the key does not stay down for whatever runs next.
  tx::InjectKey(VK_SHIFT, false);
  tx::RunUntilIdle();
}

TEST_F(LibListTest, TallerListKeepsTheRequestedHeightForItsItems) {
  MakeList(LVS_ICON, 1, TRUE);
  CRect rc;
  m_list->GetWindowRect(&rc);
  // The window is made higher than asked by the height of a horizontal scroll bar, which leaves
  // the requested height to the items.
  EXPECT_EQ(rc.Height(), kListHeight + GetSystemMetrics(SM_CYHSCROLL));
}

}  // namespace
