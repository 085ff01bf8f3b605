// A pixel block aligned to 32 bytes for the effects host, with the descriptor the host is told.
#pragma once

#include "Interfaces/IOmbrelHost.h"
#include "platform/base/base.h"
#include "platform/gdi/gdiplus.h"

class CKVFrameBuffer {
 public:
  CKVFrameBuffer(INT nLayerType, Gdiplus::PixelFormat format);
  virtual ~CKVFrameBuffer();
  CKVFrameBuffer(const CKVFrameBuffer&) = delete;
  CKVFrameBuffer& operator=(const CKVFrameBuffer&) = delete;

  // Reformats to w x h in the format (nothing when unchanged); TRUE when pixels exist.
  virtual BOOL Reformat(int nWidth, int nHeight, Gdiplus::PixelFormat format);
  // n + 32 bytes from the system, the pixels at the first multiple of 32; FALSE when refused.
  BOOL Alloc(size_t cbBytes);
  // Gives the block back; the layer becomes 0 x 0 (descriptor included).
  void Release();

  int Stride() const { return m_desc.nStride; }
  BOOL HasPixels() const { return m_pPixels && m_nWidth > 0 && m_nHeight > 0; }

  INT m_nLayerId;
  int m_nWidth;
  int m_nHeight;
  BYTE* m_pRawBlock;
  BYTE* m_pPixels;
  Gdiplus::PixelFormat m_format;
  KVLayerDesc m_desc;
};

// A plain byte block of a given size.
class CKVByteBuffer {
 public:
  explicit CKVByteBuffer(size_t cbSize) : m_pBytes(cbSize ? new BYTE[cbSize] : nullptr), m_cbSize(cbSize) {}
  ~CKVByteBuffer() { Free(); }
  CKVByteBuffer(const CKVByteBuffer&) = delete;
  CKVByteBuffer& operator=(const CKVByteBuffer&) = delete;
  void Free() {
    delete[] m_pBytes;
    m_pBytes = nullptr;
    m_cbSize = 0;
  }
  BYTE* m_pBytes;
  size_t m_cbSize;
};
