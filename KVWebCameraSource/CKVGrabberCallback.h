// The receiver of the camera's still pin: a Sample Grabber hands it each still sample, which it
// keeps until the still-capture thread saves it, mirrored and flipped as the live picture shows.
#pragma once

#include <mutex>
#include <vector>

#include "platform/dshow/dshow.h"

// Pixel codes of a still picture.
enum : INT { KV_STILL_RGB24 = 0, KV_STILL_RGB32 = 1, KV_STILL_YUY2 = 2, KV_STILL_UNUSABLE = 3 };

class CKVGrabberCallback : public ISampleGrabberCB {
 public:
  CKVGrabberCallback();
  ~CKVGrabberCallback();

  // Embedded in the capture graph, so not reference counted.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 2; }
  HRESULT SampleCB(double, IMediaSample*) override { return S_OK; }
  HRESULT BufferCB(double dSampleTime, BYTE* pBuffer, LONG nLength) override;

  HRESULT SaveStillPicture(BYTE bMirror, BYTE bFlip, const WCHAR* szPath);
  // The pixel code of a subtype, KV_STILL_UNUSABLE for any but RGB24, RGB32 and YUY2.
  static INT PixelCodeOf(const GUID& subtype);

  HANDLE m_hStillEvent;
  INT m_nStillWidth;
  INT m_nStillHeight;
  double m_dSampleTime;
  INT m_nStillPixelCode;

 private:
  // BufferCB runs on the still pin's thread, the save on the still-capture thread; the save
  // transforms the buffer in place, so neither may see the other half done.
  std::mutex m_csBuffer;
  INT m_nCapacity;
  std::vector<BYTE> m_Buffer;
};
