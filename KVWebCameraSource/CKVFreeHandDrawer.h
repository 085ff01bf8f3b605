// The drawing on the picture: pen and eraser strokes and coloured stamps on a transparent canvas.
#pragma once

#include "Interfaces/IFreeHandDrawer.h"
#include "platform/dshow/combase.h"
#include "platform/gdi/gdiplus.h"
#include "platform/kernel/sync.h"

class CKVFreeHandDrawer : public CUnknown, public IFreeHandDrawer {
 public:
  static CUnknown* CreateInstance(LPUNKNOWN pOuter, HRESULT* phr);

  CKVFreeHandDrawer(LPUNKNOWN pOuter, HRESULT* phr);
  ~CKVFreeHandDrawer() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CreateCanvas(INT nWidth, INT nHeight) override;
  HRESULT GetCanvasSize(INT* pnWidth, INT* pnHeight) override;
  HRESULT ClearCanvas() override;
  HRESULT GetCanvasBufferSize(DWORD* pcbSize) override;
  HRESULT GetCanvasBits(BYTE* pBuffer) override;
  HRESULT SaveCanvas(LPCWSTR szPath) override;
  HRESULT SetPenWidth(FLOAT fWidth) override;
  HRESULT GetPenWidth(FLOAT* pfWidth) override;
  HRESULT SetPenColor(const DWORD* pdwArgb) override;
  HRESULT GetPenColor(DWORD* pdwArgb) override;
  HRESULT SetEraserWidth(FLOAT fWidth) override;
  HRESULT GetEraserWidth(FLOAT* pfWidth) override;
  HRESULT BeginPenStroke(FLOAT x, FLOAT y) override;
  HRESULT EndPenStroke(FLOAT x, FLOAT y) override;
  HRESULT BeginEraserStroke(FLOAT x, FLOAT y) override;
  HRESULT EndEraserStroke(FLOAT x, FLOAT y) override;
  HRESULT StrokeTo(FLOAT x, FLOAT y) override;
  HRESULT SetStampImage(LPCWSTR szPath) override;
  HRESULT SetStampScale(FLOAT fScaleX, FLOAT fScaleY) override;
  HRESULT DrawStamp(FLOAT x, FLOAT y, const DWORD* pdwArgb) override;

 private:
  enum { STROKE_PEN = 0, STROKE_ERASER = 1, STROKE_NONE = 2 };
  // FALSE for a position that is no point of the plane (not a number, infinite, or beyond a float).
  BOOL __ToCanvas(FLOAT x, FLOAT y, Gdiplus::PointF* pPoint) const;
  void __DrawClosingSegment(Gdiplus::Pen* pPen, const Gdiplus::PointF& ptEnd);

  ULONG_PTR m_gdiplusToken;
  Gdiplus::Graphics* m_pGraphics;
  Gdiplus::Bitmap* m_pCanvas;
  INT m_nCanvasWidth;
  INT m_nCanvasHeight;
  DWORD m_dwClearColor;
  Gdiplus::SolidBrush* m_pPenBrush;
  Gdiplus::Pen* m_pPen;
  Gdiplus::SolidBrush* m_pEraserBrush;
  Gdiplus::Pen* m_pEraserPen;
  Gdiplus::PointF m_ptLast;
  Gdiplus::Image* m_pStampImage;
  FLOAT m_fStampScaleX;
  FLOAT m_fStampScaleY;
  volatile LONG m_nStrokeState;
  CRITICAL_SECTION m_csDrawer;
};
