// An input pin of the WMV writer: decides sample by sample what reaches the inner graph, re-stamps
// it and copies it into a pool of its own before delivering it through its dummy source.
#pragma once

#include "platform/dshow/amfilter.h"

class KVWMVDump;
class KVWMVDummySrc;

class KVWMVDumpInputPin : public CBaseInputPin {
  friend class KVWMVDump;

 public:
  KVWMVDumpInputPin(LPCTSTR pObjectName, KVWMVDump* pFilter, CCritSec* pLock, CCritSec* pReceiveLock,
                    HRESULT* phr, LPCWSTR pName);
  ~KVWMVDumpInputPin() override;

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT BreakConnect() override;
  HRESULT ReceiveCanBlock() override;
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

  HRESULT GetBuffer(IMediaSample** ppSample);
  HRESULT TransferSample(IMediaSample* pSample, REFERENCE_TIME tStart, REFERENCE_TIME tEnd, LONGLONG tMStart,
                         LONGLONG tMEnd);
  // Under the pin's receive lock, so that a sample being passed is finished first.
  void ReleaseBuffer();
  HRESULT CreateBufferPool(LONG lLength);

  void SetDummySource(KVWMVDummySrc* pSrc) { m_pDummySrc = pSrc; }

 private:
  void __ReleaseBufferLocked();
  BOOL __IsVideo() const { return m_nKind == 0; }
  void __ReceiveSend(IMediaSample* pSample, REFERENCE_TIME tStart, REFERENCE_TIME tEnd, LONGLONG tMStart,
                     LONGLONG tMEnd, LONG lLength, BOOL bVideoOnly);
  void __ReceiveInterval(IMediaSample* pSample, REFERENCE_TIME tStart, LONG lLength);

  CCritSec* m_pReceiveLock;
  CCritSec m_csPinLock;
  LONGLONG m_tFirstMTS;
  int m_nKind;
  KVWMVDump* m_pOwnerFilter;
  KVWMVDummySrc* m_pDummySrc;
  IMemAllocator* m_pMemAllocator;
};
