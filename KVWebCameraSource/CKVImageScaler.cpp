#include "KVWebCameraSource/CKVImageScaler.h"

#include "KVWebCameraSource/KVPixelKernels.h"

CKVImageScaler::CKVImageScaler() : m_pSourceBuffer(nullptr), m_pTargetBuffer(nullptr) {}

CKVImageScaler::~CKVImageScaler() {
  delete m_pSourceBuffer;
  delete m_pTargetBuffer;
}

CKVImageConverter* CKVImageScaler::Sized(CKVImageConverter*& pBuffer, int nWidth, int nHeight) {
  if (!pBuffer) pBuffer = new CKVImageConverter;
  if (pBuffer->m_nWidth != nWidth || pBuffer->m_nHeight != nHeight || !pBuffer->m_bAllocated) {
    if (FAILED(pBuffer->Allocate(nWidth, nHeight))) return nullptr;
  }
  return pBuffer;
}

void CKVImageScaler::Scale(const BYTE* pSource, int nSourceWidth, int nSourceHeight, int nSourceBytesPerPixel,
                           int nSourceStride, BYTE* pTarget, int nTargetWidth, int nTargetHeight,
                           int nTargetBytesPerPixel, int nTargetStride) {
  if (!pSource || !pTarget) return;
  if ((nSourceBytesPerPixel != 3 && nSourceBytesPerPixel != 4) ||
      (nTargetBytesPerPixel != 3 && nTargetBytesPerPixel != 4))
    return;
  const BYTE* pFrom = pSource;
  int nFromStride = nSourceStride;
  if (nSourceBytesPerPixel == 3) {
    CKVImageConverter* pBuffer = Sized(m_pSourceBuffer, nSourceWidth, nSourceHeight);
    if (!pBuffer || FAILED(pBuffer->Load(pSource, nSourceWidth, nSourceHeight, nSourceStride, 2, FALSE)))
      return;
    pFrom = pBuffer->m_pPixels;
    nFromStride = pBuffer->m_nStride;
  }
  if (nTargetBytesPerPixel == 4) {
    m_Bilinear.Scale(pFrom, 0, 0, nSourceWidth, nSourceHeight, nFromStride, pTarget, 0, 0, nTargetWidth,
                     nTargetHeight, nTargetStride);
    return;
  }
  CKVImageConverter* pBuffer = Sized(m_pTargetBuffer, nTargetWidth, nTargetHeight);
  if (!pBuffer) return;
  m_Bilinear.Scale(pFrom, 0, 0, nSourceWidth, nSourceHeight, nFromStride, pBuffer->m_pPixels, 0, 0,
                   nTargetWidth, nTargetHeight, pBuffer->m_nStride);
  ConvertRGB32ToRGB24(nTargetWidth, nTargetHeight, pBuffer->m_nStride, pBuffer->m_pPixels, nTargetStride,
                      pTarget);
}
