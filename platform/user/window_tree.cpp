// Parents, children and z-order, enumeration, and finding windows by class and title.
#include <algorithm>
#include <functional>

#include "platform/base/result.h"
#include "platform/base/wstr.h"
#include "platform/user/directory.h"
#include "platform/user/state.h"

using namespace tx::user;
using tx::EqualsNoCase;

namespace {

bool TitleMatches(const std::u16string& title, LPCWSTR wanted) {
  return !wanted || EqualsNoCase(title, wanted);
}

bool ClassMatchesLocal(const Window& w, LPCWSTR cls) {
  if (!cls) return true;
  if (IS_INTRESOURCE(cls)) return w.cls && w.cls->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(cls));
  return w.cls && EqualsNoCase(w.cls->name, cls);
}

}  // namespace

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
