// The standard allocator and its samples.
#include <cstring>

#include "platform/dshow/amfilter.h"

// --- CMediaSample ---

CMediaSample::CMediaSample(CBaseAllocator* allocator, BYTE* buffer, LONG length)
    : m_pAllocator(allocator), m_pBuffer(buffer), m_cbBuffer(length), m_lActual(length) {}

CMediaSample::~CMediaSample() {
  if (m_pMediaType) DeleteMediaType(m_pMediaType);
}

HRESULT CMediaSample::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IMediaSample) return GetInterface(this, ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG CMediaSample::AddRef() {
  return static_cast<ULONG>(++m_cRef);
}

ULONG CMediaSample::Release() {
  LONG left = --m_cRef;
  if (left == 0) m_pAllocator->ReleaseBuffer(this);
  return static_cast<ULONG>(left);
}

HRESULT CMediaSample::GetPointer(BYTE** buffer) {
  if (!buffer) return E_POINTER;
  *buffer = m_pBuffer;
  return S_OK;
}

HRESULT CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
  if (!start || !end) return E_POINTER;
  if (!m_bHasStart) return VFW_E_SAMPLE_TIME_NOT_SET;
  *start = m_Start;
  if (!m_bHasStop) {
    *end = m_Start + 1;
    return VFW_S_NO_STOP_TIME;
  }
  *end = m_End;
  return S_OK;
}

HRESULT CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
  m_bHasStart = start != nullptr;
  m_bHasStop = start && end;
  if (start) m_Start = *start;
  if (start && end) m_End = *end;
  return S_OK;
}

HRESULT CMediaSample::SetSyncPoint(BOOL syncPoint) {
  m_bSyncPoint = syncPoint != FALSE;
  return S_OK;
}

HRESULT CMediaSample::SetPreroll(BOOL preroll) {
  m_bPreroll = preroll != FALSE;
  return S_OK;
}

HRESULT CMediaSample::SetDiscontinuity(BOOL discontinuity) {
  m_bDiscontinuity = discontinuity != FALSE;
  return S_OK;
}

HRESULT CMediaSample::SetActualDataLength(LONG length) {
  if (length < 0 || length > m_cbBuffer) return VFW_E_BUFFER_OVERFLOW;
  m_lActual = length;
  return S_OK;
}

HRESULT CMediaSample::GetMediaType(AM_MEDIA_TYPE** mt) {
  if (!mt) return E_POINTER;
  *mt = nullptr;
  if (!m_pMediaType) return S_FALSE;
  *mt = CreateMediaType(m_pMediaType);
  return *mt ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::SetMediaType(AM_MEDIA_TYPE* mt) {
  if (m_pMediaType) DeleteMediaType(m_pMediaType);
  m_pMediaType = nullptr;
  if (!mt) return S_OK;
  m_pMediaType = CreateMediaType(mt);
  return m_pMediaType ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* end) {
  if (!start || !end) return E_POINTER;
  if (!m_bHasMediaTime) return VFW_E_MEDIA_TIME_NOT_SET;
  *start = m_MediaStart;
  *end = m_MediaEnd;
  return S_OK;
}

HRESULT CMediaSample::SetMediaTime(LONGLONG* start, LONGLONG* end) {
  if (!start) {
    m_bHasMediaTime = false;
    return S_OK;
  }
  if (!end) return E_POINTER;
  m_MediaStart = *start;
  m_MediaEnd = *end;
  m_bHasMediaTime = true;
  return S_OK;
}

void CMediaSample::ResetProperties() {
  m_lActual = m_cbBuffer;
  m_bSyncPoint = m_bPreroll = m_bDiscontinuity = false;
  m_bHasStart = m_bHasStop = m_bHasMediaTime = false;
  if (m_pMediaType) DeleteMediaType(m_pMediaType);
  m_pMediaType = nullptr;
}

// --- CBaseAllocator ---

CBaseAllocator::CBaseAllocator(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr) : CUnknown(name, outer, phr) {}

CBaseAllocator::~CBaseAllocator() = default;

HRESULT CBaseAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IMemAllocator) return GetInterface(static_cast<IMemAllocator*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
  if (!request || !actual) return E_POINTER;
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_bCommitted) return VFW_E_ALREADY_COMMITTED;
  if (m_lAllocated != static_cast<LONG>(m_free.size())) return VFW_E_BUFFERS_OUTSTANDING;
  if (request->cBuffers < 0 || request->cbBuffer < 0 || request->cbPrefix < 0) return E_INVALIDARG;
  LONG align = request->cbAlign <= 0 ? 1 : request->cbAlign;
  if ((align & (align - 1)) != 0) return VFW_E_BADALIGN;
  m_lCount = request->cBuffers;
  m_lSize = request->cbBuffer;
  m_lAlignment = align;
  m_lPrefix = request->cbPrefix;
  m_bChanged = true;
  *actual = {m_lCount, m_lSize, m_lAlignment, m_lPrefix};
  return S_OK;
}

HRESULT CBaseAllocator::GetProperties(ALLOCATOR_PROPERTIES* props) {
  if (!props) return E_POINTER;
  std::lock_guard<std::mutex> hold(m_lock);
  *props = {m_lCount, m_lSize, m_lAlignment, m_lPrefix};
  return S_OK;
}

HRESULT CBaseAllocator::Commit() {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_bCommitted) return S_OK;
  if (m_lCount <= 0 || m_lSize <= 0) return VFW_E_SIZENOTSET;
  // Samples still out from an earlier commit keep the old memory; wait for them to come home.
  if (m_lAllocated != static_cast<LONG>(m_free.size())) return VFW_E_BUFFERS_OUTSTANDING;
  if (m_bChanged || m_lAllocated == 0) {
    Free();
    HRESULT hr = Alloc();
    if (FAILED(hr)) return hr;
    m_bChanged = false;
  }
  m_bCommitted = true;
  return S_OK;
}

HRESULT CBaseAllocator::Decommit() {
  std::lock_guard<std::mutex> hold(m_lock);
  if (!m_bCommitted) return S_OK;
  m_bCommitted = false;
  if (m_lAllocated == static_cast<LONG>(m_free.size())) Free();
  m_freed.notify_all();
  return S_OK;
}

HRESULT CBaseAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*, DWORD flags) {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  std::unique_lock<std::mutex> hold(m_lock);
  for (;;) {
    if (!m_bCommitted) return VFW_E_NOT_COMMITTED;
    if (!m_free.empty()) break;
    if (flags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
    m_freed.wait(hold);
  }
  CMediaSample* got = m_free.back();
  m_free.pop_back();
  got->ResetProperties();
  got->AddRef();
  // A sample out holds the allocator, so its last release always has somewhere to go.
  NonDelegatingAddRef();
  *sample = got;
  return S_OK;
}

HRESULT CBaseAllocator::ReleaseBuffer(IMediaSample* sample) {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_free.push_back(static_cast<CMediaSample*>(sample));
    if (!m_bCommitted && m_lAllocated == static_cast<LONG>(m_free.size())) Free();
    m_freed.notify_one();
  }
  NonDelegatingRelease();
  return S_OK;
}

// --- CMemAllocator ---

CMemAllocator::CMemAllocator(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr)
    : CBaseAllocator(name, outer, phr) {}

CMemAllocator::~CMemAllocator() {
  Free();
}

CUnknown* CMemAllocator::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  return new (std::nothrow) CMemAllocator(u"Memory allocator", outer, phr);
}

HRESULT CMemAllocator::Alloc() {
  LONG stride = m_lPrefix + m_lSize;
  stride = (stride + m_lAlignment - 1) / m_lAlignment * m_lAlignment;
  size_t total = static_cast<size_t>(stride) * static_cast<size_t>(m_lCount) +
                 static_cast<size_t>(m_lAlignment) + static_cast<size_t>(m_lPrefix);
  m_pBuffer.reset(new (std::nothrow) BYTE[total]);
  if (!m_pBuffer) return E_OUTOFMEMORY;
  auto base = reinterpret_cast<uintptr_t>(m_pBuffer.get());
  uintptr_t aligned = (base + m_lPrefix + m_lAlignment - 1) / m_lAlignment * m_lAlignment;
  for (LONG i = 0; i < m_lCount; ++i) {
    BYTE* data = reinterpret_cast<BYTE*>(aligned + static_cast<uintptr_t>(i) * stride);
    m_samples.push_back(std::make_unique<CMediaSample>(this, data, m_lSize));
    m_free.push_back(m_samples.back().get());
  }
  m_lAllocated = m_lCount;
  return S_OK;
}

void CMemAllocator::Free() {
  m_free.clear();
  m_samples.clear();
  m_pBuffer.reset();
  m_lAllocated = 0;
}
