#include "platform/user/controls_basic.h"

#include "platform/user/controls_list.h"
#include "platform/user/controls_listview.h"
#include "platform/user/controls_scroll.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/kernel/memory.h"
#include "platform/user/clipboard.h"
#include "platform/user/control_state.h"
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

using tx::FillInColour;
using tx::FrameInColour;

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
    FillInColour(dc, rc, pushed || checked ? RGB(0xCC, 0xE4, 0xF7) : RGB(0xE1, 0xE1, 0xE1));
    FrameInColour(dc, rc, type == BS_DEFPUSHBUTTON || GetFocus() == hwnd ? kFocus : RGB(0xAD, 0xAD, 0xAD));
    SetTextColor(dc, IsWindowEnabled(hwnd) ? kText : kGrayText);
    RECT inner = rc;
    if (pushed) inner = RECT{inner.left + 1, inner.top + 1, inner.right + 1, inner.bottom + 1};
    DrawTextW(dc, text.c_str(), -1, &inner,
              DT_CENTER | DT_VCENTER | ((style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE));
  } else if (type == BS_GROUPBOX) {
    FillRect(dc, &rc, ParentBrush(hwnd, dc, WM_CTLCOLORSTATIC, FaceBrush()));
    RECT box{rc.left, rc.top + 7, rc.right, rc.bottom};
    FrameInColour(dc, box, kShadow);
    RECT label{rc.left + 8, rc.top, rc.right - 8, rc.top + 15};
    DrawTextW(dc, text.c_str(), -1, &label, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
  } else {
    FillRect(dc, &rc, ParentBrush(hwnd, dc, WM_CTLCOLORSTATIC, FaceBrush()));
    int mid = (rc.top + rc.bottom) / 2;
    RECT box{rc.left, mid - 6, rc.left + 13, mid + 7};
    FillInColour(dc, box, kHighlight);
    FrameInColour(dc, box, kDarkShadow);
    if (checked) {
      RECT mark{box.left + 3, box.top + 3, box.right - 3, box.bottom - 3};
      FillInColour(dc, mark, kText);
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

// An edit's caret and selection: the anchor stays where a selection began, the caret moves.
struct EditState {
  bool placed = false;  // before any placing the caret follows the end of the text
  int anchor = 0;
  int caret = 0;
  int scroll = 0;  // pixels of a single-line text scrolled out at the left
  bool dragging = false;
};

tx::user::ControlStates<EditState>& EditStates() {
  static auto* states = new tx::user::ControlStates<EditState>;
  return *states;
}

// The state with its positions inside the text.
EditState& Placed(EditState& s, int length) {
  if (!s.placed) s.anchor = s.caret = length;
  s.placed = true;
  s.anchor = std::clamp(s.anchor, 0, length);
  s.caret = std::clamp(s.caret, 0, length);
  return s;
}

// Text widths in the edit's font, for the caret, the selection and a click.
class EditMetrics {
 public:
  explicit EditMetrics(HWND hwnd) : m_hwnd(hwnd), m_dc(GetDC(hwnd)) {
    auto font = reinterpret_cast<HGDIOBJ>(GetWindowLongPtrW(hwnd, kFontSlot));
    m_old = SelectObject(m_dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
  }
  ~EditMetrics() {
    SelectObject(m_dc, m_old);
    ReleaseDC(m_hwnd, m_dc);
  }
  EditMetrics(const EditMetrics&) = delete;
  EditMetrics& operator=(const EditMetrics&) = delete;
  int Width(const std::u16string& text, int count) const {
    if (count <= 0) return 0;
    SIZE size{};
    GetTextExtentPoint32W(m_dc, text.c_str(), count, &size);
    return size.cx;
  }
  // The position nearest to x pixels into the text.
  int At(const std::u16string& text, int x) const {
    int previous = 0;
    for (int i = 1; i <= static_cast<int>(text.size()); ++i) {
      int w = Width(text, i);
      if (w >= x) return (w - x) < (x - previous) ? i : i - 1;
      previous = w;
    }
    return static_cast<int>(text.size());
  }

 private:
  HWND m_hwnd;
  HDC m_dc;
  HGDIOBJ m_old;
};

constexpr int kEditInset = 3;

// Scrolls a single-line edit so that its caret is seen.
void ShowCaret(HWND hwnd, EditState& s, const std::u16string& text) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  const int room = std::max<int>(1, rc.right - rc.left - 2 * kEditInset - 1);
  const int x = EditMetrics(hwnd).Width(text, s.caret);
  if (x - s.scroll > room) s.scroll = x - room;
  if (x < s.scroll) s.scroll = x;
  s.scroll = std::max(0, s.scroll);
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
  const bool focused = GetFocus() == hwnd;
  FrameInColour(dc, rc, focused ? kFocus : RGB(0x7A, 0x7A, 0x7A));
  SelectFont(hwnd, dc, kFontSlot);
  SetBkMode(dc, TRANSPARENT);
  RECT inner{rc.left + kEditInset, rc.top + 1, rc.right - kEditInset, rc.bottom - 1};
  std::u16string text = TextOf(hwnd);
  if (style & ES_MULTILINE) {
    DrawTextW(dc, text.c_str(), -1, &inner, DT_LEFT | DT_NOPREFIX | DT_WORDBREAK);
    EndPaint(hwnd, &ps);
    return;
  }
  std::shared_ptr<EditState> state = EditStates().Of(hwnd);
  EditState& s = Placed(*state, static_cast<int>(text.size()));
  HRGN clip = CreateRectRgn(inner.left, inner.top, inner.right, inner.bottom);
  SelectClipRgn(dc, clip);
  auto width = [&](int count) {
    SIZE size{};
    if (count > 0) GetTextExtentPoint32W(dc, text.c_str(), count, &size);
    return static_cast<int>(size.cx);
  };
  const int x0 = inner.left - s.scroll;
  RECT line{x0, inner.top, inner.right + 10000, inner.bottom};
  DrawTextW(dc, text.c_str(), -1, &line, DT_LEFT | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
  const int lo = std::min(s.anchor, s.caret), hi = std::max(s.anchor, s.caret);
  // The selection shows while the edit has the focus, in the highlight colours.
  if (focused && lo < hi) {
    RECT band{x0 + width(lo), inner.top + 1, x0 + width(hi), inner.bottom - 1};
    FillInColour(dc, band, kFocus);
    COLORREF old = SetTextColor(dc, kHighlight);
    std::u16string part = text.substr(static_cast<size_t>(lo), static_cast<size_t>(hi - lo));
    RECT partLine{band.left, inner.top, band.right + 1, inner.bottom};
    DrawTextW(dc, part.c_str(), -1, &partLine, DT_LEFT | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
    SetTextColor(dc, old);
  }
  if (focused && !readOnly) {
    // In the text's colour, which the parent chose for its field (light on a dark skin).
    const int x = x0 + width(s.caret);
    RECT caret{x, inner.top + 2, x + 1, inner.bottom - 2};
    FillInColour(dc, caret, GetTextColor(dc));
  }
  SelectClipRgn(dc, nullptr);
  DeleteObject(clip);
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

// Word steps for Ctrl with the arrows: to the start of the word before, or past the word after.
// Blanks and punctuation part words, so a step in a path stops at each of its folders.
bool InWord(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' ||
         c >= 0x80;
}

int WordLeft(const std::u16string& text, int at) {
  while (at > 0 && !InWord(text[static_cast<size_t>(at - 1)])) --at;
  while (at > 0 && InWord(text[static_cast<size_t>(at - 1)])) --at;
  return at;
}

int WordRight(const std::u16string& text, int at) {
  const int n = static_cast<int>(text.size());
  while (at < n && InWord(text[static_cast<size_t>(at)])) ++at;
  while (at < n && !InWord(text[static_cast<size_t>(at)])) ++at;
  return at;
}

void EditChanged(HWND hwnd, EditState& s, const std::u16string& text) {
  ShowCaret(hwnd, s, text);
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Puts what was typed or pasted in place of the selection, within the edit's limit and style;
// false when nothing changed.
bool ReplaceSelection(HWND hwnd, EditState& s, std::u16string insert) {
  DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  std::u16string text = TextOf(hwnd);
  Placed(s, static_cast<int>(text.size()));
  if (!(style & ES_MULTILINE)) insert = insert.substr(0, insert.find_first_of(u"\r\n"));
  if ((style & ES_NUMBER) &&
      std::any_of(insert.begin(), insert.end(), [](char16_t c) { return c < u'0' || c > u'9'; }))
    return false;
  const auto lo = static_cast<size_t>(std::min(s.anchor, s.caret));
  const auto hi = static_cast<size_t>(std::max(s.anchor, s.caret));
  const LONG_PTR limit = GetWindowLongPtrW(hwnd, 0);
  if (limit > 0) {
    const LONG_PTR room = limit - static_cast<LONG_PTR>(text.size() - (hi - lo));
    insert.resize(static_cast<size_t>(std::clamp<LONG_PTR>(room, 0, static_cast<LONG_PTR>(insert.size()))));
  }
  if (insert.empty() && lo == hi) return false;
  text.replace(lo, hi - lo, insert);
  DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  s.anchor = s.caret = static_cast<int>(lo + insert.size());
  EditChanged(hwnd, s, text);
  Notify(hwnd, EN_CHANGE);
  return true;
}

void CopySelection(HWND hwnd, const EditState& s) {
  const int lo = std::min(s.anchor, s.caret), hi = std::max(s.anchor, s.caret);
  if (lo == hi || !OpenClipboard(hwnd)) return;
  std::u16string part = TextOf(hwnd).substr(static_cast<size_t>(lo), static_cast<size_t>(hi - lo));
  EmptyClipboard();
  const SIZE_T bytes = (part.size() + 1) * sizeof(char16_t);
  if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    std::copy_n(part.c_str(), part.size() + 1, static_cast<char16_t*>(GlobalLock(block)));
    GlobalUnlock(block);
    if (!SetClipboardData(CF_UNICODETEXT, block)) GlobalFree(block);
  }
  CloseClipboard();
}

std::u16string ClipboardText(HWND hwnd) {
  std::u16string text;
  if (!OpenClipboard(hwnd)) return text;
  if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
    const auto* chars = static_cast<const char16_t*>(GlobalLock(block));
    const size_t most = GlobalSize(block) / sizeof(char16_t);
    if (chars) text.assign(chars, std::find(chars, chars + most, u'\0'));
    GlobalUnlock(block);
  }
  CloseClipboard();
  return text;
}

// Moves the caret; without Shift the selection goes with it.
void MoveCaret(HWND hwnd, EditState& s, int to, bool extend) {
  s.caret = to;
  if (!extend) s.anchor = to;
  EditChanged(hwnd, s, TextOf(hwnd));
}

// The keys of a desktop text field: arrows (by words with Ctrl), Home and End, each extending the
// selection with Shift; Delete; Ctrl+Insert, Shift+Insert and Shift+Delete.
bool EditKey(HWND hwnd, EditState& s, WPARAM key) {
  const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  const bool readOnly = (GetWindowLongW(hwnd, GWL_STYLE) & ES_READONLY) != 0;
  const std::u16string text = TextOf(hwnd);
  Placed(s, static_cast<int>(text.size()));
  const int lo = std::min(s.anchor, s.caret), hi = std::max(s.anchor, s.caret);
  switch (key) {
    case VK_LEFT:
      if (!shift && !ctrl && lo < hi)
        MoveCaret(hwnd, s, lo, false);  // a selection collapses to its start
      else
        MoveCaret(hwnd, s, ctrl ? WordLeft(text, s.caret) : std::max(0, s.caret - 1), shift);
      return true;
    case VK_RIGHT:
      if (!shift && !ctrl && lo < hi)
        MoveCaret(hwnd, s, hi, false);
      else
        MoveCaret(hwnd, s, ctrl ? WordRight(text, s.caret)
                                : std::min(static_cast<int>(text.size()), s.caret + 1),
                  shift);
      return true;
    case VK_HOME:
      MoveCaret(hwnd, s, 0, shift);
      return true;
    case VK_END:
      MoveCaret(hwnd, s, static_cast<int>(text.size()), shift);
      return true;
    case VK_DELETE:
      if (shift) {
        SendMessageW(hwnd, WM_CUT, 0, 0);
      } else if (!readOnly) {
        if (lo == hi && hi < static_cast<int>(text.size())) s.caret = hi + 1;
        ReplaceSelection(hwnd, s, u"");
      }
      return true;
    case VK_INSERT:
      if (ctrl) SendMessageW(hwnd, WM_COPY, 0, 0);
      if (shift) SendMessageW(hwnd, WM_PASTE, 0, 0);
      return true;
    default:
      return false;
  }
}

// Ctrl with a letter types a control character, as on Windows: the edit's own shortcuts.
constexpr char16_t kSelectAll = 0x01;  // Ctrl+A
constexpr char16_t kCopy = 0x03;       // Ctrl+C
constexpr char16_t kPaste = 0x16;      // Ctrl+V
constexpr char16_t kCut = 0x18;        // Ctrl+X

void EditChar(HWND hwnd, EditState& s, char16_t ch) {
  const bool readOnly = (GetWindowLongW(hwnd, GWL_STYLE) & ES_READONLY) != 0;
  const std::u16string text = TextOf(hwnd);
  Placed(s, static_cast<int>(text.size()));
  switch (ch) {
    case kSelectAll:
      s.anchor = 0;
      MoveCaret(hwnd, s, static_cast<int>(text.size()), true);
      return;
    case kCopy:
      SendMessageW(hwnd, WM_COPY, 0, 0);
      return;
    case kPaste:
      SendMessageW(hwnd, WM_PASTE, 0, 0);
      return;
    case kCut:
      SendMessageW(hwnd, WM_CUT, 0, 0);
      return;
    default:
      break;
  }
  if (readOnly) return;
  if (ch == u'\b') {
    if (s.anchor == s.caret && s.caret > 0) s.anchor = s.caret - 1;
    ReplaceSelection(hwnd, s, u"");
  } else if (ch >= 0x20 && ch != 0x7F) {
    ReplaceSelection(hwnd, s, std::u16string(1, ch));
  }
}

LRESULT EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result;
  if (FontMessage(hwnd, message, wParam, lParam, kFontSlot, result)) return result;
  if (message == WM_NCDESTROY) {
    EditStates().Forget(hwnd);
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  std::shared_ptr<EditState> state = EditStates().Of(hwnd);
  EditState& s = *state;
  const bool readOnly = (GetWindowLongW(hwnd, GWL_STYLE) & ES_READONLY) != 0;
  switch (message) {
    case WM_PAINT:
      PaintEdit(hwnd);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN: {
      SetFocus(hwnd);
      // A press places the caret under the pointer; with Shift it extends the selection there.
      const std::u16string text = TextOf(hwnd);
      Placed(s, static_cast<int>(text.size()));
      const int x = static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam))) - kEditInset + s.scroll;
      const int at = EditMetrics(hwnd).At(text, x);
      MoveCaret(hwnd, s, at, GetKeyState(VK_SHIFT) < 0);
      s.dragging = true;
      SetCapture(hwnd);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s.dragging && GetCapture() == hwnd) {
        const std::u16string text = TextOf(hwnd);
        const int x = static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam))) - kEditInset + s.scroll;
        MoveCaret(hwnd, s, EditMetrics(hwnd).At(text, x), true);
      }
      return 0;
    case WM_LBUTTONUP:
      s.dragging = false;
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_GETDLGCODE:
      return DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcW(hwnd, message, wParam, lParam);
      s.placed = false;  // the caret goes to the end of the new text
      s.scroll = 0;
      const std::u16string text = TextOf(hwnd);
      Placed(s, static_cast<int>(text.size()));
      ShowCaret(hwnd, s, text);
      InvalidateRect(hwnd, nullptr, TRUE);
      Notify(hwnd, EN_CHANGE);
      return r;
    }
    case EM_GETSEL: {
      Placed(s, GetWindowTextLengthW(hwnd));
      const DWORD lo = static_cast<DWORD>(std::min(s.anchor, s.caret));
      const DWORD hi = static_cast<DWORD>(std::max(s.anchor, s.caret));
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = lo;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = hi;
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(std::min<DWORD>(lo, 0xFFFF)),
                                           static_cast<WORD>(std::min<DWORD>(hi, 0xFFFF))));
    }
    case EM_SETSEL: {
      // A start of -1 takes the selection away; an end of -1 (or past the text) is the text's end.
      const int length = GetWindowTextLengthW(hwnd);
      Placed(s, length);
      const auto start = static_cast<int>(static_cast<INT_PTR>(wParam));
      const auto end = static_cast<int>(lParam);
      if (start < 0) {
        s.anchor = s.caret;
      } else {
        s.anchor = std::min(start, length);
        s.caret = end < 0 ? length : std::min(end, length);
      }
      EditChanged(hwnd, s, TextOf(hwnd));
      return 0;
    }
    case EM_REPLACESEL:
      if (!readOnly) ReplaceSelection(hwnd, s, lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"");
      return 0;
    case WM_COPY:
      Placed(s, GetWindowTextLengthW(hwnd));
      CopySelection(hwnd, s);
      return 0;
    case WM_CUT:
      Placed(s, GetWindowTextLengthW(hwnd));
      if (readOnly) return 0;
      CopySelection(hwnd, s);
      ReplaceSelection(hwnd, s, u"");
      return 0;
    case WM_CLEAR:
      if (!readOnly) ReplaceSelection(hwnd, s, u"");
      return 0;
    case WM_PASTE:
      if (!readOnly) ReplaceSelection(hwnd, s, ClipboardText(hwnd));
      return 0;
    case EM_SETREADONLY: {
      DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
      SetWindowLongW(hwnd, GWL_STYLE,
                     static_cast<LONG>(wParam ? (style | ES_READONLY) : (style & ~ES_READONLY)));
      return TRUE;
    }
    case EM_LIMITTEXT:
      SetWindowLongPtrW(hwnd, 0, static_cast<LONG_PTR>(wParam));
      return 0;
    case WM_KEYDOWN:
      if (EditKey(hwnd, s, wParam)) return 0;
      return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_CHAR:
      EditChar(hwnd, s, static_cast<char16_t>(wParam));
      return 0;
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

void FillInColour(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void FrameInColour(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FrameRect(dc, &r, brush);
  DeleteObject(brush);
}

}  // namespace tx
