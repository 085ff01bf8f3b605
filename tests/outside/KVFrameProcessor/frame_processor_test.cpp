// The frame-processing filter at the end of a synthetic camera's graph.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "Interfaces/IKVFrameProcessor.h"
#include "KVWebCameraSource/KVPixelKernels.h"
#include "platform/base/wstr.h"
#include "platform/com/moniker.h"
#include "platform/dshow/baseclasses.h"
#include "platform/dshow/devices.h"
#include "platform/kernel/kernel.h"
#include "tests/platform/dshow/graph_helpers.h"
#include "tests/support/hresult.h"

namespace {

void ChooseFormat(IBaseFilter* camera, const GUID& subtype) {
  CComPtr<IPin> pin = PinOf(camera, u"Capture");
  CComQIPtr<IAMStreamConfig> config(pin);
  ASSERT_TRUE(config);
  for (int i = 0;; ++i) {
    AM_MEDIA_TYPE* mt = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps;
    ASSERT_EQ(S_OK, config->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&caps))) << "no such format";
    bool match = mt->subtype == subtype && caps.MaxOutputSize.cx == 640 && caps.MaxOutputSize.cy == 480;
    if (match) {
      EXPECT_EQ(S_OK, config->SetFormat(mt));
    }
    DeleteMediaType(mt);
    if (match) return;
  }
}

struct Received {
  std::mutex lock;
  std::vector<std::vector<BYTE>> frames;
  std::vector<LONG> sizes;
  int wrongStream = 0;
  static INT Stream0(void* context, KVFrameRecord* frame) {
    auto* self = static_cast<Received*>(context);
    std::lock_guard<std::mutex> hold(self->lock);
    if (self->frames.size() < 8) self->frames.emplace_back(frame->pPixels, frame->pPixels + frame->nLength);
    self->sizes.push_back(frame->nWidth * 10000 + frame->nHeight);
    return 0;
  }
  static INT Other(void* context, KVFrameRecord*) {
    auto* self = static_cast<Received*>(context);
    std::lock_guard<std::mutex> hold(self->lock);
    ++self->wrongStream;
    return 1;
  }
  size_t Count() {
    std::lock_guard<std::mutex> hold(lock);
    return frames.size();
  }
};

class FrameProcessorTest : public ::testing::TestWithParam<GUID> {
 protected:
  void SetUp() override {
    setenv("TX_SYNTHETIC_CAMERAS", "1", 1);
    RegisterModule(KVFRAMEPROCESSOR_MODULE);
  }
};

// Runs camera -> processor with the flags and answers the frames stream 0 got.
void RunGraph(const GUID& subtype, BYTE mirror, BYTE flip, Received* got,
              IKVFrameProcessorControl** keep = nullptr) {
  CComPtr<IBaseFilter> camera = FirstCamera();
  ASSERT_TRUE(camera);
  ChooseFormat(camera, subtype);
  CComPtr<IGraphBuilder> graph;
  ASSERT_EQ(S_OK, graph.CoCreateInstance(CLSID_FilterGraph));
  CComPtr<IBaseFilter> processor = Create(CLSID_KVFrameProcessor);
  ASSERT_TRUE(processor);
  ASSERT_HR_OK(graph->AddFilter(camera, u"camera"));
  ASSERT_HR_OK(graph->AddFilter(processor, nullptr));
  CComQIPtr<IKVFrameProcessorControl> control(processor);
  ASSERT_TRUE(control);
  CComQIPtr<IKVFrameCallbackRegister> callbacks(control);
  ASSERT_TRUE(callbacks);
  ASSERT_EQ(S_OK, callbacks->RegisterStream0(&Received::Stream0, got));
  ASSERT_EQ(S_OK, callbacks->RegisterStream1(&Received::Other, got));
  ASSERT_EQ(S_OK, callbacks->RegisterStream2(&Received::Other, got));
  control->SetMirror(mirror);
  control->SetFlip(flip);
  ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(camera, u"Capture"), PinOf(processor, u"Input"), nullptr));
  CComQIPtr<IMediaControl> media(graph);
  ASSERT_HR_OK(media->Run());
  EXPECT_TRUE(WaitUntil([&] { return got->Count() >= 3; }));
  if (keep) {
    *keep = control;
    (*keep)->AddRef();
  }
  media->Stop();
}

TEST_P(FrameProcessorTest, NumberedFramesReachStreamZeroAsRgb24) {
  Received got;
  RunGraph(GetParam(), 0, 0, &got);
  ASSERT_GE(got.Count(), 3u);
  EXPECT_EQ(0, got.wrongStream);
  EXPECT_EQ(640 * 10000 + 480, got.sizes[0]);
  ASSERT_EQ(640u * 3 * 480, got.frames[0].size());
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(static_cast<int64_t>(i),
              tx::dshow::ReadFrameNumber(got.frames[i].data(), MEDIASUBTYPE_RGB24, 640, 480, 1920))
        << "frame " << i;
}

TEST_P(FrameProcessorTest, MirrorAndFlipOnRequest) {
  struct Case {
    BYTE mirror, flip;
  };
  for (Case c : {Case{1, 0}, Case{0, 1}, Case{1, 1}}) {
    Received got;
    RunGraph(GetParam(), c.mirror, c.flip, &got);
    ASSERT_GE(got.Count(), 1u);
    std::vector<BYTE> frame = got.frames[0];
    EXPECT_EQ(-1, tx::dshow::ReadFrameNumber(frame.data(), MEDIASUBTYPE_RGB24, 640, 480, 1920))
        << "the picture is turned";
    // Turned back, it reads as frame 0.
    if (c.flip) FlipRowsInPlace(480, 1920, frame.data());
    if (c.mirror) MirrorRows24(640, 480, frame.data());
    EXPECT_EQ(0, tx::dshow::ReadFrameNumber(frame.data(), MEDIASUBTYPE_RGB24, 640, 480, 1920))
        << int(c.mirror) << int(c.flip);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, FrameProcessorTest,
                         ::testing::Values(MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB24),
                         [](const auto& info) { return info.param == MEDIASUBTYPE_YUY2 ? "YUY2" : "RGB24"; });

TEST(FrameProcessor, OutputFrameIsTheLastPictureScaledWithItsSize) {
  setenv("TX_SYNTHETIC_CAMERAS", "1", 1);
  RegisterModule(KVFRAMEPROCESSOR_MODULE);
  CComPtr<IBaseFilter> processor = Create(CLSID_KVFrameProcessor);
  CComQIPtr<IKVFrameProcessorControl> fresh(processor);
  std::vector<BYTE> pixels(320 * 240 * 4);
  KVFrameFormat format{320, 240, 320 * 4, 1, 4, 3};
  KVFrameInfo info{};
  EXPECT_EQ(E_FAIL, fresh->GetOutputFrame(pixels.data(), &format, &info)) << "no frame yet";

  Received got;
  IKVFrameProcessorControl* raw = nullptr;
  RunGraph(MEDIASUBTYPE_RGB24, 0, 0, &got, &raw);
  CComPtr<IKVFrameProcessorControl> control;
  control.Attach(raw);
  ASSERT_EQ(S_OK, control->GetOutputFrame(pixels.data(), &format, &info));
  EXPECT_EQ(320, info.nWidth);
  EXPECT_EQ(240, info.nHeight);
  // Half size: the marker's red cell is now 4 pixels wide, at the top left (last row, bottom-up).
  const BYTE* marker = pixels.data() + static_cast<size_t>(240 - 1 - 6) * 320 * 4 + 1 * 4;
  EXPECT_GT(marker[2], 160);
  EXPECT_LT(marker[1], 96);
  KVFrameFormat bad{320, 240, 100, 1, 4, 3};
  EXPECT_EQ(E_INVALIDARG, control->GetOutputFrame(pixels.data(), &bad, &info));
  LONGLONG start = -1;
  EXPECT_EQ(S_OK, control->GetStartTime(&start));
  EXPECT_GE(start, 0);
}

}  // namespace

namespace {

struct Counts {
  std::atomic<int> stream[3] = {0, 0, 0};
  std::atomic<int> number{-1};
  static INT On0(void* c, KVFrameRecord*) { return ++static_cast<Counts*>(c)->stream[0], 0; }
  static INT On1(void* c, KVFrameRecord* frame) {
    auto* self = static_cast<Counts*>(c);
    if (self->stream[1]++ == 0)
      self->number = static_cast<int>(tx::dshow::ReadFrameNumber(
          frame->pPixels, MEDIASUBTYPE_RGB32, frame->nWidth, frame->nHeight, frame->nWidth * 4));
    return 0;
  }
  static INT On2(void* c, KVFrameRecord*) { return ++static_cast<Counts*>(c)->stream[2], 1; }
};

TEST(FrameProcessor, Rgb32FramesGoToStreamOneOnly) {
  setenv("TX_SYNTHETIC_CAMERAS", "Cam,formats=RGB32:640x480", 1);
  RegisterModule(KVFRAMEPROCESSOR_MODULE);
  CComPtr<IBaseFilter> camera = FirstCamera();
  ASSERT_TRUE(camera);
  CComPtr<IBaseFilter> processor = Create(CLSID_KVFrameProcessor);
  CComPtr<IGraphBuilder> graph;
  ASSERT_EQ(S_OK, graph.CoCreateInstance(CLSID_FilterGraph));
  graph->AddFilter(camera, u"camera");
  graph->AddFilter(processor, nullptr);
  Counts counts;
  CComQIPtr<IKVFrameCallbackRegister> callbacks(processor);
  callbacks->RegisterStream0(&Counts::On0, &counts);
  callbacks->RegisterStream1(&Counts::On1, &counts);
  callbacks->RegisterStream2(&Counts::On2, &counts);
  ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(camera, u"Capture"), PinOf(processor, u"Input"), nullptr));
  CComQIPtr<IMediaControl> media(graph);
  media->Run();
  EXPECT_TRUE(WaitUntil([&] { return counts.stream[1] >= 2; }));
  FLOAT rate = 0;
  EXPECT_EQ(S_OK, CComQIPtr<IKVFrameProcessorControl>(processor)->GetProcessingRate(&rate));
  EXPECT_GT(rate, 0.0f);
  media->Stop();
  EXPECT_EQ(0, counts.stream[0].load());
  EXPECT_EQ(0, counts.stream[2].load());
  EXPECT_EQ(0, counts.number.load());
}

}  // namespace
