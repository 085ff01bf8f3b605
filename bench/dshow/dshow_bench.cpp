// The cost per sample of 640x480 RGB24 frames through a three-filter graph (a source that copies
// the frame into its buffer, a Sample Grabber and a Null Renderer, on no clock), beside a plain
// memcpy of the same frames; and the preview: a frame through the window renderer into a window,
// beside a copy of the frame in the same run ("x_copy" is their ratio).
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/dshow/baseclasses.h"
#include "platform/dshow/video_format.h"
#include "platform/dshow/video_window.h"
#include "platform/user/surface.h"
#include "platform/user/user.h"

namespace {

constexpr LONG kWidth = 640;
constexpr LONG kHeight = 480;
constexpr size_t kFrameBytes = static_cast<size_t>(kWidth) * kHeight * 3;

std::vector<BYTE> MakeFrame(BYTE seed) {
  std::vector<BYTE> frame(kFrameBytes);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<BYTE>(i * 7 + seed);
  return frame;
}

class CFrameStream : public CSourceStream {
 public:
  // A source that leaves its buffers as they are, so that the graph costs what its filters do.
  CFrameStream(HRESULT* phr, CSource* filter, bool copy = true)
      : CSourceStream(u"Frames", phr, filter, u"Output"), m_copy(copy) {}
  HRESULT GetMediaType(CMediaType* mt) override {
    return tx::dshow::MakeVideoType(mt, MEDIASUBTYPE_RGB24, kWidth, kHeight, 333333);
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES*) override {
    ALLOCATOR_PROPERTIES want{3, static_cast<LONG>(kFrameBytes), 32, 0}, got{};
    return allocator->SetProperties(&want, &got);
  }
  HRESULT FillBuffer(IMediaSample* sample) override {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const std::vector<BYTE>& frame = m_frames[m_n & 1];
    if (m_copy || m_n < 3) std::memcpy(data, frame.data(), frame.size());
    REFERENCE_TIME start = m_n * 333333, stop = start + 333333;
    sample->SetTime(&start, &stop);
    sample->SetActualDataLength(static_cast<LONG>(frame.size()));
    ++m_n;
    return S_OK;
  }

 private:
  std::vector<BYTE> m_frames[2] = {MakeFrame(1), MakeFrame(2)};
  LONGLONG m_n = 0;
  bool m_copy;
};

class CFrameSource : public CSource {
 public:
  explicit CFrameSource(HRESULT* phr, bool copy = true) : CSource(u"Frame source", nullptr, GUID_NULL, phr) {
    new CFrameStream(phr, this, copy);
  }
};

class Counter : public ISampleGrabberCB {
 public:
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = this;
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT SampleCB(double, IMediaSample*) override { return S_OK; }
  HRESULT BufferCB(double, BYTE*, LONG) override {
    {
      std::lock_guard<std::mutex> hold(lock);
      ++count;
    }
    changed.notify_one();
    return S_OK;
  }
  void WaitFor(int64_t target) {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return count >= target; });
  }
  std::mutex lock;
  std::condition_variable changed;
  int64_t count = 0;
};

CComPtr<IPin> Pin(IBaseFilter* filter, const char16_t* id) {
  CComPtr<IPin> pin;
  filter->FindPin(id, &pin);
  return pin;
}

void BM_ThreeFilterGraph(benchmark::State& state) {
  CComPtr<IGraphBuilder> graph;
  graph.CoCreateInstance(CLSID_FilterGraph);
  HRESULT hr = S_OK;
  CComPtr<IBaseFilter> source;
  (new CFrameSource(&hr))->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&source));
  CComPtr<IBaseFilter> grabber, null;
  grabber.CoCreateInstance(CLSID_SampleGrabber);
  null.CoCreateInstance(CLSID_NullRenderer);
  Counter counter;
  CComQIPtr<ISampleGrabber>(grabber)->SetCallback(&counter, 1);
  graph->AddFilter(source, u"Source");
  graph->AddFilter(grabber, u"Sample Grabber");
  graph->AddFilter(null, u"Null Renderer");
  graph->ConnectDirect(Pin(source, u"Output"), Pin(grabber, u"In"), nullptr);
  graph->ConnectDirect(Pin(grabber, u"Out"), Pin(null, u"In"), nullptr);
  // No clock: the renderer takes each sample as it comes, so the graph runs flat out.
  CComQIPtr<IMediaFilter>(graph)->SetSyncSource(nullptr);
  CComQIPtr<IMediaControl> control(graph);
  if (FAILED(control->Run())) {
    state.SkipWithError("the graph does not run");
    return;
  }
  counter.WaitFor(10);
  int64_t target = 10;
  for (auto _ : state) counter.WaitFor(++target);
  control->Stop();
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFrameBytes));
}
BENCHMARK(BM_ThreeFilterGraph)->UseRealTime();

void BM_Memcpy(benchmark::State& state) {
  std::vector<BYTE> frames[2] = {MakeFrame(1), MakeFrame(2)};
  std::vector<BYTE> buffers[3] = {std::vector<BYTE>(kFrameBytes), std::vector<BYTE>(kFrameBytes),
                                  std::vector<BYTE>(kFrameBytes)};
  int64_t n = 0;
  for (auto _ : state) {
    std::memcpy(buffers[n % 3].data(), frames[n & 1].data(), kFrameBytes);
    benchmark::DoNotOptimize(buffers[n % 3].data());
    benchmark::ClobberMemory();
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFrameBytes));
}
BENCHMARK(BM_Memcpy)->UseRealTime();

// Waits for that many more frames to reach a window and answers the seconds they took each.
double SecondsPerPresent(int frames) {
  const auto start = std::chrono::steady_clock::now();
  const uint64_t target = tx::user::FrameGeneration() + frames;
  while (tx::user::FrameGeneration() < target) {
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
}

double SecondsPerCopy(int frames) {
  static std::vector<BYTE> from[2] = {MakeFrame(1), MakeFrame(2)};
  static std::vector<BYTE> to[3] = {std::vector<BYTE>(kFrameBytes), std::vector<BYTE>(kFrameBytes),
                                    std::vector<BYTE>(kFrameBytes)};
  const auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < frames; ++n) {
    std::memcpy(to[n % 3].data(), from[n & 1].data(), kFrameBytes);
    benchmark::DoNotOptimize(to[n % 3].data());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
}

// The preview's render: RGB24 frames through the Video Mixing Renderer into a 640x480 area of a
// window, as the engine shows the camera, beside a copy of the frame.
void BM_PreviewRender(benchmark::State& state) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"PreviewBenchOwner";
  RegisterClassW(&wc);
  HWND owner = CreateWindowExW(0, wc.lpszClassName, u"", WS_POPUP | WS_VISIBLE, 0, 0, 700, 520, nullptr, nullptr,
                               nullptr, nullptr);
  CComPtr<IGraphBuilder> graph;
  graph.CoCreateInstance(CLSID_FilterGraph);
  HRESULT hr = S_OK;
  CComPtr<IBaseFilter> source, renderer;
  (new CFrameSource(&hr, false))
      ->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&source));
  renderer.CoCreateInstance(CLSID_VideoMixingRenderer);
  graph->AddFilter(source, u"Source");
  graph->AddFilter(renderer, u"Renderer");
  graph->ConnectDirect(Pin(source, u"Output"), Pin(renderer, u"In"), nullptr);
  CComQIPtr<IVideoWindow> window(renderer);
  window->put_Owner(reinterpret_cast<OAHWND>(owner));
  window->put_Left(10);
  window->put_Top(10);
  window->put_Width(kWidth);
  window->put_Height(kHeight);
  window->put_Visible(-1);
  CComQIPtr<IMediaFilter>(graph)->SetSyncSource(nullptr);
  CComQIPtr<IMediaControl> control(graph);
  if (FAILED(control->Run())) {
    state.SkipWithError("the graph does not run");
    return;
  }
  SecondsPerPresent(10);
  double ours = 0, anchor = 0;
  for (auto _ : state) {
    ours += SecondsPerPresent(50);
    anchor += SecondsPerCopy(50);
  }
  control->Stop();
  window->put_Owner(0);
  DestroyWindow(owner);
  state.counters["frame_us"] = ours / static_cast<double>(state.iterations()) * 1e6;
  state.counters["copy_us"] = anchor / static_cast<double>(state.iterations()) * 1e6;
  state.counters["x_copy"] = ours / anchor;
}
BENCHMARK(BM_PreviewRender)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
