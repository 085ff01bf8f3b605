#include "KVWMVDump/KVWMVDummyStream.h"

#include <cstring>

#include "KVWMVDump/KVWMVDummySrc.h"
#include "platform/dshow/pin_category.h"

KVWMVDummyStream::KVWMVDummyStream(HRESULT* phr, KVWMVDummySrc* pParent, LPCWSTR pName, BOOL bAudio)
    : CSourceStream(u"KVWMVDummyStream", phr, pParent, pName),
      m_pStoredType(new CMediaType()),
      m_bAudio(bAudio) {
  __InitStoredType();
}

KVWMVDummyStream::~KVWMVDummyStream() {
  delete m_pStoredType;
}

HRESULT KVWMVDummyStream::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
  return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT KVWMVDummyStream::Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) {
  return E_NOTIMPL;
}

HRESULT KVWMVDummyStream::Get(REFGUID guidSet, DWORD dwId, LPVOID, DWORD, LPVOID pData, DWORD cbData,
                              DWORD* pcbReturned) {
  return tx::GetPinCategory(guidSet, dwId, PIN_CATEGORY_CAPTURE, pData, cbData, pcbReturned);
}

HRESULT KVWMVDummyStream::QuerySupported(REFGUID guidSet, DWORD dwId, DWORD* pSupport) {
  return tx::QueryPinCategorySupport(guidSet, dwId, pSupport);
}

void KVWMVDummyStream::__InitStoredType() {
  CMediaType& mt = *m_pStoredType;
  mt.InitMediaType();
  if (m_bAudio) {
    WAVEFORMATEX wfx{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    mt.SetType(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    mt.SetSampleSize(4);
    mt.SetTemporalCompression(FALSE);
    mt.SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof wfx);
    return;
  }
  VIDEOINFOHEADER vih{};
  vih.dwBitRate = 6912000;
  vih.AvgTimePerFrame = 333333;
  vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih.bmiHeader.biWidth = 320;
  vih.bmiHeader.biHeight = 240;
  vih.bmiHeader.biPlanes = 1;
  vih.bmiHeader.biBitCount = 24;
  vih.bmiHeader.biCompression = BI_RGB;
  vih.bmiHeader.biSizeImage = 230400;
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(&MEDIASUBTYPE_RGB24);
  mt.SetFormatType(&FORMAT_VideoInfo);
  mt.SetSampleSize(230400);
  mt.SetTemporalCompression(FALSE);
  mt.SetFormat(reinterpret_cast<const BYTE*>(&vih), sizeof vih);
}

HRESULT KVWMVDummyStream::GetMediaType(int iPosition, CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  if (!m_pStoredType || !m_pStoredType->IsValid()) return E_FAIL;
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  return pmt->Set(*m_pStoredType);
}

HRESULT KVWMVDummyStream::GetMediaType(CMediaType* pmt) {
  return GetMediaType(0, pmt);
}

HRESULT KVWMVDummyStream::CheckMediaType(const CMediaType* pmt) {
  CAutoLock lock(m_pLock);
  if (!pmt || !m_pStoredType) return E_FAIL;
  return *pmt == *m_pStoredType ? S_OK : E_FAIL;
}

HRESULT KVWMVDummyStream::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) {
  if (!pAlloc || !pRequest) return E_POINTER;
  if (!m_pStoredType || !m_pStoredType->IsValid()) return E_FAIL;
  pRequest->cBuffers = 1;
  pRequest->cbBuffer = static_cast<LONG>(m_pStoredType->lSampleSize ? m_pStoredType->lSampleSize : 1);
  pRequest->cbAlign = 1;
  pRequest->cbPrefix = 0;
  ALLOCATOR_PROPERTIES actual{};
  return pAlloc->SetProperties(pRequest, &actual);
}

HRESULT KVWMVDummyStream::FillBuffer(IMediaSample*) {
  return E_NOTIMPL;
}

HRESULT KVWMVDummyStream::OnThreadCreate() {
  return S_OK;
}

HRESULT KVWMVDummyStream::OnThreadDestroy() {
  return S_OK;
}

HRESULT KVWMVDummyStream::OnThreadStartPlay() {
  return S_OK;
}

HRESULT KVWMVDummyStream::DoBufferProcessingLoop() {
  return S_OK;
}

HRESULT KVWMVDummyStream::SetStoredType(const AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  CAutoLock lock(m_pLock);
  m_pStoredType->ResetFormatBuffer();
  return m_pStoredType->Set(*pmt);
}

HRESULT KVWMVDummyStream::QueryId(LPWSTR* pId) {
  if (!pId) return E_POINTER;
  *pId = static_cast<LPWSTR>(CoTaskMemAlloc(2 * sizeof(WCHAR)));
  if (!*pId) return E_OUTOFMEMORY;
  (*pId)[0] = u'1';
  (*pId)[1] = 0;
  return S_OK;
}
