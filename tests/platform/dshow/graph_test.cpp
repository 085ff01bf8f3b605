#include <gtest/gtest.h>

#include <string>

#include "platform/user/user.h"
#include "tests/platform/dshow/fixtures/test_source.h"
#include "tests/platform/dshow/graph_helpers.h"

namespace {

constexpr UINT WM_GRAPHNOTIFY = WM_APP + 1;
std::vector<LPARAM> g_notifications;

LRESULT NotifyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_GRAPHNOTIFY) {
    g_notifications.push_back(lParam);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

CComPtr<IBaseFilter> MakeSource(CTestSource** self = nullptr) {
  HRESULT hr = S_OK;
  auto* source = new CTestSource(nullptr, &hr);
  if (self) *self = source;
  CComPtr<IBaseFilter> filter;
  source->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter));
  return filter;
}

// The graph of the issue: test source -> Infinite Pin Tee; Output1 -> Sample Grabber -> Null
// Renderer; Output2 -> a second Null Renderer.
class TeeGraphTest : public ::testing::Test {
 protected:
  void SetUp() override { Build(graph, control, events, &stream, &callback); }

  static void Build(CComPtr<IGraphBuilder>& g, CComPtr<IMediaControl>& c, CComPtr<IMediaEventEx>& e,
                    CTestStream** streamOut, CountingCallback* cb) {
    ASSERT_EQ(g.CoCreateInstance(CLSID_FilterGraph), S_OK);
    ASSERT_EQ(g.QueryInterface(&c), S_OK);
    ASSERT_EQ(g.QueryInterface(&e), S_OK);
    CTestSource* source = nullptr;
    CComPtr<IBaseFilter> src = MakeSource(&source);
    *streamOut = source->Stream();
    CComPtr<IBaseFilter> tee = Create(CLSID_InfTee);
    CComPtr<IBaseFilter> grabber = Create(CLSID_SampleGrabber);
    CComPtr<IBaseFilter> null1 = Create(CLSID_NullRenderer);
    CComPtr<IBaseFilter> null2 = Create(CLSID_NullRenderer);
    ASSERT_EQ(g->AddFilter(src, u"Source"), S_OK);
    ASSERT_EQ(g->AddFilter(tee, u"Infinite Tee(Video)"), S_OK);
    ASSERT_EQ(g->AddFilter(grabber, u"Sample Grabber"), S_OK);
    ASSERT_EQ(g->AddFilter(null1, u"Null Renderer"), S_OK);
    ASSERT_EQ(g->AddFilter(null2, u"Null Renderer"), VFW_S_DUPLICATE_NAME);
    CComQIPtr<ISampleGrabber> sg(grabber);
    ASSERT_TRUE(sg);
    ASSERT_EQ(sg->SetBufferSamples(FALSE), S_OK);
    ASSERT_EQ(sg->SetOneShot(FALSE), S_OK);
    ASSERT_EQ(sg->SetCallback(cb, 1), S_OK);
    HRESULT hr;
    ASSERT_EQ(hr = g->ConnectDirect(PinOf(src, u"Output"), PinOf(tee, u"Input"), nullptr), S_OK)
        << std::hex << hr;
    ASSERT_EQ(hr = g->ConnectDirect(PinOf(tee, u"Output1"), PinOf(grabber, u"In"), nullptr), S_OK)
        << std::hex << hr;
    ASSERT_EQ(hr = g->ConnectDirect(PinOf(grabber, u"Out"), PinOf(null1, u"In"), nullptr), S_OK)
        << std::hex << hr;
    ASSERT_EQ(hr = g->ConnectDirect(PinOf(tee, u"Output2"), PinOf(null2, u"In"), nullptr), S_OK)
        << std::hex << hr;
  }

  // The next EC_STATE_CHANGE, skipping other events; -1 when none comes.
  LONG_PTR NextStateChange() {
    LONG code;
    LONG_PTR p1, p2;
    while (events->GetEvent(&code, &p1, &p2, 2000) == S_OK) {
      events->FreeEventParams(code, p1, p2);
      if (code == EC_STATE_CHANGE) return p1;
    }
    return -1;
  }

  CComPtr<IGraphBuilder> graph;
  CComPtr<IMediaControl> control;
  CComPtr<IMediaEventEx> events;
  CTestStream* stream = nullptr;
  CountingCallback callback;
};

TEST_F(TeeGraphTest, NamesAreUniqueAndTheTeeGrowsAFreeOutput) {
  CComPtr<IBaseFilter> found;
  EXPECT_EQ(graph->FindFilterByName(u"Null Renderer 0001", &found), S_OK);
  found.Release();
  EXPECT_EQ(graph->FindFilterByName(u"Nothing", &found), VFW_E_NOT_FOUND);
  ASSERT_EQ(graph->FindFilterByName(u"Infinite Tee(Video)", &found), S_OK);

  CComPtr<IEnumPins> pins;
  ASSERT_EQ(found->EnumPins(&pins), S_OK);
  std::vector<std::u16string> names;
  IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_INFO info;
    pin->QueryPinInfo(&info);
    info.pFilter->Release();
    names.push_back(info.achName);
    pin->Release();
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Input", u"Output1", u"Output2", u"Output3"}));

  CComPtr<IEnumFilters> filters;
  ASSERT_EQ(graph->EnumFilters(&filters), S_OK);
  IBaseFilter* f[8];
  ULONG got = 0;
  EXPECT_EQ(filters->Next(8, f, &got), S_FALSE);
  EXPECT_EQ(got, 5u);
  for (ULONG i = 0; i < got; ++i) f[i]->Release();
}

TEST_F(TeeGraphTest, PauseRunAndStopInEveryOrderReachTheirStatesAndAreNotified) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = NotifyProc;
  wc.lpszClassName = u"TxGraphNotify";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND window =
      CreateWindowExW(0, u"TxGraphNotify", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(events->SetNotifyWindow(reinterpret_cast<OAHWND>(window), WM_GRAPHNOTIFY, 77), S_OK);

  const char* orders[] = {"PRS", "PSR", "RPS", "RSP", "SPR", "SRP", "PPRRSS", "RRPPS", "PRPRS"};
  for (const char* order : orders) {
    SCOPED_TRACE(order);
    OAFilterState state = -1;
    OAFilterState previous = State_Stopped;
    for (const char* c = order; *c; ++c) {
      HRESULT hr = *c == 'P' ? control->Pause() : *c == 'R' ? control->Run() : control->Stop();
      ASSERT_TRUE(hr == S_OK || hr == S_FALSE) << *c << " answered " << std::hex << hr;
      OAFilterState want = *c == 'P' ? State_Paused : *c == 'R' ? State_Running : State_Stopped;
      EXPECT_EQ(hr = control->GetState(2000, &state), S_OK) << *c << " " << std::hex << hr;
      EXPECT_EQ(state, want) << *c;
      if (want != previous) {
        EXPECT_EQ(NextStateChange(), want) << *c;
      }
      previous = want;
      if (want == State_Running) {
        int before = callback.buffers;
        EXPECT_TRUE(WaitUntil([&] { return callback.buffers > before + 2; })) << "samples flow while running";
      }
    }
    if (previous != State_Stopped) {
      control->Stop();
      NextStateChange();
    }
  }

  g_notifications.clear();
  tx::RunUntilIdle();
  ASSERT_FALSE(g_notifications.empty()) << "every queued event posts to the notify window";
  for (LPARAM instance : g_notifications) EXPECT_EQ(instance, 77);

  ASSERT_EQ(events->SetNotifyWindow(0, 0, 0), S_OK);
  g_notifications.clear();
  control->Pause();
  control->Stop();
  tx::RunUntilIdle();
  EXPECT_TRUE(g_notifications.empty()) << "a null window stops the posts";
  DestroyWindow(window);
}

TEST_F(TeeGraphTest, PausedGraphHoldsItsFirstSampleUntilRun) {
  HRESULT hr = control->Pause();
  ASSERT_TRUE(hr == S_OK || hr == S_FALSE) << std::hex << hr;
  OAFilterState state;
  ASSERT_EQ(control->GetState(2000, &state), S_OK);
  int cued = callback.buffers;
  tx::Clock::SleepFor(std::chrono::milliseconds(50));
  EXPECT_EQ(callback.buffers, cued) << "nothing passes the renderer's held sample while paused";
  EXPECT_LE(cued, stream->buffers + 1);
  ASSERT_EQ(control->Run(), S_OK);
  EXPECT_TRUE(WaitUntil([&] { return callback.buffers > cued + 3; }));
  EXPECT_GT(callback.lastTime, -1.0);
  EXPECT_EQ(callback.lastLength, tx::dshow::DibStride(stream->width, 24) * stream->height);
  ASSERT_EQ(control->Stop(), S_OK);
}

TEST_F(TeeGraphTest, APauseWaitingForItsFirstSampleIsIntermediateAndReportedWhenDone) {
  stream->hold = true;
  EXPECT_EQ(control->Pause(), S_FALSE);
  OAFilterState state = -1;
  EXPECT_EQ(control->GetState(30, &state), VFW_S_STATE_INTERMEDIATE);
  EXPECT_EQ(state, State_Paused);
  LONG code;
  LONG_PTR p1, p2;
  EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 0), E_ABORT) << "nothing reported before the pause completes";
  stream->hold = false;
  EXPECT_EQ(control->GetState(2000, &state), S_OK);
  EXPECT_EQ(NextStateChange(), State_Paused);
  ASSERT_EQ(control->Stop(), S_OK);
}

TEST_F(TeeGraphTest, ASlowSinkHoldsBackTheSource) {
  callback.delayMs = 20;
  stream->frameTime = 1 * MILLISECONDS;
  ASSERT_EQ(control->Run(), S_OK);
  ASSERT_TRUE(WaitUntil([&] { return callback.buffers >= 8; }));
  // Each sample goes to both branches before it is free again, and only the pool's buffers exist.
  for (int i = 0; i < 5; ++i) {
    int made = stream->delivered;
    int grabbed = callback.buffers;
    EXPECT_LE(made - grabbed, stream->buffers + 1) << "made " << made << ", grabbed " << grabbed;
    tx::Clock::SleepFor(std::chrono::milliseconds(15));
  }
  ASSERT_EQ(control->Stop(), S_OK);
}

TEST_F(TeeGraphTest, TwoGraphsRunOnOneClock) {
  CComPtr<IGraphBuilder> second;
  CComPtr<IMediaControl> secondControl;
  CComPtr<IMediaEventEx> secondEvents;
  CTestStream* secondStream = nullptr;
  CountingCallback secondCallback;
  Build(second, secondControl, secondEvents, &secondStream, &secondCallback);

  CComPtr<IReferenceClock> clock;
  ASSERT_EQ(clock.CoCreateInstance(CLSID_SystemClock), S_OK);
  CComQIPtr<IMediaFilter> first(graph);
  CComQIPtr<IMediaFilter> other(second);
  ASSERT_EQ(first->SetSyncSource(clock), S_OK);
  ASSERT_EQ(other->SetSyncSource(clock), S_OK);

  ASSERT_EQ(control->Run(), S_OK);
  ASSERT_EQ(secondControl->Run(), S_OK);
  EXPECT_TRUE(WaitUntil([&] { return callback.buffers > 3 && secondCallback.buffers > 3; }));

  CComPtr<IBaseFilter> renderer;
  ASSERT_EQ(second->FindFilterByName(u"Null Renderer", &renderer), S_OK);
  CComPtr<IReferenceClock> used;
  ASSERT_EQ(renderer->GetSyncSource(&used), S_OK);
  EXPECT_EQ(used.Get(), clock.Get()) << "the filters of the second graph use the shared clock";
  EXPECT_EQ(first->SetSyncSource(nullptr), VFW_E_NOT_STOPPED);

  ASSERT_EQ(control->Stop(), S_OK);
  int before = secondCallback.buffers;
  EXPECT_TRUE(WaitUntil([&] { return secondCallback.buffers > before + 3; })) << "the other graph runs on";
  ASSERT_EQ(secondControl->Stop(), S_OK);
}

TEST_F(TeeGraphTest, MembershipAndConnectionsChangeOnlyWhileStopped) {
  ASSERT_EQ(control->Run(), S_OK);
  CComPtr<IBaseFilter> extra = Create(CLSID_NullRenderer);
  CComPtr<IBaseFilter> grabber;
  ASSERT_EQ(graph->FindFilterByName(u"Sample Grabber", &grabber), S_OK);
  EXPECT_EQ(graph->AddFilter(extra, u"Extra"), VFW_E_NOT_STOPPED);
  EXPECT_EQ(graph->RemoveFilter(grabber), VFW_E_NOT_STOPPED);
  EXPECT_EQ(graph->Disconnect(PinOf(grabber, u"In")), VFW_E_NOT_STOPPED);
  ASSERT_EQ(control->Stop(), S_OK);

  ASSERT_EQ(graph->RemoveFilter(grabber), S_OK);
  CComPtr<IPin> peer;
  EXPECT_EQ(PinOf(grabber, u"In")->ConnectedTo(&peer), VFW_E_NOT_CONNECTED)
      << "removal disconnects both ends";
  FILTER_INFO info;
  ASSERT_EQ(grabber->QueryFilterInfo(&info), S_OK);
  EXPECT_EQ(info.pGraph, nullptr);
  EXPECT_EQ(graph->RemoveFilter(grabber), VFW_E_NOT_FOUND);
}

TEST_F(TeeGraphTest, AFailingPauseLeavesEveryFilterStopped) {
  ASSERT_EQ(control->Stop(), S_OK);
  CComPtr<IBaseFilter> null2;
  ASSERT_EQ(graph->FindFilterByName(u"Null Renderer 0001", &null2), S_OK);
  CComPtr<IPin> teeOut;
  ASSERT_EQ(PinOf(null2, u"In")->ConnectedTo(&teeOut), S_OK);
  ASSERT_EQ(graph->Disconnect(teeOut), S_OK);
  ASSERT_EQ(graph->Disconnect(PinOf(null2, u"In")), S_OK);
  CCheckSink* sink = nullptr;
  CComPtr<IBaseFilter> failing = CCheckSink::Make(MEDIASUBTYPE_RGB24, &sink);
  sink->pauseResult = E_FAIL;
  ASSERT_EQ(graph->AddFilter(failing, u"Failing"), S_OK);
  ASSERT_EQ(graph->ConnectDirect(teeOut, PinOf(failing, u"In"), nullptr), S_OK);

  EXPECT_EQ(control->Run(), E_FAIL);
  OAFilterState state;
  EXPECT_EQ(control->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Stopped);
  CComPtr<IBaseFilter> grabber;
  ASSERT_EQ(graph->FindFilterByName(u"Sample Grabber", &grabber), S_OK);
  FILTER_STATE fs;
  EXPECT_EQ(grabber->GetState(0, &fs), S_OK);
  EXPECT_EQ(fs, State_Stopped);
}

class GraphErrorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(graph.CoCreateInstance(CLSID_FilterGraph), S_OK);
    source = MakeSource();
    ASSERT_EQ(graph->AddFilter(source, u"Source"), S_OK);
  }
  CComPtr<IGraphBuilder> graph;
  CComPtr<IBaseFilter> source;
};

TEST_F(GraphErrorsTest, AFormatBlockTooShortForItsTypeIsRefused) {
  CComPtr<IBaseFilter> null = Create(CLSID_NullRenderer);
  ASSERT_EQ(graph->AddFilter(null, u"Null"), S_OK);
  CMediaType mt;
  ASSERT_EQ(tx::dshow::MakeVideoType(&mt, MEDIASUBTYPE_RGB24, 32, 24, 0), S_OK);
  mt.ReallocFormatBuffer(sizeof(VIDEOINFOHEADER) - 1);
  EXPECT_EQ(graph->ConnectDirect(PinOf(source, u"Output"), PinOf(null, u"In"), &mt), VFW_E_INVALIDMEDIATYPE);
  EXPECT_EQ(PinOf(null, u"In")->ReceiveConnection(PinOf(source, u"Output"), &mt), VFW_E_INVALIDMEDIATYPE);
  EXPECT_EQ(PinOf(null, u"In")->QueryAccept(&mt), S_FALSE);
}

TEST_F(GraphErrorsTest, IncompatibleTypesGetAClearCodeAndLeaveNothingBehind) {
  CComPtr<IBaseFilter> decoder = Create(CLSID_AVIDec);
  ASSERT_EQ(graph->AddFilter(decoder, u"AVI Decompressor"), S_OK);
  CComPtr<IPin> out = PinOf(source, u"Output");
  CComPtr<IPin> in = PinOf(decoder, u"In");
  EXPECT_EQ(graph->ConnectDirect(out, in, nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
  CMediaType rgb;
  ASSERT_EQ(tx::dshow::MakeVideoType(&rgb, MEDIASUBTYPE_RGB24, 32, 24, 10 * MILLISECONDS), S_OK);
  EXPECT_EQ(graph->ConnectDirect(out, in, &rgb), VFW_E_TYPE_NOT_ACCEPTED);
  EXPECT_EQ(graph->Connect(out, in), VFW_E_CANNOT_CONNECT);
  EXPECT_EQ(graph->ConnectDirect(in, out, nullptr), VFW_E_INVALID_DIRECTION);

  CComPtr<IPin> peer;
  EXPECT_EQ(out->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
  CComPtr<IEnumFilters> filters;
  ASSERT_EQ(graph->EnumFilters(&filters), S_OK);
  IBaseFilter* f[4];
  ULONG got = 0;
  filters->Next(4, f, &got);
  for (ULONG i = 0; i < got; ++i) f[i]->Release();
  EXPECT_EQ(got, 2u) << "the converters tried were taken out again";
}

TEST_F(GraphErrorsTest, IntelligentConnectInsertsTheColourSpaceConverter) {
  CCheckSink* sink = nullptr;
  CComPtr<IBaseFilter> rgb32 = CCheckSink::Make(MEDIASUBTYPE_RGB32, &sink);
  ASSERT_EQ(graph->AddFilter(rgb32, u"RGB32 sink"), S_OK);
  CComPtr<IPin> out = PinOf(source, u"Output");
  CComPtr<IPin> in = PinOf(rgb32, u"In");
  EXPECT_EQ(graph->ConnectDirect(out, in, nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
  HRESULT hr = graph->Connect(out, in);
  ASSERT_EQ(hr, S_OK) << std::hex << hr;
  CComPtr<IBaseFilter> converter;
  ASSERT_EQ(graph->FindFilterByName(u"Colour Space Converter", &converter), S_OK);

  CComQIPtr<IMediaControl> control(graph);
  ASSERT_EQ(control->Run(), S_OK);
  ASSERT_TRUE(WaitUntil([&] { return sink->rendered > 1; }));
  ASSERT_EQ(control->Stop(), S_OK);
  std::vector<BYTE> frame = sink->Last();
  ASSERT_EQ(frame.size(), 32u * 24u * 4u);
  // The source paints 0x40 everywhere but the frame number in the first bytes.
  const BYTE* last = &frame[frame.size() - 4];
  EXPECT_EQ(last[0], 0x40);
  EXPECT_EQ(last[1], 0x40);
  EXPECT_EQ(last[2], 0x40);
  EXPECT_EQ(last[3], 0xFF);
}

// A sample that claims more data than its buffer holds.
class LyingSample : public IMediaSample {
 public:
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetPointer(BYTE** buffer) override {
    *buffer = m_data;
    return S_OK;
  }
  LONG GetSize() override { return sizeof m_data; }
  HRESULT GetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return VFW_E_SAMPLE_TIME_NOT_SET; }
  HRESULT SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return S_OK; }
  HRESULT IsSyncPoint() override { return S_OK; }
  HRESULT SetSyncPoint(BOOL) override { return S_OK; }
  HRESULT IsPreroll() override { return S_FALSE; }
  HRESULT SetPreroll(BOOL) override { return S_OK; }
  LONG GetActualDataLength() override { return sizeof m_data * 4; }
  HRESULT SetActualDataLength(LONG) override { return S_OK; }
  HRESULT GetMediaType(AM_MEDIA_TYPE** mt) override {
    *mt = nullptr;
    return S_FALSE;
  }
  HRESULT SetMediaType(AM_MEDIA_TYPE*) override { return S_OK; }
  HRESULT IsDiscontinuity() override { return S_FALSE; }
  HRESULT SetDiscontinuity(BOOL) override { return S_OK; }
  HRESULT GetMediaTime(LONGLONG*, LONGLONG*) override { return VFW_E_MEDIA_TIME_NOT_SET; }
  HRESULT SetMediaTime(LONGLONG*, LONGLONG*) override { return S_OK; }

 private:
  BYTE m_data[16] = {};
};

TEST_F(GraphErrorsTest, ASampleLargerThanItsBufferIsRefusedByEveryInput) {
  CComPtr<IBaseFilter> filters[] = {Create(CLSID_NullRenderer), Create(CLSID_SampleGrabber),
                                    Create(CLSID_InfTee), Create(CLSID_Colour)};
  const char16_t* inputs[] = {u"In", u"In", u"Input", u"In"};
  CComPtr<IPin> out = PinOf(source, u"Output");
  for (size_t i = 0; i < std::size(filters); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(graph->AddFilter(filters[i], nullptr), S_OK);
    CComPtr<IPin> in = PinOf(filters[i], inputs[i]);
    ASSERT_EQ(graph->ConnectDirect(out, in, nullptr), S_OK);
    ASSERT_EQ(filters[i]->Pause(), filters[i] == filters[0] ? S_FALSE : S_OK);
    CComQIPtr<IMemInputPin> mem(in);
    LyingSample sample;
    EXPECT_EQ(mem->Receive(&sample), VFW_E_BUFFER_OVERFLOW);
    filters[i]->Stop();
    ASSERT_EQ(graph->Disconnect(out), S_OK);
    ASSERT_EQ(graph->Disconnect(in), S_OK);
  }
}

TEST_F(GraphErrorsTest, InputsTakeSamplesOfAnotherAllocatorOnlyWhileStreaming) {
  CComPtr<IBaseFilter> null = Create(CLSID_NullRenderer);
  ASSERT_EQ(graph->AddFilter(null, u"Null"), S_OK);
  ASSERT_EQ(graph->ConnectDirect(PinOf(source, u"Output"), PinOf(null, u"In"), nullptr), S_OK);
  CComPtr<IMemAllocator> foreign;
  ASSERT_EQ(foreign.CoCreateInstance(CLSID_MemoryAllocator), S_OK);
  ALLOCATOR_PROPERTIES want{1, 64, 1, 0}, got{};
  ASSERT_EQ(foreign->SetProperties(&want, &got), S_OK);
  ASSERT_EQ(foreign->Commit(), S_OK);
  CComPtr<IMediaSample> sample;
  ASSERT_EQ(foreign->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
  CComQIPtr<IMemInputPin> in(PinOf(null, u"In"));
  EXPECT_EQ(in->Receive(sample), VFW_E_WRONG_STATE);
  ASSERT_EQ(null->Run(0), S_OK);
  EXPECT_EQ(in->Receive(sample), S_OK) << "no clock: rendered at once";
  ASSERT_EQ(null->Stop(), S_OK);
}

TEST(GraphEventsTest, GetEventTimesOutOnAnEmptyQueueAndKeepsOrder) {
  CComPtr<IMediaEventEx> events;
  ASSERT_EQ(events.CoCreateInstance(CLSID_FilterGraph), S_OK);
  LONG code = -1;
  LONG_PTR p1 = -1, p2 = -1;
  EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 0), E_ABORT);
  CComQIPtr<IMediaEventSink> sink(events);
  ASSERT_EQ(sink->Notify(EC_ERRORABORT, E_FAIL, 0), S_OK);
  ASSERT_EQ(sink->Notify(EC_DEVICE_LOST, 1, 2), S_OK);
  OAEVENT handle = 0;
  ASSERT_EQ(events->GetEventHandle(&handle), S_OK);
  EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(handle), 0), WAIT_OBJECT_0);
  ASSERT_EQ(events->GetEvent(&code, &p1, &p2, 0), S_OK);
  EXPECT_EQ(code, EC_ERRORABORT);
  EXPECT_EQ(p1, E_FAIL);
  ASSERT_EQ(events->GetEvent(&code, &p1, &p2, 0), S_OK);
  EXPECT_EQ(code, EC_DEVICE_LOST);
  EXPECT_EQ(p2, 2);
  EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(handle), 0), WAIT_TIMEOUT);
  LONG done = 0;
  EXPECT_EQ(events->WaitForCompletion(0, &done), S_OK);
  EXPECT_EQ(done, EC_ERRORABORT);
}

}  // namespace
