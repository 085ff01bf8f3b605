#include "KVWebCameraSource/CKVImageConverter.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "KVWebCameraSource/KVPixelKernels.h"
#include "platform/kernel/memory.h"

namespace {

constexpr int32_t kPixelFormatRGB32 = 1;
constexpr int32_t kMemoryHeap = 0;
constexpr int32_t kMemoryPages = 1;
constexpr int32_t kSourceRGB24 = 2;

int32_t PageSize() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return static_cast<int32_t>(info.dwPageSize);
}

}  // namespace

CKVImageConverter::CKVImageConverter()
    : m_pPageBlock(nullptr),
      m_pPixels(nullptr),
      m_nWidth(0),
      m_nHeight(0),
      m_nStride(0),
      m_nPixelFormat(kPixelFormatRGB32),
      m_bAllocated(0),
      m_nPageSize(PageSize()),
      m_nMemoryKind(kMemoryPages) {}

CKVImageConverter::~CKVImageConverter() {
  Free();
}

HRESULT CKVImageConverter::Allocate(int nWidth, int nHeight) {
  Free();
  const int64_t nPixels = static_cast<int64_t>(nWidth) * nHeight;
  // A zero, negative or absurd size cannot be had, like memory that is not there.
  if (nWidth <= 0 || nHeight <= 0 || nPixels > (int64_t{1} << 28)) return E_OUTOFMEMORY;
  const size_t cbPixels = static_cast<size_t>(nPixels) * 4;
  if (nPixels < m_nPageSize) {
    m_nMemoryKind = kMemoryHeap;
    m_pPixels = static_cast<BYTE*>(std::malloc(cbPixels));
    if (!m_pPixels) return E_OUTOFMEMORY;
  } else {
    m_nMemoryKind = kMemoryPages;
    m_pPageBlock = VirtualAlloc(nullptr, cbPixels + 32, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!m_pPageBlock) return E_OUTOFMEMORY;
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(m_pPageBlock) + 31) & ~uintptr_t{31};
    m_pPixels = reinterpret_cast<BYTE*>(aligned);
  }
  m_nWidth = nWidth;
  m_nHeight = nHeight;
  m_nStride = 4 * nWidth;
  m_bAllocated = 1;
  return S_OK;
}

int CKVImageConverter::Free() {
  if (!m_bAllocated) return 1;
  if (m_nMemoryKind == kMemoryPages)
    VirtualFree(m_pPageBlock, 0, MEM_RELEASE);
  else
    std::free(m_pPixels);
  m_pPageBlock = nullptr;
  m_pPixels = nullptr;
  m_nWidth = m_nHeight = m_nStride = 0;
  m_bAllocated = 0;
  return 0;
}

HRESULT CKVImageConverter::Load(const BYTE* pSource, int nWidth, int nHeight, int nSourceStride,
                                int nSourceKind, BOOL bBottomUp) {
  if (!pSource) return E_POINTER;
  if (nWidth != m_nWidth || nHeight != m_nHeight || !m_bAllocated) return E_INVALIDARG;
  if (nSourceKind != kSourceRGB24) return E_INVALIDARG;
  if (!bBottomUp) {
    ConvertRGB24ToRGB32(nWidth, nHeight, nSourceStride, pSource, m_nStride, m_pPixels, 255);
  } else {
    // From the last row upward: the target walks back by the stride.
    ConvertRGB24ToRGB32(nWidth, nHeight, nSourceStride, pSource, -m_nStride,
                        m_pPixels + static_cast<ptrdiff_t>(nHeight - 1) * m_nStride, 255);
  }
  return S_OK;
}
