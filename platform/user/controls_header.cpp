/*
 * Implements the column header control: a row of items whose widths the user drags and whose faces
 * can be clicked. HeaderProc looks up the window's state for each message, and item messages,
 * painting and mouse handling all work on that one list of items, with positions summed from the
 * widths each time. A left press becomes either a drag of a divider or a press of an item, held
 * under mouse capture until the button goes up or the capture is lost. The parent hears of the
 * steps through WM_NOTIFY and can refuse some of them by answering nonzero. EnsureHeaderControl
 * must have run before a window of the class is created.
 */
#include "platform/user/controls_header.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/user/control_state.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"

namespace {

// Widths are pixels and are kept from going negative when set through Take. The bitmap is only a
// handle held for the caller; nothing here deletes it.
struct Item {
  std::u16string text;
  int width = 0;
  int fmt = HDF_LEFT | HDF_STRING;
  LPARAM lParam = 0;
  int image = 0;
  HBITMAP bitmap = nullptr;
};

// The value -1 means no item in both pressed and tracked. The two trackFrom fields have meaning
// only while tracked is set.
struct HeaderState {
  std::vector<Item> items;
  HFONT font = nullptr;
  int pressed = -1;  // item held down by the left button
  int tracked = -1;  // item whose divider is being dragged
  int trackFromX = 0;
  int trackFromWidth = 0;
};

tx::user::ControlStates<HeaderState>& States() {
  // Allocated once and never destroyed, so windows torn down during static destruction still find
  // it.
  static auto* states = new tx::user::ControlStates<HeaderState>;
  return *states;
}

// A divider can be caught this many pixels either side of an item's right edge.
constexpr int kDividerGrip = 4;

// The index must be valid. With widths 50, 80 and 30, item 2 spans 130 to 160; the rectangle is
// not clipped to the client width.
RECT ItemRect(HWND hwnd, const HeaderState& s, int index) {
  RECT client;
  GetClientRect(hwnd, &client);
  int left = 0;
  for (int i = 0; i < index; ++i) left += s.items[static_cast<size_t>(i)].width;
  return RECT{left, 0, left + s.items[static_cast<size_t>(index)].width, client.bottom};
}

HDHITTESTINFO HitTest(HWND hwnd, const HeaderState& s, POINT pt) {
  HDHITTESTINFO info{pt, HHT_NOWHERE, -1};
  RECT client;
  GetClientRect(hwnd, &client);
  // Dividers first, the last one first, so that a zero-width column can still be pulled open.
  int right = 0;
  for (const Item& item : s.items) right += item.width;
  // Here right is the right edge of item i. With widths 100, 0 and 50, a point at x 100 misses the
  // edge at 150 and then meets item 1, the empty column, before item 0, which shares its edge.
  for (int i = static_cast<int>(s.items.size()) - 1; i >= 0; --i) {
    if (pt.y >= 0 && pt.y < client.bottom && std::abs(pt.x - right) <= kDividerGrip) {
      info.flags = HHT_ONDIVIDER;
      info.iItem = i;
      return info;
    }
    right -= s.items[static_cast<size_t>(i)].width;
  }
  for (int i = 0; i < static_cast<int>(s.items.size()); ++i) {
    RECT r = ItemRect(hwnd, s, i);
    if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom) {
      info.flags = HHT_ONHEADER;
      info.iItem = i;
      return info;
    }
  }
  if (pt.x < 0) info.flags = HHT_TOLEFT;
  if (pt.x >= right) info.flags = HHT_TORIGHT;
  return info;
}

void Fill(const Item& item, UINT mask, HDITEMW& out) {
  if (mask & HDI_WIDTH) out.cxy = item.width;
  if (mask & HDI_FORMAT) out.fmt = item.fmt;
  if (mask & HDI_LPARAM) out.lParam = item.lParam;
  if (mask & HDI_IMAGE) out.iImage = item.image;
  if (mask & HDI_BITMAP) out.hbm = item.bitmap;
  // Text is cut to leave room for the terminator: "Header" in a buffer of 5 becomes "Head". With
  // no buffer or no room the caller's item text is left as it was.
  if ((mask & HDI_TEXT) && out.pszText && out.cchTextMax > 0) {
    size_t n = std::min(item.text.size(), static_cast<size_t>(out.cchTextMax - 1));
    std::copy_n(item.text.begin(), n, out.pszText);
    out.pszText[n] = 0;
  }
}

// Only fields named in the mask change, so a caller can set one without knowing the others. A null
// text clears the item's text.
void Take(const HDITEMW& in, Item& item) {
  if (in.mask & HDI_WIDTH) item.width = std::max(0, in.cxy);
  if (in.mask & HDI_FORMAT) item.fmt = in.fmt;
  if (in.mask & HDI_LPARAM) item.lParam = in.lParam;
  if (in.mask & HDI_IMAGE) item.image = in.iImage;
  if (in.mask & HDI_BITMAP) item.bitmap = in.hbm;
  if (in.mask & HDI_TEXT) item.text = in.pszText ? in.pszText : u"";
}

// The send is synchronous, so the structures can sit on the stack and the parent can write to the
// item before this returns. The result is the parent's answer; without a parent it is 0, which
// counts as consent.
LRESULT Notify(HWND hwnd, UINT code, int index, HDITEMW* item, int button = 0) {
  HWND parent = GetParent(hwnd);
  if (!parent) return 0;
  NMHEADERW nm{{hwnd, static_cast<UINT_PTR>(GetDlgCtrlID(hwnd)), code}, index, button, item};
  return SendMessageW(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

// A width change is offered to the parent first (HDN_ITEMCHANGING may refuse it), then told.
void ChangeWidth(HWND hwnd, HeaderState& s, int index, int width) {
  HDITEMW change{HDI_WIDTH, std::max(0, width)};
  if (Notify(hwnd, HDN_ITEMCHANGINGW, index, &change)) return;
  // Taken from change and not from the argument, so a width the parent adjusted during
  // HDN_ITEMCHANGING is the one that counts.
  s.items[static_cast<size_t>(index)].width = change.cxy;
  InvalidateRect(hwnd, nullptr, TRUE);
  Notify(hwnd, HDN_ITEMCHANGEDW, index, &change);
}

void Paint(HWND hwnd, HeaderState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  HBRUSH face = CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));
  HBRUSH line = CreateSolidBrush(RGB(0xE5, 0xE5, 0xE5));
  HBRUSH down = CreateSolidBrush(RGB(0xCC, 0xE8, 0xFF));
  // The whole client area is filled here because WM_ERASEBKGND leaves the background alone.
  FillRect(dc, &client, face);
  SelectObject(dc, s.font ? static_cast<HGDIOBJ>(s.font) : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  HWND parent = GetParent(hwnd);
  for (int i = 0; i < static_cast<int>(s.items.size()); ++i) {
    const Item& item = s.items[static_cast<size_t>(i)];
    RECT r = ItemRect(hwnd, s, i);
    if ((item.fmt & HDF_OWNERDRAW) && parent) {
      DRAWITEMSTRUCT dis{ODT_HEADER,
                         static_cast<UINT>(GetDlgCtrlID(hwnd)),
                         static_cast<UINT>(i),
                         ODA_DRAWENTIRE,
                         i == s.pressed ? ODS_SELECTED : 0u,
                         hwnd,
                         dc,
                         r,
                         static_cast<ULONG_PTR>(item.lParam)};
      // The parent may select its own font and colours into the DC; restoring keeps them from the
      // items drawn after this one. The parent draws the pressed look and the divider of such an
      // item too.
      int saved = SaveDC(dc);
      SendMessageW(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
      RestoreDC(dc, saved);
      continue;
    }
    if (i == s.pressed) FillRect(dc, &r, down);
    RECT divider{r.right - 1, r.top, r.right, r.bottom};
    FillRect(dc, &divider, line);
    RECT text{r.left + 6, r.top, r.right - 6, r.bottom};
    // A pressed item's text moves one pixel right and down.
    if (i == s.pressed) text = RECT{text.left + 1, text.top + 1, text.right + 1, text.bottom + 1};
    UINT align = (item.fmt & HDF_JUSTIFYMASK) == HDF_CENTER  ? DT_CENTER
                 : (item.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT ? DT_RIGHT
                                                             : DT_LEFT;
    DrawTextW(dc, item.text.c_str(), -1, &text,
              align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
  // Drawn last so that it stays visible over pressed and owner-drawn items.
  RECT bottom{client.left, client.bottom - 1, client.right, client.bottom};
  FillRect(dc, &bottom, line);
  DeleteObject(face);
  DeleteObject(line);
  DeleteObject(down);
  EndPaint(hwnd, &ps);
}

// The halves are signed: under capture the pointer can be left of or above the window, and a low
// word of 0xFFFB has to read as -5, not 65531.
POINT PointOf(LPARAM lParam) {
  return POINT{static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam))),
               static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam)))};
}

LRESULT HeaderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCDESTROY) {
    States().Forget(hwnd);
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  // The shared pointer keeps the state alive to the end of the message, even when a parent
  // destroys the window from within a notification and the entry is forgotten.
  std::shared_ptr<HeaderState> state = States().Of(hwnd);
  HeaderState& s = *state;
  int count = static_cast<int>(s.items.size());
  auto index = static_cast<int>(wParam);
  switch (message) {
    case HDM_GETITEMCOUNT:
      return count;
    case HDM_INSERTITEMW: {
      const auto* in = reinterpret_cast<const HDITEMW*>(lParam);
      if (!in || index < 0) return -1;
      // An index past the end appends: 10 in a list of 3 becomes 3, and the answer tells the
      // caller the real place.
      index = std::min(index, count);
      Item item;
      Take(*in, item);
      s.items.insert(s.items.begin() + index, std::move(item));
      InvalidateRect(hwnd, nullptr, TRUE);
      return index;
    }
    case HDM_DELETEITEM:
      if (index < 0 || index >= count) return FALSE;
      s.items.erase(s.items.begin() + index);
      // Later items have moved down by one, so a remembered index could mean another item; a press
      // or drag under way is dropped.
      s.pressed = s.tracked = -1;
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case HDM_GETITEMW: {
      auto* out = reinterpret_cast<HDITEMW*>(lParam);
      if (!out || index < 0 || index >= count) return FALSE;
      Fill(s.items[static_cast<size_t>(index)], out->mask, *out);
      return TRUE;
    }
    case HDM_SETITEMW: {
      const auto* in = reinterpret_cast<const HDITEMW*>(lParam);
      if (!in || index < 0 || index >= count) return FALSE;
      // The parent is shown a copy, and what is stored comes from the caller's own item.
      HDITEMW change = *in;
      if (Notify(hwnd, HDN_ITEMCHANGINGW, index, &change)) return FALSE;
      Take(*in, s.items[static_cast<size_t>(index)]);
      InvalidateRect(hwnd, nullptr, TRUE);
      Notify(hwnd, HDN_ITEMCHANGEDW, index, &change);
      return TRUE;
    }
    case HDM_GETITEMRECT: {
      auto* out = reinterpret_cast<RECT*>(lParam);
      if (!out || index < 0 || index >= count) return FALSE;
      *out = ItemRect(hwnd, s, index);
      return TRUE;
    }
    case HDM_HITTEST: {
      auto* info = reinterpret_cast<HDHITTESTINFO*>(lParam);
      if (!info) return -1;
      *info = HitTest(hwnd, s, info->pt);
      return info->iItem;
    }
    case WM_PAINT:
      Paint(hwnd, s);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETFONT:
      s.font = reinterpret_cast<HFONT>(wParam);
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s.font);
    case WM_SETCURSOR: {
      POINT pt;
      GetCursorPos(&pt);
      ScreenToClient(hwnd, &pt);
      // During a drag the sizing cursor stays even when the pointer has left the divider.
      if (s.tracked >= 0 || HitTest(hwnd, s, pt).flags == HHT_ONDIVIDER) {
        SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
        return TRUE;
      }
      return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    case WM_LBUTTONDOWN: {
      HDHITTESTINFO hit = HitTest(hwnd, s, PointOf(lParam));
      if (hit.flags == HHT_ONDIVIDER) {
        HDITEMW item{HDI_WIDTH, s.items[static_cast<size_t>(hit.iItem)].width};
        if (Notify(hwnd, HDN_BEGINTRACKW, hit.iItem, &item)) return 0;
        s.tracked = hit.iItem;
        s.trackFromX = PointOf(lParam).x;
        // Read back after the notification, so the parent can change the width the drag starts
        // from.
        s.trackFromWidth = item.cxy;
        SetCapture(hwnd);
      } else if (hit.flags == HHT_ONHEADER) {
        s.pressed = hit.iItem;
        SetCapture(hwnd);
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s.tracked >= 0 && s.tracked < count) {
        // Measured from the start of the drag, not from the last move, so refused steps leave no
        // lasting offset. From width 100 grabbed at x 200, moving to 170 gives 70, and moving to
        // 50 gives -50, held at 0.
        HDITEMW item{HDI_WIDTH, std::max(0, s.trackFromWidth + PointOf(lParam).x - s.trackFromX)};
        if (Notify(hwnd, HDN_TRACKW, s.tracked, &item)) return 0;
        ChangeWidth(hwnd, s, s.tracked, item.cxy);
      }
      return 0;
    case WM_LBUTTONUP: {
      // Read before releasing the capture: WM_CAPTURECHANGED forgets both.
      int tracked = std::exchange(s.tracked, -1), pressed = std::exchange(s.pressed, -1);
      // Releasing sends WM_CAPTURECHANGED to this procedure before the call returns.
      if (GetCapture() == hwnd) ReleaseCapture();
      if (tracked >= 0) {
        if (tracked < count) {
          HDITEMW item{HDI_WIDTH, s.items[static_cast<size_t>(tracked)].width};
          Notify(hwnd, HDN_ENDTRACKW, tracked, &item);
        }
        return 0;
      }
      if (pressed < 0) return 0;
      InvalidateRect(hwnd, nullptr, TRUE);
      HDHITTESTINFO hit = HitTest(hwnd, s, PointOf(lParam));
      // A click needs the release on the face of the item that was pressed; letting go elsewhere,
      // or within the grip of a divider, cancels it.
      if (hit.flags == HHT_ONHEADER && hit.iItem == pressed) Notify(hwnd, HDN_ITEMCLICKW, pressed, nullptr);
      return 0;
    }
    // The second press of a double click arrives as this message instead of WM_LBUTTONDOWN, so it
    // starts neither a drag nor a press.
    case WM_LBUTTONDBLCLK: {
      HDHITTESTINFO hit = HitTest(hwnd, s, PointOf(lParam));
      if (hit.flags == HHT_ONDIVIDER) Notify(hwnd, HDN_DIVIDERDBLCLICKW, hit.iItem, nullptr);
      if (hit.flags == HHT_ONHEADER) Notify(hwnd, HDN_ITEMDBLCLICKW, hit.iItem, nullptr);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // When another window takes the capture, the press or drag ends without a click or
      // HDN_ENDTRACK; widths already changed stay.
      s.tracked = s.pressed = -1;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace

namespace tx {

void EnsureHeaderControl() {
  static std::once_flag once;
  // Registers once per process even when several threads ask at the same time; later callers wait
  // for the first to finish.
  std::call_once(once, [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    // Without CS_DBLCLKS the window would get no WM_LBUTTONDBLCLK and the double click
    // notifications would never be sent.
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
    wc.lpfnWndProc = HeaderProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = u"SysHeader32";
    RegisterClassExW(&wc);
  });
}

}  // namespace tx
