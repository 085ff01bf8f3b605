// The filter's real devices over synthetic cameras: the list and its default, the device each host
// remembers, the round robin past a device that will not open, switching at run time, saving the
// device for every host, and a camera unplugged while it streams.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/dshow/capture_pin.h"
#include "platform/dshow/devices.h"
#include "platform/dshow/formats.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell.h"
#include "tests/KVWebCameraSource/Filter/FilterFixture.h"
#include "tests/platform/dshow/graph_helpers.h"
#include "tests/support/hresult.h"

namespace {

const WCHAR kHostsKey[] = u"SOFTWARE\\Korvane\\Murrow";

std::u16string HostKey(const std::u16string& host) {
  return std::u16string(kHostsKey) + u"\\" + host;
}

void WriteDeviceName(const std::u16string& host, const std::u16string& name) {
  HKEY hKey = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, HostKey(host).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &hKey, nullptr),
            ERROR_SUCCESS);
  WCHAR value[128] = {};
  name.copy(value, 127);
  RegSetValueExW(hKey, u"DeviceName", 0, REG_BINARY, reinterpret_cast<const BYTE*>(value), 256);
  RegCloseKey(hKey);
}

// The remembered name, or "(none)".
std::u16string ReadDeviceName(const std::u16string& host) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, HostKey(host).c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
    return u"(none)";
  WCHAR value[129] = {};
  DWORD cb = 256;
  LSTATUS status =
      RegQueryValueExW(hKey, u"DeviceName", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &cb);
  RegCloseKey(hKey);
  return status == ERROR_SUCCESS && cb == 256 ? std::u16string(value) : u"(none)";
}

std::u16string ThisHost() {
  WCHAR szExe[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, szExe, MAX_PATH);
  std::u16string host = PathFindFileNameW(szExe);
  return host.substr(0, host.find(u'.'));
}

struct Frames {
  std::mutex lock;
  LONG nWidth = 0;
  int nCount = 0;
  static INT Entry(void* pContext, KVFrameRecord* pFrame) {
    auto* self = static_cast<Frames*>(pContext);
    std::lock_guard<std::mutex> hold(self->lock);
    self->nWidth = pFrame->nWidth;
    ++self->nCount;
    return 1;
  }
  LONG Width() {
    std::lock_guard<std::mutex> hold(lock);
    return nWidth;
  }
};

class FilterDevicesTest : public FilterTest {
 protected:
  void SetUp() override {
    FilterTest::SetUp();
    RegisterModule(KVFRAMEPROCESSOR_MODULE);
    RegisterModule(KVVIDEOREGULATOR_MODULE);
  }
  INT Current() {
    int n = -1;
    m_pFilter->GetNowSelectedVideoDevice(&n);
    return n;
  }
  INT Count() {
    int n = -1;
    m_pFilter->GetVideoDeviceCounts(&n);
    return n;
  }
  std::u16string PathOf(int nIndex) {
    WCHAR szName[256];
    WCHAR szPath[260];
    EXPECT_EQ(m_pFilter->GetVideoDeviceNameAndPath(nIndex, szName, szPath), S_OK);
    return szPath;
  }
  void Release() {
    m_pHold.Release();
    m_pFilter = nullptr;
  }
};

}  // namespace

TEST_F(FilterDevicesTest, ListsTheUsableCamerasAndOpensTheLastWebcam) {
  setenv("TX_SYNTHETIC_CAMERAS",
         "Web A;Web B,formats=RGB24:352x288,pages=0;Card,crossbar=1;Mjpg,formats=MJPG:320x240", 1);
  ASSERT_EQ(Create(), S_OK);
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(Current(), 1);
  EXPECT_TRUE(m_pFilter->m_bActive);
  EXPECT_TRUE(m_pFilter->m_bDeviceOpened);
  EXPECT_FALSE(m_pFilter->m_pLogo);
  // The output takes the camera's size.
  EXPECT_EQ(m_pFilter->m_nOutputWidth, 352);
  EXPECT_EQ(m_pFilter->m_nOutputHeight, 288);
  EXPECT_EQ(m_pFilter->m_nOutputStride, 1056);
  // This camera offers no settings pages.
  EXPECT_EQ(m_pFilter->DoVideoDeviceProperty(nullptr, FALSE), E_NOINTERFACE);
  EXPECT_EQ(m_pFilter->ShowVideoDeviceProperty(), E_NOINTERFACE);
  WCHAR szName[256] = u"x";
  EXPECT_EQ(m_pFilter->GetRealVideoDeviceName(-1, szName), E_FAIL);
  EXPECT_EQ(szName[0], 0);
  EXPECT_EQ(m_pFilter->GetRealVideoDeviceName(2, szName), E_FAIL);
  ASSERT_EQ(m_pFilter->GetRealVideoDeviceName(0, szName), S_OK);
  EXPECT_EQ(std::u16string(szName), u"Web A");
}

TEST_F(FilterDevicesTest, AHostStartsWithTheDeviceItRemembers) {
  setenv("TX_SYNTHETIC_CAMERAS", "Web A;Web B", 1);
  const struct {
    const char16_t* remembered;
    INT current;
  } kCases[] = {{u"Web A", 0}, {u"Web B", 1}, {u"web a", 1}, {u"Gone Cam", 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(tx::ToUtf8(c.remembered));
    WriteDeviceName(ThisHost(), c.remembered);
    ASSERT_EQ(Create(), S_OK);
    EXPECT_EQ(Current(), c.current);
    Release();
  }
}

TEST_F(FilterDevicesTest, ADeviceThatWillNotOpenGivesWayToTheNext) {
  setenv("TX_SYNTHETIC_CAMERAS", "Good;Bad,fail=open", 1);
  // Only the remembered device points at the broken one: binding it fails in the list too.
  WriteDeviceName(ThisHost(), u"Bad");
  ASSERT_EQ(Create(), S_OK);
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(Current(), 0);
  EXPECT_TRUE(m_pFilter->m_bActive);
  EXPECT_TRUE(m_pFilter->m_bDeviceOpened);
  // Selecting it fails, leaves no device open and tells the main program so.
  auto lastMessage = [this](DWORD* pdwCode, INT* pnIndex) {
    const BYTE* pView = static_cast<const BYTE*>(m_pFilter->m_pChannel2->m_pView);
    DWORD dwLength = 0;
    std::memcpy(pdwCode, pView, 4);
    std::memcpy(&dwLength, pView + 4, 4);
    std::memcpy(pnIndex, pView + WCS_REQUEST_HEADER_SIZE, 4);
    return dwLength;
  };
  ASSERT_TRUE(m_pFilter->m_pChannel2 && m_pFilter->m_pChannel2->IsOpen());
  EXPECT_HR_FAILED(m_pFilter->SelectVideoDevice(1));
  EXPECT_FALSE(m_pFilter->m_bDeviceOpened);
  EXPECT_EQ(Current(), 0);
  DWORD dwCode = 0;
  INT nIndex = 0;
  EXPECT_EQ(lastMessage(&dwCode, &nIndex), 4u);
  EXPECT_EQ(dwCode, 0x1019u);
  EXPECT_EQ(nIndex, -1);
  ASSERT_EQ(m_pFilter->SelectVideoDevice(0), S_OK);
  EXPECT_TRUE(m_pFilter->m_bDeviceOpened);
  lastMessage(&dwCode, &nIndex);
  EXPECT_EQ(nIndex, 0);
}

TEST_F(FilterDevicesTest, WithOnlyABrokenDeviceTheLogoShows) {
  setenv("TX_SYNTHETIC_CAMERAS", "Bad,fail=open", 1);
  ASSERT_EQ(Create(), S_OK);
  EXPECT_EQ(Count(), 1);
  EXPECT_FALSE(m_pFilter->m_bActive);
  EXPECT_TRUE(m_pFilter->m_pLogo);
  EXPECT_EQ(m_pFilter->LockExposure(), E_FAIL);
  EXPECT_EQ(m_pFilter->ShowVideoDeviceProperty(), E_FAIL);
  EXPECT_EQ(m_pFilter->DoVideoDeviceProperty(nullptr, FALSE), E_FAIL);
  EXPECT_EQ(m_pFilter->EnableMotionDetect(TRUE), E_FAIL);
  LONG v = 0;
  LONG f = 0;
  EXPECT_EQ(static_cast<IAMCameraControl*>(m_pFilter)->Get(CameraControl_Exposure, &v, &f), TxHr(0x80070490));
}

TEST_F(FilterDevicesTest, SetVideoDeviceChecksItsIndex) {
  setenv("TX_SYNTHETIC_CAMERAS", "Web A;Web B", 1);
  ASSERT_EQ(Create(), S_OK);
  const struct {
    int index;
    HRESULT hr;
  } kCases[] = {{2, E_INVALIDARG}, {3, E_INVALIDARG}, {-1, S_OK}, {1, S_OK}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(m_pFilter->SetVideoDevice(c.index), c.hr);
    EXPECT_EQ(Current(), 1);
    EXPECT_TRUE(m_pFilter->m_bDeviceOpened);
  }
  // Nothing switched, so nothing is remembered.
  EXPECT_EQ(ReadDeviceName(ThisHost()), u"(none)");
}

TEST_F(FilterDevicesTest, SwitchingTheDeviceChangesWhichCameraFramesArrive) {
  setenv("TX_SYNTHETIC_CAMERAS", "Big,formats=RGB24:320x240;Small,formats=RGB24:160x120", 1);
  ASSERT_EQ(Create(), S_OK);
  ASSERT_EQ(Current(), 1);
  m_pFilter->SetIMMode(FALSE);
  ASSERT_EQ(m_pFilter->StartCapture(), S_OK);
  Frames frames;
  m_pFilter->m_CaptureGraph.SetStreamCallback(0, Frames::Entry, &frames);
  ASSERT_TRUE(WaitUntil([&] { return frames.Width() == 160; }));

  ASSERT_EQ(m_pFilter->SetVideoDevice(0), S_OK);
  EXPECT_EQ(Current(), 0);
  EXPECT_EQ(m_pFilter->m_CaptureGraph.GetRunState(), KV_GRAPH_RUNNING);
  // The big camera cannot take the small size and streams at its own.
  EXPECT_TRUE(WaitUntil([&] { return frames.Width() == 320; }));
  EXPECT_EQ(ReadDeviceName(ThisHost()), u"Big");

  // The old form of the mirror flag is the new one.
  ASSERT_EQ(m_pFilter->SetFrameProcessorFlag1Old(1), S_OK);
  BYTE bFlag = 0;
  EXPECT_EQ(m_pFilter->GetFrameProcessorFlag1(&bFlag), S_OK);
  EXPECT_EQ(bFlag, 1);
  Release();
}

TEST_F(FilterDevicesTest, SavesTheDeviceForEveryHostThatUsedTheCamera) {
  setenv("TX_SYNTHETIC_CAMERAS", "Web A;Web B", 1);
  ASSERT_EQ(Create(), S_OK);
  // No host yet: nothing to write.
  EXPECT_EQ(m_pFilter->SaveVideoDeviceName(0), S_OK);
  EXPECT_EQ(ReadDeviceName(u"messenger"), u"(none)");

  WriteDeviceName(u"messenger", u"Web B");
  WriteDeviceName(u"recorder", u"Old Cam");
  EXPECT_EQ(m_pFilter->SaveVideoDeviceName(2), E_FAIL);
  EXPECT_EQ(m_pFilter->SaveVideoDeviceName(-1), E_FAIL);
  ASSERT_EQ(m_pFilter->SaveVideoDeviceName(0), S_OK);
  EXPECT_EQ(ReadDeviceName(u"messenger"), u"Web A");
  EXPECT_EQ(ReadDeviceName(u"recorder"), u"Web A");
}

TEST_F(FilterDevicesTest, ReEnumerationKeepsTheCurrentDeviceByPath) {
  setenv("TX_SYNTHETIC_CAMERAS", "Web A;Web B", 1);
  ASSERT_EQ(Create(), S_OK);
  ASSERT_EQ(Current(), 1);
  const std::u16string pathB = PathOf(1);
  // A camera plugged in later comes last, which would be the default; the current one stays.
  tx::dshow::SyntheticCamera later;
  later.name = u"Web C";
  later.formats = {{MEDIASUBTYPE_RGB24, 320, 240}};
  tx::dshow::PlugSyntheticCamera(later);
  ASSERT_EQ(m_pFilter->EnumVideoDevice(), S_OK);
  EXPECT_EQ(Count(), 3);
  EXPECT_EQ(Current(), 1);
  // The current camera unplugged: the old index stays.
  ASSERT_TRUE(tx::dshow::UnplugSyntheticDevice(pathB));
  ASSERT_EQ(m_pFilter->EnumVideoDevice(), S_OK);
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(Current(), 1);
}

TEST_F(FilterDevicesTest, ReadersNeverSeeAReEnumerationHalfDone) {
  setenv("TX_SYNTHETIC_CAMERAS", "Web A;Web B", 1);
  ASSERT_EQ(Create(), S_OK);
  const std::u16string pathB = PathOf(1);
  // The property page and the dispatcher read the list while the messenger has it made anew.
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0}, wrong{0};
  std::thread reader([&] {
    while (!stop) {
      WCHAR szName[256] = {};
      WCHAR szPath[260] = {};
      int nCount = 0;
      m_pFilter->GetVideoDeviceCounts(&nCount);
      const bool bRead = m_pFilter->GetVideoDeviceNameAndPath(1, szName, szPath) == S_OK;
      if (nCount != 2 || !bRead || std::u16string(szName) != u"Web B" || szPath != pathB) ++wrong;
      ++reads;
    }
  });
  while (reads == 0) std::this_thread::yield();
  for (int i = 0; i < 30; ++i) ASSERT_EQ(m_pFilter->EnumVideoDevice(), S_OK);
  stop = true;
  reader.join();
  EXPECT_EQ(wrong, 0) << "of " << reads << " reads";
  EXPECT_EQ(Current(), 1);
}

TEST_F(FilterDevicesTest, ACameraUnpluggedWhileStreamingAbortsTheClientGraph) {
  setenv("TX_SYNTHETIC_CAMERAS", "Web A,formats=RGB24:320x240", 1);
  ASSERT_EQ(Create(), S_OK);
  CComPtr<IGraphBuilder> pClient;
  ASSERT_EQ(pClient.CoCreateInstance(CLSID_FilterGraph), S_OK);
  ASSERT_EQ(pClient->AddFilter(m_pHold, u"camera"), S_OK);
  m_pFilter->SetIMMode(FALSE);
  ASSERT_EQ(m_pFilter->StartCapture(), S_OK);
  Frames frames;
  m_pFilter->m_CaptureGraph.SetStreamCallback(0, Frames::Entry, &frames);
  ASSERT_TRUE(WaitUntil([&] { return frames.Width() == 320; }));
  ASSERT_TRUE(tx::dshow::UnplugSyntheticDevice(PathOf(0)));
  CComPtr<IMediaEvent> pEvents;
  ASSERT_EQ(pClient->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&pEvents)), S_OK);
  LONG nCode = 0;
  LONG_PTR nParam1 = 0;
  LONG_PTR nParam2 = 0;
  ASSERT_TRUE(WaitUntil(
      [&] { return pEvents->GetEvent(&nCode, &nParam1, &nParam2, 0) == S_OK && nCode == EC_ERRORABORT; }));
  EXPECT_EQ(static_cast<HRESULT>(nParam1), tx::dshow::kDeviceGone);
  pClient->RemoveFilter(m_pHold);
  // The filter goes without waiting on the lost camera.
  Release();
}

// A client graph whose event sink holds the caller until told to let go.
class HeldEventGraph : public IFilterGraph, public IMediaEventSink {
 public:
  HeldEventGraph()
      : m_hEntered(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        m_hLetGo(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~HeldEventGraph() {
    CloseHandle(m_hEntered);
    CloseHandle(m_hLetGo);
  }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IMediaEventSink) {
      *ppv = static_cast<IMediaEventSink*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Notify(LONG, LONG_PTR, LONG_PTR) override {
    SetEvent(m_hEntered);
    WaitForSingleObject(m_hLetGo, INFINITE);
    return S_OK;
  }
  HRESULT AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
  HRESULT RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
  HRESULT EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
  HRESULT FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
  HRESULT ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT Reconnect(IPin*) override { return E_NOTIMPL; }
  HRESULT Disconnect(IPin*) override { return E_NOTIMPL; }
  HRESULT SetDefaultSyncSource() override { return E_NOTIMPL; }

  HANDLE m_hEntered;
  HANDLE m_hLetGo;
};

// The worker's teardown, on a clock twenty times as fast.
class FastWorkerTest : public FilterDevicesTest {
 protected:
  void SetUp() override {
    setenv("TX_TIME_SCALE", "20", 1);
    FilterDevicesTest::SetUp();
  }
};

TEST_F(FastWorkerTest, TheFilterStaysWhileItsWorkerIsHeldInTheClientsGraph) {
  setenv("TX_SYNTHETIC_CAMERAS", "Web A,formats=RGB24:320x240", 1);
  HeldEventGraph graph;
  ASSERT_EQ(Create(), S_OK);
  m_pFilter->JoinFilterGraph(&graph, u"camera");
  m_pFilter->SetIMMode(FALSE);
  ASSERT_EQ(m_pFilter->StartCapture(), S_OK);
  Frames frames;
  m_pFilter->m_CaptureGraph.SetStreamCallback(0, Frames::Entry, &frames);
  ASSERT_TRUE(WaitUntil([&] { return frames.Width() == 320; }, 100000));
  // The lost camera's abort goes to the client's graph, which holds the worker there.
  ASSERT_TRUE(tx::dshow::UnplugSyntheticDevice(PathOf(0)));
  ASSERT_EQ(WaitForSingleObject(graph.m_hEntered, 100000), WAIT_OBJECT_0);
  std::atomic<bool> bGone{false};
  std::thread release([&] {
    Release();
    bGone = true;
  });
  // Twelve times the teardown's own wait for the worker: the filter must not go meanwhile.
  const bool bGoneWhileHeld = WaitUntil([&] { return bGone.load(); }, 60000);
  SetEvent(graph.m_hLetGo);
  release.join();
  EXPECT_FALSE(bGoneWhileHeld);
}

TEST_F(FilterDevicesTest, TheCameraStartsAtTheOutputSizeUpTo640x480) {
  setenv("TX_SYNTHETIC_CAMERAS", "Cam,formats=RGB24:640x480+RGB24:320x240", 1);
  ASSERT_EQ(Create(), S_OK);
  m_pFilter->SetIMMode(FALSE);
  const struct {
    INT nOutputWidth, nOutputHeight;
    LONG nWidth, nHeight;
  } kCases[] = {{800, 600, 640, 480}, {640, 500, 640, 480}, {320, 240, 320, 240}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.nOutputWidth);
    m_pFilter->m_nOutputWidth = c.nOutputWidth;
    m_pFilter->m_nOutputHeight = c.nOutputHeight;
    ASSERT_EQ(m_pFilter->StartCapture(), S_OK);
    AM_MEDIA_TYPE* pmt = m_pFilter->m_CaptureGraph.GetCurrentMediaType();
    ASSERT_TRUE(pmt);
    const auto* pvih = reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat);
    EXPECT_EQ(pvih->bmiHeader.biWidth, c.nWidth);
    EXPECT_EQ(pvih->bmiHeader.biHeight, c.nHeight);
    DeleteMediaType(pmt);
    EXPECT_GE(m_pFilter->m_DeliveryScratch.size(), static_cast<size_t>(c.nWidth * c.nHeight * 4));
    m_pFilter->m_CaptureGraph.StopStreaming();
    m_pFilter->m_CaptureGraph.TearDown();
  }
}

// Without the frame processor no camera graph can be built.
class FilterStartTest : public FilterTest {};

TEST_F(FilterStartTest, AFailedStartTriesTheOtherDevicesOnlyInAMessenger) {
  setenv("TX_SYNTHETIC_CAMERAS", "Cam 0;Cam 1;Cam 2", 1);
  ASSERT_EQ(Create(), S_OK);
  int nCurrent = -1;
  m_pFilter->GetNowSelectedVideoDevice(&nCurrent);
  ASSERT_EQ(nCurrent, 2);
  m_pFilter->SetIMMode(FALSE);
  EXPECT_EQ(m_pFilter->StartCapture(), E_FAIL);
  m_pFilter->GetNowSelectedVideoDevice(&nCurrent);
  EXPECT_EQ(nCurrent, 2);
  EXPECT_FALSE(m_pFilter->m_bDeviceOpened);

  // In IM mode devices 0 and 1 are tried as well, and the last failure is returned.
  m_pFilter->SetIMMode(TRUE);
  EXPECT_HR_FAILED(m_pFilter->StartCapture());
  m_pFilter->GetNowSelectedVideoDevice(&nCurrent);
  EXPECT_EQ(nCurrent, 1);
  EXPECT_FALSE(m_pFilter->m_bDeviceOpened);
  EXPECT_EQ(m_pFilter->m_CaptureGraph.GetRunState(), KV_GRAPH_STOPPED);
}

TEST_F(FilterStartTest, AFailedFormatStepInTheMessengersRetryLeavesNoDeviceMarkedOpen) {
  setenv("TX_SYNTHETIC_CAMERAS", "Cam 0,fail=format;Cam 1;Cam 2", 1);
  ASSERT_EQ(Create(), S_OK);
  m_pFilter->SetIMMode(TRUE);
  // Cam 2 does not start, Cam 0 takes no format, Cam 1 is opened and does not start either.
  EXPECT_HR_FAILED(m_pFilter->StartCapture());
  int nCurrent = -1;
  m_pFilter->GetNowSelectedVideoDevice(&nCurrent);
  EXPECT_EQ(nCurrent, 1);
  EXPECT_FALSE(m_pFilter->m_bDeviceOpened);
  FILTER_INFO info = {};
  ASSERT_NE(m_pFilter->m_CaptureGraph.GetCaptureSource(), nullptr);
  ASSERT_EQ(m_pFilter->m_CaptureGraph.GetCaptureSource()->QueryFilterInfo(&info), S_OK);
  if (info.pGraph) info.pGraph->Release();
  EXPECT_EQ(std::u16string(info.achName), u"Cam 1") << "the open camera is the current one";
}

TEST_F(FilterDevicesTest, TheOpenDeviceTakesItsOwnParametersByProductId) {
  setenv("TX_SYNTHETIC_CAMERAS", "Cam,pid=0a2b", 1);
  const struct {
    const char* pid;
    INT nShiftFrames;
    LONG nLockedExposure;  // range -10 ... -2 locked at the entry's ratio 2, else the default 3
  } kCases[] = {{"0a2b", 2, -6}, {"0A2B", 0, -7}, {"0c3d", 0, -7}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pid);
    txtest::WriteFile(m_folder / "Configuration.xml",
                      std::string("<Configuration><CustomizedDevicesTable><Device name=\"Cam\" pid=\"") +
                          c.pid +
                          "\"><ExposureRatio>2.0</ExposureRatio><LeftShiftFrames>2</LeftShiftFrames>"
                          "</Device></CustomizedDevicesTable></Configuration>");
    ASSERT_EQ(Create(), S_OK);
    ASSERT_TRUE(m_pFilter->m_bDeviceOpened);
    int nFrames = -1;
    m_pFilter->GetTimeShiftFrames(&nFrames);
    EXPECT_EQ(nFrames, c.nShiftFrames);
    ASSERT_EQ(m_pFilter->LockExposure(), S_OK);
    LONG nValue = 0;
    LONG nFlags = 0;
    ASSERT_EQ(static_cast<IAMCameraControl*>(m_pFilter)->Get(CameraControl_Exposure, &nValue, &nFlags), S_OK);
    EXPECT_EQ(nValue, c.nLockedExposure);
    EXPECT_EQ(m_pFilter->UnlockExposure(), S_OK);
    Release();
  }
}

TEST_F(FilterDevicesTest, StopLeavesAKeptCameraRunningOrPausedAsTheFlagsSay) {
  setenv("TX_SYNTHETIC_CAMERAS", "Cam,formats=RGB24:320x240", 1);
  ASSERT_EQ(Create(), S_OK);
  m_pFilter->SetIMMode(FALSE);
  CComPtr<IGraphBuilder> pClient;
  ASSERT_EQ(pClient.CoCreateInstance(CLSID_FilterGraph), S_OK);
  CCheckSink* pSink = nullptr;
  CComPtr<IBaseFilter> pSinkFilter = CCheckSink::Make(MEDIASUBTYPE_RGB24, &pSink);
  ASSERT_EQ(pClient->AddFilter(m_pHold, u"camera"), S_OK);
  ASSERT_EQ(pClient->AddFilter(pSinkFilter, u"sink"), S_OK);
  ASSERT_EQ(pClient->Connect(Pin(), PinOf(pSinkFilter, u"In")), S_OK);
  CComPtr<IMediaControl> pControl;
  ASSERT_EQ(pClient->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pControl)), S_OK);
  const struct {
    BOOL bKeep, bReserved;
    INT nRunState;
  } kCases[] = {
      {TRUE, FALSE, KV_GRAPH_RUNNING}, {TRUE, TRUE, KV_GRAPH_PAUSED}, {FALSE, TRUE, KV_GRAPH_STOPPED}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.nRunState);
    m_pFilter->SetKeepDeviceOpen(c.bKeep);
    m_pFilter->SetReservedFlag(c.bReserved);
    ASSERT_HR_OK(pControl->Run());
    const int nBefore = pSink->rendered;
    // The camera's frames reach the client through the pin.
    ASSERT_TRUE(WaitUntil([&] { return pSink->rendered >= nBefore + 3; }));
    ASSERT_HR_OK(pControl->Stop());
    EXPECT_EQ(m_pFilter->m_CaptureGraph.GetRunState(), c.nRunState);
  }
  pClient->RemoveFilter(pSinkFilter);
  pClient->RemoveFilter(m_pHold);
  Release();
}
