#include "KVWebCameraSource/CKVFreeHandDrawer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "KVWebCameraSource/KVPictureEncoding.h"
#include "platform/shell/shell.h"

namespace {

constexpr FLOAT kDefaultWidth = 10.0f;
constexpr LONG kPictureQuality = 87;

class CLock {
 public:
  explicit CLock(CRITICAL_SECTION* pcs) : m_pcs(pcs) { EnterCriticalSection(m_pcs); }
  ~CLock() { LeaveCriticalSection(m_pcs); }

 private:
  CRITICAL_SECTION* m_pcs;
};

void StylePen(Gdiplus::Pen* pPen) {
  pPen->SetAlignment(Gdiplus::PenAlignmentCenter);
  pPen->SetStartCap(Gdiplus::LineCapRound);
  pPen->SetEndCap(Gdiplus::LineCapRound);
}

}  // namespace

CUnknown* CKVFreeHandDrawer::CreateInstance(LPUNKNOWN pOuter, HRESULT* phr) {
  CUnknown* pObject = new CKVFreeHandDrawer(pOuter, phr);
  if (phr && FAILED(*phr)) {
    delete pObject;
    return nullptr;
  }
  return pObject;
}

CKVFreeHandDrawer::CKVFreeHandDrawer(LPUNKNOWN pOuter, HRESULT* phr)
    : CUnknown(u"Korvane Free Hand Drawer", pOuter, phr),
      m_gdiplusToken(0),
      m_pGraphics(nullptr),
      m_pCanvas(nullptr),
      m_nCanvasWidth(0),
      m_nCanvasHeight(0),
      m_dwClearColor(0x00FFFFFF),
      m_ptLast(0.0f, 0.0f),
      m_pStampImage(nullptr),
      m_fStampScaleX(1.0f),
      m_fStampScaleY(1.0f),
      m_nStrokeState(STROKE_NONE) {
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&m_gdiplusToken, &input, nullptr);
  InitializeCriticalSection(&m_csDrawer);
  m_pPenBrush = new Gdiplus::SolidBrush(Gdiplus::Color(0xFF000000));
  m_pPen = new Gdiplus::Pen(m_pPenBrush, kDefaultWidth);
  StylePen(m_pPen);
  m_pEraserBrush = new Gdiplus::SolidBrush(Gdiplus::Color(0x00FFFFFF));
  m_pEraserPen = new Gdiplus::Pen(m_pEraserBrush, kDefaultWidth);
  StylePen(m_pEraserPen);
}

CKVFreeHandDrawer::~CKVFreeHandDrawer() {
  delete m_pPen;
  delete m_pPenBrush;
  delete m_pEraserPen;
  delete m_pEraserBrush;
  delete m_pStampImage;
  delete m_pGraphics;
  delete m_pCanvas;
  DeleteCriticalSection(&m_csDrawer);
  Gdiplus::GdiplusShutdown(m_gdiplusToken);
}

HRESULT CKVFreeHandDrawer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IFreeHandDrawer) {
    if (!ppv) return E_POINTER;
    *ppv = static_cast<IFreeHandDrawer*>(this);
    AddRef();
    return S_OK;
  }
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

BOOL CKVFreeHandDrawer::__ToCanvas(FLOAT x, FLOAT y, Gdiplus::PointF* pPoint) const {
  *pPoint = Gdiplus::PointF(x * static_cast<FLOAT>(m_nCanvasWidth), y * static_cast<FLOAT>(m_nCanvasHeight));
  return std::isfinite(x) && std::isfinite(y) && std::isfinite(pPoint->X) && std::isfinite(pPoint->Y);
}

HRESULT CKVFreeHandDrawer::CreateCanvas(INT nWidth, INT nHeight) {
  if (nWidth < 0 || nHeight < 0) return E_INVALIDARG;
  auto* pCanvas = new Gdiplus::Bitmap(nWidth, nHeight, Gdiplus::PixelFormat32bppARGB);
  if (pCanvas->GetLastStatus() != Gdiplus::Ok && nWidth > 0 && nHeight > 0) {
    delete pCanvas;
    return E_OUTOFMEMORY;
  }
  auto* pGraphics = new Gdiplus::Graphics(pCanvas);
  pGraphics->SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
  CLock lock(&m_csDrawer);
  delete m_pGraphics;
  delete m_pCanvas;
  m_pCanvas = pCanvas;
  m_pGraphics = pGraphics;
  m_nCanvasWidth = nWidth;
  m_nCanvasHeight = nHeight;
  return S_OK;
}

HRESULT CKVFreeHandDrawer::GetCanvasSize(INT* pnWidth, INT* pnHeight) {
  if (!pnWidth || !pnHeight) return E_POINTER;
  CLock lock(&m_csDrawer);
  if (!m_pCanvas) {
    *pnWidth = *pnHeight = 0;
    return E_FAIL;
  }
  *pnWidth = m_nCanvasWidth;
  *pnHeight = m_nCanvasHeight;
  return S_OK;
}

HRESULT CKVFreeHandDrawer::ClearCanvas() {
  CLock lock(&m_csDrawer);
  if (!m_pCanvas || !m_pGraphics) return E_FAIL;
  if (m_nCanvasWidth == 0 || m_nCanvasHeight == 0) return S_OK;
  Gdiplus::Rect rect(0, 0, m_nCanvasWidth, m_nCanvasHeight);
  Gdiplus::BitmapData data = {};
  if (m_pCanvas->LockBits(&rect, Gdiplus::ImageLockModeWrite, m_pCanvas->GetPixelFormat(), &data) !=
      Gdiplus::Ok) {
    return E_FAIL;
  }
  for (INT y = 0; y < m_nCanvasHeight; ++y) {
    DWORD* pRow =
        reinterpret_cast<DWORD*>(static_cast<BYTE*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride);
    for (INT x = 0; x < m_nCanvasWidth; ++x) pRow[x] = m_dwClearColor;
  }
  m_pCanvas->UnlockBits(&data);
  return S_OK;
}

HRESULT CKVFreeHandDrawer::GetCanvasBufferSize(DWORD* pcbSize) {
  if (!pcbSize) return E_POINTER;
  CLock lock(&m_csDrawer);
  if (!m_pCanvas) {
    *pcbSize = 0;
    return E_FAIL;
  }
  *pcbSize = Gdiplus::GetPixelFormatSize(m_pCanvas->GetPixelFormat()) * static_cast<DWORD>(m_nCanvasWidth) *
             static_cast<DWORD>(m_nCanvasHeight) / 8;
  return S_OK;
}

HRESULT CKVFreeHandDrawer::GetCanvasBits(BYTE* pBuffer) {
  if (!pBuffer) return E_POINTER;
  CLock lock(&m_csDrawer);
  if (!m_pCanvas) return E_FAIL;
  if (m_nCanvasWidth == 0 || m_nCanvasHeight == 0) return S_OK;
  Gdiplus::Rect rect(0, 0, m_nCanvasWidth, m_nCanvasHeight);
  Gdiplus::BitmapData data = {};
  if (m_pCanvas->LockBits(&rect, Gdiplus::ImageLockModeRead, m_pCanvas->GetPixelFormat(), &data) !=
      Gdiplus::Ok) {
    return E_FAIL;
  }
  size_t cbRow = static_cast<size_t>(std::abs(data.Stride));
  for (INT y = 0; y < m_nCanvasHeight; ++y) {
    std::memcpy(pBuffer + static_cast<size_t>(y) * cbRow,
                static_cast<const BYTE*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride, cbRow);
  }
  m_pCanvas->UnlockBits(&data);
  return S_OK;
}

HRESULT CKVFreeHandDrawer::SaveCanvas(LPCWSTR szPath) {
  CLock lock(&m_csDrawer);
  if (!m_pCanvas) return E_FAIL;
  return SaveImageWithQuality(m_pCanvas, szPath, kPictureQuality) ? S_OK : E_FAIL;
}

HRESULT CKVFreeHandDrawer::SetPenWidth(FLOAT fWidth) {
  CLock lock(&m_csDrawer);
  return static_cast<HRESULT>(m_pPen->SetWidth(fWidth));
}

HRESULT CKVFreeHandDrawer::GetPenWidth(FLOAT* pfWidth) {
  if (!pfWidth) return E_POINTER;
  CLock lock(&m_csDrawer);
  *pfWidth = m_pPen->GetWidth();
  return S_OK;
}

HRESULT CKVFreeHandDrawer::SetPenColor(const DWORD* pdwArgb) {
  if (!pdwArgb) return E_POINTER;
  CLock lock(&m_csDrawer);
  m_pPenBrush->SetColor(Gdiplus::Color(*pdwArgb));
  m_pPen->SetBrush(m_pPenBrush);
  return S_OK;
}

HRESULT CKVFreeHandDrawer::GetPenColor(DWORD* pdwArgb) {
  if (!pdwArgb) return E_POINTER;
  CLock lock(&m_csDrawer);
  Gdiplus::Color colour;
  m_pPenBrush->GetColor(&colour);
  *pdwArgb = colour.GetValue();
  return S_OK;
}

HRESULT CKVFreeHandDrawer::SetEraserWidth(FLOAT fWidth) {
  CLock lock(&m_csDrawer);
  return static_cast<HRESULT>(m_pEraserPen->SetWidth(fWidth));
}

HRESULT CKVFreeHandDrawer::GetEraserWidth(FLOAT* pfWidth) {
  if (!pfWidth) return E_POINTER;
  CLock lock(&m_csDrawer);
  *pfWidth = m_pEraserPen->GetWidth();
  return S_OK;
}

HRESULT CKVFreeHandDrawer::BeginPenStroke(FLOAT x, FLOAT y) {
  CLock lock(&m_csDrawer);
  Gdiplus::PointF ptBegin;
  if (!__ToCanvas(x, y, &ptBegin)) return E_INVALIDARG;
  InterlockedExchange(&m_nStrokeState, STROKE_PEN);
  m_ptLast = ptBegin;
  return S_OK;
}

// A tap leaves a round dot of the pen's width: a half-pixel segment in the direction moved.
void CKVFreeHandDrawer::__DrawClosingSegment(Gdiplus::Pen* pPen, const Gdiplus::PointF& ptEnd) {
  if (!m_pGraphics) return;
  FLOAT dx = ptEnd.X - m_ptLast.X, dy = ptEnd.Y - m_ptLast.Y;
  if (std::fabs(dx) >= 1.0f || std::fabs(dy) >= 1.0f) {
    m_pGraphics->DrawLine(pPen, m_ptLast, ptEnd);
  } else {
    Gdiplus::PointF ptDot(m_ptLast.X + (dx >= 0 ? 0.5f : -0.5f), m_ptLast.Y + (dy >= 0 ? 0.5f : -0.5f));
    m_pGraphics->DrawLine(pPen, m_ptLast, ptDot);
  }
}

HRESULT CKVFreeHandDrawer::EndPenStroke(FLOAT x, FLOAT y) {
  CLock lock(&m_csDrawer);
  Gdiplus::PointF ptEnd;
  if (!__ToCanvas(x, y, &ptEnd)) return E_INVALIDARG;
  __DrawClosingSegment(m_pPen, ptEnd);
  m_ptLast = ptEnd;
  InterlockedExchange(&m_nStrokeState, STROKE_NONE);
  return S_OK;
}

HRESULT CKVFreeHandDrawer::BeginEraserStroke(FLOAT x, FLOAT y) {
  CLock lock(&m_csDrawer);
  Gdiplus::PointF ptBegin;
  if (!__ToCanvas(x, y, &ptBegin)) return E_INVALIDARG;
  InterlockedExchange(&m_nStrokeState, STROKE_ERASER);
  m_ptLast = ptBegin;
  // Eraser lines replace pixels with the transparent eraser colour.
  if (m_pGraphics) m_pGraphics->SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
  return S_OK;
}

HRESULT CKVFreeHandDrawer::EndEraserStroke(FLOAT x, FLOAT y) {
  CLock lock(&m_csDrawer);
  Gdiplus::PointF ptEnd;
  if (!__ToCanvas(x, y, &ptEnd)) return E_INVALIDARG;
  __DrawClosingSegment(m_pEraserPen, ptEnd);
  m_ptLast = ptEnd;
  InterlockedExchange(&m_nStrokeState, STROKE_NONE);
  if (m_pGraphics) m_pGraphics->SetCompositingMode(Gdiplus::CompositingModeSourceOver);
  return S_OK;
}

HRESULT CKVFreeHandDrawer::StrokeTo(FLOAT x, FLOAT y) {
  LONG nState = m_nStrokeState;
  if (nState == STROKE_NONE) return E_FAIL;
  CLock lock(&m_csDrawer);
  Gdiplus::PointF ptNext;
  if (!__ToCanvas(x, y, &ptNext)) return E_INVALIDARG;
  if (m_pGraphics) m_pGraphics->DrawLine(nState == STROKE_PEN ? m_pPen : m_pEraserPen, m_ptLast, ptNext);
  m_ptLast = ptNext;
  return S_OK;
}

HRESULT CKVFreeHandDrawer::SetStampImage(LPCWSTR szPath) {
  Gdiplus::Image* pImage = nullptr;
  if (szPath && *szPath) {
    if (!PathFileExistsW(szPath)) return E_FAIL;
    pImage = Gdiplus::Image::FromFile(szPath, TRUE);
    if (!pImage) return E_OUTOFMEMORY;
  }
  CLock lock(&m_csDrawer);
  delete m_pStampImage;
  m_pStampImage = pImage;
  return S_OK;
}

HRESULT CKVFreeHandDrawer::SetStampScale(FLOAT fScaleX, FLOAT fScaleY) {
  if (!std::isfinite(fScaleX) || !std::isfinite(fScaleY)) return E_INVALIDARG;
  CLock lock(&m_csDrawer);
  m_fStampScaleX = fScaleX;
  m_fStampScaleY = fScaleY;
  return S_OK;
}

HRESULT CKVFreeHandDrawer::DrawStamp(FLOAT x, FLOAT y, const DWORD* pdwArgb) {
  CLock lock(&m_csDrawer);
  if (!m_pStampImage) return S_FALSE;
  if (!m_pGraphics || !pdwArgb) return S_OK;
  INT iw = static_cast<INT>(m_pStampImage->GetWidth()), ih = static_cast<INT>(m_pStampImage->GetHeight());
  Gdiplus::PointF ptAt;
  const FLOAT fw = static_cast<FLOAT>(iw) * m_fStampScaleX, fh = static_cast<FLOAT>(ih) * m_fStampScaleY;
  // A size an int cannot hold is no stamp either.
  constexpr FLOAT kIntLimit = 2147483648.0f;
  if (!__ToCanvas(x, y, &ptAt) || !(std::fabs(fw) < kIntLimit) || !(std::fabs(fh) < kIntLimit))
    return E_INVALIDARG;
  m_pGraphics->ResetTransform();
  m_pGraphics->TranslateTransform(ptAt.X, ptAt.Y);
  INT dw = static_cast<INT>(fw);
  INT dh = static_cast<INT>(fh);
  Gdiplus::Rect rcDest(-(dw / 2), -(dh / 2), dw, dh);
  // Every stamp pixel takes the colour's red, green and blue and keeps its own alpha.
  Gdiplus::Color colour(*pdwArgb);
  Gdiplus::ColorMatrix matrix = {};
  matrix.m[3][3] = 1.0f;
  matrix.m[4][0] = static_cast<FLOAT>(colour.GetR()) / 255.0f;
  matrix.m[4][1] = static_cast<FLOAT>(colour.GetG()) / 255.0f;
  matrix.m[4][2] = static_cast<FLOAT>(colour.GetB()) / 255.0f;
  matrix.m[4][4] = 1.0f;
  Gdiplus::ImageAttributes attributes;
  attributes.SetColorMatrix(&matrix, Gdiplus::ColorMatrixFlagsDefault, Gdiplus::ColorAdjustTypeBitmap);
  m_pGraphics->DrawImage(m_pStampImage, rcDest, 0, 0, iw, ih, Gdiplus::UnitPixel, &attributes);
  m_pGraphics->ResetTransform();
  return S_OK;
}
