#include "KVWebCameraSource/CKVImageScaler.h"

void CKVImageScaler::Scale(const BYTE* pSource, int nSourceWidth, int nSourceHeight, int nSourceBytesPerPixel,
                           int nSourceStride, BYTE* pTarget, int nTargetWidth, int nTargetHeight,
                           int nTargetBytesPerPixel, int nTargetStride) {
  m_Bilinear.ScaleDepths(pSource, nSourceWidth, nSourceHeight, nSourceBytesPerPixel, nSourceStride, pTarget,
                         nTargetWidth, nTargetHeight, nTargetBytesPerPixel, nTargetStride);
}
