#include "KVWebCameraSource/CKVRegulatorScaler.h"

#include <cstdlib>

#include "KVWebCameraSource/KVPixelKernels.h"

namespace {

constexpr LONG kKindRGB32 = 2;
constexpr LONG kOrder = 1;

}  // namespace

CKVRegulatorScaler::CKVRegulatorScaler()
    : m_nSourceWidth(0),
      m_nSourceHeight(0),
      m_nSourceStride(0),
      m_nTargetWidth(0),
      m_nTargetHeight(0),
      m_nTargetStride(0),
      m_pSourceCopy(nullptr),
      m_pTargetCopy(nullptr),
      m_pRegulator(nullptr) {
  if (FAILED(CoCreateInstance(CLSID_KVVideoRegulator, nullptr, CLSCTX_INPROC_SERVER, IID_IKVRegulatorScale,
                              reinterpret_cast<void**>(&m_pRegulator))))
    m_pRegulator = nullptr;
}

CKVRegulatorScaler::~CKVRegulatorScaler() {
  std::free(m_pSourceCopy);
  std::free(m_pTargetCopy);
  if (m_pRegulator) m_pRegulator->Release();
}

bool CKVRegulatorScaler::Resize(BYTE*& pCopy, int32_t& nWidth, int32_t& nHeight, int32_t& nStride,
                                int nNewWidth, int nNewHeight) {
  if (pCopy && nWidth == nNewWidth && nHeight == nNewHeight) return true;
  std::free(pCopy);
  pCopy = nullptr;
  nWidth = nHeight = nStride = 0;
  if (nNewWidth <= 0 || nNewHeight <= 0 || static_cast<int64_t>(nNewWidth) * nNewHeight > (int64_t{1} << 28))
    return false;
  pCopy = static_cast<BYTE*>(std::malloc(static_cast<size_t>(nNewWidth) * nNewHeight * 4));
  if (!pCopy) return false;
  nWidth = nNewWidth;
  nHeight = nNewHeight;
  nStride = 4 * nNewWidth;
  return true;
}

void CKVRegulatorScaler::Scale(const BYTE* pSource, int nSourceWidth, int nSourceHeight,
                               int nSourceBytesPerPixel, int nSourceStride, BYTE* pTarget, int nTargetWidth,
                               int nTargetHeight, int nTargetBytesPerPixel, int nTargetStride) {
  if (!m_pRegulator || !pSource || !pTarget) return;
  const BYTE* pSource32 = pSource;
  int nSource32Stride = nSourceStride;
  if (nSourceBytesPerPixel == 3) {
    if (!Resize(m_pSourceCopy, m_nSourceWidth, m_nSourceHeight, m_nSourceStride, nSourceWidth, nSourceHeight))
      return;
    ConvertRGB24ToRGB32(nSourceWidth, nSourceHeight, nSourceStride, pSource, m_nSourceStride, m_pSourceCopy,
                        255);
    pSource32 = m_pSourceCopy;
    nSource32Stride = m_nSourceStride;
  }
  BYTE* pTarget32 = pTarget;
  int nTarget32Stride = nTargetStride;
  if (nTargetBytesPerPixel == 3) {
    if (!Resize(m_pTargetCopy, m_nTargetWidth, m_nTargetHeight, m_nTargetStride, nTargetWidth, nTargetHeight))
      return;
    pTarget32 = m_pTargetCopy;
    nTarget32Stride = m_nTargetStride;
  }
  m_pRegulator->Setup(kKindRGB32, nSourceWidth, nSourceHeight, nSource32Stride, kOrder, kKindRGB32,
                      nTargetWidth, nTargetHeight, nTarget32Stride, kOrder);
  m_pRegulator->Convert(pSource32, pTarget32);
  if (nTargetBytesPerPixel == 3)
    ConvertRGB32ToRGB24(nTargetWidth, nTargetHeight, m_nTargetStride, m_pTargetCopy, nTargetStride, pTarget);
}
