// The Sample Grabber: passes every sample on untouched, handing it (or its bytes) to a callback
// on the streaming thread and optionally keeping a copy of the last one.
#include <cstring>
#include <vector>

#include "platform/dshow/renderer.h"
#include "platform/dshow/system_filters.h"
#include "platform/dshow/transform.h"

namespace tx::dshow {
namespace {

class CSampleGrabber : public CTransInPlaceFilter, public ISampleGrabber {
 public:
  CSampleGrabber(LPUNKNOWN outer, HRESULT* phr)
      : CTransInPlaceFilter(u"SampleGrabber", outer, CLSID_SampleGrabber, phr, false) {}
  ~CSampleGrabber() override {
    if (m_callback) m_callback->Release();
  }

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_ISampleGrabber) return GetInterface(static_cast<ISampleGrabber*>(this), ppv);
    return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
  }

  HRESULT CheckInputType(const CMediaType* mt) override {
    CAutoLock lock(&m_grabLock);
    if (!m_wanted.IsValid()) return S_OK;
    if (m_wanted.majortype != mt->majortype) return VFW_E_TYPE_NOT_ACCEPTED;
    if (m_wanted.subtype != GUID_NULL && m_wanted.subtype != mt->subtype) return VFW_E_TYPE_NOT_ACCEPTED;
    if (m_wanted.formattype != GUID_NULL && m_wanted.formattype != mt->formattype)
      return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
  }

  HRESULT Transform(IMediaSample* sample) override {
    CAutoLock lock(&m_grabLock);
    if (m_oneShotDone) return S_FALSE;
    REFERENCE_TIME start = 0, stop = 0;
    double seconds = SUCCEEDED(sample->GetTime(&start, &stop)) ? static_cast<double>(start) / UNITS : 0.0;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    LONG length = sample->GetActualDataLength();
    if (m_buffer) m_copy.assign(data, data + length);
    if (m_callback) {
      if (m_which == 0) {
        m_callback->SampleCB(seconds, sample);
      } else {
        m_callback->BufferCB(seconds, data, length);
      }
    }
    if (m_oneShot) {
      m_oneShotDone = true;
      NotifyEvent(EC_COMPLETE, S_OK, 0);
    }
    return S_OK;
  }

  HRESULT Stop() override {
    HRESULT hr = CTransInPlaceFilter::Stop();
    CAutoLock lock(&m_grabLock);
    m_oneShotDone = false;
    return hr;
  }

  // ISampleGrabber
  HRESULT SetOneShot(BOOL oneShot) override {
    CAutoLock lock(&m_grabLock);
    m_oneShot = oneShot != FALSE;
    return S_OK;
  }
  HRESULT SetMediaType(const AM_MEDIA_TYPE* mt) override {
    CAutoLock lock(&m_grabLock);
    if (!mt) {
      m_wanted.InitMediaType();
      return S_OK;
    }
    return m_wanted.Set(*mt);
  }
  HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* mt) override {
    if (!mt) return E_POINTER;
    if (!m_pInput->IsConnected()) return VFW_E_NOT_CONNECTED;
    return CopyMediaType(mt, &m_pInput->CurrentMediaType());
  }
  HRESULT SetBufferSamples(BOOL buffer) override {
    CAutoLock lock(&m_grabLock);
    m_buffer = buffer != FALSE;
    if (!m_buffer) m_copy.clear();
    return S_OK;
  }
  // Without a buffer, the size needed; E_OUTOFMEMORY when the given one is short.
  HRESULT GetCurrentBuffer(LONG* size, LONG* buffer) override {
    if (!size) return E_POINTER;
    CAutoLock lock(&m_grabLock);
    if (!m_buffer) return E_INVALIDARG;
    if (m_copy.empty()) return VFW_E_WRONG_STATE;
    LONG need = static_cast<LONG>(m_copy.size());
    if (!buffer) {
      *size = need;
      return S_OK;
    }
    if (*size < need) return E_OUTOFMEMORY;
    std::memcpy(buffer, m_copy.data(), m_copy.size());
    *size = need;
    return S_OK;
  }
  HRESULT GetCurrentSample(IMediaSample** sample) override {
    if (sample) *sample = nullptr;
    return E_NOTIMPL;
  }
  HRESULT SetCallback(ISampleGrabberCB* callback, LONG which) override {
    if (which != 0 && which != 1) return E_INVALIDARG;
    CAutoLock lock(&m_grabLock);
    if (callback) callback->AddRef();
    if (m_callback) m_callback->Release();
    m_callback = callback;
    m_which = which;
    return S_OK;
  }

 private:
  CCritSec m_grabLock;
  CMediaType m_wanted;
  ISampleGrabberCB* m_callback = nullptr;
  LONG m_which = 0;
  bool m_oneShot = false;
  bool m_oneShotDone = false;
  bool m_buffer = false;
  std::vector<BYTE> m_copy;
};

class CNullRenderer : public CBaseRenderer {
 public:
  CNullRenderer(LPUNKNOWN outer, HRESULT* phr)
      : CBaseRenderer(CLSID_NullRenderer, u"Null Renderer", outer, phr) {}
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  HRESULT DoRenderSample(IMediaSample*) override { return S_OK; }
};

}  // namespace

CUnknown* CreateSampleGrabber(LPUNKNOWN outer, HRESULT* phr) {
  return new (std::nothrow) CSampleGrabber(outer, phr);
}

CUnknown* CreateNullRenderer(LPUNKNOWN outer, HRESULT* phr) {
  return new (std::nothrow) CNullRenderer(outer, phr);
}

}  // namespace tx::dshow
