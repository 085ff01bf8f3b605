// The base renderer.
#include "platform/dshow/renderer.h"

#include <cstring>

#include "platform/base/wstr.h"
#include "platform/kernel/sync.h"

CRendererInputPin::CRendererInputPin(CBaseRenderer* renderer, HRESULT* phr, LPCWSTR name)
    : CBaseInputPin(u"Renderer input pin", renderer, renderer->StateLock(), phr, name),
      m_pRenderer(renderer) {}

HRESULT CRendererInputPin::QueryId(LPWSTR* id) {
  if (!id) return E_POINTER;
  static const char16_t kId[] = u"In";
  *id = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof kId));
  if (!*id) return E_OUTOFMEMORY;
  std::memcpy(*id, kId, sizeof kId);
  return S_OK;
}

HRESULT CRendererInputPin::Receive(IMediaSample* sample) {
  HRESULT hr = CBaseInputPin::Receive(sample);
  if (hr != S_OK) return hr;
  return m_pRenderer->Receive(sample);
}

HRESULT CRendererInputPin::EndOfStream() {
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  return m_pRenderer->EndOfStream();
}

HRESULT CRendererInputPin::BeginFlush() {
  CBaseInputPin::BeginFlush();
  return m_pRenderer->BeginFlush();
}

HRESULT CRendererInputPin::EndFlush() {
  HRESULT hr = m_pRenderer->EndFlush();
  CBaseInputPin::EndFlush();
  return hr;
}

HRESULT CRendererInputPin::CheckMediaType(const CMediaType* mt) {
  return m_pRenderer->CheckMediaType(mt);
}

HRESULT CRendererInputPin::SetMediaType(const CMediaType* mt) {
  HRESULT hr = CBasePin::SetMediaType(mt);
  if (FAILED(hr)) return hr;
  return m_pRenderer->SetMediaType(mt);
}

HRESULT CRendererInputPin::CompleteConnect(IPin* receivePin) {
  HRESULT hr = m_pRenderer->CompleteConnect(receivePin);
  if (FAILED(hr)) return hr;
  return CBaseInputPin::CompleteConnect(receivePin);
}

HRESULT CRendererInputPin::BreakConnect() {
  m_pRenderer->BreakConnect();
  return CBaseInputPin::BreakConnect();
}

CBaseRenderer::CBaseRenderer(REFCLSID clsid, LPCTSTR name, LPUNKNOWN outer, HRESULT* phr)
    : CBaseFilter(name, outer, &m_InterfaceLock, clsid, phr) {
  m_pInputPin = new CRendererInputPin(this, phr, u"In");
  m_evComplete.Set();
}

CBaseRenderer::~CBaseRenderer() {
  delete m_pInputPin;
}

CBasePin* CBaseRenderer::GetPin(int n) {
  return n == 0 ? m_pInputPin : nullptr;
}

HRESULT CBaseRenderer::FindPin(LPCWSTR id, IPin** pin) {
  if (!id || !pin) return E_POINTER;
  *pin = nullptr;
  if (lstrcmpW(id, u"In") != 0) return VFW_E_NOT_FOUND;
  *pin = m_pInputPin;
  m_pInputPin->AddRef();
  return S_OK;
}

void CBaseRenderer::SignalStateChange() {
  m_evStateChanged.Set();
}

void CBaseRenderer::SendEndOfStream() {
  if (m_bEOSDelivered) return;
  m_bEOSDelivered = true;
  NotifyEvent(EC_COMPLETE, S_OK, 0);
}

HRESULT CBaseRenderer::Stop() {
  CAutoLock lock(&m_InterfaceLock);
  if (m_State == State_Stopped) return S_OK;
  m_streamState = State_Stopped;
  SignalStateChange();
  HRESULT hr = CBaseFilter::Stop();
  {
    CAutoLock render(&m_RendererLock);
    if (m_bStreaming) OnStopStreaming();
    m_bStreaming = false;
    m_bEOS = false;
    m_bEOSDelivered = false;
  }
  m_evComplete.Set();
  return hr;
}

HRESULT CBaseRenderer::Pause() {
  CAutoLock lock(&m_InterfaceLock);
  FILTER_STATE was = m_State;
  if (was == State_Paused) return S_OK;
  if (was == State_Stopped) {
    CAutoLock render(&m_RendererLock);
    m_bEOS = false;
    m_bEOSDelivered = false;
    // A connected renderer completes its pause with the first sample.
    if (m_pInputPin->IsConnected()) {
      m_evComplete.Reset();
    } else {
      m_evComplete.Set();
    }
  }
  // Paused before the pins are: a sample that arrives as soon as they are must find the
  // renderer paused, not stopped.
  m_streamState = State_Paused;
  HRESULT hr = CBaseFilter::Pause();
  if (FAILED(hr)) {
    m_streamState = was;
    return hr;
  }
  SignalStateChange();
  if (was == State_Stopped && m_pInputPin->IsConnected()) {
    CAutoLock render(&m_RendererLock);
    m_bStreaming = true;
    OnStartStreaming();
  }
  return m_evComplete.Check() ? S_OK : S_FALSE;
}

HRESULT CBaseRenderer::Run(REFERENCE_TIME start) {
  CAutoLock lock(&m_InterfaceLock);
  if (m_State == State_Running) return S_OK;
  HRESULT hr = CBaseFilter::Run(start);
  if (FAILED(hr)) return hr;
  m_streamState = State_Running;
  SignalStateChange();
  CAutoLock render(&m_RendererLock);
  if (!m_pInputPin->IsConnected() || m_bEOS) SendEndOfStream();
  return S_OK;
}

HRESULT CBaseRenderer::GetState(DWORD ms, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  FILTER_STATE now;
  {
    CAutoLock lock(&m_InterfaceLock);
    now = m_State;
  }
  *state = now;
  if (now == State_Paused && !m_evComplete.Wait(ms)) return VFW_S_STATE_INTERMEDIATE;
  return S_OK;
}

bool CBaseRenderer::WaitForRenderTime(IMediaSample* sample) {
  bool cued = false;
  for (;;) {
    if (m_bFlushing || m_streamState == State_Stopped) return false;
    if (m_streamState == State_Paused) {
      if (!cued) {
        OnReceiveFirstSample(sample);
        cued = true;
      }
      m_evComplete.Set();
      WaitForSingleObject(m_evStateChanged, INFINITE);
      continue;
    }
    REFERENCE_TIME start = 0, stop = 0;
    CComPtr<IReferenceClock> clock;
    GetSyncSource(&clock);
    if (!clock || FAILED(sample->GetTime(&start, &stop))) return true;
    REFERENCE_TIME now = 0;
    clock->GetTime(&now);
    if (now >= m_tStart + start) return true;
    DWORD_PTR cookie = 0;
    m_evAdvise.Reset();
    if (FAILED(clock->AdviseTime(m_tStart, start, reinterpret_cast<HEVENT>(static_cast<HANDLE>(m_evAdvise)),
                                 &cookie))) {
      return true;
    }
    HANDLE waits[2] = {m_evAdvise, m_evStateChanged};
    DWORD which = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    clock->Unadvise(cookie);
    if (which == WAIT_OBJECT_0) return true;
  }
}

HRESULT CBaseRenderer::Receive(IMediaSample* sample) {
  {
    CAutoLock render(&m_RendererLock);
    if (m_bEOS) return VFW_E_SAMPLE_REJECTED_EOS;
  }
  if (!WaitForRenderTime(sample)) return m_bFlushing ? S_FALSE : VFW_E_WRONG_STATE;
  CAutoLock render(&m_RendererLock);
  return DoRenderSample(sample);
}

HRESULT CBaseRenderer::EndOfStream() {
  CAutoLock render(&m_RendererLock);
  if (m_streamState == State_Stopped) return S_OK;
  m_bEOS = true;
  m_evComplete.Set();
  if (m_streamState == State_Running) SendEndOfStream();
  return S_OK;
}

HRESULT CBaseRenderer::BeginFlush() {
  m_bFlushing = true;
  SignalStateChange();
  return S_OK;
}

HRESULT CBaseRenderer::EndFlush() {
  CAutoLock render(&m_RendererLock);
  m_bFlushing = false;
  m_bEOS = false;
  m_bEOSDelivered = false;
  if (m_streamState == State_Paused) m_evComplete.Reset();
  return S_OK;
}
