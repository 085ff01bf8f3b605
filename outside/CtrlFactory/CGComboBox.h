// A skinned combo box: the layer's drop-down list, its closed field drawn in the skin's colours
// over the parent's background.
#pragma once

#include "platform/mfc/controls.h"
#include "platform/mfc/gdi_object.h"

class CGComboBox : public CComboBox {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  void SetBackground(HBITMAP parentBackground) { m_parentBackground = parentBackground; }
  // The first item from after + 1 on that starts with text, ignoring case; CB_ERR when none.
  int FindString(int after, LPCWSTR text) const;
  void SetTextColor(COLORREF colour) { m_textColour = colour; }
  COLORREF GetTextColor() const { return m_textColour; }
  void SetDropDownTextColor(COLORREF colour) { m_dropDownColour = colour; }
  BOOL EnableToolTips(BOOL enable = TRUE) {
    m_tooltips = enable != FALSE;
    return TRUE;
  }
  void SetFont(HFONT font, BOOL redraw = TRUE) { CWnd::SetFont(font, redraw); }
  void SetFont(CFont* font, BOOL redraw = TRUE);
  void SetMultiLine(BOOL text, BOOL dropDown, BOOL wrap);
  void SetTextDeflateRect(int left, int top = 0, int right = 0, int bottom = 0) {
    m_deflate = {left, top, right, bottom};
  }
  // index -1 is the selection field, others the list's items.
  int SetItemHeight(int index, UINT height);
  // Shows the items under the field, as a click does; a new choice is selected and told to the
  // parent with CBN_SELCHANGE.
  void DropDown();

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Paint(HDC dc);

  HBITMAP m_parentBackground = nullptr;
  COLORREF m_textColour = RGB(255, 255, 255);
  COLORREF m_dropDownColour = RGB(0, 0, 0);
  bool m_tooltips = false;
  bool m_multiline = false;
  RECT m_deflate = {0, 0, 0, 0};
  UINT m_fieldHeight = 0;
  UINT m_itemHeight = 0;
};
