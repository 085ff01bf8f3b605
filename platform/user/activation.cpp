// Activation, focus and the foreground window, and the calls that reach windows of other threads
// and processes through their owners.
#include <atomic>

#include "platform/base/result.h"
#include "platform/kernel/threads.h"
#include "platform/user/directory.h"
#include "platform/user/state.h"

using namespace tx::user;

namespace {

std::atomic<uint32_t> g_foreground{0};

// Windows of another thread may not be activated or focused from this one.
std::shared_ptr<Window> ThreadWindow(HWND hwnd) {
  std::shared_ptr<Window> w = OwnWindow(hwnd);
  if (w && w->threadId != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return w;
}

bool Inside(uint32_t window, uint32_t root) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  for (uint32_t cur = window; cur != 0 && cur != kMessageParent;) {
    if (cur == root) return true;
    auto it = t.windows.find(cur);
    cur = it == t.windows.end() ? 0 : it->second->parent;
  }
  return false;
}

// The program comes to the foreground from another (or from none): its top-level windows of the
// thread hear WM_ACTIVATEAPP first, as they would on Windows before the activation itself.
void TellAppActivated(DWORD threadId) {
  std::vector<std::shared_ptr<Window>> windows;
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    for (uint32_t h : t.topLevel) {
      auto it = t.windows.find(h);
      if (it != t.windows.end() && it->second->threadId == threadId) windows.push_back(it->second);
    }
  }
  for (const std::shared_ptr<Window>& w : windows) Send(w, WM_ACTIVATEAPP, TRUE, 0);
}

}  // namespace

HWND SetActiveWindow(HWND hwnd) {
  std::shared_ptr<ThreadQueue> q = CurrentQueue();
  HWND old = q->active ? ToHwnd(q->active) : nullptr;
  std::shared_ptr<Window> root;
  if (hwnd) {
    std::shared_ptr<Window> w = ThreadWindow(hwnd);
    if (!w) return nullptr;
    root = LookupWindow(GetAncestor(hwnd, GA_ROOT));
    if (!root || root->parent == kMessageParent) return nullptr;
  }
  uint32_t next = root ? root->handle : 0;
  if (next == q->active) return old;
  q->active = next;
  // The keys are the foreground thread's: the window it activates takes them with Alt up, and is
  // the foreground window when the foreground window owns it (a box over it) or it owns that one
  // (the box ended).
  if (std::shared_ptr<Window> foreground = LookupWindow(ToHwnd(g_foreground.load()));
      foreground && foreground->threadId == GetCurrentThreadId()) {
    ReleaseAlt();
    bool follows = false;
    if (root) {
      Table& t = TheTable();
      std::lock_guard<std::mutex> guard(t.lock);
      follows = root->owner == foreground->handle || foreground->owner == root->handle;
    }
    if (follows) g_foreground = next;
  }
  if (std::shared_ptr<Window> before = LookupWindow(old)) {
    Send(before, WM_NCACTIVATE, FALSE, 0);
    Send(before, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(root ? ToHwnd(root->handle) : nullptr));
  }
  if (root) {
    Send(root, WM_NCACTIVATE, TRUE, 0);
    Send(root, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
    {
      Table& t = TheTable();
      std::lock_guard<std::mutex> guard(t.lock);
      if (root->owner) {
        auto it = t.windows.find(root->owner);
        if (it != t.windows.end()) it->second->lastActivePopup = root->handle;
      }
    }
    if (q->active == root->handle && !Inside(q->focus, root->handle)) SetFocus(ToHwnd(root->handle));
  }
  return old;
}

HWND GetActiveWindow() {
  std::shared_ptr<ThreadQueue> q = CurrentQueue();
  return q->active && LookupWindow(ToHwnd(q->active)) ? ToHwnd(q->active) : nullptr;
}

HWND SetFocus(HWND hwnd) {
  std::shared_ptr<ThreadQueue> q = CurrentQueue();
  HWND old = q->focus && LookupWindow(ToHwnd(q->focus)) ? ToHwnd(q->focus) : nullptr;
  HWND previous = old;
  std::shared_ptr<Window> w;
  if (hwnd) {
    w = ThreadWindow(hwnd);
    if (!w) return nullptr;
    HWND root = GetAncestor(hwnd, GA_ROOT);
    if (root && ToValue(root) != q->active) {
      SetActiveWindow(root);
      if (q->focus == w->handle) return previous;
      // The activation moved the focus already: that window now loses it.
      old = q->focus && LookupWindow(ToHwnd(q->focus)) ? ToHwnd(q->focus) : nullptr;
    }
  }
  if (old == hwnd) return previous;
  q->focus = w ? w->handle : 0;
  if (std::shared_ptr<Window> before = LookupWindow(old))
    Send(before, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (w && q->focus == w->handle) Send(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return previous;
}

HWND GetFocus() {
  std::shared_ptr<ThreadQueue> q = CurrentQueue();
  return q->focus && LookupWindow(ToHwnd(q->focus)) ? ToHwnd(q->focus) : nullptr;
}

BOOL SetForegroundWindow(HWND hwnd) {
  LRESULT result = 0;
  if (!CallWindowOp(hwnd, kOpSetForeground, 0, &result)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return static_cast<BOOL>(result);
}

HWND GetForegroundWindow() {
  uint32_t h = g_foreground.load();
  return h && LookupWindow(ToHwnd(h)) ? ToHwnd(h) : nullptr;
}

HWND tx::user::ModalBoxOf(HWND root) {
  if (!root || IsWindowEnabled(root)) return nullptr;
  HWND popup = GetLastActivePopup(root);
  return popup != root ? popup : nullptr;
}

HWND GetLastActivePopup(HWND hwnd) {
  LRESULT result = 0;
  if (!CallWindowOp(hwnd, kOpLastActivePopup, 0, &result)) return hwnd;
  return reinterpret_cast<HWND>(result);
}

LRESULT tx::user::RunWindowOp(HWND hwnd, UINT op, WPARAM wParam) {
  std::shared_ptr<Window> w = LookupWindow(hwnd);
  if (!w) return 0;
  switch (op) {
    case kOpShowWindow:
      return ShowWindow(hwnd, static_cast<int>(wParam));
    case kOpIsIconic:
      return IsIconic(hwnd);
    case kOpIsVisible:
      return IsWindowVisible(hwnd);
    case kOpSetForeground: {
      HWND root = GetAncestor(hwnd, GA_ROOT);
      if (!root) return FALSE;
      if (!GetForegroundWindow()) TellAppActivated(GetCurrentThreadId());
      BringWindowToTop(root);
      SetActiveWindow(root);
      g_foreground = ToValue(root);
      return TRUE;
    }
    case kOpLastActivePopup: {
      Table& t = TheTable();
      std::lock_guard<std::mutex> guard(t.lock);
      auto it = t.windows.find(w->lastActivePopup);
      if (it != t.windows.end() && it->second->owner == w->handle && (it->second->style & WS_VISIBLE) &&
          !(it->second->style & WS_DISABLED)) {
        return static_cast<LRESULT>(it->second->handle);
      }
      return static_cast<LRESULT>(w->handle);
    }
    default:
      return 0;
  }
}

bool tx::user::CallWindowOp(HWND hwnd, UINT op, WPARAM wParam, LRESULT* result) {
  // A hung owner must not hang the caller: these calls give up after five seconds.
  constexpr UINT kMs = 5000;
  if (std::shared_ptr<Window> w = LookupWindow(hwnd)) {
    if (w->threadId == GetCurrentThreadId()) {
      *result = RunWindowOp(hwnd, op, wParam);
      return true;
    }
    return SendToThread(w, op, wParam, 0, SMTO_ABORTIFHUNG, kMs, result);
  }
  if (!IsHandleValue(hwnd)) return false;
  std::optional<ForeignWindow> f = FindForeign(ToValue(hwnd));
  return f && RemoteSend(*f, op, wParam, 0, SMTO_ABORTIFHUNG, kMs, result);
}
