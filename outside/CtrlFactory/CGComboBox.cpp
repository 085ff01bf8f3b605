/*
 * Paints the closed field of a drop-down list itself and offers the items in a popup menu. The
 * items and the selection stay with CComboBox, and Paint reads them afresh each time. A left click
 * runs DropDown, which waits until the menu closes, then stores the choice and reports it to the
 * parent. Messages that may change what the field shows go to the base class first and then
 * invalidate it.
 */
#include "outside/CtrlFactory/CGComboBox.h"

#include "outside/CtrlFactory/SkinPaint.h"
#include "platform/base/wstr.h"
#include "platform/mfc/dc.h"
#include "platform/mfc/gdi_object.h"
#include "platform/user/controls_menu.h"

namespace {

const COLORREF kField = RGB(52, 58, 72);
const COLORREF kFieldDisabled = RGB(38, 42, 50);
const COLORREF kArrow = RGB(200, 206, 216);
const COLORREF kDisabledText = RGB(0x74, 0x78, 0x81);

}  // namespace

BOOL CGComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CComboBox::Create(style | WS_CHILD | WS_VSCROLL | CBS_DROPDOWNLIST, rect, parent, id);
}

// Finds the next item that begins with the text, ignoring case, and wraps round so that the item
// at after is tried last. With four items and after 2 the order is 3, 0, 1, 2; with -1 it starts
// at 0. An empty list never enters the loop, so there is no division by zero.
int CGComboBox::FindString(int after, LPCWSTR text) const {
  if (!text) return CB_ERR;
  std::u16string prefix = text;
  int count = GetCount();
  for (int n = 0; n < count; ++n) {
    int i = (after + 1 + n) % count;
    // The remainder keeps the sign: after -3 with four items gives -2, which becomes 2.
    if (i < 0) i += count;
    CString item;
    GetLBText(i, item);
    std::u16string s = static_cast<LPCWSTR>(item);
    if (s.size() >= prefix.size() && lstrcmpiW(s.substr(0, prefix.size()).c_str(), prefix.c_str()) == 0)
      return i;
  }
  return CB_ERR;
}

void CGComboBox::SetFont(CFont* font, BOOL redraw) {
  CWnd::SetFont(font ? static_cast<HFONT>(*font) : nullptr, redraw);
}

void CGComboBox::SetMultiLine(BOOL text, BOOL dropDown, BOOL wrap) {
  m_multiline = text || dropDown || wrap;
}

// A negative index sets the field's height, any other the single height shared by the items.
int CGComboBox::SetItemHeight(int index, UINT height) {
  // The layer's list draws items of one height, from the font; the skin's heights are kept.
  (index < 0 ? m_fieldHeight : m_itemHeight) = height;
  return 0;
}

void CGComboBox::Paint(HDC dc) {
  CRect client;
  GetClientRect(&client);
  skinpaint::DrawParentBackdrop(this, dc, m_parentBackground);
  bool enabled = IsWindowEnabled() != FALSE;
  HBRUSH field = CreateSolidBrush(enabled ? kField : kFieldDisabled);
  HRGN round = CreateRoundRectRgn(0, 0, client.right + 1, client.bottom + 1, 8, 8);
  FillRgn(dc, round, field);
  DeleteObject(round);
  DeleteObject(field);

  // A small chevron at the right.
  int cx = client.right - 12, cy = client.bottom / 2;
  HBRUSH arrow = CreateSolidBrush(enabled ? kArrow : kDisabledText);
  for (int row = 0; row < 4; ++row) {
    // The rows are 9, 7, 5 and 3 pixels wide, which makes a triangle pointing down around cx.
    RECT line = {cx - 4 + row, cy - 2 + row, cx + 5 - row, cy - 1 + row};
    FillRect(dc, &line, arrow);
  }
  DeleteObject(arrow);

  int selected = GetCurSel();
  // With nothing selected the field and its arrow are still drawn, only without text.
  if (selected < 0) return;
  CString text;
  GetLBText(selected, text);
  CRect area(client.left + 8 + m_deflate.left, client.top + m_deflate.top,
             client.right - 22 - m_deflate.right, client.bottom - m_deflate.bottom);
  HFONT font = GetFont();
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, enabled ? m_textColour : kDisabledText);
  DrawTextW(dc, text.GetString(), -1, &area, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  if (old) SelectObject(dc, old);
}

void CGComboBox::DropDown() {
  const int count = GetCount();
  if (count <= 0 || !IsWindowEnabled()) return;
  // The items drop down as a menu under the field, the selection checked; the menu's command is
  // the item's index plus one, 0 when nothing was chosen.
  HMENU menu = ::CreatePopupMenu();
  const int selected = GetCurSel();
  for (int i = 0; i < count; ++i) {
    CString text;
    GetLBText(i, text);
    ::InsertMenuW(menu, static_cast<UINT>(i), MF_BYPOSITION | MF_STRING | (i == selected ? MF_CHECKED : 0),
                  static_cast<UINT_PTR>(i + 1), text.GetString());
  }
  CRect client;
  GetClientRect(&client);
  POINT below = {client.left, client.bottom};
  ::ClientToScreen(m_hWnd, &below);
  SendMessage(CB_SHOWDROPDOWN, TRUE);
  const int chosen = ::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_LEFTBUTTON | TPM_RETURNCMD, below.x, below.y, 0,
                                      m_hWnd, nullptr) - 1;
  ::DestroyMenu(menu);
  SendMessage(CB_SHOWDROPDOWN, FALSE);
  // A dismissed menu returns 0, hence -1 here. Messages are handled while the menu is open, so the
  // window may be gone by now and is checked before the selection is touched.
  if (chosen < 0 || chosen == selected || !::IsWindow(m_hWnd)) return;
  // CB_SETCURSEL sends no notification, so the parent is told explicitly, after the selection is
  // in place for its handler to read.
  SetCurSel(chosen);
  if (HWND parent = ::GetParent(m_hWnd)) {
    ::SendMessageW(parent, WM_COMMAND, static_cast<WPARAM>((CBN_SELCHANGE << 16) | (GetDlgCtrlID() & 0xFFFF)), reinterpret_cast<LPARAM>(m_hWnd));
  }
}

LRESULT CGComboBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN: {
      CComboBox::WindowProc(message, wParam, lParam);
      DropDown();
      return 0;
    }
    case WM_PAINT: {
      CPaintDC dc(this);
      Paint(dc.GetSafeHdc());
      return 0;
    }
    case WM_ERASEBKGND:
      // Paint covers the backdrop and the field, so erasing first would only flicker.
      return TRUE;
    default: {
      // The base class acts first, so the repaint sees the new state; a key press counts because
      // arrow keys can move the selection.
      LRESULT result = CComboBox::WindowProc(message, wParam, lParam);
      // The field shows the selection and the enabled state.
      if (message == CB_SETCURSEL || message == WM_ENABLE || message == CB_RESETCONTENT ||
          message == WM_KEYDOWN)
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
      return result;
    }
  }
}
