// "Korvane Video Regulator": in line between a YUY2 camera and the frame processor, and as a
// scaler through its private interface.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "Interfaces/IKVFrameProcessor.h"
#include "Interfaces/IKVRegulatorScale.h"
#include "platform/base/wstr.h"
#include "platform/com/moniker.h"
#include "platform/dshow/baseclasses.h"
#include "platform/dshow/devices.h"
#include "platform/kernel/kernel.h"
#include "tests/platform/dshow/graph_helpers.h"

namespace {

struct Frames {
  std::mutex lock;
  std::vector<int64_t> numbers;
  static INT Stream0(void* context, KVFrameRecord* frame) {
    auto* self = static_cast<Frames*>(context);
    std::lock_guard<std::mutex> hold(self->lock);
    self->numbers.push_back(tx::dshow::ReadFrameNumber(frame->pPixels, MEDIASUBTYPE_RGB24, frame->nWidth,
                                                       frame->nHeight, (frame->nWidth * 3 + 3) & ~3));
    return 0;
  }
  size_t Count() {
    std::lock_guard<std::mutex> hold(lock);
    return numbers.size();
  }
};

TEST(KVVideoRegulator, TurnsYuy2IntoRgb24InLine) {
  setenv("TX_SYNTHETIC_CAMERAS", "Cam,formats=YUY2:640x480", 1);
  RegisterModule(KVVIDEOREGULATOR_MODULE);
  RegisterModule(KVFRAMEPROCESSOR_MODULE);
  CComPtr<IBaseFilter> camera = FirstCamera();
  ASSERT_TRUE(camera);
  CComPtr<IBaseFilter> regulator = Create(CLSID_KVVideoRegulator), processor = Create(CLSID_KVFrameProcessor);
  CComPtr<IGraphBuilder> graph;
  ASSERT_EQ(S_OK, graph.CoCreateInstance(CLSID_FilterGraph));
  graph->AddFilter(camera, u"camera");
  graph->AddFilter(regulator, u"Korvane Video Regulator");
  graph->AddFilter(processor, nullptr);
  Frames frames;
  CComQIPtr<IKVFrameCallbackRegister>(processor)->RegisterStream0(&Frames::Stream0, &frames);
  ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(camera, u"Capture"), PinOf(regulator, u"In"), nullptr));
  ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(regulator, u"Out"), PinOf(processor, u"Input"), nullptr));
  AM_MEDIA_TYPE mt{};
  ASSERT_EQ(S_OK, PinOf(regulator, u"Out")->ConnectionMediaType(&mt));
  EXPECT_EQ(MEDIASUBTYPE_RGB24, mt.subtype);
  FreeMediaType(mt);
  CComQIPtr<IMediaControl> control(graph);
  control->Run();
  EXPECT_TRUE(WaitUntil([&] { return frames.Count() >= 2; }));
  control->Stop();
  std::lock_guard<std::mutex> hold(frames.lock);
  ASSERT_GE(frames.numbers.size(), 2u);
  EXPECT_EQ(0, frames.numbers[0]) << "upright and numbered";
  EXPECT_EQ(1, frames.numbers[1]);
}

TEST(KVVideoRegulator, RefusesAnythingButYuy2) {
  setenv("TX_SYNTHETIC_CAMERAS", "Cam,formats=RGB24:640x480", 1);
  RegisterModule(KVVIDEOREGULATOR_MODULE);
  CComPtr<IBaseFilter> camera = FirstCamera();
  CComPtr<IBaseFilter> regulator = Create(CLSID_KVVideoRegulator);
  CComPtr<IGraphBuilder> graph;
  graph.CoCreateInstance(CLSID_FilterGraph);
  graph->AddFilter(camera, u"camera");
  graph->AddFilter(regulator, u"regulator");
  EXPECT_NE(S_OK, graph->ConnectDirect(PinOf(camera, u"Capture"), PinOf(regulator, u"In"), nullptr));
}

TEST(KVVideoRegulator, ScalesThirtyTwoBitPicturesAndFlipsBetweenOrders) {
  RegisterModule(KVVIDEOREGULATOR_MODULE);
  CComPtr<IKVRegulatorScale> scale;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_KVVideoRegulator, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IKVRegulatorScale, reinterpret_cast<void**>(&scale)));
  // 2x2 source: rows (10, 20) and (30, 40) in every channel.
  const BYTE source[16] = {10, 10, 10, 10, 20, 20, 20, 20, 30, 30, 30, 30, 40, 40, 40, 40};
  BYTE target[4 * 4 * 3] = {};
  EXPECT_EQ(E_UNEXPECTED, scale->Convert(source, target)) << "before Setup";
  EXPECT_EQ(E_INVALIDARG, scale->Setup(1, 2, 2, 8, 0, 2, 4, 3, 16, 0)) << "24-bit is not a kind it scales";
  ASSERT_EQ(S_OK, scale->Setup(2, 2, 2, 8, 0, 2, 4, 3, 16, 0));
  EXPECT_EQ(S_OK, scale->SetValue4(0));
  EXPECT_EQ(E_NOTIMPL, scale->GetValue5(nullptr));
  ASSERT_EQ(S_OK, scale->Convert(source, target));
  EXPECT_EQ(10, target[0]);
  EXPECT_EQ(20, target[3 * 4]) << "last pixel of the first row";
  EXPECT_EQ(20, target[16]) << "the middle row blends the two";
  EXPECT_EQ(40, target[2 * 16 + 3 * 4]);
  ASSERT_EQ(S_OK, scale->Setup(2, 2, 2, 8, 1, 2, 4, 3, 16, 0));
  ASSERT_EQ(S_OK, scale->Convert(source, target));
  EXPECT_EQ(30, target[0]) << "orders differ: flipped";
  EXPECT_EQ(10, target[2 * 16]);
}

}  // namespace
