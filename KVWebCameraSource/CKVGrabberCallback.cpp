#include "KVWebCameraSource/CKVGrabberCallback.h"

#include <cstring>
#include <memory>
#include <new>

#include "KVWebCameraSource/KVPictureEncoding.h"
#include "KVWebCameraSource/KVPixelKernels.h"
#include "platform/dshow/formats.h"
#include "platform/kernel/kernel.h"

CKVGrabberCallback::CKVGrabberCallback()
    : m_hStillEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_nStillWidth(0),
      m_nStillHeight(0),
      m_dSampleTime(0),
      m_nStillPixelCode(KV_STILL_UNUSABLE),
      m_nCapacity(0) {}

CKVGrabberCallback::~CKVGrabberCallback() {
  if (m_hStillEvent) CloseHandle(m_hStillEvent);
}

HRESULT CKVGrabberCallback::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) {
    *ppv = static_cast<ISampleGrabberCB*>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

INT CKVGrabberCallback::PixelCodeOf(const GUID& subtype) {
  if (subtype == MEDIASUBTYPE_RGB24) return KV_STILL_RGB24;
  if (subtype == MEDIASUBTYPE_RGB32) return KV_STILL_RGB32;
  if (subtype == MEDIASUBTYPE_YUY2) return KV_STILL_YUY2;
  return KV_STILL_UNUSABLE;
}

HRESULT CKVGrabberCallback::BufferCB(double dSampleTime, BYTE* pBuffer, LONG nLength) {
  if (!pBuffer) return E_POINTER;
  if (nLength < 0) return E_INVALIDARG;
  std::lock_guard<std::mutex> hold(m_csBuffer);
  if (m_nCapacity < nLength) {
    m_Buffer.clear();
    m_Buffer.shrink_to_fit();
    m_nCapacity = 0;
  }
  m_dSampleTime = dSampleTime;
  if (m_Buffer.empty()) {
    try {
      m_Buffer.resize(static_cast<size_t>(nLength));
    } catch (const std::bad_alloc&) {
      m_nCapacity = 0;
      return E_OUTOFMEMORY;
    }
    m_nCapacity = nLength;
  }
  std::memcpy(m_Buffer.data(), pBuffer, static_cast<size_t>(nLength));
  SetEvent(m_hStillEvent);
  return S_OK;
}

HRESULT CKVGrabberCallback::SaveStillPicture(BYTE bMirror, BYTE bFlip, const WCHAR* szPath) {
  std::lock_guard<std::mutex> hold(m_csBuffer);
  if (m_Buffer.empty() || m_nCapacity == 0) return E_FAIL;
  const INT w = m_nStillWidth;
  const INT h = m_nStillHeight;
  if (w <= 0 || h <= 0) return E_FAIL;
  BYTE* pBuffer = m_Buffer.data();
  std::unique_ptr<Gdiplus::Bitmap> pBitmap;
  auto wrap = [&](INT nStride, Gdiplus::PixelFormat format) {
    // The buffer's rows are bottom-up: starting from its last row with a negative stride shows
    // the picture upright; in buffer order it is upside down.
    if (bFlip)
      pBitmap.reset(new (std::nothrow) Gdiplus::Bitmap(w, h, nStride, format, pBuffer));
    else
      pBitmap.reset(new (std::nothrow) Gdiplus::Bitmap(w, h, -nStride, format,
                                                       pBuffer + static_cast<ptrdiff_t>(h - 1) * nStride));
  };
  switch (m_nStillPixelCode) {
    case KV_STILL_RGB24: {
      const INT nStride = (3 * w + 3) & ~3;
      if (static_cast<int64_t>(nStride) * h > m_nCapacity) return E_FAIL;
      if (bMirror) MirrorRows24(w, h, pBuffer);
      wrap(nStride, Gdiplus::PixelFormat24bppRGB);
      break;
    }
    case KV_STILL_RGB32: {
      const INT nStride = 4 * w;
      if (static_cast<int64_t>(nStride) * h > m_nCapacity) return E_FAIL;
      if (bMirror) MirrorRows32(w, h, pBuffer);
      // A camera's fourth byte is padding, not alpha: read as alpha it would save a clear picture.
      wrap(nStride, Gdiplus::PixelFormat32bppRGB);
      break;
    }
    case KV_STILL_YUY2: {
      const INT nStride = 2 * w;
      if (static_cast<int64_t>(nStride) * h > m_nCapacity) return E_FAIL;
      if (bMirror && bFlip)
        TurnYUY2By180(w, h, nStride, pBuffer);
      else if (bMirror)
        MirrorRowsYUY2(w, h, pBuffer);
      else if (bFlip)
        FlipRowsInPlace(h, nStride, pBuffer);
      pBitmap.reset(new (std::nothrow) Gdiplus::Bitmap(w, h, Gdiplus::PixelFormat32bppRGB));
      if (!pBitmap) return E_OUTOFMEMORY;
      Gdiplus::Rect rect(0, 0, w, h);
      Gdiplus::BitmapData data = {};
      if (pBitmap->LockBits(&rect, Gdiplus::ImageLockModeWrite, Gdiplus::PixelFormat32bppRGB, &data) !=
          Gdiplus::Ok)
        return E_FAIL;
      ConvertYUY2ToRGB32(w, h, nStride, pBuffer, data.Stride, static_cast<BYTE*>(data.Scan0));
      pBitmap->UnlockBits(&data);
      break;
    }
    default:
      return E_NOTIMPL;
  }
  if (!pBitmap) return E_OUTOFMEMORY;
  return SaveImageWithQuality(pBitmap.get(), szPath, 87) ? S_OK : E_FAIL;
}
