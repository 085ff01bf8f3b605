#include "platform/user/controls_listview.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/gdi/gdi.h"
#include "platform/user/control_state.h"
#include "platform/user/controls_scroll.h"
#include "platform/user/controls_tooltip.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"

namespace {

constexpr int kHeaderHeight = 22;
constexpr int kRowHeight = 18;
constexpr int kWheelLines = 3;
constexpr int kTipCapacity = 1024;

struct Column {
  std::u16string text;
  int width = 60;
  int fmt = LVCFMT_LEFT;
  int subItem = 0;
  int image = 0;
};

struct Item {
  std::vector<std::u16string> texts;  // by sub-item
  int image = 0;
  UINT state = 0;
  LPARAM lParam = 0;
  int indent = 0;

  const std::u16string& Text(int subItem) const {
    static const std::u16string empty;
    return subItem >= 0 && subItem < static_cast<int>(texts.size()) ? texts[static_cast<size_t>(subItem)]
                                                                    : empty;
  }
  void SetText(int subItem, LPCWSTR text) {
    if (subItem < 0) return;
    if (subItem >= static_cast<int>(texts.size())) texts.resize(static_cast<size_t>(subItem) + 1);
    texts[static_cast<size_t>(subItem)] = text ? text : u"";
  }
};

struct ListState {
  std::vector<Column> columns;
  std::vector<Item> items;
  HWND header = nullptr;
  HWND tooltip = nullptr;
  bool ownTooltip = false;  // made by the list, so it goes with the list
  HFONT font = nullptr;
  HIMAGELIST images[3] = {nullptr, nullptr, nullptr};
  COLORREF bkColor = RGB(0xFF, 0xFF, 0xFF);
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF textBkColor = CLR_NONE;
  DWORD exStyle = 0;
  SIZE spacing{0, 0};  // 0: from the icon size
  POINT origin{0, 0};  // scrolled by, in pixels
  LVINSERTMARK mark{sizeof(LVINSERTMARK), 0, -1, 0};
  bool redraw = true;
  int anchor = -1;  // where a shift selection starts
  bool leftDown = false;
  bool rightDown = false;
  int pressed = -1;  // item under the press
  // A plain press on a selected item of a multiple selection keeps the selection, so that it can
  // be dragged; a release on the same item then selects that item alone.
  int keptOnPress = -1;
  // In-place label editing: an Edit child over the item's label.
  HWND edit = nullptr;
  int editItem = -1;
  WNDPROC editProc = nullptr;
  int tipItem = -1;  // item whose info tip is shown
  // The marquee: a press on empty space of a multiple-selection list that the mouse drags.
  bool marqueePending = false;
  bool marquee = false;
  POINT marqueeFrom{};
  RECT marqueeRect{};
  std::vector<bool> keptSelection;  // with Ctrl the selection before the marquee stays
};

tx::user::ControlStates<ListState>& States() {
  static auto* states = new tx::user::ControlStates<ListState>;
  return *states;
}

DWORD StyleOf(HWND hwnd) {
  return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
}
DWORD ViewOf(HWND hwnd) {
  return StyleOf(hwnd) & LVS_TYPEMASK;
}
bool IsIconView(HWND hwnd) {
  return ViewOf(hwnd) == LVS_ICON;
}
bool HasHeader(HWND hwnd) {
  return ViewOf(hwnd) == LVS_REPORT && !(StyleOf(hwnd) & LVS_NOCOLUMNHEADER);
}

POINT PointOf(LPARAM lParam) {
  return POINT{static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam))),
               static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam)))};
}
bool Inside(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

SIZE ImageSize(HIMAGELIST list, SIZE none) {
  int cx = 0, cy = 0;
  return ImageList_GetIconSize(list, &cx, &cy) ? SIZE{cx, cy} : none;
}

// ---- Geometry -------------------------------------------------------------------------------

struct Layout {
  RECT client{};
  int headerHeight = 0;
  int rowHeight = kRowHeight;
  SIZE icon{32, 32};
  SIZE smallIcon{0, 0};
  SIZE spacing{};
  int totalWidth = 0;  // of the columns
  bool icons = false;
  bool alignLeft = false;
  int perLine = 1;  // icon view: items per row (per column when aligned left)
};

Layout LayoutOf(HWND hwnd, const ListState& s) {
  Layout l;
  GetClientRect(hwnd, &l.client);
  l.icons = IsIconView(hwnd);
  l.headerHeight = HasHeader(hwnd) ? kHeaderHeight : 0;
  l.icon = ImageSize(s.images[LVSIL_NORMAL], SIZE{32, 32});
  l.smallIcon = ImageSize(s.images[LVSIL_SMALL], SIZE{0, 0});
  l.rowHeight = std::max<int>(kRowHeight, l.smallIcon.cy + 2);
  l.spacing = SIZE{s.spacing.cx > 0 ? s.spacing.cx : l.icon.cx + 40,
                   s.spacing.cy > 0 ? s.spacing.cy : l.icon.cy + 30};
  if (ViewOf(hwnd) == LVS_REPORT) {
    for (const Column& c : s.columns) l.totalWidth += c.width;
  } else {
    l.totalWidth = l.client.right;
  }
  l.alignLeft = (StyleOf(hwnd) & LVS_ALIGNLEFT) != 0;
  l.perLine = l.alignLeft ? std::max<int>(1, l.client.bottom / l.spacing.cy)
                          : std::max<int>(1, l.client.right / l.spacing.cx);
  return l;
}

RECT Bounds(const Layout& l, const ListState& s, int index) {
  if (l.icons) {
    int line = index / l.perLine, at = index % l.perLine;
    int col = l.alignLeft ? line : at, row = l.alignLeft ? at : line;
    int x = col * l.spacing.cx - s.origin.x, y = row * l.spacing.cy - s.origin.y;
    return RECT{x, y, x + l.spacing.cx, y + l.spacing.cy};
  }
  int top = l.headerHeight + index * l.rowHeight - s.origin.y;
  return RECT{-s.origin.x, top, l.totalWidth - s.origin.x, top + l.rowHeight};
}

int ColumnLeft(const ListState& s, int column) {
  int left = 0;
  for (int c = 0; c < column; ++c) left += s.columns[static_cast<size_t>(c)].width;
  return left;
}

RECT PartRect(HWND hwnd, const Layout& l, const ListState& s, int index, int code) {
  RECT b = Bounds(l, s, index);
  if (l.icons) {
    RECT icon{b.left + (l.spacing.cx - l.icon.cx) / 2, b.top, b.left + (l.spacing.cx + l.icon.cx) / 2,
              b.top + l.icon.cy};
    RECT label{b.left, icon.bottom, b.right, b.bottom};
    if (code == LVIR_ICON) return icon;
    if (code == LVIR_LABEL) return label;
    return b;
  }
  int first = ViewOf(hwnd) == LVS_REPORT && !s.columns.empty() ? s.columns[0].width : l.client.right;
  RECT icon{b.left, b.top, b.left + l.smallIcon.cx, b.bottom};
  RECT label{icon.right, b.top, std::max<LONG>(icon.right, b.left + first), b.bottom};
  if (code == LVIR_ICON) return icon;
  if (code == LVIR_LABEL) return label;
  if (code == LVIR_SELECTBOUNDS)
    return (s.exStyle & LVS_EX_FULLROWSELECT) ? b : RECT{icon.left, b.top, label.right, b.bottom};
  if (ViewOf(hwnd) != LVS_REPORT) b.right = label.right;
  return b;
}

RECT CellRect(HWND hwnd, const Layout& l, const ListState& s, int index, int column) {
  RECT b = Bounds(l, s, index);
  if (column == 0) return PartRect(hwnd, l, s, index, LVIR_LABEL);
  int left = b.left + ColumnLeft(s, column);
  return RECT{left, b.top, left + s.columns[static_cast<size_t>(column)].width, b.bottom};
}

// The size of everything there is to show, for the scroll range.
SIZE Extent(const Layout& l, const ListState& s) {
  int n = static_cast<int>(s.items.size());
  if (!l.icons) return SIZE{l.totalWidth, l.headerHeight + n * l.rowHeight};
  int lines = (n + l.perLine - 1) / l.perLine;
  int across = std::min(n, l.perLine);
  return l.alignLeft ? SIZE{lines * l.spacing.cx, across * l.spacing.cy}
                     : SIZE{across * l.spacing.cx, lines * l.spacing.cy};
}

// An item is hit on its picture or its label (anywhere in a full-row selection); with subItems
// a report row is hit in any of its cells, and iSubItem names the column.
LVHITTESTINFO HitTest(HWND hwnd, const ListState& s, POINT pt, bool subItems = false) {
  Layout l = LayoutOf(hwnd, s);
  LVHITTESTINFO info{pt, LVHT_NOWHERE, -1, 0};
  if (pt.y < l.client.top + l.headerHeight) info.flags = LVHT_ABOVE;
  if (pt.y >= l.client.bottom) info.flags = LVHT_BELOW;
  if (pt.x < l.client.left) info.flags |= LVHT_TOLEFT;
  if (pt.x >= l.client.right) info.flags |= LVHT_TORIGHT;
  if (info.flags != LVHT_NOWHERE) return info;
  bool report = ViewOf(hwnd) == LVS_REPORT;
  for (int i = 0; i < static_cast<int>(s.items.size()); ++i) {
    RECT bounds = PartRect(hwnd, l, s, i, LVIR_BOUNDS);
    if (!Inside(bounds, pt)) continue;
    int column = 0;
    if (report)
      for (int c = 1; c < static_cast<int>(s.columns.size()); ++c)
        if (Inside(CellRect(hwnd, l, s, i, c), pt)) column = c;
    UINT flags = Inside(PartRect(hwnd, l, s, i, LVIR_ICON), pt)    ? LVHT_ONITEMICON
                 : Inside(PartRect(hwnd, l, s, i, LVIR_LABEL), pt) ? LVHT_ONITEMLABEL
                 : (s.exStyle & LVS_EX_FULLROWSELECT) || l.icons   ? LVHT_ONITEMLABEL
                                                                   : 0;
    if (!flags && !subItems) return info;
    info.flags = flags ? flags : LVHT_ONITEMLABEL;
    info.iItem = i;
    info.iSubItem = column;
    return info;
  }
  return info;
}

// ---- Scrolling ------------------------------------------------------------------------------

void Invalidate(HWND hwnd, const ListState& s) {
  if (s.redraw) InvalidateRect(hwnd, nullptr, TRUE);
}

void PlaceHeader(HWND hwnd, const ListState& s) {
  if (!s.header) return;
  Layout l = LayoutOf(hwnd, s);
  bool show = HasHeader(hwnd);
  if (show)
    MoveWindow(s.header, -s.origin.x, 0, std::max<int>(l.client.right + s.origin.x, l.totalWidth),
               kHeaderHeight, TRUE);
  bool shown = (GetWindowLongW(s.header, GWL_STYLE) & WS_VISIBLE) != 0;
  if (shown != show) ShowWindow(s.header, show ? SW_SHOWNA : SW_HIDE);
}

// Keeps the origin inside what there is to show and tells the window's scroll bars. Report
// rows scroll by whole rows, so the vertical bar counts rows there.
void SyncScroll(HWND hwnd, ListState& s) {
  Layout l = LayoutOf(hwnd, s);
  SIZE extent = Extent(l, s);
  int pageX = l.client.right, pageY = l.client.bottom - l.headerHeight;
  int maxX = std::max(0, static_cast<int>(extent.cx) - pageX);
  int maxY = std::max(0, static_cast<int>(extent.cy) - l.headerHeight - pageY);
  if (!l.icons) {
    int rows = std::max(1, pageY / l.rowHeight), n = static_cast<int>(s.items.size());
    maxY = std::max(0, n - rows) * l.rowHeight;
  }
  s.origin.x = std::clamp<LONG>(s.origin.x, 0, maxX);
  s.origin.y = std::clamp<LONG>(s.origin.y, 0, maxY);
  if (!l.icons) s.origin.y -= s.origin.y % l.rowHeight;
  SCROLLINFO h{sizeof(SCROLLINFO),
               SIF_ALL,
               0,
               std::max(0, static_cast<int>(extent.cx) - 1),
               static_cast<UINT>(std::max(0, pageX)),
               static_cast<int>(s.origin.x),
               0};
  h.nTrackPos = h.nPos;
  SetScrollInfo(hwnd, SB_HORZ, &h, FALSE);
  SCROLLINFO v{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  if (l.icons) {
    v.nMax = std::max(0, static_cast<int>(extent.cy) - 1);
    v.nPage = static_cast<UINT>(std::max(0, pageY));
    v.nPos = s.origin.y;
  } else {
    v.nMax = std::max(0, static_cast<int>(s.items.size()) - 1);
    v.nPage = static_cast<UINT>(std::max(1, pageY / l.rowHeight));
    v.nPos = s.origin.y / l.rowHeight;
  }
  v.nTrackPos = v.nPos;
  SetScrollInfo(hwnd, SB_VERT, &v, FALSE);
  PlaceHeader(hwnd, s);
}

void ScrollBy(HWND hwnd, ListState& s, int dx, int dy) {
  Layout l = LayoutOf(hwnd, s);
  if (!l.icons && dy) {
    int rows = dy / l.rowHeight;
    if (!rows) rows = dy > 0 ? 1 : -1;
    dy = rows * l.rowHeight;
  }
  POINT before = s.origin;
  s.origin.x += dx;
  s.origin.y += dy;
  SyncScroll(hwnd, s);
  if (before.x != s.origin.x || before.y != s.origin.y) Invalidate(hwnd, s);
}

void EnsureVisible(HWND hwnd, ListState& s, int index, bool partialOk) {
  if (index < 0 || index >= static_cast<int>(s.items.size())) return;
  Layout l = LayoutOf(hwnd, s);
  RECT b = Bounds(l, s, index);
  int top = l.headerHeight, bottom = l.client.bottom;
  int dy = 0, dx = 0;
  bool across = !l.icons || (b.right > 0 && b.left < l.client.right);
  if (partialOk && b.bottom > top && b.top < bottom && across) return;
  if (b.top < top)
    dy = b.top - top;
  else if (b.bottom > bottom)
    dy = std::min<int>(b.bottom - bottom, b.top - top);
  if (l.icons) {
    if (b.left < 0)
      dx = b.left;
    else if (b.right > l.client.right)
      dx = std::min<int>(b.right - l.client.right, b.left);
  }
  if (!l.icons && dy > 0) dy = (dy + l.rowHeight - 1) / l.rowHeight * l.rowHeight;
  s.origin.x += dx;
  s.origin.y += dy;
  SyncScroll(hwnd, s);
  Invalidate(hwnd, s);
}

// ---- Notifications and state ----------------------------------------------------------------

LRESULT Send(HWND hwnd, NMHDR& hdr, UINT code) {
  HWND parent = GetParent(hwnd);
  hdr = NMHDR{hwnd, static_cast<UINT_PTR>(GetDlgCtrlID(hwnd)), code};
  return parent ? SendMessageW(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr)) : 0;
}

LRESULT NotifyItem(HWND hwnd, UINT code, int item, int subItem = 0, UINT newState = 0, UINT oldState = 0,
                   UINT changed = 0, LPARAM lParam = 0, POINT at = {0, 0}) {
  NMLISTVIEW nm{{}, item, subItem, newState, oldState, changed, at, lParam};
  return Send(hwnd, nm.hdr, code);
}

void NotifyActivate(HWND hwnd, UINT code, int item, int subItem, POINT at) {
  NMITEMACTIVATE nm{};
  nm.iItem = item;
  nm.iSubItem = subItem;
  nm.ptAction = at;
  if (GetKeyState(VK_CONTROL) < 0) nm.uKeyFlags |= 0x0001;
  if (GetKeyState(VK_SHIFT) < 0) nm.uKeyFlags |= 0x0002;
  Send(hwnd, nm.hdr, code);
}

// One item's state bits change; the parent may refuse (LVN_ITEMCHANGING), then hears of it.
// In a single-selection list a newly selected item takes the selection from the others, and
// only one item holds the focus.
void ChangeState(HWND hwnd, ListState& s, int index, UINT state, UINT mask) {
  if (index < 0 || index >= static_cast<int>(s.items.size())) return;
  Item& item = s.items[static_cast<size_t>(index)];
  UINT old = item.state, next = (old & ~mask) | (state & mask);
  if (next == old) return;
  if (NotifyItem(hwnd, LVN_ITEMCHANGING, index, 0, next, old, LVIF_STATE, item.lParam)) return;
  if ((next & LVIS_SELECTED) && !(old & LVIS_SELECTED) && (StyleOf(hwnd) & LVS_SINGLESEL))
    for (int i = 0; i < static_cast<int>(s.items.size()); ++i)
      if (i != index) ChangeState(hwnd, s, i, 0, LVIS_SELECTED);
  if ((next & LVIS_FOCUSED) && !(old & LVIS_FOCUSED))
    for (int i = 0; i < static_cast<int>(s.items.size()); ++i)
      if (i != index) ChangeState(hwnd, s, i, 0, LVIS_FOCUSED);
  if (index >= static_cast<int>(s.items.size())) return;
  s.items[static_cast<size_t>(index)].state = next;
  Invalidate(hwnd, s);
  NotifyItem(hwnd, LVN_ITEMCHANGED, index, 0, next, old, LVIF_STATE,
             s.items[static_cast<size_t>(index)].lParam);
}

void SelectOnly(HWND hwnd, ListState& s, int index) {
  for (int i = 0; i < static_cast<int>(s.items.size()); ++i)
    if (i != index) ChangeState(hwnd, s, i, 0, LVIS_SELECTED);
  if (index >= 0) ChangeState(hwnd, s, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void SelectRange(HWND hwnd, ListState& s, int from, int to) {
  if (from > to) std::swap(from, to);
  for (int i = 0; i < static_cast<int>(s.items.size()); ++i)
    ChangeState(hwnd, s, i, i >= from && i <= to ? LVIS_SELECTED : 0, LVIS_SELECTED);
}

int Focused(const ListState& s) {
  for (int i = 0; i < static_cast<int>(s.items.size()); ++i)
    if (s.items[static_cast<size_t>(i)].state & LVIS_FOCUSED) return i;
  return -1;
}

// The user moves to an item: with Shift the selection runs from the anchor, with Ctrl only the
// focus moves, otherwise the item alone is selected.
void UserMovesTo(HWND hwnd, ListState& s, int index, bool shift, bool ctrl) {
  if (index < 0 || index >= static_cast<int>(s.items.size())) return;
  bool multi = !(StyleOf(hwnd) & LVS_SINGLESEL);
  if (multi && shift && s.anchor >= 0) {
    SelectRange(hwnd, s, s.anchor, index);
    ChangeState(hwnd, s, index, LVIS_FOCUSED, LVIS_FOCUSED);
  } else if (multi && ctrl) {
    ChangeState(hwnd, s, index, LVIS_FOCUSED, LVIS_FOCUSED);
  } else {
    SelectOnly(hwnd, s, index);
    s.anchor = index;
  }
  EnsureVisible(hwnd, s, index, false);
}

// ---- Items and columns ----------------------------------------------------------------------

void FillItem(const Item& item, LVITEMW& out) {
  if (out.mask & LVIF_TEXT) {
    const std::u16string& text = item.Text(out.iSubItem);
    if (out.pszText && out.cchTextMax > 0) {
      size_t n = std::min(text.size(), static_cast<size_t>(out.cchTextMax - 1));
      std::copy_n(text.begin(), n, out.pszText);
      out.pszText[n] = 0;
    }
  }
  if (out.iSubItem != 0) return;
  if (out.mask & LVIF_IMAGE) out.iImage = item.image;
  if (out.mask & LVIF_PARAM) out.lParam = item.lParam;
  if (out.mask & LVIF_STATE) out.state = item.state & out.stateMask;
  if (out.mask & LVIF_INDENT) out.iIndent = item.indent;
}

// Where a new item goes in a sorted list: among the items of equal text the requested index is
// kept, so a list whose items have no texts keeps the order its owner gives.
int SortedPosition(HWND hwnd, const ListState& s, const std::u16string& text, int wanted) {
  DWORD style = StyleOf(hwnd);
  int n = static_cast<int>(s.items.size());
  if (!(style & (LVS_SORTASCENDING | LVS_SORTDESCENDING))) return std::clamp(wanted, 0, n);
  int sign = (style & LVS_SORTDESCENDING) ? -1 : 1;
  int low = 0, high = n;
  for (int i = 0; i < n; ++i) {
    int c = sign * tx::CompareNoCase(s.items[static_cast<size_t>(i)].Text(0), text);
    if (c < 0) low = i + 1;
    if (c > 0 && high == n) high = i;
  }
  return std::clamp(wanted, low, std::max(low, high));
}

int InsertItem(HWND hwnd, ListState& s, const LVITEMW& in) {
  if (in.iSubItem != 0 || in.iItem < 0) return -1;
  Item item;
  if (in.mask & LVIF_TEXT) item.SetText(0, in.pszText);
  if (in.mask & LVIF_IMAGE) item.image = in.iImage;
  if (in.mask & LVIF_PARAM) item.lParam = in.lParam;
  if (in.mask & LVIF_INDENT) item.indent = in.iIndent;
  int at = SortedPosition(hwnd, s, item.Text(0), in.iItem);
  s.items.insert(s.items.begin() + at, std::move(item));
  if (s.anchor >= at) ++s.anchor;
  SyncScroll(hwnd, s);
  Invalidate(hwnd, s);
  NotifyItem(hwnd, LVN_INSERTITEM, at);
  if ((in.mask & LVIF_STATE) && (in.state & in.stateMask)) ChangeState(hwnd, s, at, in.state, in.stateMask);
  return at;
}

BOOL SetItem(HWND hwnd, ListState& s, const LVITEMW& in) {
  if (in.iItem < 0 || in.iItem >= static_cast<int>(s.items.size()) || in.iSubItem < 0) return FALSE;
  Item& item = s.items[static_cast<size_t>(in.iItem)];
  if (in.mask & LVIF_TEXT) item.SetText(in.iSubItem, in.pszText);
  if (in.iSubItem == 0) {
    if (in.mask & LVIF_IMAGE) item.image = in.iImage;
    if (in.mask & LVIF_PARAM) item.lParam = in.lParam;
    if (in.mask & LVIF_INDENT) item.indent = in.iIndent;
  }
  Invalidate(hwnd, s);
  if (in.iSubItem == 0 && (in.mask & LVIF_STATE)) ChangeState(hwnd, s, in.iItem, in.state, in.stateMask);
  return TRUE;
}

BOOL DeleteItem(HWND hwnd, ListState& s, int index) {
  if (index < 0 || index >= static_cast<int>(s.items.size())) return FALSE;
  NotifyItem(hwnd, LVN_DELETEITEM, index, 0, 0, 0, 0, s.items[static_cast<size_t>(index)].lParam);
  if (index >= static_cast<int>(s.items.size())) return FALSE;
  s.items.erase(s.items.begin() + index);
  if (s.anchor == index) s.anchor = -1;
  if (s.anchor > index) --s.anchor;
  s.tipItem = -1;
  SyncScroll(hwnd, s);
  Invalidate(hwnd, s);
  return TRUE;
}

void DeleteAll(HWND hwnd, ListState& s) {
  // A parent that answers LVN_DELETEALLITEMS with TRUE wants no LVN_DELETEITEM for each item.
  if (!NotifyItem(hwnd, LVN_DELETEALLITEMS, -1))
    for (int i = 0; i < static_cast<int>(s.items.size()); ++i)
      NotifyItem(hwnd, LVN_DELETEITEM, i, 0, 0, 0, 0, s.items[static_cast<size_t>(i)].lParam);
  s.items.clear();
  s.anchor = s.tipItem = -1;
  s.origin = POINT{0, 0};
  SyncScroll(hwnd, s);
  Invalidate(hwnd, s);
}

void SortItems(HWND hwnd, ListState& s, PFNLVCOMPARE compare, LPARAM data) {
  // An item goes before another when the comparison of the other with it is positive, so a
  // comparison that answers only 0 and 1 sorts as well as one that answers -1 too.
  std::stable_sort(s.items.begin(), s.items.end(),
                   [&](const Item& a, const Item& b) { return compare(b.lParam, a.lParam, data) > 0; });
  s.anchor = -1;
  Invalidate(hwnd, s);
}

int StringWidth(HWND hwnd, const ListState& s, const std::u16string& text) {
  HDC dc = GetDC(hwnd);
  SelectObject(dc, s.font ? static_cast<HGDIOBJ>(s.font) : GetStockObject(DEFAULT_GUI_FONT));
  SIZE size{0, 0};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  ReleaseDC(hwnd, dc);
  return size.cx;
}

void SyncHeaderItem(ListState& s, int column, bool insert) {
  if (!s.header) return;
  const Column& c = s.columns[static_cast<size_t>(column)];
  int fmt = (c.fmt & LVCFMT_JUSTIFYMASK) | HDF_STRING;
  HDITEMW item{HDI_TEXT | HDI_WIDTH | HDI_FORMAT,
               c.width,
               const_cast<LPWSTR>(c.text.c_str()),
               nullptr,
               0,
               fmt,
               0,
               0,
               0};
  if (insert) {
    SendMessageW(s.header, HDM_INSERTITEMW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item));
    return;
  }
  // Keep a format the header's owner set (owner drawing) beside the alignment.
  HDITEMW now{HDI_FORMAT};
  SendMessageW(s.header, HDM_GETITEMW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&now));
  item.fmt = (now.fmt & ~HDF_JUSTIFYMASK) | (c.fmt & LVCFMT_JUSTIFYMASK);
  SendMessageW(s.header, HDM_SETITEMW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item));
}

void TakeColumn(const LVCOLUMNW& in, Column& c) {
  if (in.mask & LVCF_FMT) c.fmt = in.fmt;
  if (in.mask & LVCF_WIDTH) c.width = std::max(0, in.cx);
  if (in.mask & LVCF_TEXT) c.text = in.pszText ? in.pszText : u"";
  if (in.mask & LVCF_SUBITEM) c.subItem = in.iSubItem;
  if (in.mask & LVCF_IMAGE) c.image = in.iImage;
}

int AutoWidth(HWND hwnd, const ListState& s, int column, bool useHeader) {
  const Column& c = s.columns[static_cast<size_t>(column)];
  int width = useHeader ? StringWidth(hwnd, s, c.text) + 12 : 0;
  for (const Item& item : s.items) width = std::max(width, StringWidth(hwnd, s, item.Text(c.subItem)) + 12);
  return width;
}

// ---- Info tips ------------------------------------------------------------------------------

HWND Tooltip(HWND hwnd, ListState& s) {
  if (s.tooltip && IsWindow(s.tooltip)) return s.tooltip;
  tx::EnsureTooltipControl();
  s.tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX, 0, 0, 0, 0,
                              hwnd, nullptr, nullptr, nullptr);
  s.ownTooltip = true;
  TTTOOLINFOW tool{sizeof(TTTOOLINFOW),    TTF_IDISHWND, hwnd, reinterpret_cast<UINT_PTR>(hwnd), {}, nullptr,
                   const_cast<LPWSTR>(u"")};
  SendMessageW(s.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  return s.tooltip;
}

// With LVS_EX_INFOTIP the parent gives each item's tip text (LVN_GETINFOTIPW) when the mouse
// comes over the item; the tip shows after the hover delay.
void TrackInfoTip(HWND hwnd, ListState& s, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!(s.exStyle & LVS_EX_INFOTIP)) return;
  HWND tip = Tooltip(hwnd, s);
  if (message == WM_MOUSEMOVE) {
    int item = HitTest(hwnd, s, PointOf(lParam)).iItem;
    if (item != s.tipItem) {
      s.tipItem = item;
      std::u16string text;
      if (item >= 0) {
        std::vector<WCHAR> buffer(kTipCapacity, 0);
        NMLVGETINFOTIPW nm{
            {}, 0, buffer.data(), kTipCapacity, item, 0, s.items[static_cast<size_t>(item)].lParam};
        Send(hwnd, nm.hdr, LVN_GETINFOTIPW);
        buffer.back() = 0;
        text = buffer.data();
      }
      TTTOOLINFOW tool{sizeof(TTTOOLINFOW),
                       TTF_IDISHWND,
                       hwnd,
                       reinterpret_cast<UINT_PTR>(hwnd),
                       {},
                       nullptr,
                       const_cast<LPWSTR>(text.c_str())};
      SendMessageW(tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
      SendMessageW(tip, TTM_POP, 0, 0);
    }
  }
  MSG msg{hwnd, message, wParam, lParam, 0, {}};
  SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
}

// ---- Painting -------------------------------------------------------------------------------

void DrawText(HDC dc, const std::u16string& text, RECT r, UINT format) {
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_NOPREFIX | DT_END_ELLIPSIS);
}

UINT Align(int fmt) {
  int j = fmt & LVCFMT_JUSTIFYMASK;
  return j == LVCFMT_CENTER ? DT_CENTER : j == LVCFMT_RIGHT ? DT_RIGHT : DT_LEFT;
}

void Paint(HWND hwnd, ListState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  Layout l = LayoutOf(hwnd, s);
  HBRUSH back = CreateSolidBrush(s.bkColor == CLR_NONE ? RGB(0xFF, 0xFF, 0xFF) : s.bkColor);
  FillRect(dc, &l.client, back);
  bool focused = GetFocus() == hwnd;
  bool showSelection = focused || (StyleOf(hwnd) & LVS_SHOWSELALWAYS);
  HBRUSH selected = CreateSolidBrush(focused ? RGB(0x00, 0x78, 0xD7) : RGB(0xD9, 0xD9, 0xD9));
  HBRUSH grid = CreateSolidBrush(RGB(0xF0, 0xF0, 0xF0));
  HBRUSH mark = CreateSolidBrush(RGB(0, 0, 0));
  HBRUSH textBack = s.textBkColor == CLR_NONE ? nullptr : CreateSolidBrush(s.textBkColor);
  SelectObject(dc, s.font ? static_cast<HGDIOBJ>(s.font) : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  bool report = ViewOf(hwnd) == LVS_REPORT;
  for (int i = 0; i < static_cast<int>(s.items.size()); ++i) {
    const Item& item = s.items[static_cast<size_t>(i)];
    RECT bounds = PartRect(hwnd, l, s, i, LVIR_BOUNDS);
    if (bounds.bottom <= l.headerHeight || bounds.top >= l.client.bottom || bounds.right <= 0 ||
        bounds.left >= l.client.right)
      continue;
    bool highlight = showSelection && (item.state & (LVIS_SELECTED | LVIS_DROPHILITED));
    RECT icon = PartRect(hwnd, l, s, i, LVIR_ICON), label = PartRect(hwnd, l, s, i, LVIR_LABEL);
    RECT area = l.icons ? label : PartRect(hwnd, l, s, i, LVIR_SELECTBOUNDS);
    if (!l.icons && !(s.exStyle & LVS_EX_FULLROWSELECT)) area.left = label.left;
    if (highlight)
      FillRect(dc, &area, selected);
    else if (textBack)
      FillRect(dc, &label, textBack);
    HIMAGELIST images = s.images[l.icons ? LVSIL_NORMAL : LVSIL_SMALL];
    if (images)
      ImageList_Draw(images, item.image, dc, icon.left,
                     icon.top + (icon.bottom - icon.top - (l.icons ? l.icon.cy : l.smallIcon.cy)) / 2, 0);
    COLORREF ink = highlight && focused ? RGB(0xFF, 0xFF, 0xFF) : s.textColor;
    SetTextColor(dc, ink);
    if (l.icons) {
      DrawText(dc, item.Text(0), RECT{label.left + 2, label.top + 2, label.right - 2, label.bottom},
               DT_CENTER | DT_WORDBREAK);
      continue;
    }
    int columns = report ? static_cast<int>(s.columns.size()) : 1;
    for (int c = 0; c < columns; ++c) {
      RECT cell = report ? CellRect(hwnd, l, s, i, c) : label;
      int fmt = report ? s.columns[static_cast<size_t>(c)].fmt : LVCFMT_LEFT;
      int subItem = report ? s.columns[static_cast<size_t>(c)].subItem : 0;
      if (c > 0 && highlight && !(s.exStyle & LVS_EX_FULLROWSELECT)) SetTextColor(dc, s.textColor);
      DrawText(dc, item.Text(subItem), RECT{cell.left + (c ? 6 : 2), cell.top, cell.right - 6, cell.bottom},
               Align(fmt) | DT_SINGLELINE | DT_VCENTER);
    }
    if (report && (s.exStyle & LVS_EX_GRIDLINES)) {
      RECT row{bounds.left, bounds.bottom - 1, bounds.right, bounds.bottom};
      FillRect(dc, &row, grid);
      for (int c = 0; c < columns; ++c) {
        RECT cell = CellRect(hwnd, l, s, i, c);
        RECT line{cell.right - 1, cell.top, cell.right, cell.bottom};
        FillRect(dc, &line, grid);
      }
    }
  }
  // The insertion mark: a line before (or after) its item, across a row or down an icon.
  int at = s.mark.iItem;
  if (at >= 0 && at < static_cast<int>(s.items.size())) {
    RECT b = PartRect(hwnd, l, s, at, LVIR_BOUNDS);
    bool after = s.mark.dwFlags & LVIM_AFTER;
    RECT line = l.icons
                    ? RECT{(after ? b.right : b.left) - 1, b.top, (after ? b.right : b.left) + 1, b.bottom}
                    : RECT{b.left, (after ? b.bottom : b.top) - 1, b.right, (after ? b.bottom : b.top) + 1};
    FillRect(dc, &line, mark);
  }
  if (s.marquee) {
    HBRUSH band = CreateSolidBrush(RGB(0x00, 0x78, 0xD7));
    FrameRect(dc, &s.marqueeRect, band);
    DeleteObject(band);
  }
  DeleteObject(back);
  DeleteObject(selected);
  DeleteObject(grid);
  DeleteObject(mark);
  if (textBack) DeleteObject(textBack);
  EndPaint(hwnd, &ps);
}

// ---- Input ----------------------------------------------------------------------------------

void KeyDown(HWND hwnd, ListState& s, WPARAM key) {
  NMLVKEYDOWN nm{{}, static_cast<WORD>(key), 0};
  Send(hwnd, nm.hdr, LVN_KEYDOWN);
  int n = static_cast<int>(s.items.size());
  if (!n) return;
  Layout l = LayoutOf(hwnd, s);
  int focus = Focused(s);
  int page =
      l.icons ? l.perLine : std::max(1, static_cast<int>((l.client.bottom - l.headerHeight) / l.rowHeight));
  // In icon view the arrows move along and across the lines of the grid.
  int along = 1, across = l.icons ? l.perLine : 1;
  if (l.icons && l.alignLeft) std::swap(along, across);
  int next = focus;
  switch (key) {
    case VK_DOWN:
      next = focus < 0 ? 0 : focus + (l.icons ? (l.alignLeft ? along : across) : 1);
      break;
    case VK_UP:
      next = focus < 0 ? 0 : focus - (l.icons ? (l.alignLeft ? along : across) : 1);
      break;
    case VK_RIGHT:
      if (!l.icons) return;
      next = focus < 0 ? 0 : focus + (l.alignLeft ? across : along);
      break;
    case VK_LEFT:
      if (!l.icons) return;
      next = focus < 0 ? 0 : focus - (l.alignLeft ? across : along);
      break;
    case VK_HOME:
      next = 0;
      break;
    case VK_END:
      next = n - 1;
      break;
    case VK_NEXT:
      next = focus + page;
      break;
    case VK_PRIOR:
      next = focus - page;
      break;
    case VK_RETURN: {
      NMHDR hdr;
      Send(hwnd, hdr, NM_RETURN);
      return;
    }
    default:
      return;
  }
  next = std::clamp(next, 0, n - 1);
  if (s.anchor < 0) s.anchor = focus >= 0 ? focus : next;
  UserMovesTo(hwnd, s, next, GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0);
}

// A drag of a few pixels from the press starts the marquee (the parent may refuse it with
// LVN_MARQUEEBEGIN); then every item it touches is selected.
constexpr int kMarqueeStart = 4;

void DragMarquee(HWND hwnd, ListState& s, POINT pt) {
  if (s.marqueePending) {
    if (std::abs(pt.x - s.marqueeFrom.x) < kMarqueeStart && std::abs(pt.y - s.marqueeFrom.y) < kMarqueeStart)
      return;
    s.marqueePending = false;
    if (NotifyItem(hwnd, LVN_MARQUEEBEGIN, -1)) return;
    s.marquee = true;
  }
  if (!s.marquee) return;
  s.marqueeRect = RECT{std::min(s.marqueeFrom.x, pt.x), std::min(s.marqueeFrom.y, pt.y),
                       std::max(s.marqueeFrom.x, pt.x) + 1, std::max(s.marqueeFrom.y, pt.y) + 1};
  Layout l = LayoutOf(hwnd, s);
  for (int i = 0; i < static_cast<int>(s.items.size()); ++i) {
    RECT b = PartRect(hwnd, l, s, i, l.icons ? LVIR_BOUNDS : LVIR_SELECTBOUNDS);
    bool touched = b.left < s.marqueeRect.right && s.marqueeRect.left < b.right &&
                   b.top < s.marqueeRect.bottom && s.marqueeRect.top < b.bottom;
    bool kept = static_cast<size_t>(i) < s.keptSelection.size() && s.keptSelection[static_cast<size_t>(i)];
    ChangeState(hwnd, s, i, touched || kept ? LVIS_SELECTED : 0, LVIS_SELECTED);
  }
  Invalidate(hwnd, s);
}

void EndMarquee(HWND hwnd, ListState& s) {
  bool was = s.marquee || s.marqueePending;
  s.marquee = s.marqueePending = false;
  s.keptSelection.clear();
  if (!was) return;
  Invalidate(hwnd, s);
  if (GetCapture() == hwnd) ReleaseCapture();
}

void ButtonDown(HWND hwnd, ListState& s, WPARAM keys, POINT pt, bool left) {
  SetFocus(hwnd);
  LVHITTESTINFO hit = HitTest(hwnd, s, pt);
  bool multi = !(StyleOf(hwnd) & LVS_SINGLESEL);
  s.pressed = HitTest(hwnd, s, pt, true).iItem;
  if (left) {
    s.leftDown = true;
    if (hit.iItem < 0) {
      if (!(keys & (MK_CONTROL | MK_SHIFT))) SelectOnly(hwnd, s, -1);
      if (multi && pt.y >= LayoutOf(hwnd, s).headerHeight) {
        s.marqueePending = true;
        s.marqueeFrom = pt;
        s.keptSelection.clear();
        for (const Item& item : s.items)
          s.keptSelection.push_back((keys & MK_CONTROL) && (item.state & LVIS_SELECTED));
        SetCapture(hwnd);
      }
    } else if (multi && (keys & MK_CONTROL)) {
      bool on = s.items[static_cast<size_t>(hit.iItem)].state & LVIS_SELECTED;
      ChangeState(hwnd, s, hit.iItem, (on ? 0 : LVIS_SELECTED) | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      s.anchor = hit.iItem;
    } else if (multi && !(keys & MK_SHIFT) &&
               (s.items[static_cast<size_t>(hit.iItem)].state & LVIS_SELECTED)) {
      ChangeState(hwnd, s, hit.iItem, LVIS_FOCUSED, LVIS_FOCUSED);
      s.keptOnPress = hit.iItem;
    } else {
      UserMovesTo(hwnd, s, hit.iItem, (keys & MK_SHIFT) != 0, false);
    }
    return;
  }
  s.rightDown = true;
  // A right click keeps a selection it lands in, so a context menu acts on all of it.
  if (hit.iItem >= 0 && !(s.items[static_cast<size_t>(hit.iItem)].state & LVIS_SELECTED)) {
    SelectOnly(hwnd, s, hit.iItem);
    s.anchor = hit.iItem;
  }
}

// ---- Label editing --------------------------------------------------------------------------

// Ends the edit: the parent hears the new text (null when cancelled) and a TRUE answer keeps it.
void EndEdit(HWND hwnd, ListState& s, bool commit) {
  int index = std::exchange(s.editItem, -1);
  HWND edit = std::exchange(s.edit, nullptr);
  if (!edit) return;
  std::u16string text;
  if (commit) {
    text.resize(static_cast<size_t>(GetWindowTextLengthW(edit)) + 1);
    text.resize(static_cast<size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
  }
  DestroyWindow(edit);
  if (index < 0 || index >= static_cast<int>(s.items.size())) return;
  NMLVDISPINFOW nm{};
  nm.item.mask = LVIF_TEXT | LVIF_PARAM;
  nm.item.iItem = index;
  nm.item.pszText = commit ? text.data() : nullptr;
  nm.item.cchTextMax = static_cast<int>(text.size());
  nm.item.lParam = s.items[static_cast<size_t>(index)].lParam;
  if (Send(hwnd, nm.hdr, LVN_ENDLABELEDITW) && commit)
    s.items[static_cast<size_t>(index)].SetText(0, text.c_str());
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Enter keeps the text, Escape drops it, and leaving the edit keeps it.
LRESULT LabelEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND list = GetParent(edit);
  std::shared_ptr<ListState> state = States().Of(list);
  WNDPROC original = state->editProc;
  if (state->edit == edit) {
    if (message == WM_GETDLGCODE) return DLGC_WANTALLKEYS;
    if (message == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
      EndEdit(list, *state, wParam == VK_RETURN);
      return 0;
    }
    if (message == WM_KILLFOCUS) {
      LRESULT result = CallWindowProcW(original, edit, message, wParam, lParam);
      EndEdit(list, *state, true);
      return result;
    }
  }
  return original ? CallWindowProcW(original, edit, message, wParam, lParam) : 0;
}

HWND BeginEdit(HWND hwnd, ListState& s, int index) {
  EndEdit(hwnd, s, true);
  if (index < 0 || index >= static_cast<int>(s.items.size())) return nullptr;
  const Item& item = s.items[static_cast<size_t>(index)];
  std::u16string text = item.Text(0);
  NMLVDISPINFOW nm{};
  nm.item.mask = LVIF_TEXT | LVIF_PARAM;
  nm.item.iItem = index;
  nm.item.pszText = text.data();
  nm.item.cchTextMax = static_cast<int>(text.size()) + 1;
  nm.item.lParam = item.lParam;
  if (Send(hwnd, nm.hdr, LVN_BEGINLABELEDITW)) return nullptr;
  RECT r = PartRect(hwnd, LayoutOf(hwnd, s), s, index, LVIR_LABEL);
  HWND edit = CreateWindowExW(0, u"EDIT", text.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL,
                              r.left, r.top, std::max<int>(r.right - r.left, 40),
                              std::max<int>(r.bottom - r.top, 16), hwnd, nullptr, nullptr, nullptr);
  if (!edit) return nullptr;
  if (s.font) SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(s.font), FALSE);
  s.edit = edit;
  s.editItem = index;
  s.editProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LabelEditProc)));
  SendMessageW(edit, EM_SETSEL, 0, -1);
  SetFocus(edit);
  return edit;
}

LRESULT ListViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCDESTROY) {
    States().Forget(hwnd);
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  std::shared_ptr<ListState> state = States().Of(hwnd);
  ListState& s = *state;
  int count = static_cast<int>(s.items.size());
  auto index = static_cast<int>(wParam);
  auto* item = reinterpret_cast<LVITEMW*>(lParam);
  auto valid = [&](int i) { return i >= 0 && i < count; };
  switch (message) {
    case WM_CREATE:
      tx::EnsureHeaderControl();
      s.header = CreateWindowExW(0, u"SysHeader32", nullptr, WS_CHILD | (HasHeader(hwnd) ? WS_VISIBLE : 0), 0,
                                 0, 0, kHeaderHeight, hwnd, nullptr, nullptr, nullptr);
      SyncScroll(hwnd, s);
      return 0;
    case WM_DESTROY:
      s.edit = nullptr;
      s.editItem = -1;
      // The tip is a popup owned by the top-level window; the list's own one goes with the list.
      if (s.ownTooltip && s.tooltip && IsWindow(s.tooltip)) DestroyWindow(s.tooltip);
      s.tooltip = nullptr;
      return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_SIZE:
    case WM_STYLECHANGED:
      SyncScroll(hwnd, s);
      Invalidate(hwnd, s);
      return 0;
    case LVM_GETITEMCOUNT:
      return count;
    case LVM_INSERTITEMW:
      return item ? InsertItem(hwnd, s, *item) : -1;
    case LVM_SETITEMW:
      return item ? SetItem(hwnd, s, *item) : FALSE;
    case LVM_GETITEMW:
      if (!item || !valid(item->iItem)) return FALSE;
      FillItem(s.items[static_cast<size_t>(item->iItem)], *item);
      return TRUE;
    case LVM_SETITEMTEXTW:
      if (!item || !valid(index) || item->iSubItem < 0) return FALSE;
      s.items[static_cast<size_t>(index)].SetText(item->iSubItem, item->pszText);
      Invalidate(hwnd, s);
      return TRUE;
    case LVM_GETITEMTEXTW: {
      if (!item || !valid(index)) return 0;
      LVITEMW get = *item;
      get.mask = LVIF_TEXT;
      FillItem(s.items[static_cast<size_t>(index)], get);
      return get.pszText && get.cchTextMax > 0 ? static_cast<LRESULT>(std::u16string_view(get.pszText).size())
                                               : 0;
    }
    case LVM_SETITEMSTATE:
      if (!item) return FALSE;
      if (index == -1) {
        for (int i = 0; i < count; ++i) ChangeState(hwnd, s, i, item->state, item->stateMask);
        return TRUE;
      }
      if (!valid(index)) return FALSE;
      ChangeState(hwnd, s, index, item->state, item->stateMask);
      return TRUE;
    case LVM_GETITEMSTATE:
      return valid(index)
                 ? static_cast<LRESULT>(s.items[static_cast<size_t>(index)].state & static_cast<UINT>(lParam))
                 : 0;
    case LVM_DELETEITEM:
      return DeleteItem(hwnd, s, index);
    case LVM_DELETEALLITEMS:
      DeleteAll(hwnd, s);
      return TRUE;
    case LVM_GETNEXTITEM: {
      auto flags = static_cast<UINT>(lParam);
      for (int i = std::max(0, index + 1); i < count; ++i) {
        UINT st = s.items[static_cast<size_t>(i)].state;
        if ((flags & LVNI_SELECTED) && !(st & LVIS_SELECTED)) continue;
        if ((flags & LVNI_FOCUSED) && !(st & LVIS_FOCUSED)) continue;
        return i;
      }
      return -1;
    }
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(s.items.begin(), s.items.end(),
                           [](const Item& i) { return i.state & LVIS_SELECTED; });
    case LVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r || !valid(index)) return FALSE;
      *r = PartRect(hwnd, LayoutOf(hwnd, s), s, index, r->left);
      return TRUE;
    }
    case LVM_GETSUBITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r || !valid(index) || r->top < 0 || r->top >= std::max<int>(1, static_cast<int>(s.columns.size())))
        return FALSE;
      Layout l = LayoutOf(hwnd, s);
      if (r->top == 0 || ViewOf(hwnd) != LVS_REPORT) {
        *r = PartRect(hwnd, l, s, index, r->left);
      } else {
        *r = CellRect(hwnd, l, s, index, r->top);
      }
      return TRUE;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
      auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
      if (!info) return -1;
      *info = HitTest(hwnd, s, info->pt, message == LVM_SUBITEMHITTEST);
      return info->iItem;
    }
    case LVM_ENSUREVISIBLE:
      if (!valid(index)) return FALSE;
      EnsureVisible(hwnd, s, index, lParam != 0);
      return TRUE;
    case LVM_SCROLL:
      ScrollBy(hwnd, s, index, static_cast<int>(lParam));
      return TRUE;
    case LVM_GETTOPINDEX: {
      Layout l = LayoutOf(hwnd, s);
      if (l.icons) return 0;
      return std::min(count, static_cast<int>(s.origin.y / l.rowHeight));
    }
    case LVM_GETCOUNTPERPAGE: {
      Layout l = LayoutOf(hwnd, s);
      if (l.icons) return count;
      return std::max(0, static_cast<int>((l.client.bottom - l.headerHeight) / l.rowHeight));
    }
    case LVM_GETORIGIN: {
      auto* p = reinterpret_cast<POINT*>(lParam);
      if (!p) return FALSE;
      *p = IsIconView(hwnd) ? s.origin : POINT{s.origin.x, 0};
      return TRUE;
    }
    case LVM_GETVIEWRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return FALSE;
      SIZE extent = Extent(LayoutOf(hwnd, s), s);
      *r = RECT{-s.origin.x, -s.origin.y, extent.cx - s.origin.x, extent.cy - s.origin.y};
      return TRUE;
    }
    case LVM_REDRAWITEMS:
    case LVM_UPDATE:
    case LVM_ARRANGE:
      Invalidate(hwnd, s);
      return TRUE;
    case LVM_SORTITEMS:
      if (!lParam) return FALSE;
      SortItems(hwnd, s, reinterpret_cast<PFNLVCOMPARE>(lParam), static_cast<LPARAM>(wParam));
      return TRUE;
    case LVM_SETITEMCOUNT:
      s.items.reserve(static_cast<size_t>(std::max(0, index)));
      return TRUE;
    case LVM_INSERTCOLUMNW: {
      const auto* in = reinterpret_cast<const LVCOLUMNW*>(lParam);
      if (!in || index < 0) return -1;
      index = std::min(index, static_cast<int>(s.columns.size()));
      Column c;
      c.subItem = index;
      TakeColumn(*in, c);
      s.columns.insert(s.columns.begin() + index, std::move(c));
      SyncHeaderItem(s, index, true);
      SyncScroll(hwnd, s);
      Invalidate(hwnd, s);
      return index;
    }
    case LVM_SETCOLUMNW: {
      const auto* in = reinterpret_cast<const LVCOLUMNW*>(lParam);
      if (!in || index < 0 || index >= static_cast<int>(s.columns.size())) return FALSE;
      TakeColumn(*in, s.columns[static_cast<size_t>(index)]);
      SyncHeaderItem(s, index, false);
      SyncScroll(hwnd, s);
      Invalidate(hwnd, s);
      return TRUE;
    }
    case LVM_GETCOLUMNW: {
      auto* out = reinterpret_cast<LVCOLUMNW*>(lParam);
      if (!out || index < 0 || index >= static_cast<int>(s.columns.size())) return FALSE;
      const Column& c = s.columns[static_cast<size_t>(index)];
      if (out->mask & LVCF_FMT) out->fmt = c.fmt;
      if (out->mask & LVCF_WIDTH) out->cx = c.width;
      if (out->mask & LVCF_SUBITEM) out->iSubItem = c.subItem;
      if (out->mask & LVCF_IMAGE) out->iImage = c.image;
      if (out->mask & LVCF_ORDER) out->iOrder = index;
      if ((out->mask & LVCF_TEXT) && out->pszText && out->cchTextMax > 0) {
        size_t n = std::min(c.text.size(), static_cast<size_t>(out->cchTextMax - 1));
        std::copy_n(c.text.begin(), n, out->pszText);
        out->pszText[n] = 0;
      }
      return TRUE;
    }
    case LVM_DELETECOLUMN:
      if (index < 0 || index >= static_cast<int>(s.columns.size())) return FALSE;
      s.columns.erase(s.columns.begin() + index);
      if (s.header) SendMessageW(s.header, HDM_DELETEITEM, static_cast<WPARAM>(index), 0);
      SyncScroll(hwnd, s);
      Invalidate(hwnd, s);
      return TRUE;
    case LVM_GETCOLUMNWIDTH:
      if (ViewOf(hwnd) != LVS_REPORT) return LayoutOf(hwnd, s).spacing.cx;
      return index >= 0 && index < static_cast<int>(s.columns.size())
                 ? s.columns[static_cast<size_t>(index)].width
                 : 0;
    case LVM_SETCOLUMNWIDTH: {
      if (index < 0 || index >= static_cast<int>(s.columns.size())) return FALSE;
      int width = static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam)));
      if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER)
        width = AutoWidth(hwnd, s, index, width == LVSCW_AUTOSIZE_USEHEADER);
      s.columns[static_cast<size_t>(index)].width = std::max(0, width);
      SyncHeaderItem(s, index, false);
      SyncScroll(hwnd, s);
      Invalidate(hwnd, s);
      return TRUE;
    }
    case LVM_GETHEADER:
      return reinterpret_cast<LRESULT>(s.header);
    case LVM_GETTOOLTIPS:
      return reinterpret_cast<LRESULT>(Tooltip(hwnd, s));
    case LVM_SETTOOLTIPS: {
      HWND old = s.tooltip;
      s.tooltip = reinterpret_cast<HWND>(wParam);
      s.ownTooltip = false;
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_SETIMAGELIST: {
      if (index < LVSIL_NORMAL || index > LVSIL_STATE) return 0;
      HIMAGELIST old = std::exchange(s.images[index], reinterpret_cast<HIMAGELIST>(lParam));
      SyncScroll(hwnd, s);
      Invalidate(hwnd, s);
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETIMAGELIST:
      return index >= LVSIL_NORMAL && index <= LVSIL_STATE ? reinterpret_cast<LRESULT>(s.images[index]) : 0;
    case LVM_SETICONSPACING: {
      SIZE old = LayoutOf(hwnd, s).spacing;
      int cx = static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam)));
      int cy = static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam)));
      s.spacing = SIZE{cx > 0 ? cx : 0, cy > 0 ? cy : 0};
      SyncScroll(hwnd, s);
      Invalidate(hwnd, s);
      return MAKELONG(static_cast<WORD>(old.cx), static_cast<WORD>(old.cy));
    }
    case LVM_GETITEMSPACING: {
      Layout l = LayoutOf(hwnd, s);
      if (wParam) return MAKELONG(static_cast<WORD>(l.totalWidth), static_cast<WORD>(l.rowHeight));
      return MAKELONG(static_cast<WORD>(l.spacing.cx), static_cast<WORD>(l.spacing.cy));
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD old = s.exStyle, mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFF;
      s.exStyle = (s.exStyle & ~mask) | (static_cast<DWORD>(lParam) & mask);
      Invalidate(hwnd, s);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return s.exStyle;
    case LVM_SETINSERTMARK: {
      const auto* in = reinterpret_cast<const LVINSERTMARK*>(lParam);
      if (!in) return FALSE;
      s.mark = *in;
      Invalidate(hwnd, s);
      return TRUE;
    }
    case LVM_GETINSERTMARK: {
      auto* out = reinterpret_cast<LVINSERTMARK*>(lParam);
      if (!out) return FALSE;
      *out = s.mark;
      return TRUE;
    }
    case LVM_SETBKCOLOR:
      s.bkColor = static_cast<COLORREF>(lParam);
      Invalidate(hwnd, s);
      return TRUE;
    case LVM_GETBKCOLOR:
      return s.bkColor;
    case LVM_SETTEXTCOLOR:
      s.textColor = static_cast<COLORREF>(lParam);
      Invalidate(hwnd, s);
      return TRUE;
    case LVM_GETTEXTCOLOR:
      return s.textColor;
    case LVM_SETTEXTBKCOLOR:
      s.textBkColor = static_cast<COLORREF>(lParam);
      Invalidate(hwnd, s);
      return TRUE;
    case LVM_GETTEXTBKCOLOR:
      return s.textBkColor;
    case LVM_GETSTRINGWIDTHW:
      return lParam ? StringWidth(hwnd, s, reinterpret_cast<LPCWSTR>(lParam)) : 0;
    case LVM_EDITLABELW:
      return reinterpret_cast<LRESULT>(BeginEdit(hwnd, s, index));
    case LVM_GETEDITCONTROL:
      return reinterpret_cast<LRESULT>(s.edit);
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lParam);
      if (!hdr || hdr->hwndFrom != s.header) return 0;
      auto* nm = reinterpret_cast<NMHEADERW*>(lParam);
      // Every header notification is the parent's to answer too, with the header as the sender.
      HWND parent = GetParent(hwnd);
      int column = nm->iItem;
      LRESULT answer = parent ? SendMessageW(parent, WM_NOTIFY, wParam, lParam) : 0;
      if (hdr->code == HDN_ITEMCLICKW && !(StyleOf(hwnd) & LVS_NOSORTHEADER))
        NotifyItem(hwnd, LVN_COLUMNCLICK, -1, column);
      if (hdr->code == HDN_ITEMCHANGEDW && nm->pitem && (nm->pitem->mask & HDI_WIDTH) && nm->iItem >= 0 &&
          nm->iItem < static_cast<int>(s.columns.size())) {
        s.columns[static_cast<size_t>(nm->iItem)].width = nm->pitem->cxy;
        SyncScroll(hwnd, s);
        Invalidate(hwnd, s);
      }
      return answer;
    }
    case WM_DRAWITEM: {
      // Owner-drawn header items are the list's parent's to draw unless the list draws them.
      HWND parent = GetParent(hwnd);
      return parent ? SendMessageW(parent, WM_DRAWITEM, wParam, lParam) : 0;
    }
    case WM_PAINT:
      Paint(hwnd, s);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETREDRAW:
      s.redraw = wParam != 0;
      if (s.redraw) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_SETFONT:
      s.font = reinterpret_cast<HFONT>(wParam);
      if (s.header) SendMessageW(s.header, WM_SETFONT, wParam, lParam);
      if (lParam) Invalidate(hwnd, s);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s.font);
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      Invalidate(hwnd, s);
      NMHDR hdr;
      Send(hwnd, hdr, message == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
      return 0;
    }
    case WM_KEYDOWN:
      KeyDown(hwnd, s, wParam);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      TrackInfoTip(hwnd, s, message, wParam, lParam);
      ButtonDown(hwnd, s, wParam, PointOf(lParam), message == WM_LBUTTONDOWN);
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      TrackInfoTip(hwnd, s, message, wParam, lParam);
      if (message == WM_LBUTTONUP) EndMarquee(hwnd, s);
      bool& down = message == WM_LBUTTONUP ? s.leftDown : s.rightDown;
      int kept = message == WM_LBUTTONUP ? std::exchange(s.keptOnPress, -1) : -1;
      if (!std::exchange(down, false)) return 0;
      LVHITTESTINFO hit = HitTest(hwnd, s, PointOf(lParam), true);
      if (kept >= 0 && kept == hit.iItem && kept < count) {
        SelectOnly(hwnd, s, kept);
        s.anchor = kept;
      }
      NotifyActivate(hwnd, message == WM_LBUTTONUP ? NM_CLICK : NM_RCLICK, s.pressed, hit.iSubItem,
                     PointOf(lParam));
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      ButtonDown(hwnd, s, wParam, PointOf(lParam), true);
      s.leftDown = false;  // the release of a double click is no click
      LVHITTESTINFO hit = HitTest(hwnd, s, PointOf(lParam), true);
      NotifyActivate(hwnd, NM_DBLCLK, hit.iItem, hit.iSubItem, PointOf(lParam));
      if (hit.iItem >= 0) NotifyActivate(hwnd, LVN_ITEMACTIVATE, hit.iItem, hit.iSubItem, PointOf(lParam));
      return 0;
    }
    case WM_MOUSEMOVE:
      TrackInfoTip(hwnd, s, message, wParam, lParam);
      if (wParam & MK_LBUTTON) DragMarquee(hwnd, s, PointOf(lParam));
      return 0;
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(lParam) != hwnd && (s.marquee || s.marqueePending)) {
        s.marquee = s.marqueePending = false;
        Invalidate(hwnd, s);
      }
      return 0;
    case WM_MOUSEWHEEL: {
      Layout l = LayoutOf(hwnd, s);
      int notches = -static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(wParam))) / 120;
      int distance = notches * kWheelLines * (l.icons ? kRowHeight : l.rowHeight);
      // Icons laid out in columns scroll sideways.
      if (l.icons && l.alignLeft)
        ScrollBy(hwnd, s, distance, 0);
      else
        ScrollBy(hwnd, s, 0, distance);
      return 0;
    }
    case WM_VSCROLL:
    case WM_HSCROLL: {
      bool vertical = message == WM_VSCROLL;
      Layout l = LayoutOf(hwnd, s);
      int line = vertical ? (l.icons ? kRowHeight : l.rowHeight) : kRowHeight;
      int page = vertical ? std::max<int>(line, l.client.bottom - l.headerHeight)
                          : std::max<int>(line, l.client.right);
      int delta = 0;
      switch (LOWORD(wParam)) {
        case SB_LINEUP:
          delta = -line;
          break;
        case SB_LINEDOWN:
          delta = line;
          break;
        case SB_PAGEUP:
          delta = -page;
          break;
        case SB_PAGEDOWN:
          delta = page;
          break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
          int pos = static_cast<SHORT>(HIWORD(wParam)) * (vertical && !l.icons ? l.rowHeight : 1);
          delta = pos - (vertical ? s.origin.y : s.origin.x);
          break;
        }
        default:
          return 0;
      }
      ScrollBy(hwnd, s, vertical ? 0 : delta, vertical ? delta : 0);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace

namespace tx {

void EnsureListViewControl() {
  static std::once_flag once;
  std::call_once(once, [] {
    EnsureHeaderControl();
    EnsureTooltipControl();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
    wc.lpfnWndProc = ListViewProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = u"SysListView32";
    RegisterClassExW(&wc);
  });
}

}  // namespace tx
