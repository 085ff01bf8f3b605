// The window table, creation and destruction, the default window procedure, window data and text.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "platform/base/result.h"
#include "platform/base/wstr.h"
#include "platform/kernel/threads.h"
#include "platform/user/directory.h"
#include "platform/user/display.h"
#include "platform/user/hooks.h"
#include "platform/user/icons.h"
#include "platform/user/input.h"
#include "platform/user/metrics.h"
#include "platform/user/paint.h"
#include "platform/user/state.h"
#include "platform/user/surface.h"

namespace tx::user {

// Keeps the windows of this process in one table behind one mutex, and builds creation,
// destruction, the default procedure and the access to window data and text on it. A function
// ending in Locked expects its caller to hold that mutex, while window procedures are called with
// it released, because they come back into these functions and std::mutex cannot be taken twice by
// one thread. Creation enters the window into the table and its z-order list first and then runs
// the creation messages; destruction sends WM_DESTROY from the parent down, then WM_NCDESTROY from
// the children up, unlinking each window after its last message. PublishWindows follows once such
// a change is complete, and some queries fall back to FindForeign for handles the table does not
// hold.
Table& TheTable() {
  static Table* table = new Table;  // windows of threads that end late still unlink from it
  return *table;
}

// Answers null for a value that is no handle and for a handle not in the table. The shared pointer
// keeps the object alive once the lock is released, but the window may be unlinked from the table
// by then.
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
    // The procedure is copied under the lock and called after its release, since it may call back
    // into functions that take the same lock. A procedure replaced through SetWindowLongPtrW
    // therefore takes effect from the next message on.
    std::lock_guard<std::mutex> guard(TheTable().lock);
    proc = window->proc;
  }
  HWND hwnd = ToHwnd(window->handle);
  return proc ? proc(hwnd, message, wParam, lParam) : DefWindowProcW(hwnd, message, wParam, lParam);
}

std::u16string ClassKey(std::u16string_view name) {
  return ToUpper(name);
}

std::shared_ptr<WindowClass> FindClassLocked(Table& t, LPCWSTR name) {
  if (!name) return nullptr;
  // A class can be named by its atom, carried in the pointer value itself, which must not be read
  // as a string. The table is keyed by name, so an atom needs a scan; names are looked up in upper
  // case and so match without regard to case.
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

// Accepts a window of any thread of this process, so callers that need the calling thread's own
// window must compare threadId themselves, as DestroyWindow does.
std::shared_ptr<Window> OwnWindow(HWND hwnd) {
  std::shared_ptr<Window> w = LookupWindow(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// Message-only windows count as top-level too: their rect is not relative to another window, and
// walks up the parents end at them.
bool IsTopLevel(const Window& w) {
  return w.parent == 0 || w.parent == kMessageParent;
}

// The frame DefWindowProc leaves around the client area.
RECT FrameOf(DWORD style, DWORD exStyle) {
  // The heaviest border style wins, and the client edge adds to it. WS_CAPTION with WS_THICKFRAME
  // and WS_EX_CLIENTEDGE gives 4 + 2 = 6 on each side and 6 + 22 = 28 at the top.
  int border = 0;
  if (style & WS_THICKFRAME) {
    border = 4;
  } else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) {
    border = 3;
  } else if (style & WS_BORDER) {
    border = 1;
  }
  if (exStyle & WS_EX_CLIENTEDGE) border += 2;
  // WS_CAPTION is made of WS_BORDER and WS_DLGFRAME, so both bits must be set; testing for either
  // one would give a caption to windows that merely have a border.
  int caption = (style & WS_CAPTION) == WS_CAPTION ? ((exStyle & WS_EX_TOOLWINDOW) ? 16 : 22) : 0;
  return RECT{border, border + caption, border, border};
}

// The caption band and border of a top-level window with a caption: the title on the caption
// colour, the border in the frame colour.
void PaintCaption(HWND hwnd, DWORD style, DWORD exStyle, const std::u16string& title) {
  const RECT frame = FrameOf(style, exStyle);
  RECT window;
  if (!GetWindowRect(hwnd, &window)) return;
  const int width = window.right - window.left;
  const int height = window.bottom - window.top;
  HDC dc = GetWindowDC(hwnd);
  if (!dc) return;
  HBRUSH border = GetSysColorBrush(COLOR_WINDOWFRAME);
  // The top strip is frame.left thick and not frame.top, because frame.top also contains the
  // caption band. The caption rectangle below fills the rest, from frame.left down to frame.top.
  const RECT strips[] = {{0, 0, width, frame.left},
                         {0, height - frame.bottom, width, height},
                         {0, 0, frame.left, height},
                         {width - frame.right, 0, width, height}};
  for (const RECT& strip : strips) FillRect(dc, &strip, border);
  RECT caption{frame.left, frame.left, width - frame.right, frame.top};
  FillRect(dc, &caption, GetSysColorBrush(COLOR_ACTIVECAPTION));
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
  caption.left += 6;
  caption.right -= 6;
  DrawTextW(dc, title.c_str(), -1, &caption, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
  // The old font goes back into the device context before it is released, so the context is not
  // handed back with this selection.
  SelectObject(dc, oldFont);
  ReleaseDC(hwnd, dc);
}

// Origin of a window's client area, and of the window itself, in screen coordinates.
POINT ClientOriginLocked(Table& t, const Window& w);

// Calls ClientOriginLocked for the parent, which calls this again, up to the top-level window. A
// child's rect is relative to its parent's client area: with the parent at (100, 50), insets of 4
// left and 26 top, and the child at (10, 10), the child's origin is (114, 86).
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

// Client coordinates start at 0, 0, so right and bottom are the size. A window smaller than its
// frame gets an empty client area instead of a negative one: 5 wide with insets of 4 and 4 gives
// -3, which becomes 0.
RECT ClientRectOf(const Window& w) {
  LONG width = (w.rect.right - w.rect.left) - w.clientInset.left - w.clientInset.right;
  LONG height = (w.rect.bottom - w.rect.top) - w.clientInset.top - w.clientInset.bottom;
  return RECT{0, 0, std::max<LONG>(width, 0), std::max<LONG>(height, 0)};
}

// A window shows only if it and each parent up to the top-level window have WS_VISIBLE. A parent
// that is no longer in the table counts as hidden.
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

// The list that holds the window's z-order, front entry uppermost. It points into the table, so it
// may be used only while the lock is held, and it is null when the parent is gone.
std::vector<uint32_t>* SiblingsLocked(Table& t, const Window& w) {
  if (w.parent == kMessageParent) return &t.messageOnly;
  if (w.parent == 0) return &t.topLevel;
  auto it = t.windows.find(w.parent);
  return it == t.windows.end() ? nullptr : &it->second->children;
}

namespace {

// An owned window lies above its owner, as a dialog above the window it belongs to: a window
// placed below its owner goes just above it, and the windows a window owns (theirs too) follow
// it, in their order, to just above it.
void KeepOwnedAbove(Table& t, Window& w) {
  std::vector<uint32_t>& list = t.topLevel;
  // Follows the owners upwards, so windows owned indirectly count as well. The limit of 64 steps
  // ends the walk even if the owners form a loop, which owners set through SetWindowLongPtrW could
  // do.
  auto ownedBy = [&](uint32_t h, uint32_t owner) {
    for (int depth = 0; depth < 64; ++depth) {
      auto it = t.windows.find(h);
      if (it == t.windows.end() || !it->second->owner) return false;
      h = it->second->owner;
      if (h == owner) return true;
    }
    return false;
  };
  if (w.owner) {
    auto self = std::find(list.begin(), list.end(), w.handle);
    auto owner = std::find(list.begin(), list.end(), w.owner);
    // A smaller position is higher on the screen, so this is the case of a window below its owner.
    // The erase shifts the list, which is why the owner is searched again before the insert: [A,
    // B, D] with D owned by A becomes [D, A, B].
    if (self != list.end() && owner != list.end() && owner < self) {
      list.erase(self);
      list.insert(std::find(list.begin(), list.end(), w.owner), w.handle);
    }
  }
  std::vector<uint32_t> owned;
  for (uint32_t h : list) {
    if (ownedBy(h, w.handle)) owned.push_back(h);
  }
  if (owned.empty()) return;
  // The owned windows are taken out together and put back as a block, which keeps their order
  // among themselves. With D1 and D2 owned by W, [W, X, D1, D2] becomes [D1, D2, W, X].
  std::erase_if(list, [&](uint32_t h) { return std::find(owned.begin(), owned.end(), h) != owned.end(); });
  list.insert(std::find(list.begin(), list.end(), w.handle), owned.begin(), owned.end());
}

}  // namespace

// Topmost top-level windows stay above the others.
void InsertZLocked(Table& t, Window& w, std::vector<uint32_t>& list, bool bottom) {
  // Removing the handle first lets the same function insert a new window and move one already
  // listed, without a duplicate.
  std::erase(list, w.handle);
  if (&list == &t.topLevel) {
    bool topmost = w.exStyle & WS_EX_TOPMOST;
    auto pos = list.begin();
    // The topmost windows form a band at the front. A topmost window goes to the start or the end
    // of that band, another one just behind it or to the end of the list: putting B on top of [T1,
    // T2, A] gives [T1, T2, B, A]. The count test comes before operator[], which would otherwise
    // add an empty entry for an unknown handle.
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
    KeepOwnedAbove(t, w);
    return;
  }
  list.insert(bottom ? list.end() : list.begin(), w.handle);
}

// The caller must hold a shared pointer to w, since the erase drops the table's reference. The
// class count is the counterpart of the increment in CreateWindowExW.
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
  ForgetSurface(w->handle);
  ForgetRefusedMessages(w->handle);
  if (w->queue) {
    w->queue->RemoveWindow(w->handle);
    // The active and focus windows of a queue are changed only on the thread the window belongs
    // to; a child that goes with its parent may belong to another thread.
    if (w->threadId == GetCurrentThreadId()) {
      if (w->queue->active == w->handle) w->queue->active = 0;
      if (w->queue->focus == w->handle) w->queue->focus = 0;
    }
  }
}

// A window of the calling thread gets the message by a direct call; for another thread's window
// SendMessageW has the owning thread handle it.
LRESULT Send(const std::shared_ptr<Window>& w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (w->threadId == GetCurrentThreadId()) return CallProc(w, message, wParam, lParam);
  return SendMessageW(ToHwnd(w->handle), message, wParam, lParam);
}

void SendDestroy(const std::shared_ptr<Window>& w) {
  CallProc(w, WM_DESTROY, 0, 0);
  // The children are read after the parent's WM_DESTROY, so those its procedure destroyed itself
  // are not visited. Each handle is looked up again because a handler may also destroy its
  // siblings, and the destroying mark makes a nested DestroyWindow return at once.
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

// Children come first because unlinking a child needs its parent still in the table. For a parent
// P with a child C the whole order is WM_DESTROY to P, WM_DESTROY to C, WM_NCDESTROY to C,
// WM_NCDESTROY to P.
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

// Drops the windows of a thread without sending them messages. They are collected first because
// unlinking erases from the map being walked, and the collected pointers keep them alive until
// their surfaces are forgotten.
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
  for (auto& w : gone) ForgetSurface(w->handle);
  if (!gone.empty()) PublishWindows();
}

void RefreshPaintMarks(const std::shared_ptr<Window>& window) {
  // The needs of the whole subtree are worked out under the lock and passed to the queues after
  // its release. The subtree is walked because showing, hiding or locking a window decides for its
  // children too, and a false mark takes back an earlier one.
  std::vector<std::pair<std::shared_ptr<Window>, bool>> marks;
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    std::function<void(const std::shared_ptr<Window>&)> walk = [&](const std::shared_ptr<Window>& w) {
      // A locked window keeps its update region but gets no WM_PAINT until it is unlocked.
      marks.emplace_back(w, w->hasUpdate && VisibleLocked(t, *w) && !LockedLocked(t, *w));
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

// Replaces whatever was invalid before with the full client area, in the window and in all its
// descendants; windows with an empty client area are left as they are. Hidden windows are
// invalidated too, but RefreshPaintMarks asks for no painting until they show.
void InvalidateTree(const std::shared_ptr<Window>& w) {
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    std::function<void(Window&)> walk = [&](Window& win) {
      RECT client = ClientRectOf(win);
      if (client.right > 0 && client.bottom > 0) {
        win.update = client;
        win.updateRects = {client};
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

}  // namespace tx::user

using namespace tx::user;
using tx::EqualsNoCase;

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  // Children and message-only windows do not start the display, so a program that creates nothing
  // else runs without one.
  if (parent != HWND_MESSAGE && !(style & WS_CHILD)) StartDisplay();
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
      // Only a null parent is refused. A child created with the desktop as its parent passes and
      // is treated as top-level, since its parent stays 0.
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
  }
  bool overlapped = !(style & (WS_CHILD | WS_POPUP)) && w->parent == 0;
  // The default in x replaces y as well, and the default in width replaces height, whatever the
  // caller gave for them. On a 1920 by 1080 screen an overlapped window becomes 1440 by 810 at
  // (64, 64); child and popup windows get zeros.
  if (x == CW_USEDEFAULT) x = y = overlapped ? 64 : 0;
  if (width == CW_USEDEFAULT) {
    width = overlapped ? GetSystemMetrics(SM_CXSCREEN) * 3 / 4 : 0;
    height = overlapped ? GetSystemMetrics(SM_CYSCREEN) * 3 / 4 : 0;
  }
  w->handle = AllocateHandle();
  w->queue = CurrentQueue();
  w->threadId = GetCurrentThreadId();
  w->proc = w->cls->proc;
  // WS_VISIBLE is held back so that the window stays hidden through its creation messages;
  // ShowWindow at the end sets it, going by the style argument. Windows without WS_CHILD get
  // WS_CLIPSIBLINGS whether asked for or not.
  w->style = (style & ~WS_VISIBLE) | ((style & WS_CHILD) ? 0 : WS_CLIPSIBLINGS);
  w->exStyle = exStyle;
  w->instance = instance;
  // For a child window the menu argument carries the control id that GetDlgItem looks for.
  w->id = (style & WS_CHILD) ? reinterpret_cast<LONG_PTR>(menu) : 0;
  w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
  w->normalRect = w->rect;
  w->extra.assign(static_cast<size_t>(w->cls->wndExtra), 0);
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    // The window must be in the table before the hook and the first message run: they look it up
    // by its handle, and DefWindowProcW answers 0 for an unknown window, which would make
    // WM_NCCREATE fail.
    t.windows[w->handle] = w;
    ++w->cls->windows;
    if (std::vector<uint32_t>* siblings = SiblingsLocked(t, *w)) InsertZLocked(t, *w, *siblings, false);
  }
  HWND hwnd = ToHwnd(w->handle);
  // Carries the position and size with the defaults already resolved, but the style as the caller
  // gave it, WS_VISIBLE included.
  CREATESTRUCTW cs{param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                   windowName, className, exStyle};
  CBT_CREATEWNDW cbt{&cs, HWND_TOP};
  // A hook that answers nonzero refuses the window. Its procedure has seen no message yet, so it
  // is removed without WM_NCDESTROY.
  if (CallCbtHooks(HCBT_CREATEWND, reinterpret_cast<WPARAM>(hwnd), reinterpret_cast<LPARAM>(&cbt))) {
    RemoveWindow(w);
    return nullptr;
  }
  // After a refused WM_NCCREATE the procedure gets WM_NCDESTROY alone, so that it can free what it
  // attached; WM_DESTROY is left out.
  if (!CallProc(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    CallProc(w, WM_NCDESTROY, 0, 0);
    RemoveWindow(w);
    return nullptr;
  }
  // The procedure shrinks a copy of the window's rectangle to the client area, and the differences
  // are kept as insets. A 200 by 100 window at (0, 0) with a thick frame and a caption gets (4,
  // 26, 196, 96), hence insets of 4, 26, 4 and 4. The clamp keeps a client area from reaching
  // outside its window.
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
  // The procedure may have destroyed the window during WM_CREATE even though it did not answer -1.
  // The same is checked again after the last messages, so that no dead handle is returned.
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
  // A handler that calls DestroyWindow again for a window already going gets TRUE and the messages
  // are not repeated.
  if (w->destroying) return TRUE;
  // The hook is asked before anything is marked, so a refusal leaves the window as it was.
  if (CallCbtHooks(HCBT_DESTROYWND, reinterpret_cast<WPARAM>(hwnd), 0)) return FALSE;
  w->destroying = true;
  // The handles are copied out because each DestroyWindow below takes the lock and erases from the
  // map. Owned windows go before their owner is hidden and destroyed.
  std::vector<uint32_t> owned;
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    for (auto& [h, other] : t.windows) {
      if (other->owner == w->handle && !other->destroying) owned.push_back(h);
    }
  }
  for (uint32_t h : owned) DestroyWindow(ToHwnd(h));
  // The style is read anew by handle, as handlers of the owned windows have run meanwhile. A
  // visible window is hidden before WM_DESTROY, with its place, size and z-order untouched.
  if (StyleOf(hwnd) & WS_VISIBLE) {
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  SendDestroy(w);
  SendNcDestroy(w);
  PublishWindows();
  return TRUE;
}

// A handle missing from this process's table may still name a window of another process, which
// FindForeign looks up.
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
  // The shared pointer keeps the window object alive even if a message below destroys the window.
  // Where a case takes the lock and goes on to send messages or draw, it releases the lock first.
  std::shared_ptr<Window> w = LookupWindow(hwnd);
  if (!w) return 0;
  switch (message) {
    case WM_NCCREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
        std::lock_guard<std::mutex> guard(TheTable().lock);
        w->text = cs->lpszName;
      }
      // WM_NCCREATE must be answered with nonzero, or CreateWindowExW gives the window up.
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (r) {
        // Works for both forms of the message, because NCCALCSIZE_PARAMS begins with the same
        // rectangle. If the frame is larger than the window, the far edges are pulled back to the
        // near ones and the client area is empty.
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
    case WM_SETICON:
    case WM_GETICON: {
      // The window keeps the icons it is given; without a small one the big one serves.
      std::lock_guard<std::mutex> guard(TheTable().lock);
      // Every value but ICON_BIG selects the small slot. Setting an icon answers the one it
      // replaces, which the sender may then have to free.
      HICON& slot = wParam == ICON_BIG ? w->bigIcon : w->smallIcon;
      if (message == WM_SETICON)
        return reinterpret_cast<LRESULT>(std::exchange(slot, reinterpret_cast<HICON>(lParam)));
      if (wParam == ICON_SMALL2) return reinterpret_cast<LRESULT>(w->smallIcon ? w->smallIcon : w->bigIcon);
      return reinterpret_cast<LRESULT>(slot);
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
      // wParam counts the terminating zero: for the text "Hello" and a wParam of 4, three
      // characters and the zero are written and 3 is answered.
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
      // The low four bits of wParam are used by the system and are masked off before comparing.
      // Closing goes through WM_CLOSE, so the window's procedure can still decline.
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
    case WM_NCPAINT: {
      DWORD style, exStyle;
      std::u16string title;
      {
        std::lock_guard<std::mutex> guard(TheTable().lock);
        style = w->style;
        exStyle = w->exStyle;
        title = w->text;
      }
      if (!(style & WS_CHILD) && (style & WS_CAPTION) == WS_CAPTION) PaintCaption(hwnd, style, exStyle, title);
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Even with nothing to draw, the BeginPaint and EndPaint pair validates the update region;
      // without it WM_PAINT would keep coming.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = w->cls ? w->cls->background : nullptr;
      // Answering 0 tells the sender that the background was not erased.
      if (!brush || !wParam) return 0;
      auto value = reinterpret_cast<uintptr_t>(brush);
      // A class may give a system colour plus one in place of a brush handle: COLOR_WINDOW + 1 is
      // 6, which becomes colour 5 again here.
      if (value <= 31) brush = GetSysColorBrush(static_cast<int>(value) - 1);
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
      return 1;
    }
    case WM_SETCURSOR: {
      HWND parent = (w->style & WS_CHILD) ? GetParent(hwnd) : nullptr;
      // The parent is asked first, and its TRUE ends the matter, so a parent can override the
      // cursors of its children. Otherwise the class cursor serves in the client area and the
      // arrow outside it.
      if (parent && SendMessageW(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      if (LOWORD(lParam) == HTCLIENT && w->cls && w->cls->cursor) {
        SetCursor(w->cls->cursor);
        return TRUE;
      }
      if (LOWORD(lParam) != HTCLIENT) SetCursor(LoadCursorW(nullptr, IDC_ARROW));
      return FALSE;
    }
    case WM_NCLBUTTONDOWN:
    case WM_NCMOUSEMOVE:
    case WM_NCLBUTTONUP:
      if (wParam == HTCAPTION) {
        // The halves are screen coordinates and must be read as signed: 0xFFF6 is -10, a point
        // left of or above the origin.
        POINT at{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
        if (message == WM_NCLBUTTONDOWN)
          BeginCaptionDrag(hwnd, at);
        else
          ContinueCaptionDrag(hwnd, at, message == WM_NCLBUTTONUP);
      }
      return 0;
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!pos) return 0;
      // WM_MOVE and WM_SIZE are derived from this message, so a procedure that handles
      // WM_WINDOWPOSCHANGED without passing it on does not get them from here.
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
    case WM_NCHITTEST: {
      POINT at{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
      RECT wr;
      GetWindowRect(hwnd, &wr);
      // The right and bottom edges are exclusive: a window from 0 to 100 contains 99 but not 100.
      if (at.x < wr.left || at.y < wr.top || at.x >= wr.right || at.y >= wr.bottom) return HTNOWHERE;
      RECT inset;
      {
        std::lock_guard<std::mutex> guard(TheTable().lock);
        inset = w->clientInset;
      }
      // The client test uses the stored insets and comes before the caption test. A window that
      // answered WM_NCCALCSIZE with a larger client area thus gets HTCLIENT where the default
      // caption would lie.
      if (at.x >= wr.left + inset.left && at.x < wr.right - inset.right && at.y >= wr.top + inset.top &&
          at.y < wr.bottom - inset.bottom)
        return HTCLIENT;
      RECT frame = FrameOf(w->style, w->exStyle);
      // The caption band starts below the top border, whose thickness is frame.left. With a thick
      // frame and a caption, rows 0 to 3 are border and rows 4 to 25 are caption.
      if ((w->style & WS_CAPTION) == WS_CAPTION && at.y >= wr.top + frame.left && at.y < wr.top + frame.top)
        return HTCAPTION;
      return HTBORDER;
    }
    case WM_MOUSEACTIVATE: {
      // A child asks its parent first, as far up as a window that decides.
      if (w->style & WS_CHILD) {
        if (HWND parent = GetParent(hwnd)) {
          LRESULT answer = SendMessageW(parent, WM_MOUSEACTIVATE, wParam, lParam);
          if (answer) return answer;
        }
      }
      return MA_ACTIVATE;
    }
    case WM_QUERYENDSESSION:
    case WM_NCACTIVATE:
    case WM_DEVICECHANGE:
    case WM_POWERBROADCAST:
      // For these messages 0 would mean a refusal, such as stopping the end of the session or the
      // change of the caption's active state.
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
      // A top-level window answers its owner and a child its parent; a message-only window answers
      // 0, so the internal parent mark does not get out.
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
      // The whole value must fit into the extra bytes: where LONG_PTR takes 8 bytes, 16 extra
      // bytes allow the indexes 0 to 8. The copy by memcpy also allows indexes that are not
      // aligned.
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
    // The procedure gets a pointer to ss and may change styleNew, so what is stored below is its
    // value after the message and not the argument. The lock is released around both messages.
    Send(w, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
    {
      std::lock_guard<std::mutex> guard(TheTable().lock);
      (index == GWL_STYLE ? w->style : w->exStyle) = ss.styleNew;
    }
    Send(w, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
    // Turning WS_VISIBLE on or off decides whether this window and its children may get WM_PAINT.
    // The insets and the z-order are not worked out again here.
    if (index == GWL_STYLE && ((ss.styleOld ^ ss.styleNew) & WS_VISIBLE)) RefreshPaintMarks(w);
    return static_cast<LONG_PTR>(static_cast<LONG>(ss.styleOld));
  }
  std::lock_guard<std::mutex> guard(TheTable().lock);
  // The remaining values are swapped under the lock without a message. An answer of 0 can be the
  // old value as well as a failure.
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
  // Extra bytes are read as a LONG of 4 bytes, so the last 4 can be reached: with 12 extra bytes
  // index 8 works here but is out of range for GetWindowLongPtrW. Negative indexes go there and
  // have their result cut to a LONG.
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
    // Writes only the size of a LONG, leaving the bytes after it as they were; going through
    // SetWindowLongPtrW would overwrite them.
    std::memcpy(w->extra.data() + index, &value, sizeof value);
    return old;
  }
  return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  std::shared_ptr<Window> w = OwnWindow(hwnd);
  if (!w) return FALSE;
  // A null text is sent as an empty string. The result is the procedure's answer to WM_SETTEXT, so
  // a procedure that handles the message itself decides on both the text and the success.
  return static_cast<BOOL>(Send(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")));
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // Terminates the buffer before anything can fail, so the caller finds an empty string even for
  // an invalid window.
  buffer[0] = 0;
  std::u16string text;
  if (std::shared_ptr<Window> w = LookupWindow(hwnd)) {
    if (w->threadId == GetCurrentThreadId()) {
      // On the owning thread the procedure is asked, so a control that keeps its text elsewhere
      // can supply it.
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

// Uses the same three sources as GetWindowTextW: the procedure on the owning thread, the stored
// text for another thread, the published title for a foreign window. The terminating zero is not
// counted, so a buffer needs one more character.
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
  // Looks at direct children only, in z-order from the top, so of several controls with the same
  // id the uppermost is found and nested ones are not.
  for (uint32_t h : w->children) {
    auto it = t.windows.find(h);
    if (it != t.windows.end() && static_cast<int>(it->second->id) == id) return ToHwnd(h);
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND_USER);
  return nullptr;
}
