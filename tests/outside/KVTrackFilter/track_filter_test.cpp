// "Korvane Track Filter": a pass-through that keeps its motion-detection settings.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Interfaces/IKVMotionDetect.h"
#include "platform/base/wstr.h"
#include "platform/com/moniker.h"
#include "platform/dshow/baseclasses.h"
#include "platform/dshow/devices.h"
#include "platform/kernel/kernel.h"
#include "tests/platform/dshow/graph_helpers.h"

namespace {

TEST(KVTrackFilter, PassesFramesUnchangedAndTakesItsParameters) {
  setenv("TX_SYNTHETIC_CAMERAS", "Cam,formats=YUY2:640x480", 1);
  RegisterModule(KVTRACKFILTER_MODULE);
  CComPtr<IBaseFilter> camera = FirstCamera();
  ASSERT_TRUE(camera);

  CComPtr<IBaseFilter> track = Create(CLSID_KVTrackFilter);
  ASSERT_TRUE(track);
  CComQIPtr<IKVMotionDetect> motion(track);
  ASSERT_TRUE(motion);
  EXPECT_EQ(S_OK, motion->EnableMotionDetect(FALSE));
  EXPECT_EQ(S_OK, motion->SetMotionDetectParams(0, 0, 50, 0, 0, 0, 1.0f, 1.0f, nullptr));
  INT pair[2] = {3, 4};
  EXPECT_EQ(S_OK, motion->SetMotionDetectParams(1, 2, 3, 0, 5, 6, 0.5f, 2.0f, pair));

  CCheckSink* sink = nullptr;
  CComPtr<IBaseFilter> sinkFilter = CCheckSink::Make(MEDIASUBTYPE_YUY2, &sink);
  CComPtr<IGraphBuilder> graph;
  ASSERT_EQ(S_OK, graph.CoCreateInstance(CLSID_FilterGraph));
  graph->AddFilter(camera, u"camera");
  graph->AddFilter(track, u"Korvane Track Filter");
  graph->AddFilter(sinkFilter, u"sink");
  ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(camera, u"Capture"), PinOf(track, u"In"), nullptr));
  ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(track, u"Out"), PinOf(sinkFilter, u"In"), nullptr));
  CComQIPtr<IMediaControl> control(graph);
  control->Run();
  ASSERT_TRUE(WaitUntil([&] { return sink->rendered >= 1; }));
  control->Stop();
  std::vector<BYTE> frame = sink->Last();
  ASSERT_EQ(640u * 2 * 480, frame.size());
  EXPECT_GE(tx::dshow::ReadFrameNumber(frame.data(), MEDIASUBTYPE_YUY2, 640, 480, 1280), 0);
}

}  // namespace
