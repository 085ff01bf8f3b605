#include "KVWebCameraSource/CKVFrameBuffer.h"

#include "platform/kernel/kernel.h"

namespace {

constexpr int kAllocAttempts = 6;

INT HostFormatOf(Gdiplus::PixelFormat format) {
  if (format == Gdiplus::PixelFormat32bppARGB) return KV_HOST_FORMAT_ARGB32;
  if (format == Gdiplus::PixelFormat32bppRGB) return KV_HOST_FORMAT_RGB32;
  return KV_HOST_FORMAT_RGB24;
}

}  // namespace

CKVFrameBuffer::CKVFrameBuffer(INT nLayerType, Gdiplus::PixelFormat format)
    : m_nLayerId(-1),
      m_nWidth(0),
      m_nHeight(0),
      m_pRawBlock(nullptr),
      m_pPixels(nullptr),
      m_format(format),
      m_desc{} {
  m_desc.nType = nLayerType;
  m_desc.nFormat = HostFormatOf(format);
}

CKVFrameBuffer::~CKVFrameBuffer() {
  Release();
}

BOOL CKVFrameBuffer::Alloc(size_t cbBytes) {
  if (m_pRawBlock) VirtualFree(m_pRawBlock, 0, MEM_RELEASE);
  m_pRawBlock =
      static_cast<BYTE*>(VirtualAlloc(nullptr, cbBytes + 32, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  m_pPixels = m_pRawBlock ? reinterpret_cast<BYTE*>((reinterpret_cast<uintptr_t>(m_pRawBlock) + 31) &
                                                    ~static_cast<uintptr_t>(31))
                          : nullptr;
  return m_pPixels != nullptr;
}

void CKVFrameBuffer::Release() {
  if (m_pRawBlock) VirtualFree(m_pRawBlock, 0, MEM_RELEASE);
  m_pRawBlock = nullptr;
  m_pPixels = nullptr;
  m_nWidth = m_nHeight = 0;
  m_desc.nWidth = m_desc.nHeight = m_desc.nStride = 0;
}

BOOL CKVFrameBuffer::Reformat(int nWidth, int nHeight, Gdiplus::PixelFormat format) {
  if (nWidth == m_nWidth && nHeight == m_nHeight && format == m_format && m_pPixels) return TRUE;
  int nStride = format == Gdiplus::PixelFormat24bppRGB ? ((nWidth * 3 + 3) & ~3) : nWidth * 4;
  m_format = format;
  m_desc.nFormat = HostFormatOf(format);
  bool bAllocated = false;
  if (nWidth > 0 && nHeight > 0) {
    for (int i = 0; i < kAllocAttempts && !bAllocated; ++i) {
      bAllocated = Alloc(static_cast<size_t>(nStride) * static_cast<size_t>(nHeight));
    }
  }
  if (!bAllocated) {
    Release();
    return FALSE;
  }
  m_nWidth = nWidth;
  m_nHeight = nHeight;
  m_desc.nWidth = nWidth;
  m_desc.nHeight = nHeight;
  m_desc.nStride = nStride;
  return TRUE;
}
