// The export scaler: hands 32-bit pictures to the Korvane Video Regulator's scaling interface,
// widening 24-bit sources and narrowing 24-bit targets through copies of its own. Without the
// regulator it does nothing.
#pragma once

#include "Interfaces/IKVRegulatorScale.h"

class CKVRegulatorScaler {
 public:
  CKVRegulatorScaler();
  ~CKVRegulatorScaler();
  CKVRegulatorScaler(const CKVRegulatorScaler&) = delete;
  CKVRegulatorScaler& operator=(const CKVRegulatorScaler&) = delete;

  // Bytes per pixel 3 or 4 on each side.
  void Scale(const BYTE* pSource, int nSourceWidth, int nSourceHeight, int nSourceBytesPerPixel,
             int nSourceStride, BYTE* pTarget, int nTargetWidth, int nTargetHeight, int nTargetBytesPerPixel,
             int nTargetStride);

  int32_t m_nSourceWidth;
  int32_t m_nSourceHeight;
  int32_t m_nSourceStride;
  int32_t m_nTargetWidth;
  int32_t m_nTargetHeight;
  int32_t m_nTargetStride;
  BYTE* m_pSourceCopy;
  BYTE* m_pTargetCopy;
  IKVRegulatorScale* m_pRegulator;

 private:
  // Reallocates a copy when its side's size changed; false when the memory cannot be had.
  static bool Resize(BYTE*& pCopy, int32_t& nWidth, int32_t& nHeight, int32_t& nStride, int nNewWidth,
                     int nNewHeight);
};
