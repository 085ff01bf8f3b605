/*
 * Passes each drawing action of the user on to the IM mode object and keeps no drawing state of
 * its own: the tool, the ready flag and the pen colour are held by CIMMode. Without a mode object
 * the methods that return an HRESULT answer E_FAIL and the others do nothing. CIMMode refuses
 * strokes and pen settings until SetDrawingFlag(TRUE) has been called.
 */
#include "Program/CIMFreeHandDrawControl.h"

#include "Program/CIMMode.h"

void CIMFreeHandDrawControl::SetTool(int nKind) {
  if (m_pIMMode) m_pIMMode->SetDrawingTool(nKind);
}

HRESULT CIMFreeHandDrawControl::OnMouseDown(float x, float y) {
  return m_pIMMode ? m_pIMMode->DrawBegin(x, y) : E_FAIL;
}

HRESULT CIMFreeHandDrawControl::OnMouseMove(float x, float y) {
  return m_pIMMode ? m_pIMMode->DrawMoveTo(x, y) : E_FAIL;
}

HRESULT CIMFreeHandDrawControl::OnMouseUp(float x, float y) {
  return m_pIMMode ? m_pIMMode->DrawEnd(x, y) : E_FAIL;
}

// Shows or hides the canvas only; strokes are still refused until SetDrawingFlag opens them.
void CIMFreeHandDrawControl::EnableDrawing(BOOL bEnable) {
  if (m_pIMMode) m_pIMMode->ShowFreeHandCanvas(bEnable);
}

void CIMFreeHandDrawControl::SetDrawingFlag(BOOL bDrawing) {
  if (m_pIMMode) m_pIMMode->SetDrawingReady(bDrawing);
}

HRESULT CIMFreeHandDrawControl::SetPenColor(const COLORREF* pColor) {
  return m_pIMMode ? m_pIMMode->SetPenColor(pColor) : E_FAIL;
}

HRESULT CIMFreeHandDrawControl::SetPenWidth(float fWidth) {
  return m_pIMMode ? m_pIMMode->SetPenWidth(fWidth) : E_FAIL;
}

HRESULT CIMFreeHandDrawControl::SetEraserWidth(float fWidth) {
  return m_pIMMode ? m_pIMMode->SetEraserWidth(fWidth) : E_FAIL;
}

HRESULT CIMFreeHandDrawControl::SetStampScale(float fScale) {
  return m_pIMMode ? m_pIMMode->SetStampScale(fScale) : E_FAIL;
}

HRESULT CIMFreeHandDrawControl::SetStampImage(const WCHAR* szPath) {
  return m_pIMMode ? m_pIMMode->SetStampImage(szPath) : E_FAIL;
}
