// The drawing interface, forwarded to the filter's IFreeHandDrawer.
#include "KVFxRec/KVFxRec.h"

// Passes canvas, pen, eraser, stroke and stamp calls on to the drawing interface held in
// m_pIKVFreeHandDrawer. Each method returns E_FAIL while that pointer is null; otherwise it hands
// its arguments over unchanged and returns the callee's HRESULT as it came. Nothing about the
// canvas or the tools is remembered here, so E_FAIL may come from the null test or from the drawer
// itself.
HRESULT KVFxRec::CreateCanvas(INT nWidth, INT nHeight) {
  if (!m_pIKVFreeHandDrawer) return E_FAIL;
  return m_pIKVFreeHandDrawer->CreateCanvas(nWidth, nHeight);
}

HRESULT KVFxRec::GetCanvasSize(INT* pnWidth, INT* pnHeight) {
  if (!m_pIKVFreeHandDrawer) return E_FAIL;
  return m_pIKVFreeHandDrawer->GetCanvasSize(pnWidth, pnHeight);
}

HRESULT KVFxRec::ClearCanvas() {
  if (!m_pIKVFreeHandDrawer) return E_FAIL;
  return m_pIKVFreeHandDrawer->ClearCanvas();
}

HRESULT KVFxRec::GetCanvasBufferSize(DWORD* pcbSize) {
  if (!m_pIKVFreeHandDrawer) return E_FAIL;
  return m_pIKVFreeHandDrawer->GetCanvasBufferSize(pcbSize);
}

// The buffer travels without a length, so nothing on this path can bound the write: the caller
// must supply enough room before calling.
HRESULT KVFxRec::GetCanvasBits(BYTE* pBuffer) {
  if (!m_pIKVFreeHandDrawer) return E_FAIL;
  return m_pIKVFreeHandDrawer->GetCanvasBits(pBuffer);
}

HRESULT KVFxRec::SaveCanvas(LPCWSTR szPath) {
  if (!m_pIKVFreeHandDrawer) return E_FAIL;
  return m_pIKVFreeHandDrawer->SaveCanvas(szPath);
}

HRESULT KVFxRec::SetPenWidth(FLOAT fWidth) {
  if (!m_pIKVFreeHandDrawer) return E_FAIL;
  return m_pIKVFreeHandDrawer->SetPenWidth(fWidth);
}

HRESULT KVFxRec::GetPenWidth(FLOAT* pfWidth) {
  if (!m_pIKVFreeHandDrawer) return E_FAIL;
  return m_pIKVFreeHandDrawer->GetPenWidth(pfWidth);
}

// The colour goes by pointer in both directions, and a null one is not caught here but reaches the
// drawer.
HRESULT KVFxRec::SetPenColor(const DWORD* pdwArgb) {
  if (!m_pIKVFreeHandDrawer) return E_FAIL;
  return m_pIKVFreeHandDrawer->SetPenColor(pdwArgb);
}

HRESULT KVFxRec::GetPenColor(DWORD* pdwArgb) {
  if (!m_pIKVFreeHandDrawer) return E_FAIL;
  return m_pIKVFreeHandDrawer->GetPenColor(pdwArgb);
}

HRESULT KVFxRec::SetEraserWidth(FLOAT fWidth) {
  if (!m_pIKVFreeHandDrawer) return E_FAIL;
  return m_pIKVFreeHandDrawer->SetEraserWidth(fWidth);
}

HRESULT KVFxRec::GetEraserWidth(FLOAT* pfWidth) {
  if (!m_pIKVFreeHandDrawer) return E_FAIL;
  return m_pIKVFreeHandDrawer->GetEraserWidth(pfWidth);
}

// The order of begin, StrokeTo and end calls is not tracked here, for the pen or for the eraser; a
// call out of turn is forwarded like any other.
HRESULT KVFxRec::BeginPenStroke(FLOAT x, FLOAT y) {
  if (!m_pIKVFreeHandDrawer) return E_FAIL;
  return m_pIKVFreeHandDrawer->BeginPenStroke(x, y);
}

HRESULT KVFxRec::EndPenStroke(FLOAT x, FLOAT y) {
  if (!m_pIKVFreeHandDrawer) return E_FAIL;
  return m_pIKVFreeHandDrawer->EndPenStroke(x, y);
}

HRESULT KVFxRec::BeginEraserStroke(FLOAT x, FLOAT y) {
  if (!m_pIKVFreeHandDrawer) return E_FAIL;
  return m_pIKVFreeHandDrawer->BeginEraserStroke(x, y);
}

HRESULT KVFxRec::EndEraserStroke(FLOAT x, FLOAT y) {
  if (!m_pIKVFreeHandDrawer) return E_FAIL;
  return m_pIKVFreeHandDrawer->EndEraserStroke(x, y);
}

// Takes no tool argument: pen and eraser strokes share this one call.
HRESULT KVFxRec::StrokeTo(FLOAT x, FLOAT y) {
  if (!m_pIKVFreeHandDrawer) return E_FAIL;
  return m_pIKVFreeHandDrawer->StrokeTo(x, y);
}

HRESULT KVFxRec::SetStampImage(LPCWSTR szPath) {
  if (!m_pIKVFreeHandDrawer) return E_FAIL;
  return m_pIKVFreeHandDrawer->SetStampImage(szPath);
}

HRESULT KVFxRec::SetStampScale(FLOAT fScaleX, FLOAT fScaleY) {
  if (!m_pIKVFreeHandDrawer) return E_FAIL;
  return m_pIKVFreeHandDrawer->SetStampScale(fScaleX, fScaleY);
}

HRESULT KVFxRec::DrawStamp(FLOAT x, FLOAT y, const DWORD* pdwArgb) {
  if (!m_pIKVFreeHandDrawer) return E_FAIL;
  return m_pIKVFreeHandDrawer->DrawStamp(x, y, pdwArgb);
}
