#include "platform/user/input.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/base/result.h"
#include "platform/kernel/threads.h"
#include "platform/user/state.h"
#include "platform/user/surface.h"
#include "platform/user/testing.h"
#include "platform/user/window.h"

using namespace tx::user;

namespace {

constexpr UINT_PTR kHoverTimer = 0xFFFF7A01;
constexpr UINT kDefaultHoverMs = 400;

struct InputState {
  std::mutex lock;
  POINT cursor{0, 0};
  std::array<BYTE, 256> keys{};  // 0x80 down, 0x01 toggled
  uint32_t capture = 0;
  uint32_t dragging = 0;  // the window a caption press drags until the button comes up
  uint32_t tracked = 0;   // TrackMouseEvent's window
  DWORD trackFlags = 0;
  DWORD hoverMs = kDefaultHoverMs;
  HCURSOR cursorShape = nullptr;
};

InputState& State() {
  static InputState* s = new InputState;  // the display thread may still deliver input at exit
  return *s;
}

bool Inside(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

bool Skipped(const std::vector<uint32_t>& skip, uint32_t handle) {
  return std::find(skip.begin(), skip.end(), handle) != skip.end();
}

// The deepest visible, enabled child of w under a point in w's parent's client coordinates,
// passing over the windows to skip (and what lies within them).
uint32_t DeepestLocked(Table& t, const Window& w, POINT inParent, const std::vector<uint32_t>& skip = {}) {
  POINT local{inParent.x - w.rect.left, inParent.y - w.rect.top};
  if (Skipped(skip, w.handle) || !InShape(w.handle, local)) return 0;
  RECT client = ClientRectOf(w);
  POINT inClient{local.x - w.clientInset.left, local.y - w.clientInset.top};
  // What lies in a disabled window (the owner of a modal box) is disabled with it.
  if (Inside(client, inClient) && !(w.style & WS_DISABLED)) {
    for (uint32_t h : w.children) {
      auto it = t.windows.find(h);
      if (it == t.windows.end()) continue;
      const Window& c = *it->second;
      if (!(c.style & WS_VISIBLE) || (c.style & WS_DISABLED) || !Inside(c.rect, inClient)) continue;
      if (uint32_t found = DeepestLocked(t, c, inClient, skip)) return found;
    }
  }
  return w.handle;
}

// The window under a screen point, as WindowFromPoint finds it, passing over the skipped ones.
HWND WindowAtLocked(Table& t, POINT point, const std::vector<uint32_t>& skip) {
  for (uint32_t h : t.topLevel) {
    auto it = t.windows.find(h);
    if (it == t.windows.end()) continue;
    const Window& w = *it->second;
    // A minimised window is on the taskbar only: it covers nothing.
    if (!(w.style & WS_VISIBLE) || (w.style & WS_MINIMIZE) || !Inside(w.rect, point)) continue;
    if (uint32_t found = DeepestLocked(t, w, point, skip)) return ToHwnd(found);
  }
  return nullptr;
}

WPARAM KeyFlags() {
  InputState& s = State();
  WPARAM f = 0;
  if (s.keys[VK_LBUTTON] & 0x80) f |= MK_LBUTTON;
  if (s.keys[VK_RBUTTON] & 0x80) f |= MK_RBUTTON;
  if (s.keys[VK_MBUTTON] & 0x80) f |= MK_MBUTTON;
  if (s.keys[VK_SHIFT] & 0x80) f |= MK_SHIFT;
  if (s.keys[VK_CONTROL] & 0x80) f |= MK_CONTROL;
  return f;
}

LPARAM PointParam(POINT p) {
  return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
}

bool Queue(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, POINT cursor) {
  std::shared_ptr<Window> w = LookupWindow(hwnd);
  return w && w->queue && w->queue->PostInput(MSG{hwnd, message, wParam, lParam, TickNow(), cursor});
}

void HoverFired(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  KillTimer(hwnd, id);
  InputState& s = State();
  POINT at;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.tracked != ToValue(hwnd) || !(s.trackFlags & TME_HOVER)) return;
    s.trackFlags &= ~TME_HOVER;
    at = s.cursor;
  }
  ScreenToClient(hwnd, &at);
  PostMessageW(hwnd, WM_MOUSEHOVER, KeyFlags(), PointParam(at));
}

BYTE KeyOfButton(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      return VK_LBUTTON;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      return VK_RBUTTON;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      return VK_MBUTTON;
    default:
      return 0;
  }
}

bool IsDown(UINT message) {
  return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
}

}  // namespace

namespace tx::user {

// The default caption drag: a WM_NCLBUTTONDOWN on HTCAPTION starts it, the moves that follow
// carry the window with the pointer.
struct Drag {
  uint32_t handle = 0;
  POINT grab{};
  POINT origin{};
};
Drag g_drag;

void BeginCaptionDrag(HWND hwnd, POINT screen) {
  RECT r;
  if (!GetWindowRect(hwnd, &r)) return;
  POINT origin{r.left, r.top};
  if (HWND parent = GetParent(hwnd); parent && (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD))
    ScreenToClient(parent, &origin);
  g_drag = Drag{ToValue(hwnd), screen, origin};
  SendMessageW(hwnd, WM_ENTERSIZEMOVE, 0, 0);
}

void ContinueCaptionDrag(HWND hwnd, POINT screen, bool end) {
  if (g_drag.handle != ToValue(hwnd)) return;
  SetWindowPos(hwnd, nullptr, g_drag.origin.x + screen.x - g_drag.grab.x,
               g_drag.origin.y + screen.y - g_drag.grab.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (end) {
    g_drag = Drag{};
    SendMessageW(hwnd, WM_EXITSIZEMOVE, 0, 0);
  }
}

void ReleaseAlt() {
  InputState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  for (int key : {VK_MENU, VK_LMENU, VK_RMENU}) s.keys[key] &= 0x01;
}

uint32_t CaptureHandle() {
  InputState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.capture;
}

}  // namespace tx::user

SHORT GetAsyncKeyState(int key) {
  if (key < 0 || key > 255) return 0;
  InputState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return static_cast<SHORT>((s.keys[key] & 0x80) ? 0x8000 : 0);
}

SHORT GetKeyState(int key) {
  if (key < 0 || key > 255) return 0;
  InputState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  BYTE v = s.keys[key];
  return static_cast<SHORT>(((v & 0x80) ? 0xFF80 : 0) | (v & 0x01));
}

HWND SetCapture(HWND hwnd) {
  std::shared_ptr<Window> w = OwnWindow(hwnd);
  if (!w) return nullptr;
  InputState& s = State();
  uint32_t previous;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    previous = s.capture;
    s.capture = w->handle;
  }
  if (previous && previous != w->handle)
    SendMessageW(ToHwnd(previous), WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return previous ? ToHwnd(previous) : nullptr;
}

BOOL ReleaseCapture() {
  InputState& s = State();
  uint32_t previous;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    previous = s.capture;
    s.capture = 0;
  }
  if (previous) SendMessageW(ToHwnd(previous), WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  InputState& s = State();
  uint32_t h;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    h = s.capture;
  }
  std::shared_ptr<Window> w = h ? LookupWindow(ToHwnd(h)) : nullptr;
  return w && w->threadId == GetCurrentThreadId() ? ToHwnd(h) : nullptr;
}

BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  InputState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  *point = s.cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  InputState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.cursor = POINT{x, y};
  return TRUE;
}

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
  // The standard cursors are their own numbers; the backend maps them to its shapes.
  if (!IS_INTRESOURCE(name)) return nullptr;
  return reinterpret_cast<HCURSOR>(const_cast<LPWSTR>(name));
}

HCURSOR SetCursor(HCURSOR cursor) {
  InputState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  HCURSOR previous = s.cursorShape;
  s.cursorShape = cursor;
  return previous;
}

HCURSOR GetCursor() {
  InputState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.cursorShape;
}

HWND WindowFromPoint(POINT point) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  return WindowAtLocked(t, point, {});
}

HWND ChildWindowFromPoint(HWND parent, POINT point) {
  std::shared_ptr<Window> w = OwnWindow(parent);
  if (!w) return nullptr;
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  if (!Inside(ClientRectOf(*w), point)) return nullptr;
  for (uint32_t h : w->children) {
    auto it = t.windows.find(h);
    if (it != t.windows.end() && Inside(it->second->rect, point)) return ToHwnd(h);
  }
  return parent;
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track) {
  if (!track || track->cbSize < sizeof(TRACKMOUSEEVENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  InputState& s = State();
  if (track->dwFlags & TME_QUERY) {
    std::lock_guard<std::mutex> guard(s.lock);
    track->hwndTrack = s.tracked ? ToHwnd(s.tracked) : nullptr;
    track->dwFlags = s.tracked ? s.trackFlags : 0;
    track->dwHoverTime = s.hoverMs;
    return TRUE;
  }
  if (!OwnWindow(track->hwndTrack)) return FALSE;
  HWND hwnd = track->hwndTrack;
  if (track->dwFlags & TME_CANCEL) {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.tracked == ToValue(hwnd)) {
      s.trackFlags &= ~(track->dwFlags & (TME_HOVER | TME_LEAVE));
      if (!(s.trackFlags & (TME_HOVER | TME_LEAVE))) s.tracked = 0;
    }
    return TRUE;
  }
  DWORD hoverMs = track->dwHoverTime == HOVER_DEFAULT ? kDefaultHoverMs : track->dwHoverTime;
  POINT at;
  GetCursorPos(&at);
  bool under = WindowFromPoint(at) == hwnd;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.tracked != ToValue(hwnd)) s.trackFlags = 0;
    s.tracked = ToValue(hwnd);
    s.trackFlags |= track->dwFlags & (TME_HOVER | TME_LEAVE | TME_NONCLIENT);
    s.hoverMs = hoverMs;
  }
  // A window the pointer is not over learns at once that it left.
  if (!under && (track->dwFlags & TME_LEAVE)) {
    {
      std::lock_guard<std::mutex> guard(s.lock);
      s.tracked = 0;
      s.trackFlags = 0;
    }
    PostMessageW(hwnd, WM_MOUSELEAVE, 0, 0);
    return TRUE;
  }
  if (track->dwFlags & TME_HOVER) SetTimer(hwnd, kHoverTimer, hoverMs, HoverFired);
  return TRUE;
}

namespace tx {

BOOL InjectMouse(UINT message, POINT screen, DWORD data) {
  InputState& s = State();
  uint32_t capture, dragging, tracked;
  DWORD trackFlags, hoverMs;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.cursor = screen;
    if (BYTE key = KeyOfButton(message)) s.keys[key] = IsDown(message) ? 0x80 : 0;
    capture = s.capture;
    dragging = s.dragging;
    tracked = s.tracked;
    trackFlags = s.trackFlags;
    hoverMs = s.hoverMs;
  }
  WPARAM flags = KeyFlags();
  if (dragging) {
    // The press that started a caption drag owns the pointer until its button comes up.
    bool end = message == WM_LBUTTONUP;
    if (end) {
      std::lock_guard<std::mutex> guard(s.lock);
      s.dragging = 0;
    }
    return Queue(ToHwnd(dragging), end ? WM_NCLBUTTONUP : WM_NCMOUSEMOVE, HTCAPTION, PointParam(screen),
                 screen);
  }
  HWND target = capture ? ToHwnd(capture) : WindowFromPoint(screen);
  LRESULT hit = HTCLIENT;
  if (!capture && target && IsWindowEnabled(target)) {
    hit = SendMessageW(target, WM_NCHITTEST, 0, PointParam(screen));
    // A window that calls itself transparent (a tip, a plain label) lets the window beneath it
    // take the mouse.
    for (std::vector<uint32_t> passed; target && hit == HTTRANSPARENT && passed.size() < 16;) {
      passed.push_back(ToValue(target));
      {
        Table& t = TheTable();
        std::lock_guard<std::mutex> guard(t.lock);
        target = WindowAtLocked(t, screen, passed);
      }
      hit = target && IsWindowEnabled(target) ? SendMessageW(target, WM_NCHITTEST, 0, PointParam(screen))
                                              : HTCLIENT;
    }
  }
  if (tracked && (trackFlags & TME_LEAVE) && target != ToHwnd(tracked)) {
    {
      std::lock_guard<std::mutex> guard(s.lock);
      s.tracked = 0;
      s.trackFlags = 0;
    }
    KillTimer(ToHwnd(tracked), kHoverTimer);
    Queue(ToHwnd(tracked), WM_MOUSELEAVE, 0, 0, screen);
  } else if (tracked && target == ToHwnd(tracked) && (trackFlags & TME_HOVER) && message == WM_MOUSEMOVE) {
    SetTimer(target, kHoverTimer, hoverMs, HoverFired);
  }
  if (!target) return FALSE;
  // A disabled window (the owner of a modal dialog, say) takes no mouse input; a press on it
  // brings its dialog forward.
  if (!capture && !IsWindowEnabled(target)) {
    HWND box = IsDown(message) ? ModalBoxOf(GetAncestor(target, GA_ROOT)) : nullptr;
    if (box) SetForegroundWindow(box);
    return FALSE;
  }
  if (message != WM_MOUSEWHEEL)
    SendMessageW(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                 MAKELONG(static_cast<WORD>(hit), static_cast<WORD>(message)));
  if (IsDown(message)) {
    HWND root = GetAncestor(target, GA_ROOT);
    LRESULT answer = MA_ACTIVATE;
    if (!capture && message != WM_MOUSEWHEEL)
      answer = SendMessageW(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(root),
                            MAKELONG(static_cast<WORD>(hit), static_cast<WORD>(message)));
    bool activate = answer != MA_NOACTIVATE && answer != MA_NOACTIVATEANDEAT;
    if (activate && root && GetForegroundWindow() != root &&
        !(GetWindowLongW(root, GWL_EXSTYLE) & WS_EX_NOACTIVATE))
      SetForegroundWindow(root);
    if (answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT) return TRUE;
  }
  if (message == WM_MOUSEWHEEL)
    return Queue(target, message, (flags & 0xFFFF) | (static_cast<WPARAM>(data) & 0xFFFF0000),
                 PointParam(screen), screen);
  if (hit == HTCLIENT) {
    POINT client = screen;
    ScreenToClient(target, &client);
    return Queue(target, message, flags, PointParam(client), screen);
  }
  if (hit == HTCAPTION && message == WM_LBUTTONDOWN) {
    std::lock_guard<std::mutex> guard(s.lock);
    s.dragging = ToValue(target);
  }
  // The non-client messages lie 0x160 below their client ones.
  return Queue(target, message - (WM_MOUSEMOVE - WM_NCMOUSEMOVE), static_cast<WPARAM>(hit),
               PointParam(screen), screen);
}

namespace {

// Keys go to the focus window of the foreground window's thread, else to the foreground window.
HWND KeyTarget() {
  HWND foreground = GetForegroundWindow();
  if (!foreground) return nullptr;
  // A focus left on a window that cannot take keys (hidden, or disabled under a modal dialog)
  // would swallow the keys meant for the foreground window: they go to that window instead.
  if (std::shared_ptr<Window> w = LookupWindow(foreground); w && w->queue && w->queue->focus) {
    HWND focus = ToHwnd(w->queue->focus);
    HWND root = GetAncestor(focus, GA_ROOT);
    if (root == foreground || (IsWindowVisible(root) && IsWindowEnabled(root))) return focus;
  }
  return foreground;
}

}  // namespace

BOOL InjectKey(int virtualKey, bool down) {
  if (virtualKey <= 0 || virtualKey > 255) return FALSE;
  InputState& s = State();
  bool alt;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    BYTE& k = s.keys[virtualKey];
    if (down && !(k & 0x80)) k ^= 0x01;
    k = static_cast<BYTE>(down ? (k | 0x80) : (k & ~0x80));
    // The generic modifiers follow their left and right keys.
    auto generic = [&](int left, int right, int both) {
      if (virtualKey == left || virtualKey == right)
        s.keys[both] = static_cast<BYTE>((s.keys[both] & 0x01) | ((s.keys[left] | s.keys[right]) & 0x80));
    };
    generic(VK_LSHIFT, VK_RSHIFT, VK_SHIFT);
    generic(VK_LCONTROL, VK_RCONTROL, VK_CONTROL);
    generic(VK_LMENU, VK_RMENU, VK_MENU);
    alt = (s.keys[VK_MENU] & 0x80) != 0;
  }
  HWND target = KeyTarget();
  if (!target) return FALSE;
  bool sys = alt || virtualKey == VK_F10 || virtualKey == VK_MENU;
  UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  LPARAM lParam = 1 | (alt ? (1 << 29) : 0) | (down ? 0 : static_cast<LPARAM>(0xC0000000u));
  POINT cursor;
  GetCursorPos(&cursor);
  return Queue(target, message, static_cast<WPARAM>(virtualKey), lParam, cursor);
}

BOOL InjectChar(WCHAR ch) {
  if (!ch) return FALSE;
  HWND target = KeyTarget();
  if (!target) return FALSE;
  POINT cursor;
  GetCursorPos(&cursor);
  return Queue(target, WM_CHAR, static_cast<WPARAM>(ch), 1, cursor);
}

}  // namespace tx

namespace tx::user {

void RetargetInput(MSG* msg) {
  const UINT message = msg->message;
  if (message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK) {
    HWND target = GetCapture();
    if (!target && !IsWindow(msg->hwnd)) {
      // Aimed at a capture window since gone (a menu a press closed): the window under the pointer
      // takes it, if it takes the pointer at all.
      HWND under = WindowFromPoint(msg->pt);
      std::shared_ptr<Window> w = under ? LookupWindow(under) : nullptr;
      if (w && w->threadId == GetCurrentThreadId() && IsWindowEnabled(under) &&
          SendMessageW(under, WM_NCHITTEST, 0, PointParam(msg->pt)) == HTCLIENT)
        target = under;
    }
    if (!target || target == msg->hwnd) return;
    POINT client = msg->pt;
    ScreenToClient(target, &client);
    msg->hwnd = target;
    msg->lParam = PointParam(client);
    return;
  }
  if (message >= WM_KEYDOWN && message <= WM_SYSCHAR) {
    HWND target = KeyTarget();
    std::shared_ptr<Window> w = target ? LookupWindow(target) : nullptr;
    if (w && w->threadId == GetCurrentThreadId()) msg->hwnd = target;
  }
}

}  // namespace tx::user
