// A live filter in a client graph: a synthetic camera's frames come through the camera graph's
// stream entries and the strategy to the client, with their times in the client's clock.
#include <mutex>
#include <vector>

#include "platform/dshow/devices.h"
#include "platform/dshow/video_format.h"
#include "tests/KVWebCameraSource/Filter/FilterFixture.h"
#include "tests/platform/dshow/graph_helpers.h"
#include "tests/support/hresult.h"

namespace {

// The client's renderer stand-in: each sample's start time and the camera's frame number in it.
class CNumberRecorder : public ISampleGrabberCB {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT SampleCB(double, IMediaSample* pSample) override {
    REFERENCE_TIME tStart = -1, tStop = -1;
    pSample->GetTime(&tStart, &tStop);
    BYTE* pData = nullptr;
    pSample->GetPointer(&pData);
    int64_t nNumber = tx::dshow::ReadFrameNumber(pData, MEDIASUBTYPE_RGB24, 320, 240, 960);
    std::lock_guard<std::mutex> hold(m_lock);
    m_Starts.push_back(tStart);
    m_Numbers.push_back(nNumber);
    return S_OK;
  }
  HRESULT BufferCB(double, BYTE*, LONG) override { return S_OK; }
  size_t Count() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_Starts.size();
  }

  std::mutex m_lock;
  std::vector<REFERENCE_TIME> m_Starts;
  std::vector<int64_t> m_Numbers;
};

TEST_F(FilterTest, ALiveFilterDeliversTheCamerasFramesInTheClientsTime) {
  setenv("TX_SYNTHETIC_CAMERAS", "Cam,formats=RGB24:320x240", 1);
  RegisterModule(KVFRAMEPROCESSOR_MODULE);
  ASSERT_EQ(Create(), S_OK);
  ASSERT_TRUE(m_pFilter->m_bActive);
  m_pFilter->SetIMMode(FALSE);
  // Following the outer clock, with a shift of one frame: no frame is dropped.
  m_pFilter->m_bSyncWithOuterClock = 1;
  m_pFilter->m_nTimeShiftFrames = 1;

  CNumberRecorder recorder;  // outlives the graph, whose grabber holds it
  CComPtr<IGraphBuilder> pGraph;
  ASSERT_EQ(pGraph.CoCreateInstance(CLSID_FilterGraph), S_OK);
  CComPtr<IBaseFilter> pGrabberFilter = ::Create(CLSID_SampleGrabber);
  CComPtr<IBaseFilter> pNull = ::Create(CLSID_NullRenderer);
  CComPtr<ISampleGrabber> pGrabber;
  pGrabberFilter->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&pGrabber));
  pGrabber->SetCallback(&recorder, 0);
  ASSERT_EQ(pGraph->AddFilter(m_pHold, u"TX web camera filter"), S_OK);
  ASSERT_EQ(pGraph->AddFilter(pGrabberFilter, u"Grabber"), S_OK);
  ASSERT_EQ(pGraph->AddFilter(pNull, u"Null"), S_OK);
  CComPtr<IPin> pGrabIn = PinOf(pGrabberFilter, u"In"), pGrabOut = PinOf(pGrabberFilter, u"Out");
  CComPtr<IPin> pNullIn = PinOf(pNull, u"In");
  CMediaType mt;
  tx::dshow::MakeVideoType(&mt, MEDIASUBTYPE_RGB24, 320, 240, 333333);
  ASSERT_EQ(pGraph->ConnectDirect(Pin(), pGrabIn, &mt), S_OK);
  ASSERT_EQ(pGraph->ConnectDirect(pGrabOut, pNullIn, nullptr), S_OK);
  ASSERT_NE(m_pFilter->m_pRenderers[0], nullptr) << "made at the connection";

  CComPtr<IMediaControl> pControl;
  pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pControl));
  ASSERT_HR_OK(pControl->Run());
  EXPECT_TRUE(WaitUntil([&] { return recorder.Count() >= 6; }, 10000));
  pControl->Stop();

  // Both clocks were read as the camera graph was run.
  EXPECT_GT(m_pFilter->m_tOuterClock, 0);
  EXPECT_GT(m_pFilter->m_tInnerClock, 0);
  EXPECT_EQ(m_pFilter->m_tTimeShiftBase, -1) << "forgotten when the camera stopped";
  std::lock_guard<std::mutex> hold(recorder.m_lock);
  ASSERT_GE(recorder.m_Starts.size(), 6u);
  for (size_t i = 1; i < recorder.m_Starts.size(); ++i) {
    EXPECT_GT(recorder.m_Numbers[i], recorder.m_Numbers[i - 1]) << i;
    EXPECT_GT(recorder.m_Starts[i], recorder.m_Starts[i - 1]) << i;
  }
  EXPECT_GE(recorder.m_Numbers[0], 0) << "the camera's picture";
}

}  // namespace
