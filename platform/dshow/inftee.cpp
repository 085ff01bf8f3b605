// The Infinite Pin Tee: one input, and outputs "Output1", "Output2"... with one free output always
// at the end of the list. Every output carries the input's type and gets the same sample,
// read-only. Each output delivers from a queue on a thread of its own, so a renderer that holds
// its sample while paused (or waits for its time) does not stall the other branches; the samples
// waiting in a queue keep their buffers, which is what holds the source back.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/format.h"
#include "platform/base/wstr.h"
#include "platform/dshow/amfilter.h"
#include "platform/dshow/system_filters.h"

namespace tx::dshow {
namespace {

class CTee;

class CTeeInputPin : public CBaseInputPin {
 public:
  CTeeInputPin(CTee* tee, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

 private:
  CTee* m_pTee;
};

class CTeeOutputPin : public CBaseOutputPin {
 public:
  CTeeOutputPin(CTee* tee, CCritSec* lock, HRESULT* phr, const std::u16string& name);
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT GetMediaType(int position, CMediaType* mt) override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  // The samples come from upstream: the downstream pin only learns that they are shared.
  HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override;

  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT Deliver(IMediaSample* sample) override;
  HRESULT DeliverEndOfStream() override;
  HRESULT DeliverBeginFlush() override;

 private:
  // A null sample in the queue stands for the end of the stream.
  void Loop();
  void Drop();

  CTee* m_pTee;
  std::mutex m_queueLock;
  std::condition_variable m_queueChanged;
  std::deque<IMediaSample*> m_queue;
  bool m_running = false;
  std::thread m_thread;
};

class CTee : public CBaseFilter {
 public:
  CTee(LPUNKNOWN outer, HRESULT* phr) : CBaseFilter(u"Infinite Pin Tee", outer, &m_lock, CLSID_InfTee, phr) {
    m_input = std::make_unique<CTeeInputPin>(this, &m_lock, phr);
    AddOutput(phr);
  }

  int GetPinCount() override {
    CAutoLock lock(&m_lock);
    return static_cast<int>(1 + m_outputs.size());
  }
  CBasePin* GetPin(int n) override {
    CAutoLock lock(&m_lock);
    if (n == 0) return m_input.get();
    if (n < 1 || n > static_cast<int>(m_outputs.size())) return nullptr;
    return m_outputs[n - 1].get();
  }

  CTeeInputPin* Input() { return m_input.get(); }

  void AddOutput(HRESULT* phr) {
    CAutoLock lock(&m_lock);
    std::u16string name = tx::FromUtf8(tx::FormatNarrow("Output%d", static_cast<int>(m_outputs.size()) + 1));
    m_outputs.push_back(std::make_unique<CTeeOutputPin>(this, &m_lock, phr, name));
    IncrementPinVersion();
  }

  void OutputConnected() {
    CAutoLock lock(&m_lock);
    for (auto& out : m_outputs) {
      if (!out->IsConnected()) return;
    }
    HRESULT hr = S_OK;
    AddOutput(&hr);
  }

  template <typename F>
  HRESULT ForEachConnected(F f) {
    std::vector<CTeeOutputPin*> outs;
    {
      CAutoLock lock(&m_lock);
      for (auto& out : m_outputs) {
        if (out->IsConnected()) outs.push_back(out.get());
      }
    }
    HRESULT result = S_OK;
    for (CTeeOutputPin* out : outs) {
      HRESULT hr = f(out);
      if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    return result;
  }

 private:
  CCritSec m_lock;
  std::unique_ptr<CTeeInputPin> m_input;
  std::vector<std::unique_ptr<CTeeOutputPin>> m_outputs;
};

CTeeInputPin::CTeeInputPin(CTee* tee, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin(u"Tee input", tee, lock, phr, u"Input"), m_pTee(tee) {}

HRESULT CTeeInputPin::Receive(IMediaSample* sample) {
  HRESULT hr = CBaseInputPin::Receive(sample);
  if (hr != S_OK) return hr;
  // An output whose branch refuses (stopped, or at its end) does not starve the others.
  m_pTee->ForEachConnected([&](CTeeOutputPin* out) { return out->Deliver(sample); });
  return S_OK;
}

HRESULT CTeeInputPin::EndOfStream() {
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  return m_pTee->ForEachConnected([](CTeeOutputPin* out) { return out->DeliverEndOfStream(); });
}

HRESULT CTeeInputPin::BeginFlush() {
  CBaseInputPin::BeginFlush();
  return m_pTee->ForEachConnected([](CTeeOutputPin* out) { return out->DeliverBeginFlush(); });
}

HRESULT CTeeInputPin::EndFlush() {
  CBaseInputPin::EndFlush();
  return m_pTee->ForEachConnected([](CTeeOutputPin* out) { return out->DeliverEndFlush(); });
}

HRESULT CTeeInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  CBasePin::NewSegment(start, stop, rate);
  return m_pTee->ForEachConnected(
      [&](CTeeOutputPin* out) { return out->DeliverNewSegment(start, stop, rate); });
}

CTeeOutputPin::CTeeOutputPin(CTee* tee, CCritSec* lock, HRESULT* phr, const std::u16string& name)
    : CBaseOutputPin(u"Tee output", tee, lock, phr, name.c_str()), m_pTee(tee) {}

HRESULT CTeeOutputPin::CheckMediaType(const CMediaType* mt) {
  CTeeInputPin* in = m_pTee->Input();
  if (!in->IsConnected()) return VFW_E_NOT_CONNECTED;
  return *mt == in->CurrentMediaType() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTeeOutputPin::GetMediaType(int position, CMediaType* mt) {
  CTeeInputPin* in = m_pTee->Input();
  if (position < 0) return E_INVALIDARG;
  if (position > 0 || !in->IsConnected()) return VFW_S_NO_MORE_ITEMS;
  return mt->Set(in->CurrentMediaType());
}

HRESULT CTeeOutputPin::CompleteConnect(IPin* receivePin) {
  HRESULT hr = CBaseOutputPin::CompleteConnect(receivePin);
  if (SUCCEEDED(hr)) m_pTee->OutputConnected();
  return hr;
}

HRESULT CTeeOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  ALLOCATOR_PROPERTIES want{
      1, std::max<LONG>(1, static_cast<LONG>(m_pTee->Input()->CurrentMediaType().GetSampleSize())), 1, 0};
  ALLOCATOR_PROPERTIES actual{};
  return allocator->SetProperties(&want, &actual);
}

HRESULT CTeeOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
  HRESULT hr = CBaseOutputPin::DecideAllocator(pin, allocator);
  if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(*allocator, TRUE);
  return hr;
}

HRESULT CTeeOutputPin::Active() {
  HRESULT hr = CBaseOutputPin::Active();
  if (FAILED(hr)) return hr;
  std::lock_guard<std::mutex> hold(m_queueLock);
  if (!m_running) {
    m_running = true;
    m_thread = std::thread([this] { Loop(); });
  }
  return S_OK;
}

HRESULT CTeeOutputPin::Inactive() {
  {
    std::lock_guard<std::mutex> hold(m_queueLock);
    m_running = false;
  }
  m_queueChanged.notify_all();
  if (m_thread.joinable()) m_thread.join();
  Drop();
  return CBaseOutputPin::Inactive();
}

HRESULT CTeeOutputPin::Deliver(IMediaSample* sample) {
  std::lock_guard<std::mutex> hold(m_queueLock);
  if (!m_running) return VFW_E_WRONG_STATE;
  sample->AddRef();
  m_queue.push_back(sample);
  m_queueChanged.notify_one();
  return S_OK;
}

HRESULT CTeeOutputPin::DeliverEndOfStream() {
  std::lock_guard<std::mutex> hold(m_queueLock);
  if (!m_running) return CBaseOutputPin::DeliverEndOfStream();
  m_queue.push_back(nullptr);
  m_queueChanged.notify_one();
  return S_OK;
}

HRESULT CTeeOutputPin::DeliverBeginFlush() {
  Drop();
  return CBaseOutputPin::DeliverBeginFlush();
}

void CTeeOutputPin::Drop() {
  std::deque<IMediaSample*> dropped;
  {
    std::lock_guard<std::mutex> hold(m_queueLock);
    dropped.swap(m_queue);
  }
  for (IMediaSample* sample : dropped) {
    if (sample) sample->Release();
  }
}

void CTeeOutputPin::Loop() {
  for (;;) {
    IMediaSample* next = nullptr;
    {
      std::unique_lock<std::mutex> hold(m_queueLock);
      m_queueChanged.wait(hold, [this] { return !m_running || !m_queue.empty(); });
      if (!m_running) return;
      next = m_queue.front();
      m_queue.pop_front();
    }
    if (next) {
      CBaseOutputPin::Deliver(next);
      next->Release();
    } else {
      CBaseOutputPin::DeliverEndOfStream();
    }
  }
}

}  // namespace

CUnknown* CreateInfTee(LPUNKNOWN outer, HRESULT* phr) {
  return new (std::nothrow) CTee(outer, phr);
}

}  // namespace tx::dshow
