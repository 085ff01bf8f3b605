// The Capture Graph Builder: finds pins by direction, category and media type, finds interfaces
// on a filter, its pins and the filters connected to it, and connects a source's stream through
// an optional intermediate filter to a sink that are already in the graph.
#include <set>
#include <vector>

#include "platform/dshow/amfilter.h"
#include "platform/dshow/system_filters.h"

namespace tx::dshow {
namespace {

std::vector<CComPtr<IPin>> PinsOf(IBaseFilter* filter) {
  std::vector<CComPtr<IPin>> pins;
  CComPtr<IEnumPins> e;
  if (!filter || FAILED(filter->EnumPins(&e))) return pins;
  IPin* pin = nullptr;
  while (e->Next(1, &pin, nullptr) == S_OK) {
    CComPtr<IPin> held;
    held.Attach(pin);
    pins.push_back(held);
  }
  return pins;
}

bool HasCategory(IPin* pin, const GUID* category) {
  if (!category) return true;
  CComQIPtr<IKsPropertySet> props(pin);
  if (!props) return false;
  GUID found = GUID_NULL;
  DWORD returned = 0;
  if (FAILED(props->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &found, sizeof found,
                        &returned)) ||
      returned != sizeof found) {
    return false;
  }
  return found == *category;
}

// The connection type of a connected pin, else the first type it offers.
bool HasMajorType(IPin* pin, const GUID* type) {
  if (!type || *type == GUID_NULL) return true;
  AM_MEDIA_TYPE mt{};
  if (SUCCEEDED(pin->ConnectionMediaType(&mt))) {
    bool match = mt.majortype == *type;
    FreeMediaType(mt);
    return match;
  }
  CComPtr<IEnumMediaTypes> types;
  if (FAILED(pin->EnumMediaTypes(&types))) return false;
  AM_MEDIA_TYPE* first = nullptr;
  if (types->Next(1, &first, nullptr) != S_OK) return false;
  bool match = first->majortype == *type;
  DeleteMediaType(first);
  return match;
}

bool IsConnected(IPin* pin) {
  CComPtr<IPin> peer;
  return SUCCEEDED(pin->ConnectedTo(&peer)) && peer;
}

CComPtr<IBaseFilter> OwnerOf(IPin* pin) {
  CComPtr<IBaseFilter> owner;
  PIN_INFO info{};
  if (SUCCEEDED(pin->QueryPinInfo(&info))) owner.Attach(info.pFilter);
  return owner;
}

class CCaptureGraphBuilder : public CUnknown, public ICaptureGraphBuilder2 {
 public:
  CCaptureGraphBuilder(LPUNKNOWN outer, HRESULT* phr) : CUnknown(u"Capture graph builder", outer, phr) {}

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_ICaptureGraphBuilder2)
      return GetInterface(static_cast<ICaptureGraphBuilder2*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  HRESULT SetFiltergraph(IGraphBuilder* graph) override {
    if (!graph) return E_POINTER;
    if (m_graph) return E_UNEXPECTED;
    m_graph = graph;
    return S_OK;
  }

  HRESULT GetFiltergraph(IGraphBuilder** graph) override {
    if (!graph) return E_POINTER;
    if (!m_graph) {
      *graph = nullptr;
      return E_UNEXPECTED;
    }
    return m_graph.CopyTo(graph);
  }

  HRESULT SetOutputFileName(const GUID*, LPCOLESTR, IBaseFilter** mux, IFileSinkFilter** sink) override {
    if (mux) *mux = nullptr;
    if (sink) *sink = nullptr;
    return E_NOTIMPL;
  }

  HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID riid,
                        void** ppv) override {
    if (!filter || !ppv) return E_POINTER;
    *ppv = nullptr;
    if (!category && SUCCEEDED(filter->QueryInterface(riid, ppv))) return S_OK;
    for (auto& pin : PinsOf(filter)) {
      if (HasCategory(pin, category) && HasMajorType(pin, type) &&
          SUCCEEDED(pin->QueryInterface(riid, ppv))) {
        return S_OK;
      }
    }
    // Then along the chain: upstream first, as a crossbar feeds a capture filter.
    std::set<IBaseFilter*> seen{filter};
    for (PIN_DIRECTION dir : {PINDIR_INPUT, PINDIR_OUTPUT}) {
      if (SUCCEEDED(SearchChain(filter, dir, riid, ppv, seen))) return S_OK;
    }
    return E_NOINTERFACE;
  }

  HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source, IBaseFilter* intermediate,
                       IBaseFilter* sink) override {
    if (!m_graph) return E_UNEXPECTED;
    if (!source) return E_POINTER;
    if (!intermediate && !sink) return E_NOTIMPL;
    CComPtr<IPin> out;
    CComQIPtr<IPin> sourcePin(source);
    if (sourcePin) {
      out = sourcePin;
    } else {
      CComQIPtr<IBaseFilter> filter(source);
      if (!filter) return E_NOINTERFACE;
      HRESULT hr = FindPin(filter, PINDIR_OUTPUT, category, type, TRUE, 0, &out);
      if (FAILED(hr)) return hr;
    }
    for (IBaseFilter* next : {intermediate, sink}) {
      if (!next) continue;
      CComPtr<IPin> in;
      HRESULT hr = FindPin(next, PINDIR_INPUT, nullptr, nullptr, TRUE, 0, &in);
      if (FAILED(hr)) return hr;
      hr = m_graph->Connect(out, in);
      if (FAILED(hr)) return hr;
      if (next == sink) break;
      out.Release();
      hr = FindPin(next, PINDIR_OUTPUT, nullptr, type, TRUE, 0, &out);
      if (FAILED(hr)) return sink ? hr : S_OK;
    }
    return S_OK;
  }

  HRESULT ControlStream(const GUID*, const GUID*, IBaseFilter*, REFERENCE_TIME*, REFERENCE_TIME*, WORD,
                        WORD) override {
    return E_NOTIMPL;
  }
  HRESULT AllocCapFile(LPCOLESTR, DWORDLONG) override { return E_NOTIMPL; }
  HRESULT CopyCaptureFile(LPOLESTR, LPOLESTR, int, IAMCopyCaptureFileProgress*) override { return E_NOTIMPL; }

  // The index-th pin of the direction that matches; E_FAIL when there is none.
  HRESULT FindPin(IUnknown* source, PIN_DIRECTION dir, const GUID* category, const GUID* type,
                  BOOL unconnected, int index, IPin** pin) override {
    if (!source || !pin) return E_POINTER;
    *pin = nullptr;
    CComQIPtr<IPin> given(source);
    if (given) {
      PIN_DIRECTION d;
      given->QueryDirection(&d);
      if (d != dir || !HasCategory(given, category) || !HasMajorType(given, type)) return E_FAIL;
      if (unconnected && IsConnected(given)) return E_FAIL;
      return given.CopyTo(pin);
    }
    CComQIPtr<IBaseFilter> filter(source);
    if (!filter) return E_NOINTERFACE;
    for (auto& candidate : PinsOf(filter)) {
      PIN_DIRECTION d;
      candidate->QueryDirection(&d);
      if (d != dir || !HasCategory(candidate, category) || !HasMajorType(candidate, type)) continue;
      if (unconnected && IsConnected(candidate)) continue;
      if (index-- == 0) return candidate.CopyTo(pin);
    }
    return E_FAIL;
  }

 private:
  HRESULT SearchChain(IBaseFilter* filter, PIN_DIRECTION dir, REFIID riid, void** ppv,
                      std::set<IBaseFilter*>& seen) {
    for (auto& pin : PinsOf(filter)) {
      PIN_DIRECTION d;
      pin->QueryDirection(&d);
      CComPtr<IPin> peer;
      if (d != dir || FAILED(pin->ConnectedTo(&peer)) || !peer) continue;
      CComPtr<IBaseFilter> next = OwnerOf(peer);
      if (!next || !seen.insert(next.Get()).second) continue;
      if (SUCCEEDED(next->QueryInterface(riid, ppv))) return S_OK;
      for (auto& p : PinsOf(next)) {
        if (SUCCEEDED(p->QueryInterface(riid, ppv))) return S_OK;
      }
      if (SUCCEEDED(SearchChain(next, dir, riid, ppv, seen))) return S_OK;
    }
    return E_NOINTERFACE;
  }

  CComPtr<IGraphBuilder> m_graph;
};

}  // namespace

CUnknown* CreateCaptureGraphBuilder(LPUNKNOWN outer, HRESULT* phr) {
  return new (std::nothrow) CCaptureGraphBuilder(outer, phr);
}

}  // namespace tx::dshow
