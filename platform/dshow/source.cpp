// The worker-thread protocol and the push source.
#include "platform/dshow/source.h"

#include <algorithm>

#include "platform/base/wstr.h"
#include "platform/kernel/clock.h"

// --- CAMThread ---

CAMThread::~CAMThread() {
  if (m_thread.joinable()) m_thread.join();
}

BOOL CAMThread::Create() {
  CAutoLock lock(&m_AccessLock);
  if (m_thread.joinable()) return FALSE;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_request.reset();
    m_reply.reset();
  }
  m_thread = std::thread([this] { ThreadProc(); });
  return TRUE;
}

void CAMThread::Close() {
  if (m_thread.joinable()) m_thread.join();
}

DWORD CAMThread::CallWorker(DWORD request) {
  CAutoLock lock(&m_AccessLock);
  if (!ThreadExists()) return static_cast<DWORD>(E_FAIL);
  std::unique_lock<std::mutex> hold(m_lock);
  m_reply.reset();
  m_request = request;
  m_changed.notify_all();
  m_changed.wait(hold, [this] { return m_reply.has_value(); });
  DWORD result = *m_reply;
  m_reply.reset();
  return result;
}

DWORD CAMThread::GetRequest() {
  std::unique_lock<std::mutex> hold(m_lock);
  m_changed.wait(hold, [this] { return m_request.has_value(); });
  DWORD request = *m_request;
  m_request.reset();
  return request;
}

BOOL CAMThread::CheckRequest(DWORD* request) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (!m_request) return FALSE;
  if (request) *request = *m_request;
  return TRUE;
}

void CAMThread::Reply(DWORD result) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_request.reset();
  m_reply = result;
  m_changed.notify_all();
}

// --- CSource ---

CSource::CSource(LPCTSTR name, LPUNKNOWN outer, CLSID clsid, HRESULT* phr)
    : CBaseFilter(name, outer, &m_cStateLock, clsid, phr) {}

CSource::~CSource() {
  // The pins are owned here: they delete while the filter still exists.
  while (m_iPins > 0) delete m_paStreams[m_iPins - 1];
  delete[] m_paStreams;
}

int CSource::GetPinCount() {
  CAutoLock lock(&m_cStateLock);
  return m_iPins;
}

CBasePin* CSource::GetPin(int n) {
  CAutoLock lock(&m_cStateLock);
  if (n < 0 || n >= m_iPins) return nullptr;
  return m_paStreams[n];
}

HRESULT CSource::FindPin(LPCWSTR id, IPin** pin) {
  return CBaseFilter::FindPin(id, pin);
}

int CSource::FindPinNumber(IPin* pin) {
  for (int i = 0; i < m_iPins; ++i) {
    if (static_cast<IPin*>(m_paStreams[i]) == pin) return i;
  }
  return -1;
}

HRESULT CSource::AddPin(CSourceStream* pin) {
  CAutoLock lock(&m_cStateLock);
  auto** grown = new (std::nothrow) CSourceStream*[m_iPins + 1];
  if (!grown) return E_OUTOFMEMORY;
  std::copy(m_paStreams, m_paStreams + m_iPins, grown);
  grown[m_iPins++] = pin;
  delete[] m_paStreams;
  m_paStreams = grown;
  IncrementPinVersion();
  return S_OK;
}

HRESULT CSource::RemovePin(CSourceStream* pin) {
  CAutoLock lock(&m_cStateLock);
  for (int i = 0; i < m_iPins; ++i) {
    if (m_paStreams[i] != pin) continue;
    std::copy(m_paStreams + i + 1, m_paStreams + m_iPins, m_paStreams + i);
    --m_iPins;
    IncrementPinVersion();
    return S_OK;
  }
  return S_FALSE;
}

// --- CSourceStream ---

CSourceStream::CSourceStream(LPCTSTR objectName, HRESULT* phr, CSource* filter, LPCWSTR pinName)
    : CBaseOutputPin(objectName, filter, filter->pStateLock(), phr, pinName), m_pFilter(filter) {
  HRESULT hr = filter->AddPin(this);
  if (phr && FAILED(hr)) *phr = hr;
}

CSourceStream::~CSourceStream() {
  m_pFilter->RemovePin(this);
}

HRESULT CSourceStream::QueryId(LPWSTR* id) {
  return CBasePin::QueryId(id);
}

HRESULT CSourceStream::Active() {
  CAutoLock lock(m_pFilter->pStateLock());
  if (m_pFilter->IsActive()) return S_FALSE;
  if (!IsConnected()) return S_OK;
  HRESULT hr = CBaseOutputPin::Active();
  if (FAILED(hr)) return hr;
  if (!Create()) return E_FAIL;
  hr = Init();
  if (FAILED(hr)) return hr;
  return Pause();
}

HRESULT CSourceStream::Inactive() {
  CAutoLock lock(m_pFilter->pStateLock());
  if (!IsConnected()) return S_OK;
  // Decommit first: a thread waiting for a buffer wakes with an error and sees the stop.
  HRESULT hr = CBaseOutputPin::Inactive();
  if (ThreadExists()) {
    Stop();
    Exit();
    Close();
  }
  return hr;
}

HRESULT CSourceStream::CheckMediaType(const CMediaType* mt) {
  CAutoLock lock(m_pFilter->pStateLock());
  CMediaType mine;
  if (FAILED(GetMediaType(&mine))) return E_FAIL;
  return mine == *mt ? S_OK : E_FAIL;
}

HRESULT CSourceStream::GetMediaType(int position, CMediaType* mt) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  HRESULT hr = GetMediaType(mt);
  return FAILED(hr) ? hr : S_OK;
}

DWORD CSourceStream::ThreadProc() {
  DWORD command;
  do {
    command = GetRequest();
    if (command != CMD_INIT) Reply(static_cast<DWORD>(E_UNEXPECTED));
  } while (command != CMD_INIT);
  HRESULT hr = OnThreadCreate();
  if (FAILED(hr)) {
    OnThreadDestroy();
    Reply(static_cast<DWORD>(hr));
    return 1;
  }
  Reply(S_OK);
  for (;;) {
    command = GetRequest();
    switch (command) {
      case CMD_EXIT:
        Reply(S_OK);
        OnThreadDestroy();
        return 0;
      case CMD_RUN:
      case CMD_PAUSE:
        Reply(S_OK);
        DoBufferProcessingLoop();
        break;
      case CMD_STOP:
        Reply(S_OK);
        break;
      default:
        Reply(static_cast<DWORD>(E_NOTIMPL));
        break;
    }
  }
}

HRESULT CSourceStream::DoBufferProcessingLoop() {
  OnThreadStartPlay();
  DWORD command = CMD_RUN;
  do {
    while (!CheckRequest(&command)) {
      IMediaSample* sample = nullptr;
      HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
      if (FAILED(hr)) {
        // Decommitted on the way to a stop: wait for the command.
        tx::Clock::SleepFor(std::chrono::milliseconds(1));
        continue;
      }
      hr = FillBuffer(sample);
      if (hr == S_OK) {
        hr = Deliver(sample);
        sample->Release();
        // Downstream refused or stopped: stop pushing until told again.
        if (hr != S_OK) return S_OK;
      } else if (hr == S_FALSE) {
        sample->Release();
        DeliverEndOfStream();
        return S_OK;
      } else {
        sample->Release();
        DeliverEndOfStream();
        m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
        return hr;
      }
    }
    if (command == CMD_RUN || command == CMD_PAUSE) {
      Reply(S_OK);
    } else if (command != CMD_STOP) {
      Reply(static_cast<DWORD>(E_UNEXPECTED));
    }
  } while (command != CMD_STOP);
  return S_FALSE;
}
