// An image buffer of 32-bit pixels, on the heap when small and in 32-byte aligned page memory
// otherwise, that the scalers and the render path load camera pictures into.
#pragma once

#include "platform/base/base.h"

class CKVImageConverter {
 public:
  CKVImageConverter();
  ~CKVImageConverter();
  CKVImageConverter(const CKVImageConverter&) = delete;
  CKVImageConverter& operator=(const CKVImageConverter&) = delete;

  HRESULT Allocate(int nWidth, int nHeight);
  // 0 when it freed something, 1 when nothing was allocated.
  int Free();
  // nSourceKind 2: 24-bit B, G, R rows; bBottomUp fills the buffer from its last row upward.
  HRESULT Load(const BYTE* pSource, int nWidth, int nHeight, int nSourceStride, int nSourceKind,
               BOOL bBottomUp);

  void* m_pPageBlock;
  BYTE* m_pPixels;
  int32_t m_nWidth;
  int32_t m_nHeight;
  int32_t m_nStride;
  int32_t m_nPixelFormat;
  int32_t m_bAllocated;
  int32_t m_nPageSize;
  int32_t m_nMemoryKind;
};
