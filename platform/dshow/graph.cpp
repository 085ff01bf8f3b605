// The filter graph manager: membership and names, connections (direct and through converters),
// state changes from the sinks up to the sources, the clock, and the event queue with its notify
// window.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/base/format.h"
#include "platform/base/wstr.h"
#include "platform/dshow/amfilter.h"
#include "platform/dshow/system_filters.h"
#include "platform/dshow/video_window.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/sync.h"
#include "platform/user/messages.h"

namespace tx::dshow {
namespace {

constexpr REFERENCE_TIME kStartLatency = 10 * MILLISECONDS;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(tx::Clock::Now()).count();
}

class CEnumFilters : public IEnumFilters {
 public:
  CEnumFilters(std::vector<CComPtr<IBaseFilter>> filters, size_t position)
      : m_filters(std::move(filters)), m_position(position) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IEnumFilters) return GetInterface(this, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++m_cRef); }
  ULONG Release() override {
    LONG left = --m_cRef;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) override {
    if (!filters) return E_POINTER;
    if (count > 1 && !fetched) return E_INVALIDARG;
    ULONG got = 0;
    while (got < count && m_position < m_filters.size()) m_filters[m_position++].CopyTo(&filters[got++]);
    if (fetched) *fetched = got;
    return got == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    m_position += count;
    if (m_position > m_filters.size()) {
      m_position = m_filters.size();
      return S_FALSE;
    }
    return S_OK;
  }
  HRESULT Reset() override {
    m_position = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumFilters** clone) override {
    if (!clone) return E_POINTER;
    *clone = new (std::nothrow) CEnumFilters(m_filters, m_position);
    return *clone ? S_OK : E_OUTOFMEMORY;
  }

 private:
  virtual ~CEnumFilters() = default;
  std::vector<CComPtr<IBaseFilter>> m_filters;
  size_t m_position;
  std::atomic<LONG> m_cRef{1};
};

std::vector<CComPtr<IPin>> PinsOf(IBaseFilter* filter) {
  std::vector<CComPtr<IPin>> pins;
  CComPtr<IEnumPins> e;
  if (FAILED(filter->EnumPins(&e))) return pins;
  for (;;) {
    IPin* pin = nullptr;
    if (e->Next(1, &pin, nullptr) != S_OK) break;
    CComPtr<IPin> held;
    held.Attach(pin);
    pins.push_back(held);
  }
  return pins;
}

PIN_DIRECTION DirectionOf(IPin* pin) {
  PIN_DIRECTION dir = PINDIR_INPUT;
  pin->QueryDirection(&dir);
  return dir;
}

CComPtr<IBaseFilter> OwnerOf(IPin* pin) {
  CComPtr<IBaseFilter> owner;
  PIN_INFO info{};
  if (SUCCEEDED(pin->QueryPinInfo(&info))) owner.Attach(info.pFilter);
  return owner;
}

struct Event {
  LONG code;
  LONG_PTR param1;
  LONG_PTR param2;
};

class CFilterGraph : public CUnknown,
                     public IGraphBuilder,
                     public IMediaControl,
                     public IMediaEventEx,
                     public IMediaEventSink,
                     public IMediaFilter {
 public:
  CFilterGraph(LPUNKNOWN outer, HRESULT* phr) : CUnknown(u"Filter graph", outer, phr) {
    m_evHandle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }

  ~CFilterGraph() override {
    Stop();
    JoinWatcher();
    // Connected pins hold each other's filters: break every connection so the filters can go.
    for (Entry& e : m_filters) {
      for (auto& pin : PinsOf(e.filter)) {
        CComPtr<IPin> peer;
        if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer) peer->Disconnect();
        pin->Disconnect();
      }
    }
    for (Entry& e : m_filters) e.filter->JoinFilterGraph(nullptr, nullptr);
    m_filters.clear();
    if (m_evHandle) CloseHandle(m_evHandle);
  }

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IFilterGraph)
      return GetInterface(static_cast<IFilterGraph*>(static_cast<IGraphBuilder*>(this)), ppv);
    if (riid == IID_IGraphBuilder) return GetInterface(static_cast<IGraphBuilder*>(this), ppv);
    if (riid == IID_IMediaControl) return GetInterface(static_cast<IMediaControl*>(this), ppv);
    if (riid == IID_IMediaEvent) return GetInterface(static_cast<IMediaEvent*>(this), ppv);
    if (riid == IID_IMediaEventEx) return GetInterface(static_cast<IMediaEventEx*>(this), ppv);
    if (riid == IID_IMediaEventSink) return GetInterface(static_cast<IMediaEventSink*>(this), ppv);
    if (riid == IID_IMediaFilter) return GetInterface(static_cast<IMediaFilter*>(this), ppv);
    if (riid == IID_IPersist) return GetInterface(static_cast<IPersist*>(this), ppv);
    if (riid == IID_IVideoWindow || riid == IID_IBasicVideo) return RendererInterface(riid, ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  // The video window of the graph is that of its first filter, in the order added, that has one;
  // the filter's own interface is handed out.
  HRESULT RendererInterface(REFIID riid, void** ppv) {
    *ppv = nullptr;
    CAutoLock lock(&m_lock);
    for (Entry& e : m_filters)
      if (SUCCEEDED(e.filter->QueryInterface(riid, ppv)) && *ppv) return S_OK;
    *ppv = nullptr;
    return E_NOINTERFACE;
  }

  // --- IFilterGraph ---

  HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override {
    if (!filter) return E_POINTER;
    CAutoLock lock(&m_lock);
    if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
    if (Find(filter) != m_filters.end()) return E_INVALIDARG;
    std::u16string wanted = name && *name ? std::u16string(name).substr(0, MAX_FILTER_NAME - 6) : u"Filter";
    std::u16string unique = wanted;
    HRESULT result = S_OK;
    for (int n = 1; NameInUse(unique); ++n) {
      unique = wanted + tx::FromUtf8(tx::FormatNarrow(" %04d", n));
      result = VFW_S_DUPLICATE_NAME;
    }
    if (!name || !*name) result = S_OK;
    HRESULT hr = filter->JoinFilterGraph(static_cast<IGraphBuilder*>(this), unique.c_str());
    if (FAILED(hr)) return hr;
    m_filters.push_back({CComPtr<IBaseFilter>(filter), unique});
    if (m_clockChosen) filter->SetSyncSource(m_clock);
    return result;
  }

  HRESULT RemoveFilter(IBaseFilter* filter) override {
    if (!filter) return E_POINTER;
    CAutoLock lock(&m_lock);
    if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
    auto it = Find(filter);
    if (it == m_filters.end()) return VFW_E_NOT_FOUND;
    for (auto& pin : PinsOf(filter)) {
      CComPtr<IPin> peer;
      if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer) peer->Disconnect();
      pin->Disconnect();
    }
    CComPtr<IBaseFilter> keep = it->filter;
    m_filters.erase(it);
    keep->JoinFilterGraph(nullptr, nullptr);
    if (m_clock && keep == m_filterClockOwner) {
      m_clock.Release();
      m_clockChosen = false;
      m_filterClockOwner.Release();
    }
    return S_OK;
  }

  HRESULT EnumFilters(IEnumFilters** filters) override {
    if (!filters) return E_POINTER;
    CAutoLock lock(&m_lock);
    std::vector<CComPtr<IBaseFilter>> list;
    for (Entry& e : m_filters) list.push_back(e.filter);
    *filters = new (std::nothrow) CEnumFilters(std::move(list), 0);
    return *filters ? S_OK : E_OUTOFMEMORY;
  }

  HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** filter) override {
    if (!name || !filter) return E_POINTER;
    *filter = nullptr;
    CAutoLock lock(&m_lock);
    for (Entry& e : m_filters) {
      if (e.name == name) return e.filter.CopyTo(filter);
    }
    return VFW_E_NOT_FOUND;
  }

  HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) override {
    if (!out || !in) return E_POINTER;
    CAutoLock lock(&m_lock);
    if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
    if (!InGraph(out) || !InGraph(in)) return VFW_E_NOT_IN_GRAPH;
    if (DirectionOf(out) != PINDIR_OUTPUT || DirectionOf(in) != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
    HRESULT hr = ValidateMediaType(mt);
    if (FAILED(hr)) return hr;
    return out->Connect(in, mt);
  }

  HRESULT Reconnect(IPin* pin) override {
    if (!pin) return E_POINTER;
    CAutoLock lock(&m_lock);
    if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
    CComPtr<IPin> peer;
    if (FAILED(pin->ConnectedTo(&peer)) || !peer) return VFW_E_NOT_CONNECTED;
    IPin* out = DirectionOf(pin) == PINDIR_OUTPUT ? pin : peer.Get();
    IPin* in = out == pin ? peer.Get() : pin;
    out->Disconnect();
    in->Disconnect();
    return out->Connect(in, nullptr);
  }

  HRESULT Disconnect(IPin* pin) override {
    if (!pin) return E_POINTER;
    CAutoLock lock(&m_lock);
    if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
    return pin->Disconnect();
  }

  HRESULT SetDefaultSyncSource() override {
    CAutoLock lock(&m_lock);
    CComPtr<IReferenceClock> chosen;
    CComPtr<IBaseFilter> owner;
    for (Entry& e : m_filters) {
      if (SUCCEEDED(e.filter->QueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(&chosen))) &&
          chosen) {
        owner = e.filter;
        break;
      }
    }
    if (!chosen) chosen = SharedSystemClock();
    HRESULT hr = SetSyncSource(chosen);
    m_filterClockOwner = owner;
    return hr;
  }

  // --- IGraphBuilder ---

  HRESULT Connect(IPin* out, IPin* in) override {
    if (!out || !in) return E_POINTER;
    CAutoLock lock(&m_lock);
    HRESULT direct = ConnectDirect(out, in, nullptr);
    if (SUCCEEDED(direct)) return direct;
    if (direct == VFW_E_NOT_STOPPED || direct == VFW_E_NOT_IN_GRAPH || direct == VFW_E_INVALID_DIRECTION ||
        direct == VFW_E_ALREADY_CONNECTED || direct == E_POINTER) {
      return direct;
    }
    for (const RegisteredFilter& candidate : Converters()) {
      if (SUCCEEDED(ConnectThrough(candidate, out, in))) return S_OK;
    }
    return VFW_E_CANNOT_CONNECT;
  }

  HRESULT Render(IPin*) override { return E_NOTIMPL; }
  HRESULT RenderFile(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
  HRESULT AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter** filter) override {
    if (filter) *filter = nullptr;
    return E_NOTIMPL;
  }
  HRESULT SetLogFile(DWORD_PTR) override { return S_OK; }
  HRESULT Abort() override { return S_OK; }
  HRESULT ShouldOperationContinue() override { return S_OK; }

  // --- IDispatch ---

  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  // --- IMediaControl and IMediaFilter ---

  HRESULT Run() override {
    CAutoLock lock(&m_lock);
    if (m_state == State_Running) return S_OK;
    REFERENCE_TIME start = 0;
    if (m_state == State_Stopped) {
      HRESULT hr = PauseFilters();
      if (FAILED(hr)) return hr;
      start = ClockNow() + kStartLatency;
    } else {
      // Stream time stood still while paused; it goes on from where it stopped.
      start = ClockNow() + kStartLatency - m_pausedStreamTime;
    }
    return RunFilters(start);
  }

  HRESULT Run(REFERENCE_TIME start) override {
    CAutoLock lock(&m_lock);
    if (m_state == State_Running) return S_OK;
    if (m_state == State_Stopped) {
      HRESULT hr = PauseFilters();
      if (FAILED(hr)) return hr;
    }
    return RunFilters(start);
  }

  HRESULT Pause() override {
    CAutoLock lock(&m_lock);
    if (m_state == State_Paused) return Complete() ? S_OK : S_FALSE;
    HRESULT hr = PauseFilters();
    if (FAILED(hr)) return hr;
    return Transitioned(State_Paused);
  }

  HRESULT Stop() override {
    CAutoLock lock(&m_lock);
    ++m_generation;
    HRESULT result = S_OK;
    bool changed = m_state != State_Stopped;
    for (auto& f : Ordered()) {
      HRESULT hr = f->Stop();
      if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    m_state = State_Stopped;
    {
      std::lock_guard<std::mutex> hold(m_evLock);
      m_completeCount = 0;
      m_completed = false;
    }
    if (changed) Queue({EC_STATE_CHANGE, State_Stopped, 0});
    return result;
  }

  HRESULT GetState(LONG ms, OAFilterState* state) override {
    if (!state) return E_POINTER;
    std::vector<CComPtr<IBaseFilter>> filters;
    {
      CAutoLock lock(&m_lock);
      *state = m_state;
      for (Entry& e : m_filters) filters.push_back(e.filter);
    }
    int64_t deadline = ms < 0 ? INT64_MAX : NowMs() + ms;
    bool intermediate = false;
    bool cantCue = false;
    for (auto& f : filters) {
      int64_t left = deadline == INT64_MAX ? -1 : std::max<int64_t>(0, deadline - NowMs());
      FILTER_STATE fs;
      HRESULT hr = f->GetState(left < 0 ? INFINITE : static_cast<DWORD>(left), &fs);
      if (FAILED(hr)) return hr;
      if (hr == VFW_S_STATE_INTERMEDIATE) intermediate = true;
      if (hr == VFW_S_CANT_CUE) cantCue = true;
    }
    if (intermediate) return VFW_S_STATE_INTERMEDIATE;
    return cantCue ? VFW_S_CANT_CUE : S_OK;
  }

  HRESULT GetState(DWORD ms, FILTER_STATE* state) override {
    if (!state) return E_POINTER;
    OAFilterState s = State_Stopped;
    HRESULT hr = GetState(ms == INFINITE ? -1 : static_cast<LONG>(ms), &s);
    *state = static_cast<FILTER_STATE>(s);
    return hr;
  }

  HRESULT RenderFile(BSTR) override { return E_NOTIMPL; }
  HRESULT AddSourceFilter(BSTR, IDispatch** unknown) override {
    if (unknown) *unknown = nullptr;
    return E_NOTIMPL;
  }
  HRESULT get_FilterCollection(IDispatch** unknown) override {
    if (unknown) *unknown = nullptr;
    return E_NOTIMPL;
  }
  HRESULT get_RegFilterCollection(IDispatch** unknown) override {
    if (unknown) *unknown = nullptr;
    return E_NOTIMPL;
  }
  HRESULT StopWhenReady() override {
    HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
    OAFilterState state;
    GetState(1000, &state);
    return Stop();
  }

  HRESULT GetClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_FilterGraph;
    return S_OK;
  }

  HRESULT SetSyncSource(IReferenceClock* clock) override {
    CAutoLock lock(&m_lock);
    if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
    m_clock = clock;
    m_clockChosen = true;
    m_filterClockOwner.Release();
    HRESULT result = S_OK;
    for (Entry& e : m_filters) {
      HRESULT hr = e.filter->SetSyncSource(clock);
      if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    return result;
  }

  HRESULT GetSyncSource(IReferenceClock** clock) override {
    if (!clock) return E_POINTER;
    CAutoLock lock(&m_lock);
    return m_clock.CopyTo(clock);
  }

  // --- IMediaEventSink ---

  HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) override {
    if (code == EC_COMPLETE) {
      std::unique_lock<std::mutex> hold(m_evLock);
      if (!m_cancelled.count(EC_COMPLETE)) {
        // One EC_COMPLETE for the graph, once every renderer has sent its own.
        if (++m_completeCount < m_renderers) return S_OK;
        if (m_completed) return S_OK;
        m_completed = true;
        hold.unlock();
        Queue({EC_COMPLETE, S_OK, 0});
        return S_OK;
      }
    }
    if (code == EC_ERRORABORT || code == EC_USERABORT) {
      std::lock_guard<std::mutex> hold(m_evLock);
      m_aborted = code;
    }
    Queue({code, param1, param2});
    return S_OK;
  }

  // --- IMediaEvent(Ex) ---

  HRESULT GetEventHandle(OAEVENT* event) override {
    if (!event) return E_POINTER;
    *event = reinterpret_cast<OAEVENT>(m_evHandle);
    return S_OK;
  }

  HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG ms) override {
    if (!code || !param1 || !param2) return E_POINTER;
    std::unique_lock<std::mutex> hold(m_evLock);
    auto ready = [this] { return !m_events.empty(); };
    if (ms < 0) {
      m_evChanged.wait(hold, ready);
    } else if (!m_evChanged.wait_for(hold, tx::Clock::ToReal(std::chrono::milliseconds(ms)), ready)) {
      *code = 0;
      *param1 = *param2 = 0;
      return E_ABORT;
    }
    Event e = m_events.front();
    m_events.pop_front();
    if (m_events.empty()) ResetEvent(m_evHandle);
    *code = e.code;
    *param1 = e.param1;
    *param2 = e.param2;
    return S_OK;
  }

  HRESULT WaitForCompletion(LONG ms, LONG* code) override {
    if (!code) return E_POINTER;
    std::unique_lock<std::mutex> hold(m_evLock);
    auto done = [this] { return m_completed || m_aborted != 0; };
    if (ms < 0) {
      m_evChanged.wait(hold, done);
    } else if (!m_evChanged.wait_for(hold, tx::Clock::ToReal(std::chrono::milliseconds(ms)), done)) {
      *code = 0;
      return E_ABORT;
    }
    *code = m_completed ? EC_COMPLETE : m_aborted;
    return S_OK;
  }

  HRESULT CancelDefaultHandling(LONG code) override {
    if (code != EC_COMPLETE) return E_INVALIDARG;
    std::lock_guard<std::mutex> hold(m_evLock);
    m_cancelled.insert(code);
    return S_OK;
  }

  HRESULT RestoreDefaultHandling(LONG code) override {
    if (code != EC_COMPLETE) return E_INVALIDARG;
    std::lock_guard<std::mutex> hold(m_evLock);
    m_cancelled.erase(code);
    return S_OK;
  }

  HRESULT FreeEventParams(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }

  HRESULT SetNotifyWindow(OAHWND hwnd, LONG msg, LONG_PTR instance) override {
    std::lock_guard<std::mutex> hold(m_evLock);
    m_notifyWindow = reinterpret_cast<HWND>(hwnd);
    m_notifyMessage = static_cast<UINT>(msg);
    m_notifyInstance = instance;
    return S_OK;
  }

  HRESULT SetNotifyFlags(LONG flags) override {
    if (flags != 0 && flags != AM_MEDIAEVENT_NONOTIFY) return E_INVALIDARG;
    std::lock_guard<std::mutex> hold(m_evLock);
    m_notifyFlags = flags;
    if (flags == AM_MEDIAEVENT_NONOTIFY) {
      m_events.clear();
      ResetEvent(m_evHandle);
    }
    return S_OK;
  }

  HRESULT GetNotifyFlags(LONG* flags) override {
    if (!flags) return E_POINTER;
    std::lock_guard<std::mutex> hold(m_evLock);
    *flags = m_notifyFlags;
    return S_OK;
  }

 private:
  struct Entry {
    CComPtr<IBaseFilter> filter;
    std::u16string name;
  };

  std::vector<Entry>::iterator Find(IBaseFilter* filter) {
    return std::find_if(m_filters.begin(), m_filters.end(),
                        [&](const Entry& e) { return e.filter == filter; });
  }

  bool NameInUse(const std::u16string& name) const {
    return std::any_of(m_filters.begin(), m_filters.end(), [&](const Entry& e) { return e.name == name; });
  }

  bool InGraph(IPin* pin) {
    CComPtr<IBaseFilter> owner = OwnerOf(pin);
    return owner && Find(owner) != m_filters.end();
  }

  REFERENCE_TIME ClockNow() {
    REFERENCE_TIME now = 0;
    if (m_clock) m_clock->GetTime(&now);
    return now;
  }

  // Downstream filters before the ones that feed them, so no filter receives from one that is
  // already running while it is not.
  std::vector<CComPtr<IBaseFilter>> Ordered() {
    std::vector<CComPtr<IBaseFilter>> order;
    std::set<IBaseFilter*> seen;
    std::function<void(IBaseFilter*)> visit = [&](IBaseFilter* f) {
      if (!seen.insert(f).second) return;
      for (auto& pin : PinsOf(f)) {
        if (DirectionOf(pin) != PINDIR_OUTPUT) continue;
        CComPtr<IPin> peer;
        if (FAILED(pin->ConnectedTo(&peer)) || !peer) continue;
        CComPtr<IBaseFilter> next = OwnerOf(peer);
        if (next && Find(next) != m_filters.end()) visit(next);
      }
      order.push_back(CComPtr<IBaseFilter>(f));
    };
    for (Entry& e : m_filters) visit(e.filter);
    return order;
  }

  int CountRenderers() {
    int count = 0;
    for (Entry& e : m_filters) {
      bool in = false, out = false;
      for (auto& pin : PinsOf(e.filter)) (DirectionOf(pin) == PINDIR_OUTPUT ? out : in) = true;
      if (in && !out) ++count;
    }
    return count;
  }

  // A failing filter leaves the whole graph stopped, so the caller can clear it.
  HRESULT PauseFilters() {
    JoinWatcher();
    ++m_generation;
    if (m_state == State_Stopped) {
      if (!m_clockChosen) SetDefaultSyncSource();
      // Counting takes the filters' locks, which a streaming thread holds while it posts an event:
      // it is done before the event lock is taken.
      const auto renderers = CountRenderers();
      std::lock_guard<std::mutex> hold(m_evLock);
      m_completeCount = 0;
      m_completed = false;
      m_aborted = 0;
      m_renderers = renderers;
    }
    if (m_state == State_Running) m_pausedStreamTime = ClockNow() - m_tStart;
    for (auto& f : Ordered()) {
      HRESULT hr = f->Pause();
      if (FAILED(hr)) {
        for (auto& g : Ordered()) g->Stop();
        m_state = State_Stopped;
        return hr;
      }
    }
    m_state = State_Paused;
    return S_OK;
  }

  HRESULT RunFilters(REFERENCE_TIME start) {
    JoinWatcher();
    ++m_generation;
    m_tStart = start;
    for (auto& f : Ordered()) {
      HRESULT hr = f->Run(start);
      if (FAILED(hr)) {
        for (auto& g : Ordered()) g->Stop();
        m_state = State_Stopped;
        return hr;
      }
    }
    return Transitioned(State_Running);
  }

  bool Complete() {
    for (Entry& e : m_filters) {
      FILTER_STATE fs;
      if (e.filter->GetState(0, &fs) == VFW_S_STATE_INTERMEDIATE) return false;
    }
    return true;
  }

  // Reports a reached state at once; a state still on its way is watched and reported when every
  // filter has arrived, unless another change came first.
  HRESULT Transitioned(FILTER_STATE state) {
    m_state = state;
    if (Complete()) {
      Queue({EC_STATE_CHANGE, state, 0});
      return S_OK;
    }
    std::vector<CComPtr<IBaseFilter>> filters;
    for (Entry& e : m_filters) filters.push_back(e.filter);
    unsigned generation = m_generation;
    m_watcher = std::thread([this, filters, generation, state] {
      for (auto& f : filters) {
        FILTER_STATE fs;
        while (f->GetState(20, &fs) == VFW_S_STATE_INTERMEDIATE) {
          if (m_generation != generation) return;
        }
      }
      if (m_generation == generation) Queue({EC_STATE_CHANGE, state, 0});
    });
    return S_FALSE;
  }

  void JoinWatcher() {
    ++m_generation;
    if (m_watcher.joinable()) m_watcher.join();
  }

  std::vector<RegisteredFilter> Converters() {
    std::vector<RegisteredFilter> list = {{CLSID_Colour, u"Colour Space Converter", MERIT_UNLIKELY},
                                          {CLSID_AVIDec, u"AVI Decompressor", MERIT_NORMAL}};
    for (RegisteredFilter& r : FiltersInCategory(CLSID_LegacyAmFilterCategory)) {
      if (r.merit <= MERIT_DO_NOT_USE) continue;
      if (std::none_of(list.begin(), list.end(),
                       [&](const RegisteredFilter& k) { return k.clsid == r.clsid; })) {
        list.push_back(r);
      }
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const RegisteredFilter& a, const RegisteredFilter& b) { return a.merit > b.merit; });
    return list;
  }

  HRESULT ConnectThrough(const RegisteredFilter& candidate, IPin* out, IPin* in) {
    CComPtr<IBaseFilter> filter;
    if (FAILED(filter.CoCreateInstance(candidate.clsid))) return E_FAIL;
    if (FAILED(AddFilter(filter, candidate.name.c_str()))) return E_FAIL;
    auto pins = PinsOf(filter);
    for (auto& pin : pins) {
      CComPtr<IPin> peer;
      if (DirectionOf(pin) != PINDIR_INPUT || (SUCCEEDED(pin->ConnectedTo(&peer)) && peer)) continue;
      if (FAILED(ConnectDirect(out, pin, nullptr))) continue;
      for (auto& next : PinsOf(filter)) {
        if (DirectionOf(next) == PINDIR_OUTPUT && SUCCEEDED(ConnectDirect(next, in, nullptr))) return S_OK;
      }
      out->Disconnect();
      pin->Disconnect();
    }
    RemoveFilter(filter);
    return E_FAIL;
  }

  void Queue(Event e) {
    HWND window = nullptr;
    UINT message = 0;
    LONG_PTR instance = 0;
    {
      std::lock_guard<std::mutex> hold(m_evLock);
      if (m_notifyFlags == AM_MEDIAEVENT_NONOTIFY) return;
      m_events.push_back(e);
      SetEvent(m_evHandle);
      window = m_notifyWindow;
      message = m_notifyMessage;
      instance = m_notifyInstance;
    }
    m_evChanged.notify_all();
    if (window) PostMessageW(window, message, 0, instance);
  }

  CCritSec m_lock;
  std::vector<Entry> m_filters;
  FILTER_STATE m_state = State_Stopped;
  CComPtr<IReferenceClock> m_clock;
  CComPtr<IBaseFilter> m_filterClockOwner;
  bool m_clockChosen = false;
  REFERENCE_TIME m_tStart = 0;
  REFERENCE_TIME m_pausedStreamTime = 0;
  std::atomic<unsigned> m_generation{0};
  std::thread m_watcher;

  std::mutex m_evLock;
  std::condition_variable m_evChanged;
  std::deque<Event> m_events;
  HANDLE m_evHandle = nullptr;
  HWND m_notifyWindow = nullptr;
  UINT m_notifyMessage = 0;
  LONG_PTR m_notifyInstance = 0;
  LONG m_notifyFlags = 0;
  std::set<LONG> m_cancelled;
  int m_renderers = 0;
  int m_completeCount = 0;
  bool m_completed = false;
  LONG m_aborted = 0;
};

}  // namespace

CUnknown* CreateFilterGraph(LPUNKNOWN outer, HRESULT* phr) {
  return new (std::nothrow) CFilterGraph(outer, phr);
}

}  // namespace tx::dshow
