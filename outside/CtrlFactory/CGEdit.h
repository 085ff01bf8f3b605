// A skinned edit field: the layer's edit control in the skin's colours (its text colour over a
// dark field), which it chooses itself when the parent asks.
#pragma once

#include "platform/mfc/controls.h"
#include "platform/mfc/dc.h"

class CGEdit : public CEdit {
 public:
  CGEdit() = default;
  ~CGEdit() override;

  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CEdit::Create(style | WS_CHILD, rect, parent, id);
  }
  void SetWindowTextW(LPCWSTR text) { ::SetWindowTextW(m_hWnd, text ? text : u""); }
  void SetTextColor(COLORREF colour);
  COLORREF GetTextColor() const { return m_colour; }

  afx_msg HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);

 private:
  COLORREF m_colour = RGB(255, 255, 255);
  HBRUSH m_field = nullptr;

  DECLARE_MESSAGE_MAP()
};
