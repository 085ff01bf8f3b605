#include "platform/user/controls_basic.h"

#include "platform/user/controls_list.h"
#include "platform/user/controls_listview.h"
#include "platform/user/controls_scroll.h"

#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"

namespace {

// Extra window bytes of a button: its check state, then whether it is held down.
constexpr int kCheckSlot = 0;
constexpr int kPushedSlot = sizeof(LONG_PTR);
constexpr int kButtonFontSlot = 2 * sizeof(LONG_PTR);
// Statics keep their image, then their font; edits their limit, then their font.
constexpr int kFontSlot = sizeof(LONG_PTR);

constexpr COLORREF kFace = RGB(0xF0, 0xF0, 0xF0);
constexpr COLORREF kShadow = RGB(0xA0, 0xA0, 0xA0);
constexpr COLORREF kDarkShadow = RGB(0x69, 0x69, 0x69);
constexpr COLORREF kHighlight = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kText = RGB(0, 0, 0);
constexpr COLORREF kGrayText = RGB(0x6D, 0x6D, 0x6D);
constexpr COLORREF kFocus = RGB(0x00, 0x78, 0xD7);

HBRUSH FaceBrush() {
  static HBRUSH brush = CreateSolidBrush(kFace);
  return brush;
}

HBRUSH WindowBrush() {
  static HBRUSH brush = CreateSolidBrush(kHighlight);
  return brush;
}

std::u16string TextOf(HWND hwnd) {
  int n = GetWindowTextLengthW(hwnd);
  std::u16string text(static_cast<size_t>(n) + 1, u'\0');
  GetWindowTextW(hwnd, text.data(), n + 1);
  text.resize(static_cast<size_t>(n));
  return text;
}

void Fill(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH brush = CreateSolidBrush(c);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void Frame(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH brush = CreateSolidBrush(c);
  FrameRect(dc, &r, brush);
  DeleteObject(brush);
}

// The parent chooses the colours (WM_CTLCOLOR*), as it does on Windows; the default is the face.
HBRUSH ParentBrush(HWND hwnd, HDC dc, UINT message, HBRUSH fallback) {
  SetTextColor(dc, IsWindowEnabled(hwnd) ? kText : kGrayText);
  SetBkColor(dc, kFace);
  HWND parent = GetParent(hwnd);
  HBRUSH brush = parent ? reinterpret_cast<HBRUSH>(SendMessageW(parent, message, reinterpret_cast<WPARAM>(dc),
                                                                reinterpret_cast<LPARAM>(hwnd)))
                        : nullptr;
  return brush ? brush : fallback;
}

void SelectFont(HWND hwnd, HDC dc, int slot) {
  auto font = reinterpret_cast<HGDIOBJ>(GetWindowLongPtrW(hwnd, slot));
  SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
}

void PaintButton(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  DWORD type = style & BS_TYPEMASK;
  bool pushed = GetWindowLongPtrW(hwnd, kPushedSlot) != 0;
  bool checked = GetWindowLongPtrW(hwnd, kCheckSlot) == BST_CHECKED;
  SelectFont(hwnd, dc, kButtonFontSlot);
  SetBkMode(dc, TRANSPARENT);
  std::u16string text = TextOf(hwnd);
  if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || (style & BS_PUSHLIKE)) {
    HBRUSH brush = ParentBrush(hwnd, dc, WM_CTLCOLORBTN, FaceBrush());
    (void)brush;
    Fill(dc, rc, pushed || checked ? RGB(0xCC, 0xE4, 0xF7) : RGB(0xE1, 0xE1, 0xE1));
    Frame(dc, rc, type == BS_DEFPUSHBUTTON || GetFocus() == hwnd ? kFocus : RGB(0xAD, 0xAD, 0xAD));
    SetTextColor(dc, IsWindowEnabled(hwnd) ? kText : kGrayText);
    RECT inner = rc;
    if (pushed) inner = RECT{inner.left + 1, inner.top + 1, inner.right + 1, inner.bottom + 1};
    DrawTextW(dc, text.c_str(), -1, &inner,
              DT_CENTER | DT_VCENTER | ((style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE));
  } else if (type == BS_GROUPBOX) {
    FillRect(dc, &rc, ParentBrush(hwnd, dc, WM_CTLCOLORSTATIC, FaceBrush()));
    RECT box{rc.left, rc.top + 7, rc.right, rc.bottom};
    Frame(dc, box, kShadow);
    RECT label{rc.left + 8, rc.top, rc.right - 8, rc.top + 15};
    DrawTextW(dc, text.c_str(), -1, &label, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
  } else {
    FillRect(dc, &rc, ParentBrush(hwnd, dc, WM_CTLCOLORSTATIC, FaceBrush()));
    int mid = (rc.top + rc.bottom) / 2;
    RECT box{rc.left, mid - 6, rc.left + 13, mid + 7};
    Fill(dc, box, kHighlight);
    Frame(dc, box, kDarkShadow);
    if (checked) {
      RECT mark{box.left + 3, box.top + 3, box.right - 3, box.bottom - 3};
      Fill(dc, mark, kText);
    }
    RECT label{rc.left + 18, rc.top, rc.right, rc.bottom};
    DrawTextW(dc, text.c_str(), -1, &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  }
  EndPaint(hwnd, &ps);
}

void PaintStatic(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  HBRUSH brush = ParentBrush(hwnd, dc, WM_CTLCOLORSTATIC, FaceBrush());
  FillRect(dc, &rc, brush);
  DWORD kind = style & 0x1F;
  if (kind == SS_BITMAP) {
    auto bitmap = reinterpret_cast<HBITMAP>(GetWindowLongPtrW(hwnd, 0));
    if (bitmap) {
      BITMAP info{};
      GetObjectW(bitmap, sizeof(info), &info);
      HDC mem = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(mem, bitmap);
      int x = (style & SS_CENTERIMAGE) ? (rc.right - info.bmWidth) / 2 : 0;
      int y = (style & SS_CENTERIMAGE) ? (rc.bottom - std::abs(info.bmHeight)) / 2 : 0;
      BitBlt(dc, x, y, info.bmWidth, std::abs(info.bmHeight), mem, 0, 0, SRCCOPY);
      SelectObject(mem, old);
      DeleteDC(mem);
    }
  } else if (kind <= SS_RIGHT) {
    SelectFont(hwnd, dc, kFontSlot);
    SetBkMode(dc, TRANSPARENT);
    UINT align = kind == SS_CENTER ? DT_CENTER : kind == SS_RIGHT ? DT_RIGHT : DT_LEFT;
    std::u16string text = TextOf(hwnd);
    DrawTextW(dc, text.c_str(), -1, &rc, align | DT_WORDBREAK | DT_NOPREFIX);
  }
  EndPaint(hwnd, &ps);
}

void PaintEdit(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  bool readOnly = (style & ES_READONLY) || !IsWindowEnabled(hwnd);
  HBRUSH brush = ParentBrush(hwnd, dc, readOnly ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                             readOnly ? FaceBrush() : WindowBrush());
  FillRect(dc, &rc, brush);
  Frame(dc, rc, GetFocus() == hwnd ? kFocus : RGB(0x7A, 0x7A, 0x7A));
  SelectFont(hwnd, dc, kFontSlot);
  SetBkMode(dc, TRANSPARENT);
  RECT inner{rc.left + 3, rc.top + 1, rc.right - 3, rc.bottom - 1};
  std::u16string text = TextOf(hwnd);
  DrawTextW(dc, text.c_str(), -1, &inner,
            DT_LEFT | DT_NOPREFIX | ((style & ES_MULTILINE) ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER)));
  EndPaint(hwnd, &ps);
}

// WM_SETFONT and WM_GETFONT for every control class: the font lives in a window slot.
bool FontMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, int slot, LRESULT& result) {
  if (message == WM_SETFONT) {
    SetWindowLongPtrW(hwnd, slot, static_cast<LONG_PTR>(wParam));
    if (LOWORD(static_cast<DWORD_PTR>(lParam))) InvalidateRect(hwnd, nullptr, TRUE);
    result = 0;
    return true;
  }
  if (message == WM_GETFONT) {
    result = GetWindowLongPtrW(hwnd, slot);
    return true;
  }
  if (message == WM_ERASEBKGND) {
    result = 1;  // each control paints its whole client area
    return true;
  }
  return false;
}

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
    case BS_GROUPBOX:
      return;  // a frame, not a button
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
  LRESULT result;
  if (FontMessage(hwnd, message, wParam, lParam, kButtonFontSlot, result)) return result;
  switch (message) {
    case WM_PAINT:
      PaintButton(hwnd);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_NCHITTEST:
      // A group box lies over the controls it frames, as it comes first in its dialog: it lets the
      // pointer through to them.
      if (ButtonType(hwnd) == BS_GROUPBOX) return -1;  // HTTRANSPARENT
      return DefWindowProcW(hwnd, message, wParam, lParam);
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
  LRESULT result;
  if (FontMessage(hwnd, message, wParam, lParam, kFontSlot, result)) return result;
  switch (message) {
    case WM_PAINT:
      PaintStatic(hwnd);
      return 0;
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
  LRESULT result;
  if (FontMessage(hwnd, message, wParam, lParam, kFontSlot, result)) return result;
  switch (message) {
    case WM_PAINT:
      PaintEdit(hwnd);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      return 0;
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
    Register(u"BUTTON", ButtonProc, 3 * sizeof(LONG_PTR));
    Register(u"STATIC", StaticProc, 2 * sizeof(LONG_PTR));
    Register(u"EDIT", EditProc, 2 * sizeof(LONG_PTR));
  });
  EnsureListControls();
  EnsureScrollControls();
  EnsureListViewControl();
}

}  // namespace tx
