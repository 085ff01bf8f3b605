/*
 * Passes the drawing windows' choices and strokes on to the engine client by two routes. The tool
 * kind, the strokes, the canvas switch and the drawing flag go through the client, which keeps the
 * tool and the flag and picks the engine call from them. Colour, widths and stamp settings go
 * straight to the free-hand proxy, fetched from the client on each call and not kept here. Without
 * a client or proxy the void calls do nothing and the others answer E_FAIL.
 */
#include "Program/CFxRecFreeHandDrawControl.h"

#include "Interfaces/IKVFxRecProxies.h"
#include "Program/CFreeHandDrawTools.h"
#include "Program/CFxRecWrapper.h"

void CFxRecFreeHandDrawControl::SetTool(int nKind) {
  if (m_pWrapper) m_pWrapper->SetDrawingTool(nKind);
}

HRESULT CFxRecFreeHandDrawControl::OnMouseDown(float x, float y) {
  return m_pWrapper ? m_pWrapper->DrawBegin(x, y) : E_FAIL;
}

HRESULT CFxRecFreeHandDrawControl::OnMouseMove(float x, float y) {
  return m_pWrapper ? m_pWrapper->DrawMoveTo(x, y) : E_FAIL;
}

HRESULT CFxRecFreeHandDrawControl::OnMouseUp(float x, float y) {
  return m_pWrapper ? m_pWrapper->DrawEnd(x, y) : E_FAIL;
}

void CFxRecFreeHandDrawControl::EnableDrawing(BOOL bEnable) {
  if (m_pWrapper) m_pWrapper->ShowFreeHandCanvas(bEnable);
}

void CFxRecFreeHandDrawControl::SetDrawingFlag(BOOL bDrawing) {
  if (m_pWrapper) m_pWrapper->SetDrawingReady(bDrawing);
}

HRESULT CFxRecFreeHandDrawControl::SetPenColor(const COLORREF* pColor) {
  IKVFxRecFreeHandDrawer* pDrawer = m_pWrapper ? m_pWrapper->GetFreeHandDrawer() : nullptr;
  if (!pDrawer || !pColor) return E_FAIL;
  // Red is the low byte of a COLORREF but the third byte of the drawer's format: 0x000000FF
  // becomes 0xFFFF0000.
  const DWORD dwArgb = CFreeHandDrawTools::ToArgb(*pColor);
  return pDrawer->SetPenColor(&dwArgb);
}

HRESULT CFxRecFreeHandDrawControl::SetPenWidth(float fWidth) {
  IKVFxRecFreeHandDrawer* pDrawer = m_pWrapper ? m_pWrapper->GetFreeHandDrawer() : nullptr;
  return pDrawer ? pDrawer->SetPenWidth(fWidth) : E_FAIL;
}

HRESULT CFxRecFreeHandDrawControl::SetEraserWidth(float fWidth) {
  IKVFxRecFreeHandDrawer* pDrawer = m_pWrapper ? m_pWrapper->GetFreeHandDrawer() : nullptr;
  return pDrawer ? pDrawer->SetEraserWidth(fWidth) : E_FAIL;
}

HRESULT CFxRecFreeHandDrawControl::SetStampScale(float fScale) {
  IKVFxRecFreeHandDrawer* pDrawer = m_pWrapper ? m_pWrapper->GetFreeHandDrawer() : nullptr;
  return pDrawer ? pDrawer->SetStampScale(fScale, fScale) : E_FAIL;
}

HRESULT CFxRecFreeHandDrawControl::SetStampImage(const WCHAR* szPath) {
  IKVFxRecFreeHandDrawer* pDrawer = m_pWrapper ? m_pWrapper->GetFreeHandDrawer() : nullptr;
  return pDrawer ? pDrawer->SetStampImage(szPath) : E_FAIL;
}
