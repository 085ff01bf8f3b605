#include "KVWMVDump/KVWMVDumpInputPin.h"

#include <cstring>

#include "KVFxRec/GraphUtility.h"
#include "KVWMVDump/KVWMVDummySrc.h"
#include "KVWMVDump/KVWMVDump.h"
#include "platform/base/wstr.h"
#include "platform/com/com_ptr.h"
#include "platform/user/messages.h"

namespace {

const WCHAR kWriterName[] = u"WM Asf Writer";
const LONG kPoolBuffers = 30;

}  // namespace

KVWMVDumpInputPin::KVWMVDumpInputPin(LPCTSTR pObjectName, KVWMVDump* pFilter, CCritSec*,
                                     CCritSec* pReceiveLock, HRESULT* phr, LPCWSTR pName)
    : CBaseInputPin(pObjectName, pFilter, &m_csPinLock, phr, pName),
      m_pReceiveLock(pReceiveLock),
      m_tFirstMTS(-1),
      m_nKind(lstrcmpW(pName, u"Video") == 0 ? 0 : 1),
      m_pOwnerFilter(pFilter),
      m_pDummySrc(nullptr),
      m_pMemAllocator(nullptr) {}

KVWMVDumpInputPin::~KVWMVDumpInputPin() {
  __ReleaseBufferLocked();
}

HRESULT KVWMVDumpInputPin::CheckMediaType(const CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  const GUID& major = __IsVideo() ? MEDIATYPE_Video : MEDIATYPE_Audio;
  if (pmt->majortype != major) return E_INVALIDARG;
  CComPtr<IPin> pWriterPin;
  if (SUCCEEDED(
          FindFilterPin(m_pOwnerFilter->m_pInnerGraph, kWriterName, PINDIR_INPUT, major, &pWriterPin)) &&
      pWriterPin)
    return pWriterPin->QueryAccept(pmt);
  return S_OK;
}

HRESULT KVWMVDumpInputPin::SetMediaType(const CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  if (pmt->majortype != (__IsVideo() ? MEDIATYPE_Video : MEDIATYPE_Audio)) return E_INVALIDARG;
  if (m_pDummySrc && m_pDummySrc->GetStream()) m_pDummySrc->GetStream()->SetStoredType(pmt);
  return CBaseInputPin::SetMediaType(pmt);
}

HRESULT KVWMVDumpInputPin::BreakConnect() {
  return CBaseInputPin::BreakConnect();
}

HRESULT KVWMVDumpInputPin::ReceiveCanBlock() {
  return S_OK;
}

HRESULT KVWMVDumpInputPin::Receive(IMediaSample* pSample) {
  if (!pSample) return E_POINTER;
  CAutoLock lock(m_pReceiveLock);
  KVWMVDump* f = m_pOwnerFilter;
  if (f->m_kwmdState != KWMD_RUNNING || (__IsVideo() && f->m_bEndingRecording)) return S_OK;

  REFERENCE_TIME tStart = 0, tEnd = 0;
  const HRESULT hrTime = pSample->GetTime(&tStart, &tEnd);
  if (FAILED(hrTime)) tStart = tEnd = 0;
  LONGLONG tMStart = 0, tMEnd = 0;
  const HRESULT hrMediaTime = pSample->GetMediaTime(&tMStart, &tMEnd);
  if (FAILED(hrMediaTime)) tMStart = tMEnd = 0;
  const LONG lLength = pSample->GetActualDataLength();

  const DWORD dwPolicy = f->m_dwDeliveryPolicy;
  const BOOL bVideoOnly = (f->dwRecFlags & KVWMVDUMP_RECFLAG_VIDEOONLY) != 0;
  {
    CAutoLock lockTs(&f->m_csTimestamp);
    const bool bFixesStart = dwPolicy != KWMD_SEND || bVideoOnly;
    if (f->m_tFirstPTS == -1 && hrTime != VFW_E_SAMPLE_TIME_NOT_SET && bFixesStart) {
      f->m_tFirstPTS = tStart;
      f->m_tIntervalOutTime = 0;
      f->m_llIntervalCount = 0;
      f->m_tLastIntervalPTS = tStart - f->m_llInterval;
    }
    if (m_tFirstMTS == -1 && SUCCEEDED(hrMediaTime) && bFixesStart) m_tFirstMTS = tMStart;
  }

  if (dwPolicy == KWMD_SEND && bVideoOnly) {
    if (!__IsVideo()) return S_OK;
    bool bMakePool = false;
    REFERENCE_TIME tFirst;
    {
      CAutoLock lockTs(&f->m_csTimestamp);
      if (!f->m_bVideoStarted) {
        f->m_bVideoStarted = TRUE;
        bMakePool = true;
      }
      tFirst = f->m_tFirstPTS;
    }
    if (bMakePool) CreateBufferPool(lLength);
    if (tFirst != -1)
      TransferSample(pSample, tStart - tFirst, tEnd - tFirst, tMStart - m_tFirstMTS, tMEnd - m_tFirstMTS);
  } else if (dwPolicy == KWMD_SEND) {
    __ReceiveSend(pSample, tStart, tEnd, tMStart, tMEnd, lLength, bVideoOnly);
  } else if (dwPolicy == KWMD_INTERVAL_SEND) {
    __ReceiveInterval(pSample, tStart, lLength);
  }
  return S_OK;
}

void KVWMVDumpInputPin::__ReceiveSend(IMediaSample* pSample, REFERENCE_TIME tStart, REFERENCE_TIME tEnd,
                                      LONGLONG tMStart, LONGLONG tMEnd, LONG lLength, BOOL) {
  KVWMVDump* f = m_pOwnerFilter;
  bool bMakePool = false;
  bool bPass = false;
  REFERENCE_TIME tFirst = -1;
  {
    CAutoLock lockTs(&f->m_csTimestamp);
    if (__IsVideo() && !f->m_bVideoStarted) {
      f->m_bVideoStarted = TRUE;
      f->m_tLastVidEnd = tStart;
      bMakePool = true;
    } else if (!__IsVideo() && !f->m_bAudioStarted) {
      f->m_bAudioStarted = TRUE;
      f->m_tAudFrameDur = tEnd - tStart;
      f->m_tLastAudEnd = tStart;
      bMakePool = true;
    }
    if (f->m_tBasePTS == -1 && f->m_bVideoStarted && f->m_bAudioStarted) {
      KVWMVDump::Log(u"%d Receive, Both A/V received, start to calculate base PTS", m_nKind);
      if (f->m_tLastVidEnd - f->m_tLastAudEnd >= 0) {
        f->m_tBasePTS = f->m_tLastAudEnd + f->m_tAudFrameDur;
        KVWMVDump::Log(u"%d Receive, Video exceed, use m_tLastAudEnd+m_tAudFrameDur as base", m_nKind);
      } else {
        f->m_tBasePTS = f->m_tLastAudEnd;
        KVWMVDump::Log(u"%d Receive, Audio exceed, use m_tLastAudEnd as base", m_nKind);
      }
    }
    if (f->m_tBasePTS == -1) {
      if (__IsVideo())
        f->m_tLastVidEnd = tEnd;
      else
        f->m_tLastAudEnd = tEnd;
      KVWMVDump::Log(u"%d Receive, m_pOwnerFilter->m_tBasePTS == -1, skip the frame(%I64d)", m_nKind, tStart);
    } else if (tStart >= f->m_tBasePTS) {
      if (f->m_tFirstPTS == -1) f->m_tFirstPTS = tStart;
      if (m_tFirstMTS == -1) m_tFirstMTS = tMStart;
      tFirst = f->m_tFirstPTS;
      bPass = true;
    } else {
      KVWMVDump::Log(u"%d Receive, tStartTime(%I64d) < m_pOwnerFilter->m_tBasePTS(%I64d), skip the frame",
                     m_nKind, tStart, f->m_tBasePTS);
    }
  }
  if (bMakePool) CreateBufferPool(lLength);
  if (bPass)
    TransferSample(pSample, tStart - tFirst, tEnd - tFirst, tMStart - m_tFirstMTS, tMEnd - m_tFirstMTS);
}

void KVWMVDumpInputPin::__ReceiveInterval(IMediaSample* pSample, REFERENCE_TIME tStart, LONG lLength) {
  if (!__IsVideo()) return;
  KVWMVDump* f = m_pOwnerFilter;
  bool bMakePool = false;
  bool bPass = false;
  REFERENCE_TIME tOutStart = 0, tOutEnd = 0;
  LONGLONG llCount = 0;
  {
    CAutoLock lockTs(&f->m_csTimestamp);
    if (tStart - f->m_tLastIntervalPTS < f->m_llInterval) return;
    if (!f->m_bVideoStarted) {
      f->m_bVideoStarted = TRUE;
      bMakePool = true;
    }
    f->m_tLastIntervalPTS = tStart;
    if (f->m_tIntervalOutTime != -1) {
      const VIDEOINFOHEADER* pvih =
          m_mt.formattype == FORMAT_VideoInfo && m_mt.cbFormat >= sizeof(VIDEOINFOHEADER)
              ? reinterpret_cast<const VIDEOINFOHEADER*>(m_mt.pbFormat)
              : nullptr;
      tOutStart = f->m_tIntervalOutTime;
      tOutEnd = tOutStart + (pvih ? pvih->AvgTimePerFrame : 0);
      llCount = f->m_llIntervalCount;
      f->m_tIntervalOutTime = tOutEnd;
      f->m_llIntervalCount = llCount + 1;
      bPass = true;
    }
  }
  if (bMakePool) CreateBufferPool(lLength);
  if (bPass) TransferSample(pSample, tOutStart, tOutEnd, llCount, llCount + 1);
}

HRESULT KVWMVDumpInputPin::GetBuffer(IMediaSample** ppSample) {
  *ppSample = nullptr;
  if (!m_pMemAllocator) return VFW_E_NO_ALLOCATOR;
  HRESULT hr = m_pMemAllocator->GetBuffer(ppSample, nullptr, nullptr, AM_GBF_NOWAIT);
  if (SUCCEEDED(hr) && !*ppSample) hr = E_OUTOFMEMORY;
  return hr;
}

HRESULT KVWMVDumpInputPin::TransferSample(IMediaSample* pSample, REFERENCE_TIME tStart, REFERENCE_TIME tEnd,
                                          LONGLONG tMStart, LONGLONG tMEnd) {
  KVWMVDump* f = m_pOwnerFilter;
  {
    REFERENCE_TIME s = 0, e = 0;
    LONGLONG ms = 0, me = 0;
    pSample->GetTime(&s, &e);
    pSample->GetMediaTime(&ms, &me);
    KVWMVDump::Log(u"%d TransferSample : StartPTS = %I64d, EndPTS = %I64d, StartMTS = %I64d, EndMTS = %I64d",
                   m_nKind, s, e, ms, me);
  }
  IMediaSample* pOut = nullptr;
  HRESULT hr = GetBuffer(&pOut);
  if (FAILED(hr)) {
    KVWMVDump::Log(u"%d GetBuffer from m_pMemAllocator return 0x%x", m_nKind, hr);
    if (pOut) pOut->Release();
    return hr;
  }

  const LONG lLength = pSample->GetActualDataLength();
  BYTE* pSrc = nullptr;
  BYTE* pDst = nullptr;
  // The pool is sized by the first sample; a longer one would not fit and is dropped whole.
  if (lLength < 0 || lLength > pOut->GetSize() || FAILED(pSample->GetPointer(&pSrc)) ||
      FAILED(pOut->GetPointer(&pDst))) {
    KVWMVDump::Log(u"%d TransferSample : sample of %d bytes dropped", m_nKind, lLength);
    pOut->Release();
    return VFW_E_BUFFER_OVERFLOW;
  }
  pOut->SetActualDataLength(lLength);
  LONGLONG ms = 0, me = 0;
  if (SUCCEEDED(pSample->GetMediaTime(&ms, &me))) pOut->SetMediaTime(&ms, &me);
  AM_MEDIA_TYPE* pmt = nullptr;
  if (pSample->GetMediaType(&pmt) == S_OK && pmt) {
    pOut->SetMediaType(pmt);
    DeleteMediaType(pmt);
  }
  pOut->SetDiscontinuity(pSample->IsDiscontinuity() == S_OK);
  pOut->SetPreroll(pSample->IsPreroll() == S_OK);
  pOut->SetSyncPoint(pSample->IsSyncPoint() == S_OK);
  REFERENCE_TIME s = 0, e = 0;
  if (SUCCEEDED(pSample->GetTime(&s, &e))) pOut->SetTime(&s, &e);
  std::memcpy(pDst, pSrc, static_cast<size_t>(lLength));

  {
    CAutoLock lockTs(&f->m_csTimestamp);
    tStart += f->m_tSegmentStart;
    tEnd += f->m_tSegmentStart;
  }
  pOut->SetTime(&tStart, &tEnd);
  pOut->SetMediaTime(&tMStart, &tMEnd);
  hr = m_pDummySrc->GetStream()->Deliver(pOut);
  KVWMVDump::Log(
      u"%d Deliver : StartPTS = %I64d, EndPTS = %I64d, StartMTS = %I64d, EndMTS = %I64d, hr = 0x%x", m_nKind,
      tStart, tEnd, tMStart, tMEnd, hr);
  pOut->Release();
  // A writer that cannot write (a full disk) refuses every sample from then on: the capture
  // engine hears of it through its graph, with the writer's error.
  if (FAILED(hr) && hr != VFW_E_WRONG_STATE && !f->m_bDeliveryFailed.exchange(true))
    f->NotifyEvent(EC_ERRORABORT, hr, 0);

  // Both pins' threads come here: the flags are set and tested as one step, so that exactly one
  // of them posts.
  BOOL bFirst = FALSE;
  {
    CAutoLock lockTs(&f->m_csTimestamp);
    if (tEnd > f->m_tDeliveredEnd) f->m_tDeliveredEnd = tEnd;
    if (!(f->m_bVideoDelivered && f->m_bAudioDelivered)) {
      if (__IsVideo()) {
        f->m_bVideoDelivered = TRUE;
        if ((f->dwRecFlags & KVWMVDUMP_RECFLAG_VIDEOONLY) || f->m_dwDeliveryPolicy == KWMD_INTERVAL_SEND)
          f->m_bAudioDelivered = TRUE;
      } else {
        f->m_bAudioDelivered = TRUE;
      }
      bFirst = f->m_bVideoDelivered && f->m_bAudioDelivered;
    }
  }
  if (bFirst) {
    KVWMVDump::Log(u"%d Deliver : First Sample Delivered", m_nKind);
    if (f->m_hNotifyWnd) PostMessageW(f->m_hNotifyWnd, WM_KVWMVDUMP_FIRSTSAMPLE, 0, 0);
  }
  KVWMVDump::Log(u"%d TransferSample end", m_nKind);
  return hr;
}

void KVWMVDumpInputPin::ReleaseBuffer() {
  CAutoLock lock(m_pReceiveLock);
  __ReleaseBufferLocked();
}

void KVWMVDumpInputPin::__ReleaseBufferLocked() {
  if (!m_pMemAllocator) return;
  m_pMemAllocator->Decommit();
  const ULONG lReferenceCount = m_pMemAllocator->Release();
  KVWMVDump::Log(u"%d ReleaseBuffer, after Decommit and Release : lReferenceCount =%d", m_nKind,
                 lReferenceCount);
  m_pMemAllocator = nullptr;
}

HRESULT KVWMVDumpInputPin::CreateBufferPool(LONG lLength) {
  __ReleaseBufferLocked();
  IMemAllocator* pAllocator = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                reinterpret_cast<void**>(&pAllocator));
  if (FAILED(hr)) return hr;
  ALLOCATOR_PROPERTIES request = {kPoolBuffers, lLength > 0 ? lLength : 1, 1, 0};
  ALLOCATOR_PROPERTIES actual{};
  hr = pAllocator->SetProperties(&request, &actual);
  if (SUCCEEDED(hr)) hr = pAllocator->Commit();
  if (FAILED(hr)) {
    pAllocator->Release();
    return hr;
  }
  m_pMemAllocator = pAllocator;
  return S_OK;
}

HRESULT KVWMVDumpInputPin::EndOfStream() {
  KVWMVDump::Log(u"%d EndOfStream called", m_nKind);
  {
    CAutoLock lock(m_pReceiveLock);
    if (m_pOwnerFilter->m_kwmdState == KWMD_RUNNING) m_pDummySrc->GetStream()->DeliverEndOfStream();
  }
  return CBaseInputPin::EndOfStream();
}

HRESULT KVWMVDumpInputPin::BeginFlush() {
  KVWMVDump::Log(u"%d BeginFlush called", m_nKind);
  if (m_pOwnerFilter->m_kwmdState == KWMD_RUNNING) m_pDummySrc->GetStream()->DeliverBeginFlush();
  return CBaseInputPin::BeginFlush();
}

HRESULT KVWMVDumpInputPin::EndFlush() {
  KVWMVDump::Log(u"%d EndFlush called", m_nKind);
  if (m_pOwnerFilter->m_kwmdState == KWMD_RUNNING) m_pDummySrc->GetStream()->DeliverEndFlush();
  return CBaseInputPin::EndFlush();
}

HRESULT KVWMVDumpInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  KVWMVDump::Log(u"%d NewSegment called", m_nKind);
  if (m_pOwnerFilter->m_kwmdState == KWMD_RUNNING)
    m_pDummySrc->GetStream()->DeliverNewSegment(tStart, tStop, dRate);
  return CBaseInputPin::NewSegment(tStart, tStop, dRate);
}
