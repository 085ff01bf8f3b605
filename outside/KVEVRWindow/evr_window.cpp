// Stand-in of "Korvane EVR Window": a filter without pins that stands beside the Enhanced Video
// Renderer, which answers no video window of its own, and answers the renderer's for the graph.
#include "Interfaces/KVEVRWindow.h"
#include "platform/dshow/baseclasses.h"
#include "platform/dshow/video_window.h"

namespace {

class EVRWindow : public CBaseFilter {
 public:
  explicit EVRWindow(LPUNKNOWN outer, HRESULT* phr)
      : CBaseFilter(u"Korvane EVR Window", outer, &m_lock, CLSID_KVEVRWindow, phr) {}
  static CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* phr) { return new (std::nothrow) EVRWindow(outer, phr); }

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IVideoWindow || riid == IID_IBasicVideo) return RendererControl(riid, ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  int GetPinCount() override { return 0; }
  CBasePin* GetPin(int) override { return nullptr; }

 private:
  // The renderer is the graph's "Video Renderer"; without it there is nothing to place.
  HRESULT RendererControl(REFIID riid, void** ppv) {
    *ppv = nullptr;
    IFilterGraph* graph = GetFilterGraph();
    if (!graph) return E_NOINTERFACE;
    IBaseFilter* renderer = nullptr;
    if (FAILED(graph->FindFilterByName(u"Video Renderer", &renderer)) || !renderer) return E_NOINTERFACE;
    IEVRWindowControl* control = nullptr;
    HRESULT hr = renderer->QueryInterface(IID_IEVRWindowControl, reinterpret_cast<void**>(&control));
    renderer->Release();
    if (FAILED(hr)) return E_NOINTERFACE;
    IVideoWindow* window = nullptr;
    IBasicVideo* video = nullptr;
    hr = control->GetWindowControl(&window, &video);
    control->Release();
    if (FAILED(hr)) return E_NOINTERFACE;
    if (riid == IID_IVideoWindow) {
      *ppv = window;
      video->Release();
    } else {
      *ppv = video;
      window->Release();
    }
    return S_OK;
  }

  CCritSec m_lock;
};

const AMOVIESETUP_FILTER kFilter = {&CLSID_KVEVRWindow, u"Korvane EVR Window", MERIT_DO_NOT_USE, 0, nullptr};

}  // namespace

CFactoryTemplate g_Templates[] = {
    {u"Korvane EVR Window", &CLSID_KVEVRWindow, EVRWindow::CreateInstance, nullptr, &kFilter},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

STDAPI DllRegisterServer() {
  return AMovieDllRegisterServer2(TRUE);
}

STDAPI DllUnregisterServer() {
  return AMovieDllRegisterServer2(FALSE);
}
