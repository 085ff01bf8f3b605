// Scales between 24- and 32-bit pictures through the bilinear scaler, widening and narrowing in
// buffers of its own that it keeps for its whole life.
#pragma once

#include "KVWebCameraSource/CKVBilinearScaler.h"
#include "KVWebCameraSource/CKVImageConverter.h"

class CKVImageScaler {
 public:
  CKVImageScaler();
  ~CKVImageScaler();
  CKVImageScaler(const CKVImageScaler&) = delete;
  CKVImageScaler& operator=(const CKVImageScaler&) = delete;

  // Bytes per pixel 3 or 4 on each side; origins (0, 0).
  void Scale(const BYTE* pSource, int nSourceWidth, int nSourceHeight, int nSourceBytesPerPixel,
             int nSourceStride, BYTE* pTarget, int nTargetWidth, int nTargetHeight, int nTargetBytesPerPixel,
             int nTargetStride);

  CKVImageConverter* m_pSourceBuffer;
  CKVImageConverter* m_pTargetBuffer;
  CKVBilinearScaler m_Bilinear;

 private:
  // The buffer at that size, made or reallocated as needed; null when that failed.
  static CKVImageConverter* Sized(CKVImageConverter*& pBuffer, int nWidth, int nHeight);
};
