// A skinned edit field: the layer's edit control with a text colour of the skin.
#pragma once

#include "platform/mfc/controls.h"

class CGEdit : public CEdit {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CEdit::Create(style | WS_CHILD, rect, parent, id);
  }
  void SetWindowTextW(LPCWSTR text) { ::SetWindowTextW(m_hWnd, text ? text : u""); }
  void SetTextColor(COLORREF colour) { m_colour = colour; }
  COLORREF GetTextColor() const { return m_colour; }

 private:
  COLORREF m_colour = RGB(0, 0, 0);
};
