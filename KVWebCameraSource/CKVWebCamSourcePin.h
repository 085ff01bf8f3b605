// The virtual camera's only pin: an RGB24 capture pin that negotiates the camera's formats (live)
// or a fixed list of seven sizes (logo mode), and in logo mode delivers the logo from its thread.
#pragma once

#include "platform/dshow/source.h"

class CKVWebCamSourceFilter;

struct KVLogoSize {
  INT nWidth;
  INT nHeight;
  REFERENCE_TIME tMinFrameInterval;
};
constexpr int KV_LOGO_SIZE_COUNT = 7;
extern const KVLogoSize g_LogoSizes[KV_LOGO_SIZE_COUNT];

class CKVWebCamSourcePin : public CSourceStream, public IAMStreamConfig, public IKsPropertySet {
 public:
  CKVWebCamSourcePin(HRESULT* phr, CKVWebCamSourceFilter* pFilter, LPCWSTR szName);
  ~CKVWebCamSourcePin() override;

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return CBasePin::QueryInterface(riid, ppv); }
  ULONG AddRef() override { return CBasePin::AddRef(); }
  ULONG Release() override { return CBasePin::Release(); }
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT Notify(IBaseFilter* pSender, Quality q) override { return S_OK; }

  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT GetMediaType(int nPosition, CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;
  HRESULT FillBuffer(IMediaSample* pSample) override { return S_FALSE; }

  // IAMStreamConfig
  HRESULT SetFormat(AM_MEDIA_TYPE* pmt) override;
  HRESULT GetFormat(AM_MEDIA_TYPE** ppmt) override;
  HRESULT GetNumberOfCapabilities(int* pnCount, int* pnSize) override;
  HRESULT GetStreamCaps(int nIndex, AM_MEDIA_TYPE** ppmt, BYTE* pCaps) override;

  // IKsPropertySet
  HRESULT Set(REFGUID guidSet, DWORD dwId, LPVOID pInstance, DWORD cbInstance, LPVOID pData,
              DWORD cbData) override;
  HRESULT Get(REFGUID guidSet, DWORD dwId, LPVOID pInstance, DWORD cbInstance, LPVOID pData, DWORD cbData,
              DWORD* pcbReturned) override;
  HRESULT QuerySupported(REFGUID guidSet, DWORD dwId, DWORD* pSupport) override;

  HRESULT DeliverSample(IMediaSample* pSample) { return Deliver(pSample); }

  INT m_nFormatRestriction;
  CCritSec m_csPin;
  CKVWebCamSourceFilter* m_pOwner;
  REFERENCE_TIME m_tStreamTime;

 protected:
  DWORD ThreadProc() override;

 private:
  HRESULT __LogoLoop();
  void __DrawNoDeviceText();
  void __RecordFixedSize(const AM_MEDIA_TYPE* pmt);
};
