/*
 * Keeps menus as lists of items behind handles, and shows one as a modal popup window. A handle is
 * a key into a locked table shared by the process; the calls that edit or query a menu turn it
 * into a shared Menu, most of them through a common search by position or command id. Menus are
 * built item by item or parsed from a module's resource text. Tracking first offers the menu's
 * commands to a dialog script, and only without an answer opens the popup, whose window procedure
 * records the choice in a per-thread state that the modal loop watches.
 */
#include "platform/user/controls_menu.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/resource.h"
#include "platform/base/wstr.h"
#include "platform/kernel/module.h"
#include "platform/user/controls_basic.h"
#include "platform/user/controls_dialog.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/metrics.h"
#include "platform/user/paint.h"

namespace {

// An item has either a popup or a command id, not both: MakeItem fills one and leaves the other at
// its default.
struct Item {
  UINT flags = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_SEPARATOR, MF_POPUP
  UINT id = 0;
  HMENU popup = nullptr;
  std::u16string text;
  // Both bitmaps are borrowed: SetMenuItemBitmaps stores the handles, and destroying the menu does
  // not delete them, so the caller must keep them alive while the menu uses them.
  HBITMAP unchecked = nullptr;
  HBITMAP checked = nullptr;
};

struct Menu {
  std::vector<Item> items;
};

// The lock covers the two maps and the counter, not the items inside a Menu. It is not recursive,
// so no function that takes it may be called while it is held.
struct Table {
  std::mutex lock;
  std::map<uintptr_t, std::shared_ptr<Menu>> menus;
  // Handles are counted upwards and not handed out again, so the handle of a destroyed menu finds
  // nothing instead of reaching a newer menu.
  uintptr_t next = 0x5000;
  std::map<HWND, HMENU> systemMenus;
};

// Allocated once and never deleted, so menu calls made from other static destructors at exit still
// find the table.
Table& TheTable() {
  static auto* t = new Table;
  return *t;
}

// Returns a shared pointer so that the Menu outlives the lock, and even a DestroyMenu made while
// the caller is working on it.
std::shared_ptr<Menu> Find(HMENU h) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.menus.find(reinterpret_cast<uintptr_t>(h));
  return it == t.menus.end() ? nullptr : it->second;
}

HMENU NewMenu() {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  uintptr_t h = t.next++;
  t.menus[h] = std::make_shared<Menu>();
  return reinterpret_cast<HMENU>(h);
}

// The item at a position, or the item with a command id anywhere in the menu tree.
Item* Locate(HMENU menu, UINT position, UINT flags, std::shared_ptr<Menu>* owner = nullptr,
             size_t* index = nullptr) {
  std::shared_ptr<Menu> m = Find(menu);
  if (!m) return nullptr;
  // A position counts only in the menu itself, separators included; the search through nested
  // menus is for command ids.
  if (flags & MF_BYPOSITION) {
    if (position >= m->items.size()) return nullptr;
    if (owner) *owner = m;
    if (index) *index = position;
    return &m->items[position];
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    Item& item = m->items[i];
    // Separators and popup items keep id 0, so they are passed over here; otherwise a search for
    // command 0 would stop at them. The search is depth-first and the first match wins, with owner
    // set to the nested menu that holds it.
    if (!(item.flags & MF_POPUP) && !(item.flags & MF_SEPARATOR) && item.id == position) {
      if (owner) *owner = m;
      if (index) *index = i;
      return &item;
    }
    if (item.popup)
      if (Item* inner = Locate(item.popup, position, flags, owner, index)) return inner;
  }
  return nullptr;
}

Item MakeItem(UINT flags, UINT_PTR idOrPopup, LPCWSTR text) {
  Item item;
  // Only the bits that describe an item are kept. Callers pass lookup bits such as MF_BYPOSITION
  // in the same argument, and those must not end up in what GetMenuState returns.
  item.flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_POPUP);
  if (flags & MF_POPUP)
    item.popup = reinterpret_cast<HMENU>(idOrPopup);
  else
    item.id = static_cast<UINT>(idOrPopup);
  // With MF_BITMAP the text argument carries a bitmap handle, so reading it as a string would
  // follow a bad pointer.
  if (text && !(flags & (MF_SEPARATOR | MF_BITMAP))) item.text = text;
  return item;
}

// The result points into the argument's characters and must not outlive them. Taking off \r lets
// lines that end in \r\n parse like the others.
std::string_view Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// The resource text's lines: popup <text> ... end, item <command> <text>, separator.
bool Parse(std::string_view text, HMENU root) {
  // The innermost open popup is at the back and receives new items; root stays at the bottom.
  std::vector<HMENU> stack{root};
  size_t pos = 0;
  // The <= lets an empty last line through harmlessly. Without a final newline nl becomes
  // text.size(), so pos ends one past it and the loop stops.
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = Trim(text.substr(pos, nl - pos));
    pos = nl + 1;
    if (line.empty()) continue;
    size_t space = line.find(' ');
    std::string_view word = line.substr(0, space);
    std::string_view rest = space == std::string_view::npos ? std::string_view() : Trim(line.substr(space));
    if (word == "popup") {
      HMENU popup = CreatePopupMenu();
      // The popup is attached to its parent while still empty, so that after a later parse error
      // destroying the root also destroys it.
      AppendMenuW(stack.back(), MF_POPUP, reinterpret_cast<UINT_PTR>(popup), tx::FromUtf8(rest).c_str());
      stack.push_back(popup);
    } else if (word == "end") {
      if (stack.size() < 2) return false;
      stack.pop_back();
    } else if (word == "separator") {
      AppendMenuW(stack.back(), MF_SEPARATOR, 0, nullptr);
    } else if (word == "item") {
      size_t sp = rest.find(' ');
      std::string_view number = rest.substr(0, sp);
      UINT id = 0;
      auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), id);
      // The whole word must be a number: "12x" stops early and fails, as do a missing number and
      // one too big for UINT.
      if (ec != std::errc() || end != number.data() + number.size()) return false;
      std::string label(sp == std::string_view::npos ? std::string_view() : Trim(rest.substr(sp)));
      AppendMenuW(stack.back(), MF_STRING, id, tx::FromUtf8(label).c_str());
    } else {
      return false;
    }
  }
  // A popup left without its "end" keeps the stack above one and fails the parse.
  return stack.size() == 1;
}

// The real popup: one row per item; the row under a click or the highlighted row on Enter.
constexpr int kRowHeight = 22;
// RowAt, PaintMenu and RunPopup each add up these heights on their own, so the three must change
// together or clicks will land on the wrong row.
constexpr int kSeparatorHeight = 8;
constexpr int kWidth = 200;

// The state of one open popup. It lives on the stack of RunPopup, and MenuProc reaches it through
// t_tracking.
struct Tracking {
  std::shared_ptr<Menu> menu;
  int highlighted = -1;
  // Zero also stands for "nothing chosen", so choosing an item whose id is 0 looks the same as
  // dismissing the menu.
  UINT chosen = 0;
  bool done = false;
  // A menu opened on a press stays open when that press ends off an item; these tell the release
  // of the opening press from that of a later click, and a drag onto an item from none.
  bool pressed = false;
  bool dragged = false;
  POINT start{};
};
// One per thread, as a window's messages arrive on the thread that created it. RunPopup saves and
// restores the previous value, so one popup may open while another is tracked.
thread_local Tracking* t_tracking = nullptr;

// Rows start below a 2-pixel margin. For item, separator, item they cover y 2-23, 24-31 and 32-53:
// y 30 gives 1, y 1 gives -1. A separator or disabled row is returned too, so callers check
// Choosable.
int RowAt(const Menu& m, int y) {
  int top = 2;
  for (size_t i = 0; i < m.items.size(); ++i) {
    int h = (m.items[i].flags & MF_SEPARATOR) ? kSeparatorHeight : kRowHeight;
    if (y >= top && y < top + h) return static_cast<int>(i);
    top += h;
  }
  return -1;
}

// A menu mapped under the pointer reports it at the point of the opening press: no drag yet.
bool AwayFromStart(HWND popup, POINT client, const Tracking& tracking) {
  ClientToScreen(popup, &client);
  return client.x != tracking.start.x || client.y != tracking.start.y;
}

// Popup items count as not choosable, so a click or Enter on one leaves the menu open.
bool Choosable(const Item& item) {
  return !(item.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_POPUP));
}

void PaintMenu(HWND hwnd, const Tracking& tracking) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  HBRUSH back = CreateSolidBrush(RGB(0xF2, 0xF2, 0xF2));
  HBRUSH high = CreateSolidBrush(RGB(0x91, 0xC9, 0xF7));
  HBRUSH line = CreateSolidBrush(RGB(0xA0, 0xA0, 0xA0));
  FillRect(dc, &rc, back);
  FrameRect(dc, &rc, line);
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  int top = 2;
  for (size_t i = 0; i < tracking.menu->items.size(); ++i) {
    const Item& item = tracking.menu->items[i];
    if (item.flags & MF_SEPARATOR) {
      RECT sep{4, top + kSeparatorHeight / 2, rc.right - 4, top + kSeparatorHeight / 2 + 1};
      FillRect(dc, &sep, line);
      top += kSeparatorHeight;
      continue;
    }
    RECT row{2, top, rc.right - 2, top + kRowHeight};
    if (static_cast<int>(i) == tracking.highlighted) FillRect(dc, &row, high);
    // The picture follows the check state. A checked item without a checked picture gets the small
    // square below; an unchecked one without a picture gets nothing.
    HBITMAP bmp = (item.flags & MF_CHECKED) ? item.checked : item.unchecked;
    if (bmp) {
      HDC mem = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(mem, bmp);
      BITMAP info{};
      GetObjectW(bmp, sizeof(info), &info);
      BitBlt(dc, 6, top + (kRowHeight - info.bmHeight) / 2, info.bmWidth, info.bmHeight, mem, 0, 0, SRCCOPY);
      // The bitmap has to be out of the memory DC before the DC goes, as it belongs to the caller,
      // who may select or delete it later.
      SelectObject(mem, old);
      DeleteDC(mem);
    } else if (item.flags & MF_CHECKED) {
      RECT mark{8, top + 8, 14, top + 14};
      FillRect(dc, &mark, line);
    }
    SetTextColor(dc, (item.flags & (MF_GRAYED | MF_DISABLED)) ? RGB(0x90, 0x90, 0x90) : RGB(0, 0, 0));
    RECT text{28, top, rc.right - 8, top + kRowHeight};
    DrawTextW(dc, item.text.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    top += kRowHeight;
  }
  DeleteObject(back);
  DeleteObject(high);
  DeleteObject(line);
  EndPaint(hwnd, &ps);
}

LRESULT MenuProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null when no popup is tracked on this thread; such messages get the default handling.
  Tracking* tracking = t_tracking;
  if (!tracking) return DefWindowProcW(hwnd, message, wParam, lParam);
  auto& items = tracking->menu->items;
  switch (message) {
    case WM_PAINT:
      PaintMenu(hwnd, *tracking);
      return 0;
    case WM_MOUSEACTIVATE:
      return 3;  // MA_NOACTIVATE
    case WM_MOUSEMOVE: {
      // The casts to SHORT keep the sign. Under capture the pointer may be left of or above the
      // window, and 0xFFFB must read as -5, not 65531.
      POINT pt{static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam))),
               static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam)))};
      RECT rc;
      GetClientRect(hwnd, &rc);
      // RowAt looks only at y, so a pointer beside the menu must be ruled out here.
      const bool inside = pt.x >= 0 && pt.y >= 0 && pt.x < rc.right && pt.y < rc.bottom;
      int row = inside ? RowAt(*tracking->menu, pt.y) : -1;
      if (row != tracking->highlighted) {
        tracking->highlighted = row;
        // No erase is needed, as PaintMenu fills the whole client area first.
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      if (row >= 0 && Choosable(items[static_cast<size_t>(row)]) && AwayFromStart(hwnd, pt, *tracking))
        tracking->dragged = true;
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      RECT rc;
      GetClientRect(hwnd, &rc);
      POINT pt{static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam))),
               static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam)))};
      const bool inside = pt.x >= 0 && pt.y >= 0 && pt.x < rc.right && pt.y < rc.bottom;
      const int row = inside ? RowAt(*tracking->menu, pt.y) : -1;
      const bool onItem = row >= 0 && Choosable(items[static_cast<size_t>(row)]);
      if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN) {
        // A press outside the menu dismisses it; one inside waits for its release.
        if (inside) {
          tracking->pressed = true;
        } else {
          tracking->done = true;
        }
        return 0;
      }
      // The release of a press made in the menu chooses the item under it, or dismisses the menu
      // outside. The release of the press that opened the menu chooses only after a drag onto an
      // item; off the items it leaves the menu open, unless the drag had passed over one.
      const bool opening = !tracking->pressed;
      // Cleared only after opening has been read from it; the other way round, every release would
      // pass for that of the opening press.
      tracking->pressed = false;
      // Repeated from WM_MOUSEMOVE for a release that arrives at a new point without a move before
      // it.
      if (onItem && AwayFromStart(hwnd, pt, *tracking)) tracking->dragged = true;
      // Say the press at (100,100) opens the menu there. Its release at the same point changes
      // nothing and the menu stays; the next press inside sets pressed, and that release chooses.
      // Had the pointer first moved to a choosable row, the opening release would have chosen at
      // once.
      if (onItem && (!opening || tracking->dragged)) {
        tracking->chosen = items[static_cast<size_t>(row)].id;
        tracking->done = true;
      } else if (!inside && (!opening || tracking->dragged)) {
        tracking->done = true;
      }
      return 0;
    }
    case WM_KEYDOWN: {
      int n = static_cast<int>(items.size());
      if (wParam == VK_ESCAPE) {
        tracking->done = true;
      } else if (wParam == VK_RETURN) {
        if (tracking->highlighted >= 0 && Choosable(items[static_cast<size_t>(tracking->highlighted)])) {
          tracking->chosen = items[static_cast<size_t>(tracking->highlighted)].id;
          tracking->done = true;
        }
      } else if ((wParam == VK_DOWN || wParam == VK_UP) && n > 0) {
        int step = wParam == VK_DOWN ? 1 : -1;
        int row = tracking->highlighted;
        // At most n steps, so a menu with nothing choosable cannot loop for ever.
        for (int tries = 0; tries < n; ++tries) {
          // Adding n keeps the remainder from going negative. With n = 3 and no highlight (-1),
          // Down gives (-1+1+3)%3 = 0; Up starts from 0 instead and gives (0-1+3)%3 = 2, the last
          // row, where -1 would have given 1.
          row = ((row < 0 && step < 0 ? 0 : row) + step + n) % n;
          if (Choosable(items[static_cast<size_t>(row)])) break;
        }
        tracking->highlighted = row;
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// Lists the ids that could be chosen, with those of nested popups at the place of their item;
// TrackPopupMenu hands them to the dialog script.
void CollectCommands(HMENU menu, std::vector<UINT>& out) {
  std::shared_ptr<Menu> m = Find(menu);
  if (!m) return;
  for (const Item& item : m->items) {
    if (item.popup) CollectCommands(item.popup, out);
    if (Choosable(item)) out.push_back(item.id);
  }
}

UINT RunPopup(const std::shared_ptr<Menu>& menu, int x, int y, UINT flags, HWND owner) {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_GLOBALCLASS | CS_SAVEBITS;
    wc.lpfnWndProc = MenuProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = u"#32768";
    RegisterClassExW(&wc);
  });
  // The 4 is the 2-pixel margin above the rows and the same below: item, separator, item make
  // 4+22+8+22 = 56.
  int height = 4;
  for (const Item& item : menu->items) height += (item.flags & MF_SEPARATOR) ? kSeparatorHeight : kRowHeight;
  if (flags & TPM_RIGHTALIGN) x -= kWidth;
  if (flags & TPM_CENTERALIGN) x -= kWidth / 2;
  if (flags & TPM_BOTTOMALIGN) y -= height;
  if (flags & TPM_VCENTERALIGN) y -= height / 2;
  // The menu stays on the screen: one that would leave it opens to the other side of the point, as
  // by an icon on a panel at the screen's right or bottom edge.
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
  // On a screen 1920 wide, a left-aligned menu at x 1900 flips to 1700. A right-aligned or centred
  // one is only pushed back by what sticks out.
  if (x + kWidth > screenWidth)
    x -= (flags & (TPM_RIGHTALIGN | TPM_CENTERALIGN)) ? x + kWidth - screenWidth : kWidth;
  if (y + height > screenHeight)
    y -= (flags & (TPM_BOTTOMALIGN | TPM_VCENTERALIGN)) ? y + height - screenHeight : height;
  // Applied last, so a menu too big for the screen keeps its top left corner in view.
  x = std::max(0, x);
  y = std::max(0, y);
  Tracking tracking{menu};
  // Taken before the window exists, so that a mouse message caused merely by its appearing
  // compares equal to this point and is no drag.
  GetCursorPos(&tracking.start);
  Tracking* outer = t_tracking;
  // Set before the window is created, because creation already sends messages to MenuProc.
  t_tracking = &tracking;
  HWND popup = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, u"#32768", u"",
                               WS_POPUP | WS_BORDER, x, y, kWidth, height, owner, nullptr, nullptr, nullptr);
  if (!popup) {
    t_tracking = outer;
    return 0;
  }
  ShowWindow(popup, SW_SHOWNOACTIVATE);
  // With the capture, presses outside the popup reach MenuProc too, which is how they can dismiss
  // it.
  SetCapture(popup);
  HWND focus = GetFocus();
  SetFocus(popup);
  // Keys go to the popup whatever window has the focus, as a menu loop takes the keyboard.
  tx::RunModalLoop(nullptr, [&] { return tracking.done || !IsWindow(popup); });
  if (GetCapture() == popup) ReleaseCapture();
  DestroyWindow(popup);
  // The window that had the focus may have been destroyed while the loop ran.
  if (focus && IsWindow(focus)) SetFocus(focus);
  t_tracking = outer;
  return tracking.chosen;
}

}  // namespace

HMENU CreatePopupMenu() {
  return NewMenu();
}

HMENU CreateMenu() {
  return NewMenu();
}

// Loads by integer id only; a name given as a string returns null.
HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name) {
  if (!IS_INTRESOURCE(name)) return nullptr;
  if (!instance) instance = AfxGetResourceHandle();
  using LoadText = int (*)(const char*, UINT, WCHAR*, int);
  auto load = reinterpret_cast<LoadText>(GetProcAddress(instance, "TxLoadResourceTextW"));
  if (!load) return nullptr;
  UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
  // The first call has no buffer and asks for the length; the second fills a buffer with one
  // character more for the terminator.
  int need = load("menu", id, nullptr, 0);
  if (need <= 0) return nullptr;
  std::u16string text(static_cast<size_t>(need) + 1, u'\0');
  int got = load("menu", id, text.data(), need + 1);
  // Cuts the text to what was really written; a negative result becomes an empty text.
  text.resize(static_cast<size_t>(std::max(0, std::min(got, need))));
  HMENU menu = CreateMenu();
  if (!Parse(tx::ToUtf8(text), menu)) {
    DestroyMenu(menu);
    return nullptr;
  }
  return menu;
}

// Takes the menu out of the table first and then destroys its popups with the lock released, since
// each nested call takes the lock again. The local shared pointer keeps the items readable after
// the erase.
BOOL DestroyMenu(HMENU menu) {
  std::shared_ptr<Menu> m;
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.menus.find(reinterpret_cast<uintptr_t>(menu));
    if (it == t.menus.end()) return FALSE;
    m = it->second;
    t.menus.erase(it);
  }
  for (const Item& item : m->items)
    if (item.popup) DestroyMenu(item.popup);
  return TRUE;
}

BOOL IsMenu(HMENU menu) {
  return Find(menu) != nullptr;
}

// A popup passed here belongs to the menu from now on: DestroyMenu on the parent destroys it as
// well.
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCWSTR text) {
  std::shared_ptr<Menu> m = Find(menu);
  if (!m) return FALSE;
  m->items.push_back(MakeItem(flags, idOrPopup, text));
  return TRUE;
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCWSTR text) {
  std::shared_ptr<Menu> owner;
  size_t index = 0;
  // flags serves twice, to find the place and to describe the new item. The item goes in before
  // the one found, which by id may lie in a nested menu; when none is found it is appended to the
  // given menu.
  if (!Locate(menu, position, flags, &owner, &index)) return AppendMenuW(menu, flags, idOrPopup, text);
  owner->items.insert(owner->items.begin() + static_cast<std::ptrdiff_t>(index),
                      MakeItem(flags, idOrPopup, text));
  return TRUE;
}

// A popup on the removed item stays alive and is again the caller's to destroy, whereas DeleteMenu
// destroys it.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
  std::shared_ptr<Menu> owner;
  size_t index = 0;
  if (!Locate(menu, position, flags, &owner, &index)) return FALSE;
  owner->items.erase(owner->items.begin() + static_cast<std::ptrdiff_t>(index));
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  std::shared_ptr<Menu> owner;
  size_t index = 0;
  Item* item = Locate(menu, position, flags, &owner, &index);
  if (!item) return FALSE;
  // Read before the erase, which leaves item pointing at a removed element.
  HMENU popup = item->popup;
  owner->items.erase(owner->items.begin() + static_cast<std::ptrdiff_t>(index));
  if (popup) DestroyMenu(popup);
  return TRUE;
}

HMENU GetSubMenu(HMENU menu, int position) {
  Item* item = position < 0 ? nullptr : Locate(menu, static_cast<UINT>(position), MF_BYPOSITION);
  return item ? item->popup : nullptr;
}

int GetMenuItemCount(HMENU menu) {
  std::shared_ptr<Menu> m = Find(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  Item* item = position < 0 ? nullptr : Locate(menu, static_cast<UINT>(position), MF_BYPOSITION);
  if (!item) return static_cast<UINT>(-1);
  return item->popup ? static_cast<UINT>(-1) : item->id;
}

UINT GetMenuState(HMENU menu, UINT id, UINT flags) {
  Item* item = Locate(menu, id, flags);
  // Missing is -1 because 0 is a valid answer: an enabled, unchecked command.
  return item ? item->flags : static_cast<UINT>(-1);
}

int GetMenuStringW(HMENU menu, UINT id, LPWSTR buffer, int size, UINT flags) {
  Item* item = Locate(menu, id, flags);
  if (!item) return 0;
  // Without a buffer the full length is returned. With one, the text is cut to fit: "Close" into
  // size 4 gives "Clo" and 3.
  if (!buffer || size <= 0) return static_cast<int>(item->text.size());
  lstrcpynW(buffer, item->text.c_str(), size);
  return lstrlenW(buffer);
}

DWORD CheckMenuItem(HMENU menu, UINT id, UINT check) {
  Item* item = Locate(menu, id, check);
  if (!item) return static_cast<DWORD>(-1);
  DWORD old = item->flags & MF_CHECKED;
  // check holds both the lookup mode and the new state; without MF_CHECKED in it the mark is taken
  // off.
  item->flags = (item->flags & ~MF_CHECKED) | (check & MF_CHECKED);
  return old;
}

BOOL EnableMenuItem(HMENU menu, UINT id, UINT enable) {
  Item* item = Locate(menu, id, enable);
  if (!item) return -1;
  BOOL old = static_cast<BOOL>(item->flags & (MF_GRAYED | MF_DISABLED));
  item->flags = (item->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return old;
}

BOOL SetMenuItemBitmaps(HMENU menu, UINT position, UINT flags, HBITMAP unchecked, HBITMAP checked) {
  Item* item = Locate(menu, position, flags);
  if (!item) return FALSE;
  item->unchecked = unchecked;
  item->checked = checked;
  return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  std::shared_ptr<Menu> m = Find(menu);
  if (!m) return FALSE;
  tx::DialogRequest request{tx::DialogKind::kMenu, owner, {}, {}, flags, {}};
  CollectCommands(menu, request.commands);
  UINT chosen;
  if (auto answer = tx::AskDialogScript(request)) {
    chosen = static_cast<UINT>(answer->result);
  } else {
    chosen = RunPopup(m, x, y, flags, owner);
  }
  // The id is the return value here and nothing is posted. Otherwise the command is posted, so the
  // owner handles it after this call has returned.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  if (chosen && owner && !(flags & TPM_NONOTIFY))
    PostMessageW(owner, WM_COMMAND, MAKELONG(static_cast<WORD>(chosen), 0), 0);
  return chosen != 0;
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  if (!IsWindow(hwnd)) return nullptr;
  Table& t = TheTable();
  HMENU existing = nullptr;
  {
    // The lock is held just for the lookup, since DestroyMenu, CreatePopupMenu and AppendMenuW
    // below take it themselves and would deadlock.
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.systemMenus.find(hwnd);
    if (it != t.systemMenus.end()) existing = it->second;
  }
  if (existing && !revert) return existing;
  if (existing) DestroyMenu(existing);
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, SC_RESTORE, u"&Restore");
  AppendMenuW(menu, MF_STRING, SC_SIZE, u"&Size");
  AppendMenuW(menu, MF_STRING, SC_MINIMIZE, u"Mi&nimize");
  AppendMenuW(menu, MF_STRING, SC_MAXIMIZE, u"Ma&ximize");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, SC_CLOSE, u"&Close");
  std::lock_guard<std::mutex> guard(t.lock);
  t.systemMenus[hwnd] = menu;
  // After a revert the fresh menu is stored but null is returned; a second call without revert
  // gets its handle. Handles from before the revert are dead.
  return revert ? nullptr : menu;
}
