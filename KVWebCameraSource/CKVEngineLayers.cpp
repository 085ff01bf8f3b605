#include "KVWebCameraSource/CKVEngineLayers.h"

#include <cstring>

namespace {
constexpr KVRectF kWhole = {0.0f, 1.0f, 0.0f, 1.0f};
constexpr KVRectF kLowerRightInset = {0.65f, 0.95f, 0.65f, 0.95f};
}  // namespace

CKVCameraLayer::CKVCameraLayer()
    : CKVFrameBuffer(KV_LAYER_VIDEO, Gdiplus::PixelFormat32bppRGB),
      m_rcFull(kWhole),
      m_rcInset(kLowerRightInset) {}

CKVSharedPictureLayer::CKVSharedPictureLayer()
    : CKVFrameBuffer(KV_LAYER_SHARED_PICTURE, Gdiplus::PixelFormat32bppRGB),
      m_bEnabled(0),
      m_nLayout(0),
      m_rcInset(kLowerRightInset),
      m_rcFit(kWhole),
      m_nTargetWidth(320),
      m_nTargetHeight(240),
      m_pRegulator(nullptr) {
  if (FAILED(CoCreateInstance(CLSID_KVVideoRegulator, nullptr, CLSCTX_INPROC_SERVER, IID_IKVRegulatorScale,
                              reinterpret_cast<void**>(&m_pRegulator)))) {
    m_pRegulator = nullptr;
  }
}

CKVSharedPictureLayer::~CKVSharedPictureLayer() {
  if (m_pRegulator) m_pRegulator->Release();
}

CKVOverlayLayer::CKVOverlayLayer()
    : CKVFrameBuffer(KV_LAYER_OVERLAY, Gdiplus::PixelFormat32bppARGB),
      m_bCanvasShown(0),
      m_bCanvasInLayer(0),
      m_bStampInLayer(0),
      m_szStampText{} {}

BOOL CKVOverlayLayer::Reformat(int nWidth, int nHeight, Gdiplus::PixelFormat format) {
  m_bCanvasInLayer = 0;
  m_bStampInLayer = 0;
  m_szStampText[0] = 0;
  return CKVFrameBuffer::Reformat(nWidth, nHeight, format);
}

void CKVOverlayLayer::ClearContent() {
  if (m_pPixels) std::memset(m_pPixels, 0, static_cast<size_t>(Stride()) * static_cast<size_t>(m_nHeight));
  m_bCanvasInLayer = 0;
  m_bStampInLayer = 0;
  m_szStampText[0] = 0;
}

CKVPictureLayer::CKVPictureLayer()
    : CKVFrameBuffer(KV_LAYER_PICTURE, Gdiplus::PixelFormat32bppARGB),
      m_bShown(0),
      m_nTargetWidth(320),
      m_nTargetHeight(240) {}
