// Transform and in-place transform filters.
#include "platform/dshow/transform.h"

#include <cstring>

#include "platform/base/wstr.h"

namespace {

LPWSTR TaskString(const char16_t* s) {
  size_t n = std::char_traits<char16_t>::length(s) + 1;
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc(n * sizeof(WCHAR)));
  if (out) std::memcpy(out, s, n * sizeof(WCHAR));
  return out;
}

}  // namespace

// --- pins ---

CTransformInputPin::CTransformInputPin(LPCTSTR objectName, CTransformFilter* filter, HRESULT* phr,
                                       LPCWSTR name)
    : CBaseInputPin(objectName, filter, filter->StateLock(), phr, name), m_pTransformFilter(filter) {}

HRESULT CTransformInputPin::QueryId(LPWSTR* id) {
  if (!id) return E_POINTER;
  *id = TaskString(u"In");
  return *id ? S_OK : E_OUTOFMEMORY;
}

HRESULT CTransformInputPin::CheckConnect(IPin* pin) {
  HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_INPUT, pin);
  if (FAILED(hr)) return hr;
  return CBaseInputPin::CheckConnect(pin);
}

HRESULT CTransformInputPin::BreakConnect() {
  m_pTransformFilter->BreakConnect(PINDIR_INPUT);
  return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::CompleteConnect(IPin* receivePin) {
  HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_INPUT, receivePin);
  if (FAILED(hr)) return hr;
  return CBaseInputPin::CompleteConnect(receivePin);
}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType* mt) {
  HRESULT hr = m_pTransformFilter->CheckInputType(mt);
  if (hr != S_OK) return hr == S_FALSE ? VFW_E_TYPE_NOT_ACCEPTED : hr;
  CTransformOutputPin* out = m_pTransformFilter->OutputPin();
  if (out && out->IsConnected()) return m_pTransformFilter->CheckTransform(mt, &out->CurrentMediaType());
  return S_OK;
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType* mt) {
  HRESULT hr = CBasePin::SetMediaType(mt);
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->SetMediaType(PINDIR_INPUT, mt);
}

HRESULT CTransformInputPin::Receive(IMediaSample* sample) {
  CAutoLock lock(m_pTransformFilter->ReceiveLock());
  HRESULT hr = CBaseInputPin::Receive(sample);
  if (hr != S_OK) return hr;
  return m_pTransformFilter->Receive(sample);
}

HRESULT CTransformInputPin::EndOfStream() {
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  return m_pTransformFilter->EndOfStream();
}

HRESULT CTransformInputPin::BeginFlush() {
  CBaseInputPin::BeginFlush();
  return m_pTransformFilter->BeginFlush();
}

HRESULT CTransformInputPin::EndFlush() {
  CBaseInputPin::EndFlush();
  return m_pTransformFilter->EndFlush();
}

HRESULT CTransformInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  CBasePin::NewSegment(start, stop, rate);
  return m_pTransformFilter->NewSegment(start, stop, rate);
}

CTransformOutputPin::CTransformOutputPin(LPCTSTR objectName, CTransformFilter* filter, HRESULT* phr,
                                         LPCWSTR name)
    : CBaseOutputPin(objectName, filter, filter->StateLock(), phr, name), m_pTransformFilter(filter) {}

HRESULT CTransformOutputPin::QueryId(LPWSTR* id) {
  if (!id) return E_POINTER;
  *id = TaskString(u"Out");
  return *id ? S_OK : E_OUTOFMEMORY;
}

HRESULT CTransformOutputPin::CheckConnect(IPin* pin) {
  // The output's types follow from the input's, so the input connects first.
  if (!m_pTransformFilter->InputPin()->IsConnected()) return E_UNEXPECTED;
  HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pin);
  if (FAILED(hr)) return hr;
  return CBaseOutputPin::CheckConnect(pin);
}

HRESULT CTransformOutputPin::BreakConnect() {
  m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
  return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* receivePin) {
  HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, receivePin);
  if (FAILED(hr)) return hr;
  return CBaseOutputPin::CompleteConnect(receivePin);
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* mt) {
  CTransformInputPin* in = m_pTransformFilter->InputPin();
  if (!in->IsConnected()) return E_INVALIDARG;
  return m_pTransformFilter->CheckTransform(&in->CurrentMediaType(), mt);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* mt) {
  HRESULT hr = CBasePin::SetMediaType(mt);
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->SetMediaType(PINDIR_OUTPUT, mt);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  return m_pTransformFilter->DecideBufferSize(allocator, request);
}

HRESULT CTransformOutputPin::GetMediaType(int position, CMediaType* mt) {
  if (!m_pTransformFilter->InputPin()->IsConnected()) return VFW_S_NO_MORE_ITEMS;
  return m_pTransformFilter->GetMediaType(position, mt);
}

// --- CTransformFilter ---

CTransformFilter::CTransformFilter(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid)
    : CBaseFilter(name, outer, &m_csFilter, clsid) {
  HRESULT hr = S_OK;
  m_pInput = new CTransformInputPin(u"Transform input pin", this, &hr, u"XForm In");
  m_pOutput = new CTransformOutputPin(u"Transform output pin", this, &hr, u"XForm Out");
}

CTransformFilter::~CTransformFilter() {
  delete m_pInput;
  delete m_pOutput;
}

CBasePin* CTransformFilter::GetPin(int n) {
  if (n == 0) return m_pInput;
  if (n == 1) return m_pOutput;
  return nullptr;
}

HRESULT CTransformFilter::FindPin(LPCWSTR id, IPin** pin) {
  if (!id || !pin) return E_POINTER;
  if (lstrcmpW(id, u"In") == 0) {
    *pin = m_pInput;
  } else if (lstrcmpW(id, u"Out") == 0) {
    *pin = m_pOutput;
  } else {
    *pin = nullptr;
    return VFW_E_NOT_FOUND;
  }
  (*pin)->AddRef();
  return S_OK;
}

HRESULT CTransformFilter::Stop() {
  CAutoLock lock(&m_csFilter);
  if (m_State == State_Stopped) return S_OK;
  if (!m_pInput->IsConnected() || !m_pOutput->IsConnected()) {
    m_State = State_Stopped;
    m_bEOSDelivered = false;
    return S_OK;
  }
  // Inactive first so a sample on its way is refused; then wait for it under the receive lock.
  m_pInput->Inactive();
  CAutoLock receive(&m_csReceive);
  m_pOutput->Inactive();
  HRESULT hr = StopStreaming();
  if (SUCCEEDED(hr)) {
    m_State = State_Stopped;
    m_bEOSDelivered = false;
  }
  return hr;
}

HRESULT CTransformFilter::Pause() {
  CAutoLock lock(&m_csFilter);
  HRESULT hr = S_OK;
  if (m_State == State_Paused) return S_OK;
  if (!m_pInput->IsConnected()) {
    // Nothing will come: the end of the stream goes on at once.
    if (m_pOutput->IsConnected() && !m_bEOSDelivered) {
      m_pOutput->DeliverEndOfStream();
      m_bEOSDelivered = true;
    }
    m_State = State_Paused;
  } else if (!m_pOutput->IsConnected()) {
    m_State = State_Paused;
  } else {
    if (m_State == State_Stopped) {
      CAutoLock receive(&m_csReceive);
      hr = StartStreaming();
    }
    if (SUCCEEDED(hr)) hr = CBaseFilter::Pause();
  }
  m_bSampleSkipped = false;
  m_bQualityChanged = false;
  return hr;
}

HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* in, IMediaSample** out) {
  *out = nullptr;
  HRESULT hr =
      m_pOutput->GetDeliveryBuffer(out, nullptr, nullptr, m_bSampleSkipped ? AM_GBF_PREVFRAMESKIPPED : 0);
  if (FAILED(hr)) return hr;
  IMediaSample* o = *out;
  REFERENCE_TIME start = 0, stop = 0;
  HRESULT timed = in->GetTime(&start, &stop);
  if (timed == S_OK) {
    o->SetTime(&start, &stop);
  } else if (timed == VFW_S_NO_STOP_TIME) {
    o->SetTime(&start, nullptr);
  }
  LONGLONG mstart = 0, mstop = 0;
  if (in->GetMediaTime(&mstart, &mstop) == S_OK) o->SetMediaTime(&mstart, &mstop);
  o->SetSyncPoint(in->IsSyncPoint() == S_OK);
  o->SetPreroll(in->IsPreroll() == S_OK);
  o->SetDiscontinuity(m_bSampleSkipped || in->IsDiscontinuity() == S_OK);
  m_bSampleSkipped = false;
  return S_OK;
}

HRESULT CTransformFilter::Receive(IMediaSample* sample) {
  if (!m_pOutput->IsConnected()) return S_OK;
  IMediaSample* out = nullptr;
  HRESULT hr = InitializeOutputSample(sample, &out);
  if (FAILED(hr)) return hr;
  hr = Transform(sample, out);
  if (hr == S_OK) {
    hr = m_pOutput->Deliver(out);
  } else if (hr == S_FALSE) {
    m_bSampleSkipped = true;
    hr = S_OK;
  }
  out->Release();
  return hr;
}

HRESULT CTransformFilter::EndOfStream() {
  if (!m_pOutput->IsConnected()) return S_OK;
  m_bEOSDelivered = true;
  return m_pOutput->DeliverEndOfStream();
}

HRESULT CTransformFilter::BeginFlush() {
  return m_pOutput->IsConnected() ? m_pOutput->DeliverBeginFlush() : S_OK;
}

HRESULT CTransformFilter::EndFlush() {
  return m_pOutput->IsConnected() ? m_pOutput->DeliverEndFlush() : S_OK;
}

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  return m_pOutput->IsConnected() ? m_pOutput->DeliverNewSegment(start, stop, rate) : S_OK;
}

// --- CTransInPlaceFilter ---

CTransInPlaceFilter::CTransInPlaceFilter(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid, HRESULT* phr,
                                         bool modifiesData)
    : CTransformFilter(name, outer, clsid), m_bModifiesData(modifiesData) {}

HRESULT CTransInPlaceFilter::CheckTransform(const CMediaType* in, const CMediaType* out) {
  return *in == *out ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTransInPlaceFilter::GetMediaType(int position, CMediaType* mt) {
  if (!m_pInput->IsConnected()) return E_UNEXPECTED;
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  return mt->Set(m_pInput->CurrentMediaType());
}

HRESULT CTransInPlaceFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  // Copies are made only for a read-only upstream; a pool like the upstream's serves them.
  ALLOCATOR_PROPERTIES wanted{1, static_cast<LONG>(m_pInput->CurrentMediaType().GetSampleSize()), 1, 0};
  CComPtr<IMemAllocator> upstream;
  if (SUCCEEDED(m_pInput->GetAllocator(&upstream))) {
    ALLOCATOR_PROPERTIES props{};
    if (SUCCEEDED(upstream->GetProperties(&props)) && props.cbBuffer > 0) wanted = props;
  }
  if (request->cBuffers > wanted.cBuffers) wanted.cBuffers = request->cBuffers;
  if (request->cbBuffer > wanted.cbBuffer) wanted.cbBuffer = request->cbBuffer;
  if (wanted.cBuffers <= 0) wanted.cBuffers = 1;
  if (wanted.cbBuffer <= 0) wanted.cbBuffer = 1;
  ALLOCATOR_PROPERTIES actual{};
  return allocator->SetProperties(&wanted, &actual);
}

HRESULT CTransInPlaceFilter::CompleteConnect(PIN_DIRECTION dir, IPin* receivePin) {
  // A new input type changes the output's: reconnect the output with it.
  if (dir == PINDIR_INPUT && m_pOutput->IsConnected() &&
      m_pOutput->CurrentMediaType() != m_pInput->CurrentMediaType()) {
    return ReconnectPin(m_pOutput, &m_pInput->CurrentMediaType());
  }
  return S_OK;
}

HRESULT CTransInPlaceFilter::Receive(IMediaSample* sample) {
  if (!m_bModifiesData || !m_pInput->IsReadOnly()) {
    HRESULT hr = Transform(sample);
    if (hr == S_FALSE) return S_OK;
    if (FAILED(hr)) return hr;
    return m_pOutput->IsConnected() ? m_pOutput->Deliver(sample) : S_OK;
  }
  if (!m_pOutput->IsConnected()) return S_OK;
  IMediaSample* out = nullptr;
  HRESULT hr = InitializeOutputSample(sample, &out);
  if (FAILED(hr)) return hr;
  BYTE* src = nullptr;
  BYTE* dst = nullptr;
  sample->GetPointer(&src);
  out->GetPointer(&dst);
  LONG length = sample->GetActualDataLength();
  hr = out->SetActualDataLength(length);
  if (SUCCEEDED(hr)) {
    std::memcpy(dst, src, static_cast<size_t>(length));
    hr = Transform(out);
    if (hr == S_OK) hr = m_pOutput->Deliver(out);
    if (hr == S_FALSE) hr = S_OK;
  }
  out->Release();
  return hr;
}
