// The virtual camera's cost per frame from the camera sample entering its stream entry to the
// output sample delivered downstream (a Sample Grabber and a Null Renderer on no clock), at
// 640x480 and 1280x720, beside a plain copy of the output frame in the same run; once without
// effects and once with a distortion, the time stamp and a drawing; and the effects host's own
// share of the latter: a camera layer with the distortion and an overlay composited in place.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Interfaces/IOmbrelHost.h"
#include "KVWebCameraSource/CKVWebCamSourceFilter.h"
#include "KVWebCameraSource/CKVWebCamSourcePin.h"
#include "platform/com/com_ptr.h"
#include "platform/dshow/formats.h"
#include "platform/dshow/mtype.h"
#include "platform/dshow/video_format.h"
#include "platform/kernel/module.h"

namespace {

namespace fs = std::filesystem;

// A private registry, home and program folder with the logo, as the tests have.
void MakeSandbox() {
  static bool s_bDone = false;
  if (s_bDone) return;
  s_bDone = true;
  std::string templ = (fs::temp_directory_path() / "vcambench.XXXXXX").string();
  if (!mkdtemp(templ.data())) return;
  fs::path dir = templ;
  for (const char* sub : {"home", "tmp", "registry", "program"}) fs::create_directories(dir / sub);
  fs::copy_file(fs::path(TX_CAMERA_LOGO), dir / "program" / "KVLogo.jpg");
  setenv("HOME", (dir / "home").c_str(), 1);
  setenv("TMPDIR", (dir / "tmp").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (dir / "tmp").c_str(), 1);
  setenv("TX_REGISTRY_DIR", (dir / "registry").c_str(), 1);
  setenv("TX_PROGRAM_DIR", (dir / "program").c_str(), 1);
  setenv("TX_SYNTHETIC_CAMERAS", "", 1);
  setenv("TX_DISPLAY_BACKEND", "headless", 0);
}

std::u16string Wide(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

// A filter connected at w x h to a grabber and a null renderer, its strategies and engine prepared
// as at a connection, and one camera sample of the frame processor's kind.
class CConnectedFilter {
 public:
  CConnectedFilter(int w, int h, bool bEffects) : m_w(w), m_h(h) {
    MakeSandbox();
    HRESULT hr = S_OK;
    m_pFilter = static_cast<CKVWebCamSourceFilter*>(CKVWebCamSourceFilter::CreateInstance(nullptr, &hr));
    if (FAILED(hr) || !m_pFilter) return;
    m_pFilter->NonDelegatingAddRef();
    m_pHold.Attach(static_cast<IBaseFilter*>(m_pFilter));
    CKVEffectEngine& engine = m_pFilter->m_EffectEngine;
    lstrcpynW(engine.m_szLibraryPath, Wide(TX_OMBREL_LIBRARY).c_str(), _countof(engine.m_szLibraryPath));
    engine.m_bLibraryExists = bEffects ? 1 : 0;

    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                     reinterpret_cast<void**>(&m_pGraph));
    CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                     reinterpret_cast<void**>(&m_pGrabber));
    CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                     reinterpret_cast<void**>(&m_pNull));
    m_pGraph->AddFilter(m_pHold, u"TX web camera filter");
    m_pGraph->AddFilter(m_pGrabber, u"Grabber");
    m_pGraph->AddFilter(m_pNull, u"Null");
    CComPtr<IEnumPins> pPins;
    m_pGrabber->EnumPins(&pPins);
    CComPtr<IPin> pGrabIn, pGrabOut, pNullIn;
    pPins->Next(1, &pGrabIn, nullptr);
    pPins->Next(1, &pGrabOut, nullptr);
    CComPtr<IEnumPins> pNullPins;
    m_pNull->EnumPins(&pNullPins);
    pNullPins->Next(1, &pNullIn, nullptr);
    CMediaType mt;
    tx::dshow::MakeVideoType(&mt, MEDIASUBTYPE_RGB24, w, h, 333333);
    if (FAILED(m_pGraph->ConnectDirect(m_pFilter->m_pPin, pGrabIn, &mt)) ||
        FAILED(m_pGraph->ConnectDirect(pGrabOut, pNullIn, nullptr)))
      return;

    m_pFilter->m_bActive = TRUE;
    m_pFilter->m_bRunning = TRUE;
    m_pFilter->m_bIMMode = TRUE;
    m_pFilter->m_nTimeShiftFrames = 0;
    m_pFilter->m_nTimeShiftFramesAlt = 0;
    m_pFilter->CreateFrameRenderers();
    m_pFilter->SizeEffectEngine();
    m_pFilter->m_pPin->Active();
    m_pNull->Run(0);
    m_pGrabber->Run(0);

    // The camera delivers at most 640 x 480; larger outputs are scaled from it.
    SIZE capture = CKVEffectEngine::EngineSize(w, h);
    m_cw = static_cast<int>(capture.cx);
    m_ch = static_cast<int>(capture.cy);
    DWORD cb = 0;
    BYTE* pData = nullptr;
    IMediaSample* pSample = nullptr;
    if (FAILED(m_pFilter->GetDeliveryBuffer(&pSample, &cb, &pData, nullptr))) return;
    m_pSample.Attach(pSample);
    int stride = (m_cw * 3 + 3) & ~3;
    for (int i = 0; i < stride * m_ch; ++i) pData[i] = static_cast<BYTE>(i * 7);
    m_record = KVFrameRecord{pData, stride * m_ch, m_cw, m_ch, {}, 0, 0, {}, pSample};
    m_bReady = true;
  }

  ~CConnectedFilter() {
    if (!m_pFilter) return;
    m_pSample.Release();
    if (m_bReady) m_pFilter->m_pPin->Inactive();
    if (m_pGrabber) m_pGrabber->Stop();
    if (m_pNull) m_pNull->Stop();
    m_pFilter->m_bRunning = FALSE;
    m_pFilter->m_bActive = FALSE;
  }

  // A distortion on the camera, the time stamp and a stroke on the shown canvas.
  void AddEffects() {
    CKVEffectEngine& engine = m_pFilter->m_EffectEngine;
    std::string swirl = (fs::path(TX_SOURCE_DIR_DEFAULT) / "data/Effects/Distortion/Swirl.fx").string();
    EnterCriticalSection(&engine.m_csEngine);
    engine.SetEffect(Wide(swirl).c_str(), 2, 0, 0);
    engine.m_OverlayLayer.m_bCanvasShown = 1;
    LeaveCriticalSection(&engine.m_csEngine);
    KVTimeStampFormat format = {};
    m_pFilter->GetTimeStampFormat(&format);
    lstrcpynW(format.szDatePicture, u"yyyy-MM-dd", 32);
    lstrcpynW(format.szSeparator, u" ", 8);
    lstrcpynW(format.szTimePicture, u"HH:mm:ss", 32);
    m_pFilter->SetTimeStampFormat(&format);
    m_pFilter->EnableTimeStamp(1);
    DWORD red = 0xFFFF0000;
    m_pFilter->SetPenColor(&red);
    m_pFilter->BeginPenStroke(0.1f, 0.5f);
    m_pFilter->StrokeTo(0.9f, 0.6f);
    m_pFilter->EndPenStroke(0.9f, 0.6f);
  }

  int Frame(REFERENCE_TIME t) {
    m_record.tStart = t;
    m_record.tStop = t + 333333;
    return m_pFilter->OnStreamFrame(0, &m_record);
  }

  bool m_bReady = false;
  int m_w, m_h, m_cw = 0, m_ch = 0;
  CKVWebCamSourceFilter* m_pFilter = nullptr;
  CComPtr<IBaseFilter> m_pHold;
  CComPtr<IGraphBuilder> m_pGraph;
  CComPtr<IBaseFilter> m_pGrabber;
  CComPtr<IBaseFilter> m_pNull;
  CComPtr<IMediaSample> m_pSample;
  KVFrameRecord m_record = {};
};

void RunFilter(benchmark::State& state, int w, int h, bool bEffects) {
  CConnectedFilter filter(w, h, bEffects);
  if (!filter.m_bReady) {
    state.SkipWithError("the filter did not connect");
    return;
  }
  if (bEffects) filter.AddEffects();
  REFERENCE_TIME t = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(filter.Frame(t));
    t += 333333;
  }
  state.SetItemsProcessed(state.iterations());
}

void RunCopy(benchmark::State& state, int w, int h) {
  std::vector<BYTE> source(static_cast<size_t>(w) * h * 3, 7), target(source.size());
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

// The effects host alone at the engine's size: the camera layer swirled and an overlay holding a
// short line blended over it, rendered into the camera layer.
void RunHost(benchmark::State& state, int w, int h) {
  MakeSandbox();
  HMODULE hModule = LoadLibraryW(Wide(TX_OMBREL_LIBRARY).c_str());
  auto pfnGet =
      hModule ? reinterpret_cast<PFN_GetOmbrelHost>(GetProcAddress(hModule, "GetOmbrelHost")) : nullptr;
  auto pfnRelease =
      hModule ? reinterpret_cast<PFN_ReleaseOmbrelHost>(GetProcAddress(hModule, "ReleaseOmbrelHost"))
              : nullptr;
  IOmbrelHost* pHost = pfnGet && pfnRelease ? pfnGet() : nullptr;
  if (!pHost) {
    state.SkipWithError("the effects host did not load");
    if (hModule) FreeLibrary(hModule);
    return;
  }
  std::vector<DWORD> camera(static_cast<size_t>(w) * h), overlay(camera.size(), 0);
  for (size_t i = 0; i < camera.size(); ++i) camera[i] = static_cast<DWORD>(i * 2654435761u);
  for (int x = w / 10; x < w * 9 / 10; ++x) overlay[static_cast<size_t>(h / 2) * w + x] = 0xFFFF0000u;
  INT nCamera = -1, nOverlay = -1;
  pHost->InitFrame(KVLayerDesc{KV_LAYER_VIDEO, KV_HOST_FORMAT_RGB32, w, h, w * 4, w, h});
  pHost->CreateLayer(KVLayerDesc{KV_LAYER_VIDEO, KV_HOST_FORMAT_RGB32, w, h, w * 4, w, h}, camera.data(),
                     &nCamera);
  pHost->CreateLayer(KVLayerDesc{KV_LAYER_OVERLAY, KV_HOST_FORMAT_ARGB32, w, h, w * 4, w, h}, overlay.data(),
                     &nOverlay);
  std::string swirl = (fs::path(TX_SOURCE_DIR_DEFAULT) / "data/Effects/Distortion/Swirl.fx").string();
  pHost->LoadLayerEffect(nCamera, Wide(swirl).c_str(), 2, 0);
  LONGLONG llTimeMs = 0;
  for (auto _ : state) {
    pHost->PlaceLayer(nCamera, 0, 1, 0, 1);
    pHost->PlaceLayer(nOverlay, 0, 1, 0, 1);
    benchmark::DoNotOptimize(pHost->Render(llTimeMs, nullptr));
    pHost->EndFrame();
    llTimeMs += 33;
  }
  state.SetItemsProcessed(state.iterations());
  pfnRelease(pHost);
  FreeLibrary(hModule);
}

void Register() {
  const struct { int w, h; } sizes[] = {{640, 480}, {1280, 720}};
  for (auto s : sizes) {
    std::string size = std::to_string(s.w) + "x" + std::to_string(s.h);
    int w = s.w, h = s.h;
    benchmark::RegisterBenchmark(("Frame/" + size + "/copy").c_str(), [w, h](benchmark::State& st) {
      RunCopy(st, w, h);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("Frame/" + size + "/filter").c_str(), [w, h](benchmark::State& st) {
      RunFilter(st, w, h, false);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("Frame/" + size + "/filter+swirl+stamp+drawing").c_str(),
                                 [w, h](benchmark::State& st) { RunFilter(st, w, h, true); })
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("Host/640x480/swirl+overlay", [](benchmark::State& st) {
    RunHost(st, 640, 480);
  })->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
