// Showing, placing and enabling windows, their rectangles and update regions.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/base/result.h"
#include "platform/base/wstr.h"
#include "platform/gdi/objects.h"
#include "platform/kernel/threads.h"
#include "platform/user/directory.h"
#include "platform/user/metrics.h"
#include "platform/user/paint.h"
#include "platform/user/state.h"
#include "platform/user/surface.h"

using namespace tx::user;

namespace {

// A window of another process answers through its owner.
bool Foreign(HWND hwnd, UINT op, WPARAM wParam, LRESULT* result) {
  if (LookupWindow(hwnd)) return false;
  if (!CallWindowOp(hwnd, op, wParam, result)) *result = 0;
  return true;
}

bool Activates(const Window& w, int command) {
  if (w.parent != 0 || (w.exStyle & WS_EX_NOACTIVATE) || (w.style & WS_DISABLED)) return false;
  if (w.threadId != GetCurrentThreadId()) return false;
  return command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && command != SW_SHOWMINNOACTIVE &&
         command != SW_MINIMIZE && command != SW_HIDE;
}

}  // namespace

BOOL ShowWindow(HWND hwnd, int command) {
  LRESULT remote;
  if (Foreign(hwnd, kOpShowWindow, static_cast<WPARAM>(command), &remote)) return static_cast<BOOL>(remote);
  std::shared_ptr<Window> w = OwnWindow(hwnd);
  if (!w) return FALSE;
  BOOL was = ShowWindowLocal(w, command);
  if (Activates(*w, command) && IsWindow(hwnd)) SetActiveWindow(hwnd);
  return was;
}

BOOL tx::user::ShowWindowLocal(const std::shared_ptr<Window>& w, int command) {
  HWND hwnd = ToHwnd(w->handle);
  DWORD style;
  RECT normal;
  {
    std::lock_guard<std::mutex> guard(TheTable().lock);
    style = w->style;
    normal = w->normalRect;
  }
  bool was = style & WS_VISIBLE;
  bool sized = style & (WS_MINIMIZE | WS_MAXIMIZE);
  auto setStyle = [&](DWORD add, DWORD remove) {
    std::lock_guard<std::mutex> guard(TheTable().lock);
    if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE)) && (add & (WS_MINIMIZE | WS_MAXIMIZE)))
      w->normalRect = w->rect;
    DWORD before = w->style;
    w->style = (w->style | add) & ~remove;
    if ((before ^ w->style) & WS_MINIMIZE) ++w->minimizeFlips;
  };
  auto show = [&] {
    if (was) return;
    Send(w, WM_SHOWWINDOW, TRUE, 0);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  };
  switch (command) {
    case SW_HIDE:
      if (!was) return FALSE;
      Send(w, WM_SHOWWINDOW, FALSE, 0);
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                   SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return TRUE;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      setStyle(WS_MINIMIZE, WS_MAXIMIZE);
      show();
      Send(w, WM_SIZE, SIZE_MINIMIZED, 0);
      return was;
    case SW_MAXIMIZE: {
      RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
      if (!IsTopLevel(*w)) GetClientRect(GetParent(hwnd), &area);
      setStyle(WS_MAXIMIZE, WS_MINIMIZE);
      show();
      SetWindowPos(hwnd, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return was;
    }
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
      if (sized) {
        setStyle(0, WS_MINIMIZE | WS_MAXIMIZE);
        show();
        SetWindowPos(hwnd, nullptr, normal.left, normal.top, normal.right - normal.left,
                     normal.bottom - normal.top, SWP_NOZORDER | SWP_NOACTIVATE);
        return was;
      }
      show();
      return was;
    default:
      show();
      return was;
  }
}

BOOL IsWindowVisible(HWND hwnd) {
  LRESULT remote;
  if (Foreign(hwnd, kOpIsVisible, 0, &remote)) return static_cast<BOOL>(remote);
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  std::shared_ptr<Window> w = FindWindowLocked(t, hwnd);
  return w && VisibleLocked(t, *w);
}

BOOL IsIconic(HWND hwnd) {
  LRESULT remote;
  if (Foreign(hwnd, kOpIsIconic, 0, &remote)) return static_cast<BOOL>(remote);
  return (StyleOf(hwnd) & WS_MINIMIZE) != 0;
}

BOOL IsZoomed(HWND hwnd) {
  return (StyleOf(hwnd) & WS_MAXIMIZE) != 0;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  std::shared_ptr<Window> w = OwnWindow(hwnd);
  if (!w) return FALSE;
  bool wasDisabled;
  {
    std::lock_guard<std::mutex> guard(TheTable().lock);
    wasDisabled = w->style & WS_DISABLED;
    if (enable) {
      w->style &= ~WS_DISABLED;
    } else {
      w->style |= WS_DISABLED;
    }
  }
  if (wasDisabled == !enable) return wasDisabled;
  Send(w, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  return IsWindow(hwnd) && !(StyleOf(hwnd) & WS_DISABLED);
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  std::shared_ptr<Window> w = OwnWindow(hwnd);
  if (!w) return FALSE;
  WINDOWPOS pos{hwnd, insertAfter, x, y, cx, cy, flags};
  RECT before;
  HWND parent = nullptr;
  {
    std::lock_guard<std::mutex> guard(TheTable().lock);
    before = w->rect;
    if (!IsTopLevel(*w)) parent = ToHwnd(w->parent);
    if (flags & SWP_NOMOVE) {
      pos.x = w->rect.left;
      pos.y = w->rect.top;
    }
    if (flags & SWP_NOSIZE) {
      pos.cx = w->rect.right - w->rect.left;
      pos.cy = w->rect.bottom - w->rect.top;
    }
  }
  if (!(flags & SWP_NOSENDCHANGING)) Send(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  bool moved, sized, visibility = false;
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    RECT next{pos.x, pos.y, pos.x + std::max(pos.cx, 0), pos.y + std::max(pos.cy, 0)};
    moved = next.left != w->rect.left || next.top != w->rect.top;
    sized = (next.right - next.left) != (w->rect.right - w->rect.left) ||
            (next.bottom - next.top) != (w->rect.bottom - w->rect.top);
    w->rect = next;
    if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normalRect = next;
    if (!(pos.flags & SWP_NOZORDER)) {
      if (pos.hwndInsertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
      if (pos.hwndInsertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
      if (std::vector<uint32_t>* siblings = SiblingsLocked(t, *w)) {
        if (pos.hwndInsertAfter == HWND_BOTTOM) {
          InsertZLocked(t, *w, *siblings, true);
        } else if (pos.hwndInsertAfter == HWND_TOP || pos.hwndInsertAfter == HWND_TOPMOST ||
                   pos.hwndInsertAfter == HWND_NOTOPMOST) {
          InsertZLocked(t, *w, *siblings, false);
        } else {
          auto after = std::find(siblings->begin(), siblings->end(), ToValue(pos.hwndInsertAfter));
          if (after != siblings->end() && *after != w->handle) {
            std::erase(*siblings, w->handle);
            after = std::find(siblings->begin(), siblings->end(), ToValue(pos.hwndInsertAfter));
            siblings->insert(after + 1, w->handle);
          }
        }
      }
    }
    if ((pos.flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) {
      w->style |= WS_VISIBLE;
      visibility = true;
    }
    if ((pos.flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE)) {
      w->style &= ~WS_VISIBLE;
      visibility = true;
    }
  }
  if (flags & SWP_FRAMECHANGED) {
    RECT client = w->rect;
    Send(w, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&client));
    std::lock_guard<std::mutex> guard(TheTable().lock);
    w->clientInset = RECT{
        std::max<LONG>(client.left - w->rect.left, 0), std::max<LONG>(client.top - w->rect.top, 0),
        std::max<LONG>(w->rect.right - client.right, 0), std::max<LONG>(w->rect.bottom - client.bottom, 0)};
  }
  WINDOWPOS changed = pos;
  if (!moved) changed.flags |= SWP_NOMOVE;
  if (!sized) changed.flags |= SWP_NOSIZE;
  Send(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&changed));
  if (visibility && (w->style & WS_VISIBLE)) {
    InvalidateTree(w);
  } else if (visibility) {
    RefreshPaintMarks(w);
  } else if (sized && !(flags & SWP_NOREDRAW)) {
    InvalidateRect(hwnd, nullptr, TRUE);
  } else if (moved && parent && !(flags & SWP_NOREDRAW)) {
    InvalidateTree(w);
  }
  // A child composes into its parent's pixels: what it uncovered there is the parent's and the
  // siblings' beneath it to paint, as Windows has them paint it. A child that only appears uncovers
  // nothing; the pixels under it stay as they are.
  bool uncovered = moved || sized || (visibility && !(w->style & WS_VISIBLE));
  if (parent && uncovered && !(flags & SWP_NOREDRAW))
    RedrawWindow(parent, &before, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND hwnd) {
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  if (!rect) return FALSE;
  if (ToValue(hwnd) == kDesktopHandle) {
    *rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return TRUE;
  }
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  std::shared_ptr<Window> w = FindWindowLocked(t, hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  POINT o = WindowOriginLocked(t, *w);
  *rect = RECT{o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  if (!rect) return FALSE;
  if (ToValue(hwnd) == kDesktopHandle) return GetWindowRect(hwnd, rect);
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  std::shared_ptr<Window> w = FindWindowLocked(t, hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = ClientRectOf(*w);
  return TRUE;
}

namespace {

bool ClientOrigin(HWND hwnd, POINT* origin) {
  if (!hwnd || ToValue(hwnd) == kDesktopHandle) {
    *origin = POINT{0, 0};
    return true;
  }
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  std::shared_ptr<Window> w = FindWindowLocked(t, hwnd);
  if (!w) return false;
  *origin = ClientOriginLocked(t, *w);
  return true;
}

}  // namespace

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  POINT o;
  if (!point || !ClientOrigin(hwnd, &o)) return FALSE;
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  POINT o;
  if (!point || !ClientOrigin(hwnd, &o)) return FALSE;
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  POINT a, b;
  if (!ClientOrigin(from, &a) || !ClientOrigin(to, &b)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return static_cast<int>(
      MAKELONG(static_cast<WORD>(static_cast<SHORT>(dx)), static_cast<WORD>(static_cast<SHORT>(dy))));
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  if (!hwnd) {
    std::vector<uint32_t> all;
    {
      std::lock_guard<std::mutex> guard(TheTable().lock);
      all = TheTable().topLevel;
    }
    for (uint32_t h : all) InvalidateRect(ToHwnd(h), nullptr, erase);
    return TRUE;
  }
  std::shared_ptr<Window> w = OwnWindow(hwnd);
  if (!w) return FALSE;
  std::vector<std::pair<HWND, RECT>> children;
  {
    std::lock_guard<std::mutex> guard(TheTable().lock);
    RECT client = ClientRectOf(*w);
    RECT r = rect ? *rect : client;
    r = RECT{std::max(r.left, client.left), std::max(r.top, client.top), std::min(r.right, client.right),
             std::min(r.bottom, client.bottom)};
    if (r.right > r.left && r.bottom > r.top) {
      w->updateRects =
          w->hasUpdate ? tx::gdi::CombineRects(w->updateRects, {r}, RGN_OR) : std::vector<RECT>{r};
      w->update = tx::gdi::BoundsOf(w->updateRects);
      w->hasUpdate = true;
      w->erase = w->erase || erase;
      // Without WS_CLIPCHILDREN the parent paints over its children, so they paint again after it.
      if (!(w->style & WS_CLIPCHILDREN)) {
        for (uint32_t h : w->children) {
          auto it = TheTable().windows.find(h);
          if (it == TheTable().windows.end() || !(it->second->style & WS_VISIBLE)) continue;
          const Window& c = *it->second;
          LONG dx = c.rect.left + c.clientInset.left, dy = c.rect.top + c.clientInset.top;
          RECT part{std::max(r.left, c.rect.left) - dx, std::max(r.top, c.rect.top) - dy,
                    std::min(r.right, c.rect.right) - dx, std::min(r.bottom, c.rect.bottom) - dy};
          if (part.right > part.left && part.bottom > part.top) children.emplace_back(ToHwnd(h), part);
        }
      }
    }
  }
  RefreshPaintMarks(w);
  for (auto& [child, part] : children) InvalidateRect(child, &part, erase);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  std::shared_ptr<Window> w = OwnWindow(hwnd);
  if (!w) return FALSE;
  {
    std::lock_guard<std::mutex> guard(TheTable().lock);
    if (rect && w->hasUpdate) w->updateRects = tx::gdi::CombineRects(w->updateRects, {*rect}, RGN_DIFF);
    if (rect && w->hasUpdate && !w->updateRects.empty()) {
      w->update = tx::gdi::BoundsOf(w->updateRects);
    } else {
      w->updateRects.clear();
      w->hasUpdate = false;
      w->erase = false;
      w->update = RECT{};
    }
  }
  if (w->queue) w->queue->MarkPaint(w->handle, false);
  RefreshPaintMarks(w);
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
  std::shared_ptr<Window> w = OwnWindow(hwnd);
  if (!w) return FALSE;
  std::lock_guard<std::mutex> guard(TheTable().lock);
  if (rect) *rect = w->hasUpdate ? w->update : RECT{};
  return w->hasUpdate;
}

BOOL UpdateWindow(HWND hwnd) {
  std::shared_ptr<Window> w = OwnWindow(hwnd);
  if (!w) return FALSE;
  bool needed;
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    needed = w->hasUpdate && VisibleLocked(t, *w) && !LockedLocked(t, *w);
  }
  if (needed) Send(w, WM_PAINT, 0, 0);
  return TRUE;
}
