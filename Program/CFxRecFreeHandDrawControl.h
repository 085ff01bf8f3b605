// The drawing control of stand-alone mode: the engine client draws through the capture engine's
// free-hand proxy on the virtual camera filter in this process.
#pragma once

#include "Program/IFreeHandDrawControl.h"

namespace txapp {
class CFxRecWrapper;
}

class CFxRecFreeHandDrawControl : public IFreeHandDrawControl {
 public:
  // The engine client is not owned.
  explicit CFxRecFreeHandDrawControl(txapp::CFxRecWrapper* pWrapper) : m_pWrapper(pWrapper) {}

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
  txapp::CFxRecWrapper* m_pWrapper;
};
