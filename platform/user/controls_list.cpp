#include "platform/user/controls_list.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/gdi/gdi.h"
#include "platform/user/controls_basic.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"

namespace {

struct Entry {
  std::u16string text;
  LRESULT data = 0;
};

struct ListState {
  std::vector<Entry> items;
  int selected = -1;
  bool dropped = false;
  HFONT font = nullptr;
};

// The lists live beside the windows (their extra bytes hold only a pointer-sized key), freed at
// WM_NCDESTROY.
std::mutex g_lock;
std::map<HWND, std::shared_ptr<ListState>>& States() {
  static auto* map = new std::map<HWND, std::shared_ptr<ListState>>;
  return *map;
}

std::shared_ptr<ListState> StateOf(HWND hwnd, bool create) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto& map = States();
  auto it = map.find(hwnd);
  if (it != map.end()) return it->second;
  if (!create) return nullptr;
  auto state = std::make_shared<ListState>();
  map[hwnd] = state;
  return state;
}

void Forget(HWND hwnd) {
  std::lock_guard<std::mutex> guard(g_lock);
  States().erase(hwnd);
}

void Notify(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (parent)
    SendMessageW(parent, WM_COMMAND, MAKELONG(static_cast<WORD>(GetDlgCtrlID(control)), code),
                 reinterpret_cast<LPARAM>(control));
}

int Find(const ListState& s, int after, LPCWSTR text, bool exact) {
  if (!text) return -1;
  int n = static_cast<int>(s.items.size());
  std::u16string_view want(text);
  for (int k = 0; k < n; ++k) {
    int i = (after + 1 + k + n) % n;
    if (after < -1 || after >= n) i = k;
    std::u16string_view have(s.items[static_cast<size_t>(i)].text);
    if (exact ? tx::EqualsNoCase(have, want)
              : (have.size() >= want.size() && tx::EqualsNoCase(have.substr(0, want.size()), want)))
      return i;
  }
  return -1;
}

int Insert(ListState& s, int at, LPCWSTR text, bool sorted) {
  Entry e{text ? text : u"", 0};
  if (sorted) {
    auto it = std::find_if(s.items.begin(), s.items.end(),
                           [&](const Entry& x) { return tx::CompareNoCase(x.text, e.text) > 0; });
    at = static_cast<int>(it - s.items.begin());
  } else if (at < 0 || at > static_cast<int>(s.items.size())) {
    at = static_cast<int>(s.items.size());
  }
  s.items.insert(s.items.begin() + at, std::move(e));
  if (s.selected >= at) ++s.selected;
  return at;
}

void Paint(HWND hwnd, const ListState& s, bool combo) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  HWND parent = GetParent(hwnd);
  HBRUSH brush = parent ? reinterpret_cast<HBRUSH>(
                              SendMessageW(parent, combo ? WM_CTLCOLORSTATIC : WM_CTLCOLORLISTBOX,
                                           reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)))
                        : nullptr;
  HBRUSH white = CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));
  FillRect(dc, &rc, brush ? brush : white);
  HBRUSH frame = CreateSolidBrush(RGB(0x7A, 0x7A, 0x7A));
  FrameRect(dc, &rc, frame);
  SelectObject(dc, s.font ? static_cast<HGDIOBJ>(s.font) : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, IsWindowEnabled(hwnd) ? RGB(0, 0, 0) : RGB(0x6D, 0x6D, 0x6D));
  constexpr int kRow = 18;
  if (combo) {
    RECT text{rc.left + 4, rc.top, rc.right - 20, rc.bottom};
    if (s.selected >= 0)
      DrawTextW(dc, s.items[static_cast<size_t>(s.selected)].text.c_str(), -1, &text,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    RECT arrow{rc.right - 14, (rc.top + rc.bottom) / 2 - 2, rc.right - 6, (rc.top + rc.bottom) / 2 + 2};
    FillRect(dc, &arrow, frame);
  } else {
    HBRUSH high = CreateSolidBrush(RGB(0x00, 0x78, 0xD7));
    for (size_t i = 0; i < s.items.size(); ++i) {
      RECT row{rc.left + 1, rc.top + 1 + static_cast<LONG>(i) * kRow, rc.right - 1,
               rc.top + 1 + static_cast<LONG>(i + 1) * kRow};
      if (row.top >= rc.bottom) break;
      if (static_cast<int>(i) == s.selected) {
        FillRect(dc, &row, high);
        SetTextColor(dc, RGB(0xFF, 0xFF, 0xFF));
      } else {
        SetTextColor(dc, RGB(0, 0, 0));
      }
      row.left += 3;
      DrawTextW(dc, s.items[i].text.c_str(), -1, &row, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    DeleteObject(high);
  }
  DeleteObject(white);
  DeleteObject(frame);
  EndPaint(hwnd, &ps);
}

// The combo box and list box share their item model; the messages differ only in number.
LRESULT ListMessage(HWND hwnd, ListState& s, bool combo, UINT message, WPARAM wParam, LPARAM lParam,
                    bool& handled) {
  handled = true;
  bool sorted = (GetWindowLongW(hwnd, GWL_STYLE) & (combo ? CBS_SORT : LBS_SORT)) != 0;
  int count = static_cast<int>(s.items.size());
  auto index = static_cast<int>(wParam);
  auto text = reinterpret_cast<LPCWSTR>(lParam);
  const UINT add = combo ? CB_ADDSTRING : LB_ADDSTRING, insert = combo ? CB_INSERTSTRING : LB_INSERTSTRING,
             remove = combo ? CB_DELETESTRING : LB_DELETESTRING,
             reset = combo ? CB_RESETCONTENT : LB_RESETCONTENT, setSel = combo ? CB_SETCURSEL : LB_SETCURSEL,
             getSel = combo ? CB_GETCURSEL : LB_GETCURSEL, getText = combo ? CB_GETLBTEXT : LB_GETTEXT,
             getLen = combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, getCount = combo ? CB_GETCOUNT : LB_GETCOUNT,
             selString = combo ? CB_SELECTSTRING : LB_SELECTSTRING,
             findString = combo ? CB_FINDSTRING : LB_FINDSTRING,
             findExact = combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT,
             getData = combo ? CB_GETITEMDATA : LB_GETITEMDATA,
             setData = combo ? CB_SETITEMDATA : LB_SETITEMDATA;
  auto changed = [&] { InvalidateRect(hwnd, nullptr, TRUE); };
  if (message == add) {
    int at = Insert(s, -1, text, sorted);
    changed();
    return at;
  }
  if (message == insert) {
    int at = Insert(s, index, text, false);
    changed();
    return at;
  }
  if (message == remove) {
    if (index < 0 || index >= count) return -1;
    s.items.erase(s.items.begin() + index);
    if (s.selected == index)
      s.selected = -1;
    else if (s.selected > index)
      --s.selected;
    changed();
    return count - 1;
  }
  if (message == reset) {
    s.items.clear();
    s.selected = -1;
    changed();
    return 0;
  }
  if (message == setSel) {
    s.selected = index >= 0 && index < count ? index : -1;
    changed();
    return index >= 0 && index < count ? index : -1;
  }
  if (message == getSel) return s.selected;
  if (message == getCount) return count;
  if (message == getLen)
    return index >= 0 && index < count ? static_cast<LRESULT>(s.items[static_cast<size_t>(index)].text.size())
                                       : -1;
  if (message == getText) {
    // The caller's buffer holds GETLBTEXTLEN + 1 characters, as Windows assumes.
    if (index < 0 || index >= count || !lParam) return -1;
    const std::u16string& t = s.items[static_cast<size_t>(index)].text;
    auto* out = reinterpret_cast<LPWSTR>(lParam);
    std::copy(t.begin(), t.end(), out);
    out[t.size()] = 0;
    return static_cast<LRESULT>(t.size());
  }
  if (message == findString || message == findExact) return Find(s, index, text, message == findExact);
  if (message == selString) {
    int at = Find(s, index, text, false);
    if (at >= 0) {
      s.selected = at;
      changed();
    }
    return at;
  }
  if (message == getData) return index >= 0 && index < count ? s.items[static_cast<size_t>(index)].data : -1;
  if (message == setData) {
    if (index < 0 || index >= count) return -1;
    s.items[static_cast<size_t>(index)].data = lParam;
    return TRUE;
  }
  handled = false;
  return 0;
}

void UserSelects(HWND hwnd, ListState& s, int index, bool combo) {
  if (index < 0 || index >= static_cast<int>(s.items.size()) || index == s.selected) return;
  s.selected = index;
  InvalidateRect(hwnd, nullptr, TRUE);
  if (combo || (GetWindowLongW(hwnd, GWL_STYLE) & LBS_NOTIFY))
    Notify(hwnd, combo ? CBN_SELCHANGE : LBN_SELCHANGE);
}

LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool combo) {
  if (message == WM_NCDESTROY) {
    Forget(hwnd);
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  std::shared_ptr<ListState> s = StateOf(hwnd, true);
  bool handled = false;
  LRESULT r = ListMessage(hwnd, *s, combo, message, wParam, lParam, handled);
  if (handled) return r;
  switch (message) {
    case WM_PAINT:
      Paint(hwnd, *s, combo);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s->font);
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case CB_SHOWDROPDOWN:
      if (combo && s->dropped != (wParam != 0)) {
        s->dropped = wParam != 0;
        Notify(hwnd, s->dropped ? CBN_DROPDOWN : CBN_CLOSEUP);
      }
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return s->dropped;
    case WM_KEYDOWN: {
      int next = s->selected;
      if (wParam == VK_DOWN) next = s->selected + 1;
      if (wParam == VK_UP) next = s->selected > 0 ? s->selected - 1 : 0;
      if (wParam == VK_HOME) next = 0;
      if (wParam == VK_END) next = static_cast<int>(s->items.size()) - 1;
      UserSelects(hwnd, *s, next, combo);
      return 0;
    }
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      if (!combo)
        UserSelects(hwnd, *s, (static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam))) - 1) / 18, combo);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (!combo && (GetWindowLongW(hwnd, GWL_STYLE) & LBS_NOTIFY)) Notify(hwnd, LBN_DBLCLK);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

LRESULT ComboProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return Proc(hwnd, message, wParam, lParam, true);
}

LRESULT ListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return Proc(hwnd, message, wParam, lParam, false);
}

}  // namespace

namespace tx {

void EnsureListControls() {
  static std::once_flag once;
  std::call_once(once, [] {
    const std::pair<LPCWSTR, WNDPROC> classes[] = {{u"COMBOBOX", ComboProc}, {u"LISTBOX", ListProc}};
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
