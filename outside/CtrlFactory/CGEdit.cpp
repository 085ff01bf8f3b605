/*
 * Answers the parent's reflected colour request with the text colour and field brush. The brush is
 * made on the first request, kept for later ones and deleted after the window.
 */
#include "outside/CtrlFactory/CGEdit.h"

namespace {

const COLORREF kField = RGB(30, 34, 42);

}  // namespace

BEGIN_MESSAGE_MAP(CGEdit, CEdit)
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

CGEdit::~CGEdit() {
  if (m_hWnd) DestroyWindow();
  if (m_field) DeleteObject(m_field);
}

void CGEdit::SetTextColor(COLORREF colour) {
  m_colour = colour;
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

HBRUSH CGEdit::CtlColor(CDC* pDC, UINT) {
  if (!m_field) m_field = CreateSolidBrush(kField);
  ::SetTextColor(pDC->GetSafeHdc(), m_colour);
  ::SetBkColor(pDC->GetSafeHdc(), kField);
  return m_field;
}
