// The list view in report view with its header, and in icon view: items and sub-items, sorting,
// selection by mouse and keys with its notifications, header clicks and divider drags, scrolling,
// and what it draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/user/controls_dialog.h"
#include "platform/user/controls_listview.h"
#include "platform/user/controls_scroll.h"
#include "platform/user/testing.h"
#include "platform/user/user.h"

namespace {

// One notification as ParentProc saw it. The item stays -1 and the rest 0 where no further
// structure is read, and for header notifications newState holds a column width instead of state
// bits.
struct Note {
  UINT code;
  int item;
  int subItem;
  UINT newState;
  UINT oldState;
};
std::vector<Note> g_notes;
// These four are the parent's answers to requests from the controls; a test changes one to see the
// control obey.
bool g_refuseTracking = false;
bool g_refuseMarquee = false;
bool g_refuseEdit = false;
bool g_keepEdit = true;
std::u16string g_editedText;

// Reads the structure that belongs to the notification's code, stores a note, and then answers.
// The note is stored before the answer, so a request that gets refused is counted too.
LRESULT ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    Note note{hdr->code, -1, 0, 0, 0};
    if (hdr->code == NM_CLICK || hdr->code == NM_DBLCLK || hdr->code == NM_RCLICK) {
      auto* nm = reinterpret_cast<NMITEMACTIVATE*>(lParam);
      note.item = nm->iItem;
      note.subItem = nm->iSubItem;
    } else if (hdr->code >= HDN_TRACKW && hdr->code <= HDN_ITEMCHANGINGA) {
      // Notification codes count downwards from their base, so the range runs from HDN_TRACKW, the
      // lower number, up to HDN_ITEMCHANGINGA.
      auto* nm = reinterpret_cast<NMHEADERW*>(lParam);
      note.item = nm->iItem;
      // The item pointer may be null, and the width means something only when the mask names it;
      // otherwise 0 is recorded.
      note.newState = nm->pitem && (nm->pitem->mask & HDI_WIDTH) ? static_cast<UINT>(nm->pitem->cxy) : 0;
    } else if (hdr->code <= LVN_ITEMCHANGING && hdr->code > LVN_FIRST - 100 && hdr->code != LVN_KEYDOWN &&
               hdr->code != LVN_GETINFOTIPW) {
      // Key and info-tip notifications are kept out of this branch because they carry other
      // structures.
      auto* nm = reinterpret_cast<NMLISTVIEW*>(lParam);
      note.item = nm->iItem;
      note.subItem = nm->iSubItem;
      note.newState = nm->uNewState;
      note.oldState = nm->uOldState;
    }
    g_notes.push_back(note);
    if (hdr->code == HDN_BEGINTRACKW) return g_refuseTracking;
    if (hdr->code == LVN_MARQUEEBEGIN) return g_refuseMarquee;
    if (hdr->code == LVN_BEGINLABELEDITW) return g_refuseEdit;
    // This answer runs opposite to the refusals above: TRUE accepts the new text, which is why
    // g_keepEdit starts as true.
    if (hdr->code == LVN_ENDLABELEDITW) {
      auto* nm = reinterpret_cast<NMLVDISPINFOW*>(lParam);
      // A null text means the edit was cancelled; the marker keeps that apart from a label edited
      // to nothing.
      g_editedText = nm->item.pszText ? nm->item.pszText : u"(cancelled)";
      return g_keepEdit;
    }
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Copies the matching notes in the order they arrived, so back() is the latest one. Notes pile up
// until g_notes is cleared, which is why tests clear it before a step whose notes they count.
std::vector<Note> Only(UINT code) {
  std::vector<Note> out;
  for (const Note& n : g_notes)
    if (n.code == code) out.push_back(n);
  return out;
}

LPARAM At(int x, int y) {
  return MAKELONG(x, y);
}

// Report rows are 18 pixels under a 22-pixel header.
int RowY(int row) {
  // The middle of a row: row 1 spans 40 to 57 and gives 49. It counts rows as shown, so in a
  // scrolled list row 1 is not item 1.
  return 22 + 18 * row + 9;
}

// Each test gets a fresh visible parent that records notifications in g_notes. The lists are its
// children, so destroying the parent in TearDown also destroys those a test leaves open.
class ListView : public ::testing::Test {
 protected:
  void SetUp() override {
    tx::EnsureStandardControls();
    // The notes and answers are globals and outlive a test, so they are put back before any window
    // can send a notification.
    g_notes.clear();
    g_refuseTracking = false;
    g_refuseMarquee = false;
    g_refuseEdit = false;
    g_keepEdit = true;
    WNDCLASSW wc{0, ParentProc, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, u"TxListParent"};
    // The result is not checked, because an earlier test in the same process may already have
    // registered the class.
    RegisterClassW(&wc);
    m_parent = CreateWindowExW(0, u"TxListParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr,
                               nullptr, nullptr, nullptr);
    ASSERT_NE(m_parent, nullptr);
  }
  void TearDown() override { DestroyWindow(m_parent); }

  // For a child window the menu parameter carries the control's id. The check is an EXPECT because
  // ASSERT cannot be used in a function that returns a value.
  HWND Make(DWORD style, int x = 0, int y = 0, int cx = 300, int cy = 130) {
    HWND list =
        CreateWindowExW(0, u"SysListView32", u"", WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, m_parent,
                        reinterpret_cast<HMENU>(static_cast<intptr_t>(801)), nullptr, nullptr);
    EXPECT_NE(list, nullptr);
    return list;
  }
  // The widths put the column edges at 100, 180 and 270, and the tests' coordinates depend on
  // them: x = 20 is in the first column, 120 and 130 are in the second.
  static void Columns(HWND list) {
    const std::pair<LPCWSTR, int> columns[] = {{u"Name", 100}, {u"Size", 80}, {u"Date", 90}};
    for (int i = 0; i < 3; ++i) {
      LVCOLUMNW c{LVCF_TEXT | LVCF_WIDTH | LVCF_FMT,
                  i == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT,
                  columns[i].second,
                  const_cast<LPWSTR>(columns[i].first),
                  0,
                  0,
                  0,
                  0};
      EXPECT_EQ(SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c)),
                i);
    }
  }
  // Returns the index where the item landed, which can differ from the one asked for when that
  // lies past the end or the list sorts. A null name makes an item without text.
  static int Add(HWND list, int at, LPCWSTR name, LPARAM data = 0) {
    LVITEMW item{LVIF_TEXT | LVIF_PARAM, at, 0, 0, 0, const_cast<LPWSTR>(name), 0, 0, data, 0};
    return static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  }
  static std::u16string Text(HWND list, int item, int subItem) {
    WCHAR buffer[64] = {};
    LVITEMW lvi{LVIF_TEXT, item, subItem, 0, 0, buffer, 64, 0, 0, 0};
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lvi));
    return buffer;
  }
  // Each search starts after the item found before, with -1 to begin at the first, and ends when
  // the list answers -1. The result is therefore in ascending order.
  static std::vector<int> Selected(HWND list) {
    std::vector<int> out;
    for (int i = -1; (i = static_cast<int>(
                          SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) >= 0;)
      out.push_back(i);
    return out;
  }
  HWND m_parent = nullptr;
};

TEST_F(ListView, ReportColumnsItemsAndSubItems) {
  HWND list = Make(LVS_REPORT);
  Columns(list);
  EXPECT_EQ(Add(list, 0, u"beach.jpg", 7), 0);
  EXPECT_EQ(Add(list, 5, u"party.wmv", 8), 1) << "an index past the end appends";
  // Inserting at 0 again pushes the others down: the order is now cat.jpg (9), beach.jpg (7),
  // party.wmv (8).
  EXPECT_EQ(Add(list, 0, u"cat.jpg", 9), 0);
  // The row comes from the message's first parameter, so this sets column 1 of row 1 although the
  // structure's item is 0.
  LVITEMW sub{LVIF_TEXT, 0, 1, 0, 0, const_cast<LPWSTR>(u"12 KB"), 0, 0, 0, 0};
  ASSERT_TRUE(SendMessageW(list, LVM_SETITEMTEXTW, 1, reinterpret_cast<LPARAM>(&sub)));
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(Text(list, 0, 0), u"cat.jpg");
  EXPECT_EQ(Text(list, 1, 0), u"beach.jpg");
  EXPECT_EQ(Text(list, 1, 1), u"12 KB");
  EXPECT_EQ(Text(list, 1, 2), u"") << "a sub-item never set is empty";
  LVITEMW get{LVIF_PARAM, 2, 0, 0, 0, nullptr, 0, 0, 0, 0};
  ASSERT_TRUE(SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get)));
  EXPECT_EQ(get.lParam, 8);
  // With three items, 3 is the first index that does not exist.
  get.iItem = 3;
  EXPECT_FALSE(SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get)));

  // The header carries the columns; sub-item cells sit side by side after the label.
  auto header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 3);
  // The rectangle is input as well as output: left holds the code for the part wanted and top the
  // column, and the answer overwrites them. Column 2 starts after 100 + 80 = 180 and ends at 270.
  RECT cell{LVIR_BOUNDS, 2, 0, 0};
  ASSERT_TRUE(SendMessageW(list, LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&cell)));
  EXPECT_EQ(cell.left, 180);
  EXPECT_EQ(cell.right, 270);
  EXPECT_EQ(cell.top, 22 + 18);
  // For a whole item only left carries input. The bounds reach over all three columns.
  RECT bounds{LVIR_BOUNDS, 0, 0, 0};
  ASSERT_TRUE(SendMessageW(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&bounds)));
  EXPECT_EQ(bounds.right, 270);

  // Deleting tells the parent which item goes, with its data.
  g_notes.clear();
  ASSERT_TRUE(SendMessageW(list, LVM_DELETEITEM, 1, 0));
  ASSERT_EQ(Only(LVN_DELETEITEM).size(), 1u);
  EXPECT_EQ(Only(LVN_DELETEITEM)[0].item, 1);
  // The row behind the deleted one moves up into its index.
  EXPECT_EQ(Text(list, 1, 0), u"party.wmv");
  EXPECT_FALSE(SendMessageW(list, LVM_DELETEITEM, 5, 0));
  ASSERT_TRUE(SendMessageW(list, LVM_DELETECOLUMN, 0, 0));
  EXPECT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 2);
}

// Returns 0 for smaller as well as for equal, so a sort that waited for a negative answer would
// not get the order right; a positive answer is all it can go by.
int CALLBACK_Greater(LPARAM a, LPARAM b, LPARAM descending) {
  // Answers only 1 or 0, as the thumbnail lists' comparison does.
  return descending ? (a < b ? 1 : 0) : (a > b ? 1 : 0);
}

TEST_F(ListView, SortingByTextOnInsertAndByComparison) {
  HWND sorted = Make(LVS_REPORT | LVS_SORTASCENDING);
  Columns(sorted);
  // Each name asks for index 0, which without sorting would leave fig, Apple, pear.
  for (LPCWSTR name : {u"pear", u"Apple", u"fig"}) Add(sorted, 0, name);
  EXPECT_EQ(Text(sorted, 0, 0), u"Apple");
  EXPECT_EQ(Text(sorted, 1, 0), u"fig");
  EXPECT_EQ(Text(sorted, 2, 0), u"pear");
  // Items without texts keep the places their owner asks for.
  HWND untitled = Make(LVS_ICON | LVS_SORTASCENDING);
  // Item 1 goes to 0, item 2 behind it, and item 3 to 0 in front of both, which gives 3, 1, 2
  // despite the sorting style.
  Add(untitled, 0, nullptr, 1);
  Add(untitled, 1, nullptr, 2);
  Add(untitled, 0, nullptr, 3);
  // Items without text can be told apart only by their data value.
  auto data = [&](int i) {
    LVITEMW get{LVIF_PARAM, i, 0, 0, 0, nullptr, 0, 0, 0, 0};
    SendMessageW(untitled, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get));
    return get.lParam;
  };
  EXPECT_EQ((std::vector<LPARAM>{data(0), data(1), data(2)}), (std::vector<LPARAM>{3, 1, 2}));
  // The value goes through the message to the comparison as its third argument. The second round
  // starts from the sorted result of the first and has to reverse it.
  for (LPARAM descending : {0, 1}) {
    ASSERT_TRUE(SendMessageW(untitled, LVM_SORTITEMS, static_cast<WPARAM>(descending),
                             reinterpret_cast<LPARAM>(&CALLBACK_Greater)));
    std::vector<LPARAM> want = descending ? std::vector<LPARAM>{3, 2, 1} : std::vector<LPARAM>{1, 2, 3};
    EXPECT_EQ((std::vector<LPARAM>{data(0), data(1), data(2)}), want) << descending;
  }
}

TEST_F(ListView, MouseSelectsAndReportsClicks) {
  HWND list = Make(LVS_REPORT | LVS_SHOWSELALWAYS);
  Columns(list);
  // Index 99 is past the end, so each item is appended and the letters get indices 0 to 3.
  for (LPCWSTR name : {u"a", u"b", u"c", u"d"}) Add(list, 99, name, 0);
  g_notes.clear();
  // Mouse messages go straight to the list with client coordinates. The release carries no
  // MK_LBUTTON, since the flags describe the buttons after the event.
  SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, At(20, RowY(1)));
  SendMessageW(list, WM_LBUTTONUP, 0, At(20, RowY(1)));
  EXPECT_EQ(Selected(list), (std::vector<int>{1}));
  std::vector<Note> changed = Only(LVN_ITEMCHANGED);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].item, 1);
  // Selection and focus arrive in one notification, which is why exactly one change is expected
  // above.
  EXPECT_EQ(changed[0].newState, LVIS_SELECTED | LVIS_FOCUSED);
  ASSERT_EQ(Only(NM_CLICK).size(), 1u);
  EXPECT_EQ(Only(NM_CLICK)[0].item, 1);

  // Shift extends from the anchor; Ctrl toggles one item.
  SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, At(20, RowY(3)));
  SendMessageW(list, WM_LBUTTONUP, 0, At(20, RowY(3)));
  EXPECT_EQ(Selected(list), (std::vector<int>{1, 2, 3}));
  // Row 2 was selected by the Shift click, so Ctrl takes it out and leaves 1 and 3.
  SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, At(20, RowY(2)));
  SendMessageW(list, WM_LBUTTONUP, 0, At(20, RowY(2)));
  EXPECT_EQ(Selected(list), (std::vector<int>{1, 3}));

  // Beyond the first column a row is clicked as a sub-item: nothing is selected there, but the
  // click names the row and the column.
  g_notes.clear();
  SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, At(120, RowY(0)));
  SendMessageW(list, WM_LBUTTONUP, 0, At(120, RowY(0)));
  EXPECT_EQ(Selected(list), (std::vector<int>{}));
  ASSERT_EQ(Only(NM_CLICK).size(), 1u);
  EXPECT_EQ(Only(NM_CLICK)[0].item, 0);
  EXPECT_EQ(Only(NM_CLICK)[0].subItem, 1);
  // The same point gives two answers: the plain hit test finds no item outside the first column,
  // while the sub-item test finds row 0 and fills in column 1.
  LVHITTESTINFO hit{{120, RowY(0)}, 0, -1, 0};
  EXPECT_EQ(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), -1);
  EXPECT_EQ(SendMessageW(list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 0);
  EXPECT_EQ(hit.iSubItem, 1);
  // Below the rows the click names no item.
  SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, At(20, RowY(6)));
  SendMessageW(list, WM_LBUTTONUP, 0, At(20, RowY(6)));
  // Four rows end at 22 + 4 * 18 = 94, and the click at 139 lies below them.
  EXPECT_EQ(Only(NM_CLICK).back().item, -1);

  // A double click reports the item, and its second release is no click.
  g_notes.clear();
  SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, At(20, RowY(2)));
  SendMessageW(list, WM_LBUTTONUP, 0, At(20, RowY(2)));
  ASSERT_EQ(Only(NM_DBLCLK).size(), 1u);
  EXPECT_EQ(Only(NM_DBLCLK)[0].item, 2);
  // The list has to remember the double click until the button is released, or this release would
  // count as a click.
  EXPECT_TRUE(Only(NM_CLICK).empty());
  SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, At(20, RowY(7)));
  EXPECT_EQ(Only(NM_DBLCLK).back().item, -1);
}

TEST_F(ListView, MarqueeSelectsWhatItTouches) {
  HWND list = Make(LVS_REPORT | LVS_SHOWSELALWAYS);
  Columns(list);
  for (LPCWSTR name : {u"a", u"b", u"c", u"d"}) Add(list, 99, name);
  // A drag is a press, a move of two pixels, a move to the target and a release there. The
  // two-pixel step alone is too short to start a marquee, as the short drag below shows.
  auto drag = [&](WPARAM keys, POINT from, POINT to) {
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON | keys, At(from.x, from.y));
    SendMessageW(list, WM_MOUSEMOVE, MK_LBUTTON | keys, At(from.x, from.y - 2));
    SendMessageW(list, WM_MOUSEMOVE, MK_LBUTTON | keys, At(to.x, to.y));
    SendMessageW(list, WM_LBUTTONUP, keys, At(to.x, to.y));
  };
  // From below the rows up into the second one: the rows it crossed.
  drag(0, POINT{20, RowY(6)}, POINT{30, RowY(1)});
  // The drag runs from 139 up to 49, inside row 1, which starts at 40, so row 0 is not touched.
  EXPECT_EQ(Selected(list), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Only(LVN_MARQUEEBEGIN).size(), 1u);
  EXPECT_EQ(Only(NM_CLICK).back().item, -1);
  // The mouse capture must be given back at the release, or later mouse input would still go to
  // the list.
  EXPECT_EQ(GetCapture(), nullptr);
  // With Ctrl the selection before stays; a short press is a plain click.
  SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, At(20, RowY(0)));
  SendMessageW(list, WM_LBUTTONUP, 0, At(20, RowY(0)));
  // Ending at 85 touches only row 3, which joins row 0 selected just before.
  drag(MK_CONTROL, POINT{20, RowY(6)}, POINT{30, RowY(3)});
  EXPECT_EQ(Selected(list), (std::vector<int>{0, 3}));
  // Neither move goes more than two pixels from the press, so no marquee begins and the count
  // stays at 2; as a plain click on empty space it clears the selection.
  drag(0, POINT{20, RowY(6)}, POINT{21, RowY(6) - 1});
  EXPECT_EQ(Selected(list), (std::vector<int>{}));
  EXPECT_EQ(Only(LVN_MARQUEEBEGIN).size(), 2u);
  // A parent may refuse it; a single-selection list has none.
  g_refuseMarquee = true;
  drag(0, POINT{20, RowY(6)}, POINT{30, RowY(0)});
  EXPECT_EQ(Selected(list), (std::vector<int>{}));
  g_refuseMarquee = false;
  // The style is changed on the live list, so the list must look at it when the press comes and
  // not only at creation.
  SetWindowLongW(list, GWL_STYLE, static_cast<LONG>(GetWindowLongW(list, GWL_STYLE) | LVS_SINGLESEL));
  drag(0, POINT{20, RowY(6)}, POINT{30, RowY(0)});
  EXPECT_EQ(Selected(list), (std::vector<int>{}));
  // The refused drag still asked the parent and makes the third note; the single-selection list
  // did not ask.
  EXPECT_EQ(Only(LVN_MARQUEEBEGIN).size(), 3u);
}

TEST_F(ListView, SingleSelectionAndParentRefusals) {
  HWND list = Make(LVS_REPORT | LVS_SINGLESEL);
  Columns(list);
  for (LPCWSTR name : {u"a", u"b", u"c"}) Add(list, 99, name);
  // One structure serves both rows, because the row is given by the message's first parameter.
  LVITEMW on{LVIF_STATE, 0, 0, LVIS_SELECTED, LVIS_SELECTED, nullptr, 0, 0, 0, 0};
  SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&on));
  SendMessageW(list, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&on));
  EXPECT_EQ(Selected(list), (std::vector<int>{2})) << "a program's selection takes it from the others too";
  // Row 2 is selected at this point, so a list that extended the selection would end with all
  // three rows.
  SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, At(20, RowY(0)));
  EXPECT_EQ(Selected(list), (std::vector<int>{0})) << "Shift selects one item only";
  EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
  // State 0 under the selected mask clears that one bit, and the index -1 applies it to the whole
  // list.
  LVITEMW all{LVIF_STATE, 0, 0, 0, LVIS_SELECTED, nullptr, 0, 0, 0, 0};
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&all));
  EXPECT_EQ(Selected(list), (std::vector<int>{}));
}

TEST_F(ListView, KeysMoveTheSelection) {
  // Ten rows in a height of 22 + 3 * 18 = 76, so the last page starts at row 7.
  HWND list = Make(LVS_REPORT, 0, 0, 300, 22 + 18 * 3);
  Columns(list);
  for (int i = 0; i < 10; ++i) Add(list, i, u"row");
  struct Case {
    WPARAM key;
    int want;
    int top;
  };
  // Three rows show at a time; the selection stays in view.
  const Case cases[] = {{VK_DOWN, 0, 0},  {VK_DOWN, 1, 0}, {VK_END, 9, 7}, {VK_DOWN, 9, 7},
                        {VK_PRIOR, 6, 6}, {VK_HOME, 0, 0}, {VK_UP, 0, 0},  {VK_NEXT, 3, 1}};
  // The cases share one list, so each key starts where the one before ended. Down with nothing
  // selected picks row 0; from 9, Page Up goes back three to 6 and puts it on top; from 0, Page
  // Down goes to 3, and rows 1 to 3 show.
  for (const Case& c : cases) {
    SendMessageW(list, WM_KEYDOWN, c.key, 0);
    EXPECT_EQ(Selected(list), (std::vector<int>{c.want})) << "key " << c.key;
    EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), c.top) << "key " << c.key;
  }
  // The count includes Down on the last row and Up on the first, which move nothing.
  EXPECT_EQ(Only(LVN_KEYDOWN).size(), std::size(cases)) << "every key is offered to the parent first";
}

TEST_F(ListView, HeaderClicksAndDividerDrags) {
  HWND list = Make(LVS_REPORT);
  Columns(list);
  auto header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  // These coordinates are the header's own: 130 lies in the second column, between 100 and 180.
  SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, At(130, 10));
  SendMessageW(header, WM_LBUTTONUP, 0, At(130, 10));
  std::vector<Note> clicks = Only(LVN_COLUMNCLICK);
  ASSERT_EQ(clicks.size(), 1u);
  // A column click names its column in the sub-item field.
  EXPECT_EQ(clicks[0].subItem, 1);
  // Released over another column it is no click.
  SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, At(130, 10));
  SendMessageW(header, WM_LBUTTONUP, 0, At(20, 10));
  EXPECT_EQ(Only(LVN_COLUMNCLICK).size(), 1u);

  // Dragging the first divider from 100 to 140 widens the first column; the parent hears of it
  // from the header.
  g_notes.clear();
  // The press is one pixel right of the divider at 100 and the drag moves 40, so the width becomes
  // 100 + 40 = 140 and not the pointer's 141.
  SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, At(101, 10));
  SendMessageW(header, WM_MOUSEMOVE, MK_LBUTTON, At(141, 10));
  SendMessageW(header, WM_LBUTTONUP, 0, At(141, 10));
  EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), 140);
  ASSERT_EQ(Only(HDN_BEGINTRACKW).size(), 1u);
  EXPECT_EQ(Only(HDN_BEGINTRACKW)[0].item, 0);
  ASSERT_FALSE(Only(HDN_ITEMCHANGEDW).empty());
  // The last change counts, since a drag may report the width more than once on its way.
  EXPECT_EQ(Only(HDN_ITEMCHANGEDW).back().newState, 140u);
  EXPECT_EQ(Only(HDN_ENDTRACKW).size(), 1u);
  // A cell rectangle needs a row, and the list has been empty until now.
  Add(list, 0, u"row");
  RECT cell{LVIR_BOUNDS, 1, 0, 0};
  ASSERT_TRUE(SendMessageW(list, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&cell)));
  EXPECT_EQ(cell.left, 140) << "the cells follow the header";

  // A parent that refuses the drag keeps the width, and a double click on the divider is
  // reported.
  g_refuseTracking = true;
  g_notes.clear();
  SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, At(141, 10));
  SendMessageW(header, WM_MOUSEMOVE, MK_LBUTTON, At(60, 10));
  SendMessageW(header, WM_LBUTTONUP, 0, At(60, 10));
  // Had the drag been allowed, moving from 141 to 60 would have made the column 81 pixels
  // narrower.
  EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), 140);
  EXPECT_TRUE(Only(HDN_ITEMCHANGEDW).empty());
  // The divider is now at 140, so this hits it from the left, where the presses above came from
  // the right.
  SendMessageW(header, WM_LBUTTONDBLCLK, MK_LBUTTON, At(139, 10));
  EXPECT_EQ(Only(HDN_DIVIDERDBLCLICKW).size(), 1u);
}

TEST_F(ListView, ScrollsByWholeRowsAndKeepsItemsInView) {
  // Room for the header and four whole rows out of twenty.
  HWND list = Make(LVS_REPORT, 0, 0, 300, 22 + 18 * 4);
  Columns(list);
  for (int i = 0; i < 20; ++i) Add(list, i, u"row");
  SendMessageW(list, LVM_SCROLL, 0, 5);
  EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 1) << "a few pixels scroll one row";
  // The distance asked for is 100 rows, but the top stops at 20 - 4 = 16, where the last page
  // begins.
  SendMessageW(list, LVM_SCROLL, 0, 18 * 100);
  EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 16) << "no further than the last page";
  // In report view the scroll bar counts rows: the range ends at the last index, 19, and a page is
  // 4.
  SCROLLINFO si{sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &si));
  EXPECT_EQ(si.nMax, 19);
  EXPECT_EQ(si.nPage, 4u);
  EXPECT_EQ(si.nPos, 16);
  // Item 2 is above the visible rows, so the list scrolls back just until it is the top one.
  SendMessageW(list, LVM_ENSUREVISIBLE, 2, FALSE);
  EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 2);
  // The point is on the second visible row, and with item 2 on top that is item 3.
  LVHITTESTINFO hit{{20, RowY(1)}, 0, -1, 0};
  EXPECT_EQ(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 3);
  EXPECT_EQ(hit.flags, LVHT_ONITEMLABEL);
  // The wheel's distance sits in the high word; a negative one scrolls down, from 2 to 5.
  SendMessageW(list, WM_MOUSEWHEEL, static_cast<WPARAM>(MAKELONG(0, static_cast<WORD>(-120))), 0);
  EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 5) << "a wheel notch scrolls three rows";
}

INT_PTR DialogProc(HWND, UINT message, WPARAM, LPARAM) {
  return message == WM_INITDIALOG;
}

TEST_F(ListView, ComesFromADialogTemplateWithItsHeader) {
  DialogTemplate t;
  t.width = 300;
  t.height = 200;
  t.style = WS_POPUP;
  t.controls = {{u"SysListView32", 801, RECT{10, 10, 290, 150}, LVS_REPORT | WS_TABSTOP, u""}};
  // The template is moved into the call and not used again.
  HWND dialog = tx::CreateDialogFromTemplate(std::move(t), m_parent, DialogProc, 0);
  ASSERT_NE(dialog, nullptr);
  HWND list = GetDlgItem(dialog, 801);
  ASSERT_NE(list, nullptr);
  Columns(list);
  EXPECT_EQ(Add(list, 0, u"row"), 0);
  auto header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  ASSERT_NE(header, nullptr);
  // Looks at the header's own style bit, because the dialog is never shown and IsWindowVisible
  // would answer FALSE for a child of it in either view.
  auto shown = [&] { return (GetWindowLongW(header, GWL_STYLE) & WS_VISIBLE) != 0; };
  EXPECT_TRUE(shown());
  RECT r;
  GetWindowRect(header, &r);
  EXPECT_EQ(r.bottom - r.top, 22);
  // The old view bits are cleared before the new view is set. Changing the style alone must be
  // enough for the list to hide its header.
  SetWindowLongW(list, GWL_STYLE,
                 static_cast<LONG>((GetWindowLongW(list, GWL_STYLE) & ~LVS_TYPEMASK) | LVS_ICON));
  EXPECT_FALSE(shown()) << "icon view has no header";
  DestroyWindow(dialog);
}

TEST_F(ListView, IconViewLaysItemsOutByTheIconSpacing) {
  struct Case {
    DWORD align;
    int item;
    RECT want;
  };
  // 250 x 130 pixels hold three cells of 80 x 60 across and two down.
  const Case cases[] = {{LVS_ALIGNTOP, 0, {0, 0, 80, 60}},     {LVS_ALIGNTOP, 2, {160, 0, 240, 60}},
                        {LVS_ALIGNTOP, 4, {80, 60, 160, 120}}, {LVS_ALIGNLEFT, 1, {0, 60, 80, 120}},
                        {LVS_ALIGNLEFT, 2, {80, 0, 160, 60}},  {LVS_ALIGNLEFT, 4, {160, 0, 240, 60}}};
  for (const Case& c : cases) {
    HWND list = Make(LVS_ICON | c.align, 0, 0, 250, 130);
    SendMessageW(list, LVM_SETICONSPACING, 0, MAKELONG(80, 60));
    for (int i = 0; i < 5; ++i) Add(list, i, nullptr);
    RECT r{LVIR_BOUNDS, 0, 0, 0};
    ASSERT_TRUE(
        SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(c.item), reinterpret_cast<LPARAM>(&r)));
    EXPECT_EQ(r.left, c.want.left) << c.align << " item " << c.item;
    EXPECT_EQ(r.top, c.want.top) << c.align << " item " << c.item;
    EXPECT_EQ(r.right, c.want.right) << c.align << " item " << c.item;
    EXPECT_EQ(r.bottom, c.want.bottom) << c.align << " item " << c.item;
    // The point is 40 across and 50 down in the item's cell of 80 by 60, so it tests the lower
    // part of the cell too.
    LVHITTESTINFO hit{{c.want.left + 40, c.want.top + 50}, 0, -1, 0};
    EXPECT_EQ(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), c.item);
    DestroyWindow(list);
  }
  // A horizontal strip scrolls sideways to show an item, in pixels.
  HWND strip = Make(LVS_ICON | LVS_ALIGNLEFT, 0, 0, 250, 60);
  SendMessageW(strip, LVM_SETICONSPACING, 0, MAKELONG(80, 60));
  for (int i = 0; i < 8; ++i) Add(strip, i, nullptr);
  // Item 5 ends at 6 * 80 = 480, and the list is 250 wide, so the origin moves to 230 and no
  // further.
  ASSERT_TRUE(SendMessageW(strip, LVM_ENSUREVISIBLE, 5, TRUE));
  POINT origin{};
  SendMessageW(strip, LVM_GETORIGIN, 0, reinterpret_cast<LPARAM>(&origin));
  EXPECT_EQ(origin.x, 6 * 80 - 250) << "the item's right edge meets the list's";
  // In icon view the distance is not rounded to whole cells: 230 - 15 = 215.
  SendMessageW(strip, LVM_SCROLL, static_cast<WPARAM>(-15), 0);
  SendMessageW(strip, LVM_GETORIGIN, 0, reinterpret_cast<LPARAM>(&origin));
  EXPECT_EQ(origin.x, 6 * 80 - 250 - 15);
  SCROLLINFO si{sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(strip, SB_HORZ, &si));
  // The range is in pixels here, where report view counts rows: eight cells make 640, and the last
  // position is 639.
  EXPECT_EQ(si.nMax, 8 * 80 - 1);
  EXPECT_EQ(si.nPage, 250u);
  EXPECT_EQ(si.nPos, origin.x);
  // A positive notch scrolls back, from 215 by 3 * 18 = 54 to 161.
  SendMessageW(strip, WM_MOUSEWHEEL, static_cast<WPARAM>(MAKELONG(0, 120)), 0);
  SendMessageW(strip, LVM_GETORIGIN, 0, reinterpret_cast<LPARAM>(&origin));
  EXPECT_EQ(origin.x, 6 * 80 - 250 - 15 - 3 * 18) << "the wheel scrolls a strip sideways";
  // Setting the spacing returns the one before it, and a new list still has its default; the low
  // word is the horizontal part.
  auto old = static_cast<DWORD>(SendMessageW(Make(LVS_ICON), LVM_SETICONSPACING, 0, MAKELONG(94, 74)));
  EXPECT_EQ(LOWORD(old), 72) << "the default spacing follows the 32-pixel icon";
}

TEST_F(ListView, DrawsTheHeaderAndTheSelectedRow) {
  struct Case {
    DWORD exStyle;
    bool focus;
    uint32_t label, subItem;  // row 1 in the first and in the second column
  };
  // Grey is the selection of a list without the focus, which shows at all because of
  // LVS_SHOWSELALWAYS.
  const uint32_t white = 0xFFFFFFFF, blue = 0xFF0078D7, grey = 0xFFD9D9D9;
  const Case cases[] = {
      {0, true, blue, white}, {LVS_EX_FULLROWSELECT, true, blue, blue}, {0, false, grey, white}};
  for (const Case& c : cases) {
    // The list sits at 10, 10 in the parent and the parent is what gets rendered, so each sampled
    // point below is shifted by 10.
    HWND list = Make(LVS_REPORT | LVS_SHOWSELALWAYS, 10, 10, 280, 120);
    Columns(list);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(c.exStyle));
    // Empty names leave no letters that could cover the sampled pixels.
    for (LPCWSTR name : {u"", u"", u""}) Add(list, 99, name);
    LVITEMW on{LVIF_STATE, 0, 0, LVIS_SELECTED, LVIS_SELECTED, nullptr, 0, 0, 0, 0};
    SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&on));
    if (c.focus) SetFocus(list);
    tx::RunUntilIdle();
    tx::RenderedWindow r = tx::RenderWindow(m_parent);
    ASSERT_EQ(r.width, 320);
    // Across, 50 is inside the first column and 140 inside the second, so the pair shows how far
    // the highlight reaches.
    EXPECT_EQ(r.At(10 + 50, 10 + RowY(1)), c.label) << c.exStyle << c.focus;
    EXPECT_EQ(r.At(10 + 140, 10 + RowY(1)), c.subItem) << c.exStyle << c.focus;
    EXPECT_EQ(r.At(10 + 50, 10 + RowY(0)), white) << "an unselected row";
    // The header is 22 high, so 21 is its last line; the first column is 100 wide, so its divider
    // is at 99.
    EXPECT_EQ(r.At(10 + 50, 10 + 21), 0xFFE5E5E5u) << "the header's bottom line";
    EXPECT_EQ(r.At(10 + 99, 10 + 5), 0xFFE5E5E5u) << "the first divider";
    DestroyWindow(list);
  }
}

}  // namespace

TEST_F(ListView, PressOnASelectedItemKeepsTheSelectionUntilAReleaseOnIt) {
  HWND list = Make(LVS_REPORT);
  Columns(list);
  for (LPCWSTR name : {u"a", u"b", u"c", u"d"}) Add(list, 99, name, 0);
  // Setting the state adds to the selection here, so both rows stay selected for the presses that
  // follow.
  for (int i : {1, 2}) {
    LVITEMW state{LVIF_STATE, i, 0, LVIS_SELECTED, LVIS_SELECTED, nullptr, 0, 0, 0, 0};
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&state));
  }
  // Pressed and released elsewhere (a drag), the selection stays whole.
  SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, At(20, RowY(2)));
  // The press alone must not narrow the selection to one row, since it may be the start of
  // dragging both.
  EXPECT_EQ(Selected(list), (std::vector<int>{1, 2}));
  SendMessageW(list, WM_LBUTTONUP, 0, At(20, RowY(3)));
  EXPECT_EQ(Selected(list), (std::vector<int>{1, 2}));
  // Released where it was pressed, it is a click on that item alone.
  SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, At(20, RowY(1)));
  SendMessageW(list, WM_LBUTTONUP, 0, At(20, RowY(1)));
  // The choice between a drag and a click falls at the release, so only now does row 2 drop out.
  EXPECT_EQ(Selected(list), (std::vector<int>{1}));
  // A press on an unselected item selects it alone at once.
  SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, At(20, RowY(3)));
  EXPECT_EQ(Selected(list), (std::vector<int>{3}));
  SendMessageW(list, WM_LBUTTONUP, 0, At(20, RowY(3)));
}

TEST_F(ListView, LabelsAreEditedInPlaceAsTheParentAllows) {
  HWND list = Make(LVS_REPORT | LVS_EDITLABELS);
  Columns(list);
  for (LPCWSTR name : {u"a", u"b"}) Add(list, 99, name, 0);
  // The row to edit is in the first parameter, and the answer is the edit window, a child of the
  // list.
  auto edit = reinterpret_cast<HWND>(SendMessageW(list, LVM_EDITLABELW, 1, 0));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(GetParent(edit), list);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(list, LVM_GETEDITCONTROL, 0, 0)), edit);
  WCHAR buffer[16] = {};
  GetWindowTextW(edit, buffer, 16);
  EXPECT_EQ(std::u16string(buffer), u"b");
  SetWindowTextW(edit, u"renamed");
  // Return ends the edit before the call comes back: the edit is gone, the parent has been asked,
  // and the list has taken the text because g_keepEdit is true.
  SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_FALSE(IsWindow(edit));
  EXPECT_EQ(g_editedText, u"renamed");
  EXPECT_EQ(Text(list, 1, 0), u"renamed");
  EXPECT_EQ(SendMessageW(list, LVM_GETEDITCONTROL, 0, 0), 0);

  // Escape drops the text; a parent that answers FALSE keeps the old one.
  edit = reinterpret_cast<HWND>(SendMessageW(list, LVM_EDITLABELW, 0, 0));
  SetWindowTextW(edit, u"dropped");
  SendMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 0);
  // The parent hears of a cancelled edit too, with a null text, and its TRUE answer does not
  // change the label.
  EXPECT_EQ(g_editedText, u"(cancelled)");
  EXPECT_EQ(Text(list, 0, 0), u"a");
  g_keepEdit = false;
  edit = reinterpret_cast<HWND>(SendMessageW(list, LVM_EDITLABELW, 0, 0));
  SetWindowTextW(edit, u"refused");
  SetFocus(list);  // leaving the edit ends it with its text
  EXPECT_FALSE(IsWindow(edit));
  // The parent is shown the new text before it refuses, so the text arrives here although the
  // label stays "a".
  EXPECT_EQ(g_editedText, u"refused");
  EXPECT_EQ(Text(list, 0, 0), u"a");
  g_keepEdit = true;

  // A parent that refuses the start gets no edit; an item that does not exist neither.
  g_refuseEdit = true;
  EXPECT_EQ(SendMessageW(list, LVM_EDITLABELW, 0, 0), 0);
  g_refuseEdit = false;
  // The parent agrees again by now, so the zero comes from the index: the list has two rows.
  EXPECT_EQ(SendMessageW(list, LVM_EDITLABELW, 7, 0), 0);
  // Left open on purpose, so that destroying the list shows the edit going with it.
  edit = reinterpret_cast<HWND>(SendMessageW(list, LVM_EDITLABELW, 0, 0));
  DestroyWindow(list);
  EXPECT_FALSE(IsWindow(edit));
}
