#include "platform/user/controls_scroll.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/gdi/gdi.h"
#include "platform/user/controls_basic.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"

namespace {

struct Bar {
  int min = 0;
  int max = 100;
  UINT page = 0;
  int pos = 0;
  int trackPos = 0;
  bool visible = true;
};

std::mutex g_lock;
std::map<std::pair<HWND, int>, Bar>& Bars() {
  static auto* map = new std::map<std::pair<HWND, int>, Bar>;
  return *map;
}

// Handles are never reused, so a dead window's bars only cost memory: they go when many pile up.
Bar& BarOf(HWND hwnd, int bar) {
  auto& map = Bars();
  if (map.size() > 256) {
    for (auto it = map.begin(); it != map.end();)
      it = IsWindow(it->first.first) ? std::next(it) : map.erase(it);
  }
  return map[{hwnd, bar}];
}

int Clamp(const Bar& b, int pos) {
  int top = b.page ? b.max - static_cast<int>(b.page) + 1 : b.max;
  return std::max(b.min, std::min(pos, std::max(b.min, top)));
}

struct Track {
  int min = 0;
  int max = 100;
  int pos = 0;
  int page = 20;
  int line = 1;
  bool dragging = false;
};
std::map<HWND, Track>& Tracks() {
  static auto* map = new std::map<HWND, Track>;
  return *map;
}

constexpr int kThumb = 10;

void TellOwner(HWND control, bool vertical, WORD code, int pos) {
  HWND parent = GetParent(control);
  if (parent)
    SendMessageW(parent, vertical ? WM_VSCROLL : WM_HSCROLL,
                 MAKELONG(code, static_cast<WORD>(static_cast<SHORT>(pos))),
                 reinterpret_cast<LPARAM>(control));
}

void PaintTrack(HWND hwnd, const Track& t, bool vertical) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  HWND parent = GetParent(hwnd);
  auto brush =
      parent ? reinterpret_cast<HBRUSH>(SendMessageW(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                                     reinterpret_cast<LPARAM>(hwnd)))
             : nullptr;
  HBRUSH face = CreateSolidBrush(RGB(0xF0, 0xF0, 0xF0));
  FillRect(dc, &rc, brush ? brush : face);
  HBRUSH channel = CreateSolidBrush(RGB(0xA0, 0xA0, 0xA0));
  HBRUSH thumb = CreateSolidBrush(RGB(0x00, 0x78, 0xD7));
  int length = (vertical ? rc.bottom : rc.right) - kThumb;
  int span = std::max(1, t.max - t.min);
  int at = length * (t.pos - t.min) / span;
  if (vertical) {
    RECT c{rc.right / 2 - 2, kThumb / 2, rc.right / 2 + 2, rc.bottom - kThumb / 2};
    RECT th{2, at, rc.right - 2, at + kThumb};
    FillRect(dc, &c, channel);
    FillRect(dc, &th, thumb);
  } else {
    RECT c{kThumb / 2, rc.bottom / 2 - 2, rc.right - kThumb / 2, rc.bottom / 2 + 2};
    RECT th{at, 2, at + kThumb, rc.bottom - 2};
    FillRect(dc, &c, channel);
    FillRect(dc, &th, thumb);
  }
  DeleteObject(face);
  DeleteObject(channel);
  DeleteObject(thumb);
  EndPaint(hwnd, &ps);
}

int PosFromPoint(HWND hwnd, const Track& t, bool vertical, LPARAM lParam) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  int length = std::max(1, static_cast<int>((vertical ? rc.bottom : rc.right) - kThumb));
  int v = vertical ? static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam)))
                   : static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam)));
  int pos = t.min + (v - kThumb / 2) * (t.max - t.min) / length;
  return std::clamp(pos, t.min, t.max);
}

LRESULT TrackbarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  bool vertical = GetWindowLongW(hwnd, GWL_STYLE) & TBS_VERT;
  if (message == WM_NCDESTROY) {
    std::lock_guard<std::mutex> guard(g_lock);
    Tracks().erase(hwnd);
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  Track t;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    t = Tracks()[hwnd];
  }
  auto store = [&] {
    std::lock_guard<std::mutex> guard(g_lock);
    Tracks()[hwnd] = t;
  };
  auto userMove = [&](int pos, WORD code) {
    t.pos = std::clamp(pos, t.min, t.max);
    store();
    InvalidateRect(hwnd, nullptr, TRUE);
    TellOwner(hwnd, vertical, code, t.pos);
  };
  switch (message) {
    case TBM_GETPOS:
      return t.pos;
    case TBM_GETRANGEMIN:
      return t.min;
    case TBM_GETRANGEMAX:
      return t.max;
    case TBM_GETPAGESIZE:
      return t.page;
    case TBM_SETPOS:
      t.pos = std::clamp(static_cast<int>(lParam), t.min, t.max);
      store();
      if (wParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case TBM_SETRANGE:
      t.min = static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam)));
      t.max = static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam)));
      t.pos = std::clamp(t.pos, t.min, std::max(t.min, t.max));
      store();
      return 0;
    case TBM_SETRANGEMIN:
      t.min = static_cast<int>(lParam);
      t.pos = std::max(t.pos, t.min);
      store();
      return 0;
    case TBM_SETRANGEMAX:
      t.max = static_cast<int>(lParam);
      t.pos = std::min(t.pos, t.max);
      store();
      return 0;
    case TBM_SETPAGESIZE: {
      int old = t.page;
      t.page = static_cast<int>(lParam);
      store();
      return old;
    }
    case TBM_SETLINESIZE: {
      int old = t.line;
      t.line = static_cast<int>(lParam);
      store();
      return old;
    }
    case WM_PAINT:
      PaintTrack(hwnd, t, vertical);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_KEYDOWN: {
      switch (wParam) {
        case VK_LEFT:
        case VK_UP:
          userMove(t.pos - t.line, TB_LINEUP);
          break;
        case VK_RIGHT:
        case VK_DOWN:
          userMove(t.pos + t.line, TB_LINEDOWN);
          break;
        case VK_PRIOR:
          userMove(t.pos - t.page, TB_PAGEUP);
          break;
        case VK_NEXT:
          userMove(t.pos + t.page, TB_PAGEDOWN);
          break;
        case VK_HOME:
          userMove(t.min, TB_TOP);
          break;
        case VK_END:
          userMove(t.max, TB_BOTTOM);
          break;
        default:
          return 0;
      }
      TellOwner(hwnd, vertical, TB_ENDTRACK, t.pos);
      return 0;
    }
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      SetCapture(hwnd);
      t.dragging = true;
      userMove(PosFromPoint(hwnd, t, vertical, lParam), TB_THUMBTRACK);
      return 0;
    case WM_MOUSEMOVE:
      if (t.dragging) userMove(PosFromPoint(hwnd, t, vertical, lParam), TB_THUMBTRACK);
      return 0;
    case WM_LBUTTONUP:
      if (!t.dragging) return 0;
      t.dragging = false;
      if (GetCapture() == hwnd) ReleaseCapture();
      userMove(PosFromPoint(hwnd, t, vertical, lParam), TB_THUMBPOSITION);
      TellOwner(hwnd, vertical, TB_ENDTRACK, t.pos);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

LRESULT ScrollBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  bool vertical = GetWindowLongW(hwnd, GWL_STYLE) & SBS_VERT;
  switch (message) {
    case WM_PAINT: {
      SCROLLINFO si{sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
      GetScrollInfo(hwnd, SB_CTL, &si);
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT rc;
      GetClientRect(hwnd, &rc);
      HBRUSH back = CreateSolidBrush(RGB(0xF0, 0xF0, 0xF0)), thumb = CreateSolidBrush(RGB(0xC1, 0xC1, 0xC1));
      FillRect(dc, &rc, back);
      int length = vertical ? rc.bottom : rc.right;
      int range = std::max(1, si.nMax - si.nMin + 1);
      int size = si.nPage ? std::max(8, static_cast<int>(length * static_cast<int>(si.nPage) / range)) : 16;
      int at = (length - size) * (si.nPos - si.nMin) / std::max(1, range - static_cast<int>(si.nPage));
      RECT th = vertical ? RECT{1, at, rc.right - 1, at + size} : RECT{at, 1, at + size, rc.bottom - 1};
      FillRect(dc, &th, thumb);
      DeleteObject(back);
      DeleteObject(thumb);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_LBUTTONDOWN: {
      // A click before or after the thumb pages; the owner moves the position, as on Windows.
      int v = vertical ? static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam)))
                       : static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam)));
      RECT rc;
      GetClientRect(hwnd, &rc);
      SCROLLINFO si{sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
      GetScrollInfo(hwnd, SB_CTL, &si);
      int range = std::max(1, si.nMax - si.nMin + 1);
      int center = (vertical ? rc.bottom : rc.right) * (si.nPos - si.nMin) / range;
      TellOwner(hwnd, vertical, v < center ? SB_PAGEUP : SB_PAGEDOWN, 0);
      TellOwner(hwnd, vertical, SB_ENDSCROLL, 0);
      return 0;
    }
    case WM_NCDESTROY: {
      std::lock_guard<std::mutex> guard(g_lock);
      Bars().erase({hwnd, SB_CTL});
      return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
  if (!info || !IsWindow(hwnd) || bar < SB_HORZ || bar > SB_CTL) return 0;
  int pos;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    Bar& b = BarOf(hwnd, bar);
    if (info->fMask & SIF_RANGE) {
      b.min = info->nMin;
      b.max = std::max(info->nMin, info->nMax);
    }
    if (info->fMask & SIF_PAGE) b.page = std::min<UINT>(info->nPage, static_cast<UINT>(b.max - b.min + 1));
    if (info->fMask & SIF_POS) b.pos = info->nPos;
    b.pos = Clamp(b, b.pos);
    pos = b.pos;
  }
  if (redraw) InvalidateRect(hwnd, nullptr, TRUE);
  return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
  if (!info || !IsWindow(hwnd) || bar < SB_HORZ || bar > SB_CTL) return FALSE;
  std::lock_guard<std::mutex> guard(g_lock);
  Bar& b = BarOf(hwnd, bar);
  if (info->fMask & SIF_RANGE) {
    info->nMin = b.min;
    info->nMax = b.max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = b.page;
  if (info->fMask & SIF_POS) info->nPos = b.pos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = b.trackPos;
  return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  int old = GetScrollPos(hwnd, bar);
  SCROLLINFO si{sizeof(si), SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(hwnd, bar, &si, redraw);
  return old;
}

int GetScrollPos(HWND hwnd, int bar) {
  SCROLLINFO si{sizeof(si), SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
  SCROLLINFO si{sizeof(si), SIF_RANGE, minPos, maxPos, 0, 0, 0};
  SetScrollInfo(hwnd, bar, &si, redraw);
  return IsWindow(hwnd);
}

BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos) {
  SCROLLINFO si{sizeof(si), SIF_RANGE, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(hwnd, bar, &si)) return FALSE;
  if (minPos) *minPos = si.nMin;
  if (maxPos) *maxPos = si.nMax;
  return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  if (!IsWindow(hwnd)) return FALSE;
  if (bar == SB_CTL) return ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE), TRUE;
  DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  DWORD bits = (bar == SB_HORZ ? WS_HSCROLL : bar == SB_VERT ? WS_VSCROLL : (WS_HSCROLL | WS_VSCROLL));
  SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(show ? (style | bits) : (style & ~bits)));
  return TRUE;
}

namespace tx {

void EnsureScrollControls() {
  static std::once_flag once;
  std::call_once(once, [] {
    const std::pair<LPCWSTR, WNDPROC> classes[] = {{u"SCROLLBAR", ScrollBarProc},
                                                   {u"msctls_trackbar32", TrackbarProc}};
    for (auto [name, proc] : classes) {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_PARENTDC;
      wc.lpfnWndProc = proc;
      wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
      wc.lpszClassName = name;
      RegisterClassExW(&wc);
    }
  });
}

}  // namespace tx
