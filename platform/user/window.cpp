// Window classes, windows and their state.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/base/result.h"
#include "platform/base/wstr.h"
#include "platform/kernel/threads.h"
#include "platform/user/directory.h"
#include "platform/user/metrics.h"
#include "platform/user/state.h"

namespace tx::user {

Table& TheTable() {
  static Table* table = new Table;  // windows of threads that end late still unlink from it
  return *table;
}

std::shared_ptr<Window> FindWindowLocked(Table& table, HWND hwnd) {
  if (!IsHandleValue(hwnd)) return nullptr;
  auto it = table.windows.find(ToValue(hwnd));
  if (it == table.windows.end()) return nullptr;
  return it->second;
}

std::shared_ptr<Window> LookupWindow(HWND hwnd) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  return FindWindowLocked(t, hwnd);
}

LRESULT CallProc(const std::shared_ptr<Window>& window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc;
  {
    std::lock_guard<std::mutex> guard(TheTable().lock);
    proc = window->proc;
  }
  HWND hwnd = ToHwnd(window->handle);
  return proc ? proc(hwnd, message, wParam, lParam) : DefWindowProcW(hwnd, message, wParam, lParam);
}

namespace {

std::u16string ClassKey(std::u16string_view name) {
  return ToUpper(name);
}

std::shared_ptr<WindowClass> FindClassLocked(Table& t, LPCWSTR name) {
  if (!name) return nullptr;
  if (IS_INTRESOURCE(name)) {
    auto atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
    for (auto& [key, cls] : t.classes) {
      if (cls->atom == atom) return cls;
    }
    return nullptr;
  }
  auto it = t.classes.find(ClassKey(name));
  return it == t.classes.end() ? nullptr : it->second;
}

DWORD StyleOf(HWND hwnd) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  std::shared_ptr<Window> w = FindWindowLocked(t, hwnd);
  return w ? w->style : 0;
}

std::shared_ptr<Window> OwnWindow(HWND hwnd) {
  std::shared_ptr<Window> w = LookupWindow(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

bool IsTopLevel(const Window& w) {
  return w.parent == 0 || w.parent == kMessageParent;
}

// The frame DefWindowProc leaves around the client area.
RECT FrameOf(DWORD style, DWORD exStyle) {
  int border = 0;
  if (style & WS_THICKFRAME) {
    border = 4;
  } else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) {
    border = 3;
  } else if (style & WS_BORDER) {
    border = 1;
  }
  if (exStyle & WS_EX_CLIENTEDGE) border += 2;
  int caption = (style & WS_CAPTION) == WS_CAPTION ? ((exStyle & WS_EX_TOOLWINDOW) ? 16 : 22) : 0;
  return RECT{border, border + caption, border, border};
}

// Origin of a window's client area, and of the window itself, in screen coordinates.
POINT ClientOriginLocked(Table& t, const Window& w);

POINT WindowOriginLocked(Table& t, const Window& w) {
  POINT base{0, 0};
  if (!IsTopLevel(w)) {
    auto it = t.windows.find(w.parent);
    if (it != t.windows.end()) base = ClientOriginLocked(t, *it->second);
  }
  return POINT{base.x + w.rect.left, base.y + w.rect.top};
}

POINT ClientOriginLocked(Table& t, const Window& w) {
  POINT o = WindowOriginLocked(t, w);
  return POINT{o.x + w.clientInset.left, o.y + w.clientInset.top};
}

RECT ClientRectOf(const Window& w) {
  LONG width = (w.rect.right - w.rect.left) - w.clientInset.left - w.clientInset.right;
  LONG height = (w.rect.bottom - w.rect.top) - w.clientInset.top - w.clientInset.bottom;
  return RECT{0, 0, std::max<LONG>(width, 0), std::max<LONG>(height, 0)};
}

bool VisibleLocked(Table& t, const Window& w) {
  const Window* cur = &w;
  for (;;) {
    if (!(cur->style & WS_VISIBLE)) return false;
    if (IsTopLevel(*cur)) return true;
    auto it = t.windows.find(cur->parent);
    if (it == t.windows.end()) return false;
    cur = it->second.get();
  }
}

std::vector<uint32_t>* SiblingsLocked(Table& t, const Window& w) {
  if (w.parent == kMessageParent) return &t.messageOnly;
  if (w.parent == 0) return &t.topLevel;
  auto it = t.windows.find(w.parent);
  return it == t.windows.end() ? nullptr : &it->second->children;
}

// Topmost top-level windows stay above the others.
void InsertZLocked(Table& t, Window& w, std::vector<uint32_t>& list, bool bottom) {
  std::erase(list, w.handle);
  if (&list == &t.topLevel) {
    bool topmost = w.exStyle & WS_EX_TOPMOST;
    auto pos = list.begin();
    if (topmost) {
      if (bottom) {
        pos = std::find_if(list.begin(), list.end(), [&](uint32_t h) {
          return !(t.windows.count(h) && (t.windows[h]->exStyle & WS_EX_TOPMOST));
        });
      }
    } else {
      pos = std::find_if(list.begin(), list.end(), [&](uint32_t h) {
        return !(t.windows.count(h) && (t.windows[h]->exStyle & WS_EX_TOPMOST));
      });
      if (bottom) pos = list.end();
    }
    list.insert(pos, w.handle);
    return;
  }
  list.insert(bottom ? list.end() : list.begin(), w.handle);
}

void UnlinkLocked(Table& t, Window& w) {
  if (std::vector<uint32_t>* siblings = SiblingsLocked(t, w)) std::erase(*siblings, w.handle);
  if (w.cls) --w.cls->windows;
  t.windows.erase(w.handle);
}

void RemoveWindow(const std::shared_ptr<Window>& w) {
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    UnlinkLocked(t, *w);
  }
  if (w->queue) w->queue->RemoveWindow(w->handle);
}

LRESULT Send(const std::shared_ptr<Window>& w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (w->threadId == GetCurrentThreadId()) return CallProc(w, message, wParam, lParam);
  return SendMessageW(ToHwnd(w->handle), message, wParam, lParam);
}

void InvalidateTree(const std::shared_ptr<Window>& w);

void SendDestroy(const std::shared_ptr<Window>& w) {
  CallProc(w, WM_DESTROY, 0, 0);
  std::vector<uint32_t> children;
  {
    std::lock_guard<std::mutex> guard(TheTable().lock);
    children = w->children;
  }
  for (uint32_t h : children) {
    std::shared_ptr<Window> c = LookupWindow(ToHwnd(h));
    if (!c || c->destroying) continue;
    c->destroying = true;
    SendDestroy(c);
  }
}

void SendNcDestroy(const std::shared_ptr<Window>& w) {
  std::vector<uint32_t> children;
  {
    std::lock_guard<std::mutex> guard(TheTable().lock);
    children = w->children;
  }
  for (uint32_t h : children) {
    if (std::shared_ptr<Window> c = LookupWindow(ToHwnd(h))) SendNcDestroy(c);
  }
  CallProc(w, WM_NCDESTROY, 0, 0);
  RemoveWindow(w);
}

bool TitleMatches(const std::u16string& title, LPCWSTR wanted) {
  return !wanted || EqualsNoCase(title, wanted);
}

bool ClassMatchesLocal(const Window& w, LPCWSTR cls) {
  if (!cls) return true;
  if (IS_INTRESOURCE(cls)) return w.cls && w.cls->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(cls));
  return w.cls && EqualsNoCase(w.cls->name, cls);
}

}  // namespace

void DestroyThreadWindows(DWORD threadId) {
  std::vector<std::shared_ptr<Window>> gone;
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    for (auto& [h, w] : t.windows) {
      if (w->threadId == threadId) gone.push_back(w);
    }
    for (auto& w : gone) {
      w->destroying = true;
      UnlinkLocked(t, *w);
    }
  }
  if (!gone.empty()) PublishWindows();
}

void RefreshPaintMarks(const std::shared_ptr<Window>& window) {
  std::vector<std::pair<std::shared_ptr<Window>, bool>> marks;
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    std::function<void(const std::shared_ptr<Window>&)> walk = [&](const std::shared_ptr<Window>& w) {
      marks.emplace_back(w, w->hasUpdate && VisibleLocked(t, *w));
      for (uint32_t h : w->children) {
        auto it = t.windows.find(h);
        if (it != t.windows.end()) walk(it->second);
      }
    };
    walk(window);
  }
  for (auto& [w, needed] : marks) {
    if (w->queue) w->queue->MarkPaint(w->handle, needed);
  }
}

namespace {

void InvalidateTree(const std::shared_ptr<Window>& w) {
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    std::function<void(Window&)> walk = [&](Window& win) {
      RECT client = ClientRectOf(win);
      if (client.right > 0 && client.bottom > 0) {
        win.update = client;
        win.hasUpdate = true;
        win.erase = true;
      }
      for (uint32_t h : win.children) {
        auto it = t.windows.find(h);
        if (it != t.windows.end()) walk(*it->second);
      }
    };
    walk(*w);
  }
  RefreshPaintMarks(w);
}

}  // namespace

}  // namespace tx::user

using namespace tx::user;
using tx::EqualsNoCase;

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) ||
      !*wc->lpszClassName || wc->cbClsExtra < 0 || wc->cbWndExtra < 0 || wc->cbClsExtra > 40000 ||
      wc->cbWndExtra > 40000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  std::u16string key = ClassKey(wc->lpszClassName);
  if (t.classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto cls = std::make_shared<WindowClass>();
  cls->atom = t.nextAtom++;
  cls->name = wc->lpszClassName;
  cls->style = wc->style;
  cls->proc = wc->lpfnWndProc;
  cls->clsExtra = wc->cbClsExtra;
  cls->wndExtra = wc->cbWndExtra;
  cls->instance = wc->hInstance;
  cls->icon = wc->hIcon;
  cls->iconSmall = wc->hIconSm;
  cls->cursor = wc->hCursor;
  cls->background = wc->hbrBackground;
  if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) {
    cls->menuNameText = wc->lpszMenuName;
    cls->menuName = cls->menuNameText.c_str();
  } else {
    cls->menuName = wc->lpszMenuName;
  }
  cls->extra.assign(static_cast<size_t>(wc->cbClsExtra), 0);
  t.classes[key] = cls;
  return cls->atom;
}

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEXW ex{sizeof(WNDCLASSEXW), wc->style,        wc->lpfnWndProc,   wc->cbClsExtra,
                 wc->cbWndExtra,      wc->hInstance,    wc->hIcon,         wc->hCursor,
                 wc->hbrBackground,   wc->lpszMenuName, wc->lpszClassName, nullptr};
  return RegisterClassExW(&ex);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  std::shared_ptr<WindowClass> cls = FindClassLocked(t, className);
  if (!cls) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (cls->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  t.classes.erase(ClassKey(cls->name));
  return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, LPWNDCLASSEXW wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  std::shared_ptr<WindowClass> cls = FindClassLocked(t, className);
  if (!cls) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *wc = WNDCLASSEXW{sizeof(WNDCLASSEXW), cls->style,    cls->proc,         cls->clsExtra,
                    cls->wndExtra,       cls->instance, cls->icon,         cls->cursor,
                    cls->background,     cls->menuName, cls->name.c_str(), cls->iconSmall};
  return cls->atom;
}

BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSW wc) {
  WNDCLASSEXW ex{};
  if (!wc || !GetClassInfoExW(instance, className, &ex)) return FALSE;
  *wc = WNDCLASSW{ex.style, ex.lpfnWndProc, ex.cbClsExtra,    ex.cbWndExtra,   ex.hInstance,
                  ex.hIcon, ex.hCursor,     ex.hbrBackground, ex.lpszMenuName, ex.lpszClassName};
  return TRUE;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int size) {
  std::u16string name;
  if (std::shared_ptr<Window> w = LookupWindow(hwnd)) {
    name = w->cls ? w->cls->name : std::u16string();
  } else if (auto f = IsHandleValue(hwnd) ? FindForeign(ToValue(hwnd)) : std::nullopt) {
    name = f->className;
  } else {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (!buffer || size <= 0) return 0;
  int n = std::min<int>(static_cast<int>(name.size()), size - 1);
  std::copy_n(name.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

ULONG_PTR GetClassLongPtrW(HWND hwnd, int index) {
  std::shared_ptr<Window> w = OwnWindow(hwnd);
  if (!w || !w->cls) return 0;
  std::lock_guard<std::mutex> guard(TheTable().lock);
  WindowClass& c = *w->cls;
  switch (index) {
    case GCLP_MENUNAME:
      return reinterpret_cast<ULONG_PTR>(c.menuName);
    case GCLP_HBRBACKGROUND:
      return reinterpret_cast<ULONG_PTR>(c.background);
    case GCLP_HCURSOR:
      return reinterpret_cast<ULONG_PTR>(c.cursor);
    case GCLP_HICON:
      return reinterpret_cast<ULONG_PTR>(c.icon);
    case GCLP_HICONSM:
      return reinterpret_cast<ULONG_PTR>(c.iconSmall);
    case GCLP_HMODULE:
      return reinterpret_cast<ULONG_PTR>(c.instance);
    case GCL_CBWNDEXTRA:
      return static_cast<ULONG_PTR>(c.wndExtra);
    case GCL_CBCLSEXTRA:
      return static_cast<ULONG_PTR>(c.clsExtra);
    case GCLP_WNDPROC:
      return reinterpret_cast<ULONG_PTR>(c.proc);
    case GCL_STYLE:
      return c.style;
    case GCW_ATOM:
      return c.atom;
    default:
      if (index >= 0 && static_cast<size_t>(index) + sizeof(ULONG_PTR) <= c.extra.size()) {
        ULONG_PTR v;
        std::memcpy(&v, c.extra.data() + index, sizeof v);
        return v;
      }
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

ULONG_PTR SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  std::shared_ptr<Window> w = OwnWindow(hwnd);
  if (!w || !w->cls) return 0;
  ULONG_PTR old = GetClassLongPtrW(hwnd, index);
  std::lock_guard<std::mutex> guard(TheTable().lock);
  WindowClass& c = *w->cls;
  switch (index) {
    case GCLP_HBRBACKGROUND:
      c.background = reinterpret_cast<HBRUSH>(value);
      break;
    case GCLP_HCURSOR:
      c.cursor = reinterpret_cast<HCURSOR>(value);
      break;
    case GCLP_HICON:
      c.icon = reinterpret_cast<HICON>(value);
      break;
    case GCLP_HICONSM:
      c.iconSmall = reinterpret_cast<HICON>(value);
      break;
    case GCLP_WNDPROC:
      c.proc = reinterpret_cast<WNDPROC>(value);
      break;
    case GCL_STYLE:
      c.style = static_cast<UINT>(value);
      break;
    default:
      if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= c.extra.size()) {
        std::memcpy(c.extra.data() + index, &value, sizeof value);
        break;
      }
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
  return old;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  auto w = std::make_shared<Window>();
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    w->cls = FindClassLocked(t, className);
    if (!w->cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    if (parent == HWND_MESSAGE) {
      w->parent = kMessageParent;
    } else if (parent && ToValue(parent) != kDesktopHandle) {
      std::shared_ptr<Window> p = FindWindowLocked(t, parent);
      if (!p) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      if (style & WS_CHILD) {
        w->parent = p->handle;
      } else {
        // A top-level window's "parent" is its owner: the owner's own top-level window.
        while (!IsTopLevel(*p)) p = t.windows.at(p->parent);
        w->owner = p->handle;
      }
    } else if ((style & WS_CHILD) && !parent) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
  }
  bool overlapped = !(style & (WS_CHILD | WS_POPUP)) && w->parent == 0;
  if (x == CW_USEDEFAULT) x = y = overlapped ? 64 : 0;
  if (width == CW_USEDEFAULT) {
    width = overlapped ? GetSystemMetrics(SM_CXSCREEN) * 3 / 4 : 0;
    height = overlapped ? GetSystemMetrics(SM_CYSCREEN) * 3 / 4 : 0;
  }
  w->handle = AllocateHandle();
  w->queue = CurrentQueue();
  w->threadId = GetCurrentThreadId();
  w->proc = w->cls->proc;
  w->style = (style & ~WS_VISIBLE) | ((style & WS_CHILD) ? 0 : WS_CLIPSIBLINGS);
  w->exStyle = exStyle;
  w->instance = instance;
  w->id = (style & WS_CHILD) ? reinterpret_cast<LONG_PTR>(menu) : 0;
  w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
  w->normalRect = w->rect;
  w->extra.assign(static_cast<size_t>(w->cls->wndExtra), 0);
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    t.windows[w->handle] = w;
    ++w->cls->windows;
    if (std::vector<uint32_t>* siblings = SiblingsLocked(t, *w)) InsertZLocked(t, *w, *siblings, false);
  }
  HWND hwnd = ToHwnd(w->handle);
  CREATESTRUCTW cs{param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                   windowName, className, exStyle};
  if (!CallProc(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    CallProc(w, WM_NCDESTROY, 0, 0);
    RemoveWindow(w);
    return nullptr;
  }
  RECT client = w->rect;
  CallProc(w, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&client));
  {
    std::lock_guard<std::mutex> guard(TheTable().lock);
    w->clientInset = RECT{
        std::max<LONG>(client.left - w->rect.left, 0), std::max<LONG>(client.top - w->rect.top, 0),
        std::max<LONG>(w->rect.right - client.right, 0), std::max<LONG>(w->rect.bottom - client.bottom, 0)};
  }
  PublishWindows();
  if (CallProc(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  if (!IsWindow(hwnd)) return nullptr;
  RECT rc;
  GetClientRect(hwnd, &rc);
  CallProc(w, WM_SIZE, SIZE_RESTORED,
           static_cast<LPARAM>(MAKELONG(static_cast<WORD>(rc.right), static_cast<WORD>(rc.bottom))));
  POINT origin{w->rect.left + w->clientInset.left, w->rect.top + w->clientInset.top};
  CallProc(w, WM_MOVE, 0,
           static_cast<LPARAM>(MAKELONG(static_cast<WORD>(origin.x), static_cast<WORD>(origin.y))));
  if ((style & WS_VISIBLE) && w->parent != kMessageParent) ShowWindow(hwnd, SW_SHOW);
  return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
  std::shared_ptr<Window> w = OwnWindow(hwnd);
  if (!w) return FALSE;
  if (w->threadId != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (w->destroying) return TRUE;
  w->destroying = true;
  std::vector<uint32_t> owned;
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    for (auto& [h, other] : t.windows) {
      if (other->owner == w->handle && !other->destroying) owned.push_back(h);
    }
  }
  for (uint32_t h : owned) DestroyWindow(ToHwnd(h));
  if (StyleOf(hwnd) & WS_VISIBLE) {
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  SendDestroy(w);
  SendNcDestroy(w);
  PublishWindows();
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  if (!IsHandleValue(hwnd)) return FALSE;
  if (std::shared_ptr<Window> w = LookupWindow(hwnd)) return TRUE;
  return FindForeign(ToValue(hwnd)).has_value();
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  if (std::shared_ptr<Window> w = LookupWindow(hwnd)) {
    if (processId) *processId = static_cast<DWORD>(getpid());
    return w->threadId;
  }
  if (auto f = IsHandleValue(hwnd) ? FindForeign(ToValue(hwnd)) : std::nullopt) {
    if (processId) *processId = f->processId;
    return f->threadId;
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return 0;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Window> w = LookupWindow(hwnd);
  if (!w) return 0;
  switch (message) {
    case WM_NCCREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
        std::lock_guard<std::mutex> guard(TheTable().lock);
        w->text = cs->lpszName;
      }
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (r) {
        RECT f = FrameOf(w->style, w->exStyle);
        r->left += f.left;
        r->top += f.top;
        r->right -= f.right;
        r->bottom -= f.bottom;
        if (r->right < r->left) r->right = r->left;
        if (r->bottom < r->top) r->bottom = r->top;
      }
      return 0;
    }
    case WM_SETTEXT: {
      bool topLevel;
      {
        std::lock_guard<std::mutex> guard(TheTable().lock);
        w->text = lParam ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string();
        topLevel = IsTopLevel(*w);
      }
      if (topLevel) PublishWindows();
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<LPWSTR>(lParam);
      if (!buffer || wParam == 0) return 0;
      std::lock_guard<std::mutex> guard(TheTable().lock);
      size_t n = std::min<size_t>(w->text.size(), wParam - 1);
      std::copy_n(w->text.data(), n, buffer);
      buffer[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard<std::mutex> guard(TheTable().lock);
      return static_cast<LRESULT>(w->text.size());
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          SendMessageW(hwnd, WM_CLOSE, 0, 0);
          break;
        case SC_MINIMIZE:
          ShowWindow(hwnd, SW_MINIMIZE);
          break;
        case SC_MAXIMIZE:
          ShowWindow(hwnd, SW_MAXIMIZE);
          break;
        case SC_RESTORE:
          ShowWindow(hwnd, SW_RESTORE);
          break;
        default:
          break;
      }
      return 0;
    case WM_PAINT:
      ValidateRect(hwnd, nullptr);
      return 0;
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!pos) return 0;
      if (!(pos->flags & SWP_NOMOVE)) {
        POINT origin;
        {
          std::lock_guard<std::mutex> guard(TheTable().lock);
          origin = POINT{w->rect.left + w->clientInset.left, w->rect.top + w->clientInset.top};
        }
        SendMessageW(hwnd, WM_MOVE, 0,
                     static_cast<LPARAM>(MAKELONG(static_cast<WORD>(origin.x), static_cast<WORD>(origin.y))));
      }
      if (!(pos->flags & SWP_NOSIZE)) {
        RECT rc;
        GetClientRect(hwnd, &rc);
        WPARAM kind = (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
        SendMessageW(
            hwnd, WM_SIZE, kind,
            static_cast<LPARAM>(MAKELONG(static_cast<WORD>(rc.right), static_cast<WORD>(rc.bottom))));
      }
      return 0;
    }
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_MOUSEACTIVATE:
      return 1;  // MA_ACTIVATE
    case WM_QUERYENDSESSION:
    case WM_NCACTIVATE:
    case WM_DEVICECHANGE:
    case WM_POWERBROADCAST:
      return TRUE;
    default:
      return 0;
  }
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  std::shared_ptr<Window> w = OwnWindow(hwnd);
  if (!w) return 0;
  std::lock_guard<std::mutex> guard(TheTable().lock);
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
      return static_cast<LONG_PTR>(w->parent == 0 ? w->owner : w->parent == kMessageParent ? 0 : w->parent);
    case GWLP_ID:
      return w->id;
    case GWL_STYLE:
      return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWLP_USERDATA:
      return w->userData;
    default:
      if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        LONG_PTR v;
        std::memcpy(&v, w->extra.data() + index, sizeof v);
        return v;
      }
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  std::shared_ptr<Window> w = OwnWindow(hwnd);
  if (!w) return 0;
  if (index == GWL_STYLE || index == GWL_EXSTYLE) {
    STYLESTRUCT ss{};
    {
      std::lock_guard<std::mutex> guard(TheTable().lock);
      ss.styleOld = index == GWL_STYLE ? w->style : w->exStyle;
    }
    ss.styleNew = static_cast<DWORD>(value);
    Send(w, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
    {
      std::lock_guard<std::mutex> guard(TheTable().lock);
      (index == GWL_STYLE ? w->style : w->exStyle) = ss.styleNew;
    }
    Send(w, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
    if (index == GWL_STYLE && ((ss.styleOld ^ ss.styleNew) & WS_VISIBLE)) RefreshPaintMarks(w);
    return static_cast<LONG_PTR>(static_cast<LONG>(ss.styleOld));
  }
  std::lock_guard<std::mutex> guard(TheTable().lock);
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_ID:
      old = w->id;
      w->id = value;
      return old;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
    case GWLP_HWNDPARENT:
      old = static_cast<LONG_PTR>(w->owner);
      if (w->parent == 0) w->owner = static_cast<uint32_t>(value);
      return old;
    default:
      if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        std::memcpy(&old, w->extra.data() + index, sizeof old);
        std::memcpy(w->extra.data() + index, &value, sizeof value);
        return old;
      }
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

LONG GetWindowLongW(HWND hwnd, int index) {
  if (index >= 0) {
    std::shared_ptr<Window> w = OwnWindow(hwnd);
    if (!w) return 0;
    std::lock_guard<std::mutex> guard(TheTable().lock);
    if (static_cast<size_t>(index) + sizeof(LONG) > w->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    LONG v;
    std::memcpy(&v, w->extra.data() + index, sizeof v);
    return v;
  }
  return static_cast<LONG>(GetWindowLongPtrW(hwnd, index));
}

LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
  if (index >= 0) {
    std::shared_ptr<Window> w = OwnWindow(hwnd);
    if (!w) return 0;
    std::lock_guard<std::mutex> guard(TheTable().lock);
    if (static_cast<size_t>(index) + sizeof(LONG) > w->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    LONG old;
    std::memcpy(&old, w->extra.data() + index, sizeof old);
    std::memcpy(w->extra.data() + index, &value, sizeof value);
    return old;
  }
  return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  std::shared_ptr<Window> w = OwnWindow(hwnd);
  if (!w) return FALSE;
  return static_cast<BOOL>(Send(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")));
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  std::u16string text;
  if (std::shared_ptr<Window> w = LookupWindow(hwnd)) {
    if (w->threadId == GetCurrentThreadId()) {
      return static_cast<int>(
          CallProc(w, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
    }
    // A window of another thread answers from its stored text, so that a busy owner cannot block.
    std::lock_guard<std::mutex> guard(TheTable().lock);
    text = w->text;
  } else if (auto f = IsHandleValue(hwnd) ? FindForeign(ToValue(hwnd)) : std::nullopt) {
    text = f->title;
  } else {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  int n = std::min<int>(static_cast<int>(text.size()), size - 1);
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

int GetWindowTextLengthW(HWND hwnd) {
  if (std::shared_ptr<Window> w = LookupWindow(hwnd)) {
    if (w->threadId == GetCurrentThreadId()) return static_cast<int>(CallProc(w, WM_GETTEXTLENGTH, 0, 0));
    std::lock_guard<std::mutex> guard(TheTable().lock);
    return static_cast<int>(w->text.size());
  }
  if (auto f = IsHandleValue(hwnd) ? FindForeign(ToValue(hwnd)) : std::nullopt) {
    return static_cast<int>(f->title.size());
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return 0;
}

int GetDlgCtrlID(HWND hwnd) {
  std::shared_ptr<Window> w = OwnWindow(hwnd);
  if (!w) return 0;
  std::lock_guard<std::mutex> guard(TheTable().lock);
  return IsTopLevel(*w) ? 0 : static_cast<int>(w->id);
}

HWND GetDlgItem(HWND dialog, int id) {
  std::shared_ptr<Window> w = OwnWindow(dialog);
  if (!w) return nullptr;
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  for (uint32_t h : w->children) {
    auto it = t.windows.find(h);
    if (it != t.windows.end() && static_cast<int>(it->second->id) == id) return ToHwnd(h);
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND_USER);
  return nullptr;
}

HWND GetParent(HWND hwnd) {
  std::shared_ptr<Window> w = OwnWindow(hwnd);
  if (!w) return nullptr;
  std::lock_guard<std::mutex> guard(TheTable().lock);
  if (w->parent == kMessageParent) return nullptr;
  if (w->parent == 0) return (w->style & WS_POPUP) || w->owner ? ToHwnd(w->owner) : nullptr;
  return ToHwnd(w->parent);
}

HWND SetParent(HWND child, HWND newParent) {
  std::shared_ptr<Window> w = OwnWindow(child);
  if (!w) return nullptr;
  uint32_t target = 0;
  if (newParent == HWND_MESSAGE) {
    target = kMessageParent;
  } else if (newParent && ToValue(newParent) != kDesktopHandle) {
    std::shared_ptr<Window> p = OwnWindow(newParent);
    if (!p) return nullptr;
    target = p->handle;
  }
  uint32_t old;
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    for (uint32_t cur = target; cur != 0 && cur != kMessageParent;) {
      if (cur == w->handle) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      auto it = t.windows.find(cur);
      cur = it == t.windows.end() ? 0 : it->second->parent;
    }
    old = w->parent;
    if (std::vector<uint32_t>* siblings = SiblingsLocked(t, *w)) std::erase(*siblings, w->handle);
    w->parent = target;
    if (std::vector<uint32_t>* siblings = SiblingsLocked(t, *w)) InsertZLocked(t, *w, *siblings, false);
  }
  PublishWindows();
  RefreshPaintMarks(w);
  return old == 0 ? ToHwnd(kDesktopHandle) : old == kMessageParent ? HWND_MESSAGE : ToHwnd(old);
}

BOOL IsChild(HWND parent, HWND hwnd) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  std::shared_ptr<Window> w = FindWindowLocked(t, hwnd);
  while (w && !IsTopLevel(*w)) {
    if (w->parent == ToValue(parent)) return TRUE;
    auto it = t.windows.find(w->parent);
    w = it == t.windows.end() ? nullptr : it->second;
  }
  return FALSE;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  std::shared_ptr<Window> w = FindWindowLocked(t, hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (flags == GA_PARENT) {
    if (w->parent == 0) return ToHwnd(kDesktopHandle);
    return w->parent == kMessageParent ? HWND_MESSAGE : ToHwnd(w->parent);
  }
  while (!IsTopLevel(*w)) w = t.windows.at(w->parent);
  if (flags == GA_ROOTOWNER) {
    while (w->owner && t.windows.count(w->owner)) w = t.windows.at(w->owner);
  }
  return ToHwnd(w->handle);
}

HWND GetWindow(HWND hwnd, UINT command) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  std::shared_ptr<Window> w = FindWindowLocked(t, hwnd);
  if (!w) {
    if (ToValue(hwnd) == kDesktopHandle && command == GW_CHILD) {
      return t.topLevel.empty() ? nullptr : ToHwnd(t.topLevel.front());
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (command == GW_CHILD) return w->children.empty() ? nullptr : ToHwnd(w->children.front());
  if (command == GW_OWNER) return w->owner ? ToHwnd(w->owner) : nullptr;
  std::vector<uint32_t>* siblings = SiblingsLocked(t, *w);
  if (!siblings || siblings->empty()) return nullptr;
  auto it = std::find(siblings->begin(), siblings->end(), w->handle);
  switch (command) {
    case GW_HWNDFIRST:
      return ToHwnd(siblings->front());
    case GW_HWNDLAST:
      return ToHwnd(siblings->back());
    case GW_HWNDNEXT:
      return it == siblings->end() || it + 1 == siblings->end() ? nullptr : ToHwnd(*(it + 1));
    case GW_HWNDPREV:
      return it == siblings->begin() || it == siblings->end() ? nullptr : ToHwnd(*(it - 1));
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HWND GetTopWindow(HWND hwnd) {
  return GetWindow(hwnd ? hwnd : ToHwnd(kDesktopHandle), GW_CHILD);
}

HWND GetDesktopWindow() {
  return ToHwnd(kDesktopHandle);
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  std::vector<uint32_t> order;
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    std::function<void(const std::vector<uint32_t>&)> walk = [&](const std::vector<uint32_t>& list) {
      for (uint32_t h : list) {
        order.push_back(h);
        auto it = t.windows.find(h);
        if (it != t.windows.end()) walk(it->second->children);
      }
    };
    if (!parent || ToValue(parent) == kDesktopHandle) {
      walk(t.topLevel);
    } else if (std::shared_ptr<Window> w = FindWindowLocked(t, parent)) {
      walk(w->children);
    } else {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
  }
  for (uint32_t h : order) {
    if (!LookupWindow(ToHwnd(h))) continue;
    if (!proc(ToHwnd(h), lParam)) break;
  }
  return TRUE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  std::vector<uint32_t> order;
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    order = t.topLevel;
  }
  for (const ForeignWindow& f : ForeignWindows()) {
    if (f.parent == 0) order.push_back(f.handle);
  }
  for (uint32_t h : order) {
    if (!proc(ToHwnd(h), lParam)) return FALSE;
  }
  return TRUE;
}

HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName) {
  bool messageOnly = parent == HWND_MESSAGE;
  bool topLevel = messageOnly || !parent || ToValue(parent) == kDesktopHandle;
  std::vector<uint32_t> candidates;
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    const std::vector<uint32_t>* list = nullptr;
    if (messageOnly) {
      list = &t.messageOnly;
    } else if (topLevel) {
      list = &t.topLevel;
    } else if (std::shared_ptr<Window> p = FindWindowLocked(t, parent)) {
      list = &p->children;
    } else {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    for (uint32_t h : *list) {
      auto it = t.windows.find(h);
      if (it == t.windows.end() || it->second->destroying) continue;
      if (ClassMatchesLocal(*it->second, className) && TitleMatches(it->second->text, windowName)) {
        candidates.push_back(h);
      }
    }
  }
  if (topLevel && !(className && IS_INTRESOURCE(className))) {
    std::vector<ForeignWindow> foreign = ForeignWindows();
    // Newer windows first: handles grow with creation across the session.
    std::sort(foreign.begin(), foreign.end(),
              [](const ForeignWindow& a, const ForeignWindow& b) { return a.handle > b.handle; });
    for (const ForeignWindow& f : foreign) {
      if (f.parent != (messageOnly ? kMessageParent : 0)) continue;
      if (className && !EqualsNoCase(f.className, className)) continue;
      if (!TitleMatches(f.title, windowName)) continue;
      candidates.push_back(f.handle);
    }
  }
  auto it = candidates.begin();
  if (childAfter) {
    it = std::find(candidates.begin(), candidates.end(), ToValue(childAfter));
    if (it != candidates.end()) ++it;
  }
  if (it == candidates.end()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return ToHwnd(*it);
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  return FindWindowExW(nullptr, nullptr, className, windowName);
}

BOOL ShowWindow(HWND hwnd, int command) {
  std::shared_ptr<Window> w = OwnWindow(hwnd);
  if (!w) return FALSE;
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
    w->style = (w->style | add) & ~remove;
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
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  std::shared_ptr<Window> w = FindWindowLocked(t, hwnd);
  return w && VisibleLocked(t, *w);
}

BOOL IsIconic(HWND hwnd) {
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
  {
    std::lock_guard<std::mutex> guard(TheTable().lock);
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
  }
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
  {
    std::lock_guard<std::mutex> guard(TheTable().lock);
    RECT client = ClientRectOf(*w);
    RECT r = rect ? *rect : client;
    r = RECT{std::max(r.left, client.left), std::max(r.top, client.top), std::min(r.right, client.right),
             std::min(r.bottom, client.bottom)};
    if (r.right > r.left && r.bottom > r.top) {
      if (w->hasUpdate) {
        w->update = RECT{std::min(w->update.left, r.left), std::min(w->update.top, r.top),
                         std::max(w->update.right, r.right), std::max(w->update.bottom, r.bottom)};
      } else {
        w->update = r;
        w->hasUpdate = true;
      }
      w->erase = w->erase || erase;
    }
  }
  RefreshPaintMarks(w);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  std::shared_ptr<Window> w = OwnWindow(hwnd);
  if (!w) return FALSE;
  {
    std::lock_guard<std::mutex> guard(TheTable().lock);
    // The region is kept as a rectangle: validating a part that covers it clears it.
    if (!rect || (rect->left <= w->update.left && rect->top <= w->update.top &&
                  rect->right >= w->update.right && rect->bottom >= w->update.bottom)) {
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
    needed = w->hasUpdate && VisibleLocked(t, *w);
  }
  if (needed) Send(w, WM_PAINT, 0, 0);
  return TRUE;
}
