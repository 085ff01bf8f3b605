#include "platform/user/controls_basic.h"

#include <mutex>
#include <string>

#include "platform/user/input.h"
#include "platform/user/messages.h"

namespace {

// Extra window bytes of a button: its check state, then whether it is held down.
constexpr int kCheckSlot = 0;
constexpr int kPushedSlot = sizeof(LONG_PTR);

void Notify(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (!parent || !(GetWindowLongW(control, GWL_STYLE) & WS_CHILD)) return;
  SendMessageW(parent, WM_COMMAND, MAKELONG(static_cast<WORD>(GetDlgCtrlID(control)), code),
               reinterpret_cast<LPARAM>(control));
}

DWORD ButtonType(HWND hwnd) {
  return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)) & BS_TYPEMASK;
}

// Checking an automatic radio button clears the others of its group: the siblings from the
// nearest WS_GROUP before it up to the next WS_GROUP.
void CheckInGroup(HWND button) {
  HWND parent = GetParent(button);
  if (!parent) return;
  HWND first = button;
  while (!(GetWindowLongW(first, GWL_STYLE) & WS_GROUP)) {
    HWND prev = GetWindow(first, GW_HWNDPREV);
    if (!prev) break;
    first = prev;
  }
  for (HWND w = first; w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (w != first && (GetWindowLongW(w, GWL_STYLE) & WS_GROUP)) break;
    if (w != button && ButtonType(w) == BS_AUTORADIOBUTTON) SetWindowLongPtrW(w, kCheckSlot, BST_UNCHECKED);
  }
  SetWindowLongPtrW(button, kCheckSlot, BST_CHECKED);
}

void Click(HWND hwnd) {
  switch (ButtonType(hwnd)) {
    case BS_AUTOCHECKBOX:
      SetWindowLongPtrW(hwnd, kCheckSlot,
                        GetWindowLongPtrW(hwnd, kCheckSlot) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
      break;
    case BS_AUTORADIOBUTTON:
      CheckInGroup(hwnd);
      break;
    default:
      break;
  }
  Notify(hwnd, BN_CLICKED);
}

LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_GETDLGCODE: {
      DWORD type = ButtonType(hwnd);
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      return DLGC_BUTTON;
    }
    case BM_GETCHECK:
      return GetWindowLongPtrW(hwnd, kCheckSlot);
    case BM_SETCHECK:
      if (ButtonType(hwnd) == BS_AUTORADIOBUTTON && wParam == BST_CHECKED)
        CheckInGroup(hwnd);
      else
        SetWindowLongPtrW(hwnd, kCheckSlot, static_cast<LONG_PTR>(wParam));
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case BM_GETSTATE:
      return GetWindowLongPtrW(hwnd, kCheckSlot) | (GetWindowLongPtrW(hwnd, kPushedSlot) ? BST_PUSHED : 0);
    case BM_SETSTATE:
      SetWindowLongPtrW(hwnd, kPushedSlot, wParam ? 1 : 0);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case BM_SETSTYLE:
      SetWindowLongW(hwnd, GWL_STYLE,
                     static_cast<LONG>((static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)) & ~0xFFFFu) |
                                       (static_cast<DWORD>(wParam) & 0xFFFFu)));
      return 0;
    case BM_CLICK:
      if (IsWindowEnabled(hwnd)) Click(hwnd);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      SetWindowLongPtrW(hwnd, kPushedSlot, 1);
      SetCapture(hwnd);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_LBUTTONUP: {
      bool pushed = GetWindowLongPtrW(hwnd, kPushedSlot) != 0;
      SetWindowLongPtrW(hwnd, kPushedSlot, 0);
      if (GetCapture() == hwnd) ReleaseCapture();
      RECT rc;
      GetClientRect(hwnd, &rc);
      POINT pt{static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam))),
               static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam)))};
      InvalidateRect(hwnd, nullptr, TRUE);
      if (pushed && pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom) Click(hwnd);
      return 0;
    }
    case WM_KEYUP:
      if (wParam == 0x20) Click(hwnd);  // space
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_NCHITTEST:
      // Statics let clicks through to their parent unless they notify.
      return (GetWindowLongW(hwnd, GWL_STYLE) & SS_NOTIFY) ? HTCLIENT : -1;  // HTTRANSPARENT
    case WM_LBUTTONUP:
      if (GetWindowLongW(hwnd, GWL_STYLE) & SS_NOTIFY) Notify(hwnd, STN_CLICKED);
      return 0;
    case STM_SETIMAGE: {
      LONG_PTR old = GetWindowLongPtrW(hwnd, 0);
      SetWindowLongPtrW(hwnd, 0, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case STM_GETIMAGE:
      return GetWindowLongPtrW(hwnd, 0);
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcW(hwnd, message, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

LRESULT EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_GETDLGCODE:
      return DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcW(hwnd, message, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      Notify(hwnd, EN_CHANGE);
      return r;
    }
    case EM_SETREADONLY: {
      DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
      SetWindowLongW(hwnd, GWL_STYLE,
                     static_cast<LONG>(wParam ? (style | ES_READONLY) : (style & ~ES_READONLY)));
      return TRUE;
    }
    case EM_LIMITTEXT:
      SetWindowLongPtrW(hwnd, 0, static_cast<LONG_PTR>(wParam));
      return 0;
    case WM_CHAR: {
      DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
      if (style & ES_READONLY) return 0;
      int length = GetWindowTextLengthW(hwnd);
      std::u16string text(static_cast<size_t>(length) + 1, u'\0');
      GetWindowTextW(hwnd, text.data(), length + 1);
      text.resize(static_cast<size_t>(length));
      auto ch = static_cast<char16_t>(wParam);
      if (ch == u'\b') {
        if (text.empty()) return 0;
        text.pop_back();
      } else if (ch >= 0x20) {
        if ((style & ES_NUMBER) && (ch < u'0' || ch > u'9')) return 0;
        LONG_PTR limit = GetWindowLongPtrW(hwnd, 0);
        if (limit > 0 && static_cast<LONG_PTR>(text.size()) >= limit) return 0;
        text.push_back(ch);
      } else {
        return 0;
      }
      DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
      InvalidateRect(hwnd, nullptr, TRUE);
      Notify(hwnd, EN_CHANGE);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

void Register(LPCWSTR name, WNDPROC proc, int extra) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_PARENTDC;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = extra;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
}

}  // namespace

namespace tx {

void EnsureStandardControls() {
  static std::once_flag once;
  std::call_once(once, [] {
    Register(u"BUTTON", ButtonProc, 2 * sizeof(LONG_PTR));
    Register(u"STATIC", StaticProc, sizeof(LONG_PTR));
    Register(u"EDIT", EditProc, sizeof(LONG_PTR));
  });
}

}  // namespace tx
