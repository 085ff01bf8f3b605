// The drawing control of IM mode: every call becomes a request of the IM mode object to the
// virtual camera filter in the messenger's process.
#pragma once

#include "Program/IFreeHandDrawControl.h"

class CIMMode;

class CIMFreeHandDrawControl : public IFreeHandDrawControl {
 public:
  // The IM mode object is not owned.
  explicit CIMFreeHandDrawControl(CIMMode* pIMMode) : m_pIMMode(pIMMode) {}

  void SetTool(int nKind) override;
  HRESULT OnMouseDown(float x, float y) override;
  HRESULT OnMouseMove(float x, float y) override;
  HRESULT OnMouseUp(float x, float y) override;
  void EnableDrawing(BOOL bEnable) override;
  void SetDrawingFlag(BOOL bDrawing) override;
  HRESULT SetPenColor(const COLORREF* pColor) override;
  HRESULT SetPenWidth(float fWidth) override;
  HRESULT SetEraserWidth(float fWidth) override;
  HRESULT SetStampScale(float fScale) override;
  HRESULT SetStampImage(const WCHAR* szPath) override;

 private:
  CIMMode* m_pIMMode;
};
