// Scales between 24- and 32-bit pictures through the bilinear scaler, which widens and narrows
// 24-bit rows one at a time as it goes.
#pragma once

#include "KVWebCameraSource/CKVBilinearScaler.h"

class CKVImageScaler {
 public:
  CKVImageScaler() = default;
  CKVImageScaler(const CKVImageScaler&) = delete;
  CKVImageScaler& operator=(const CKVImageScaler&) = delete;

  // Bytes per pixel 3 or 4 on each side; origins (0, 0).
  void Scale(const BYTE* pSource, int nSourceWidth, int nSourceHeight, int nSourceBytesPerPixel,
             int nSourceStride, BYTE* pTarget, int nTargetWidth, int nTargetHeight, int nTargetBytesPerPixel,
             int nTargetStride);

  CKVBilinearScaler m_Bilinear;
};
