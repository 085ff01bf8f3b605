// What a drawing window (the stand-alone draw panel, the IM draw dialog) drives: it does not know
// where the drawing is rendered. Points are fractions of the drawing area (0 at its left or top
// edge, 1 at its right or bottom edge); points outside it are passed on as they are.
#pragma once

#include "platform/base/base.h"

class IFreeHandDrawControl {
 public:
  // Deletes the adapter only, never its target.
  virtual ~IFreeHandDrawControl() = default;
  // 0 pen, 1 stamp, 2 eraser.
  virtual void SetTool(int nKind) = 0;
  virtual HRESULT OnMouseDown(float x, float y) = 0;
  virtual HRESULT OnMouseMove(float x, float y) = 0;
  virtual HRESULT OnMouseUp(float x, float y) = 0;
  // Shows or takes off the drawing canvas over the picture.
  virtual void EnableDrawing(BOOL bEnable) = 0;
  // While it is off, the three mouse operations fail.
  virtual void SetDrawingFlag(BOOL bDrawing) = 0;
  // A colour of the table (0x00BBGGRR); the drawers take it as opaque ARGB.
  virtual HRESULT SetPenColor(const COLORREF* pColor) = 0;
  virtual HRESULT SetPenWidth(float fWidth) = 0;
  virtual HRESULT SetEraserWidth(float fWidth) = 0;
  // The same scale across and down.
  virtual HRESULT SetStampScale(float fScale) = 0;
  virtual HRESULT SetStampImage(const WCHAR* szPath) = 0;
};
