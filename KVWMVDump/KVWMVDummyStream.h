// The only output stream of a dummy source: it offers and accepts exactly the type it stores (the
// outer connection's type) and never fills a buffer itself; the input pins push samples through it.
#pragma once

#include "platform/dshow/source.h"

class KVWMVDummySrc;

class KVWMVDummyStream : public CSourceStream, public IKsPropertySet {
 public:
  KVWMVDummyStream(HRESULT* phr, KVWMVDummySrc* pParent, LPCWSTR pName, BOOL bAudio);
  ~KVWMVDummyStream() override;

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return CBasePin::QueryInterface(riid, ppv); }
  ULONG AddRef() override { return CBasePin::AddRef(); }
  ULONG Release() override { return CBasePin::Release(); }
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IKsPropertySet: the pin's category, capture, read only.
  HRESULT Set(REFGUID guidSet, DWORD dwId, LPVOID pInstance, DWORD cbInstance, LPVOID pData,
              DWORD cbData) override;
  HRESULT Get(REFGUID guidSet, DWORD dwId, LPVOID pInstance, DWORD cbInstance, LPVOID pData, DWORD cbData,
              DWORD* pcbReturned) override;
  HRESULT QuerySupported(REFGUID guidSet, DWORD dwId, DWORD* pSupport) override;

  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT GetMediaType(CMediaType* pmt) override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;
  // The identifier "1", whatever the stream's name.
  HRESULT QueryId(LPWSTR* pId) override;

  HRESULT FillBuffer(IMediaSample* pSample) override;
  HRESULT OnThreadCreate() override;
  HRESULT OnThreadDestroy() override;
  HRESULT OnThreadStartPlay() override;
  HRESULT DoBufferProcessingLoop() override;

  // Replaces the stored type with a copy of the given one.
  HRESULT SetStoredType(const AM_MEDIA_TYPE* pmt);

 private:
  void __InitStoredType();

  CMediaType* m_pStoredType;
  BOOL m_bAudio;
};
