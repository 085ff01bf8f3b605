// The camera graph around synthetic cameras: the pixel format and connection plan it chooses, the
// numbered frames its stream callbacks pass on, the exposure lock, the controls it hands on, the
// output formats it offers, a camera that goes away, and still pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <atomic>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#include "Interfaces/IKVRegulatorScale.h"
#include "KVWebCameraSource/CKVCaptureGraph.h"
#include "KVWebCameraSource/CKVDeviceConfig.h"
#include "platform/base/wstr.h"
#include "platform/dshow/capture_pin.h"
#include "platform/dshow/devices.h"
#include "platform/dshow/formats.h"
#include "platform/gdi/gdiplus.h"
#include "tests/platform/dshow/graph_helpers.h"
#include "tests/support/hresult.h"
#include "tests/support/sandbox.h"

namespace {

struct Frames {
  std::mutex lock;
  std::vector<int64_t> numbers;
  LONG nWidth = 0;
  LONG nHeight = 0;
  static INT Entry(void* pContext, KVFrameRecord* pFrame) {
    auto* self = static_cast<Frames*>(pContext);
    std::lock_guard<std::mutex> hold(self->lock);
    self->nWidth = pFrame->nWidth;
    self->nHeight = pFrame->nHeight;
    self->numbers.push_back(tx::dshow::ReadFrameNumber(pFrame->pPixels, MEDIASUBTYPE_RGB24, pFrame->nWidth,
                                                       pFrame->nHeight, (pFrame->nWidth * 3 + 3) & ~3));
    return 1;
  }
  size_t Count() {
    std::lock_guard<std::mutex> hold(lock);
    return numbers.size();
  }
};

struct Stills {
  std::mutex lock;
  std::vector<HRESULT> results;
  std::vector<std::u16string> paths;
  static void Notify(void* pContext, HRESULT hr, WCHAR* szPath) {
    auto* self = static_cast<Stills*>(pContext);
    std::lock_guard<std::mutex> hold(self->lock);
    self->results.push_back(hr);
    self->paths.push_back(szPath);
  }
  size_t Count() {
    std::lock_guard<std::mutex> hold(lock);
    return results.size();
  }
};

class CaptureGraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterModule(KVFRAMEPROCESSOR_MODULE);
    RegisterModule(KVVIDEOREGULATOR_MODULE);
    RegisterModule(KVTRACKFILTER_MODULE);
    m_Graph.SetConfiguration(&m_Config);
    m_Graph.SetStreamCallback(0, Frames::Entry, &m_Frames);
    m_Graph.SetStillNotification(Stills::Notify, &m_Stills);
  }

  // Plugs a camera of the synthetic syntax and opens it; its path has no product id for the lookup.
  HRESULT Open(const std::string& camera) {
    std::vector<tx::dshow::SyntheticCamera> cameras;
    EXPECT_TRUE(tx::dshow::ParseSyntheticCameras(camera, &cameras)) << camera;
    m_Path = tx::dshow::PlugSyntheticCamera(cameras.at(0));
    m_Name = cameras[0].name;
    HRESULT hr = m_Graph.Prepare();
    if (FAILED(hr)) return hr;
    return m_Graph.OpenDevice(m_Name.c_str(), u"");
  }

  CComPtr<IAMCameraControl> CameraControl() {
    CComPtr<IAMCameraControl> pControl;
    m_Graph.GetCaptureSource()->QueryInterface(IID_IAMCameraControl, reinterpret_cast<void**>(&pControl));
    return pControl;
  }

  bool HasFilterOfClass(const CLSID& clsid) {
    CComPtr<IEnumFilters> pEnum;
    m_Graph.GetGraph()->EnumFilters(&pEnum);
    IBaseFilter* pFilter = nullptr;
    bool bFound = false;
    while (pEnum && pEnum->Next(1, &pFilter, nullptr) == S_OK) {
      CLSID found = GUID_NULL;
      pFilter->GetClassID(&found);
      bFound = bFound || found == clsid;
      pFilter->Release();
    }
    return bFound;
  }

  GUID CurrentSubtype(LONG* pnWidth = nullptr, REFERENCE_TIME* ptFrame = nullptr) {
    AM_MEDIA_TYPE* pmt = m_Graph.GetCurrentMediaType();
    if (!pmt) return GUID_NULL;
    GUID subtype = pmt->subtype;
    const auto* pvih = reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat);
    if (pnWidth) *pnWidth = pvih->bmiHeader.biWidth;
    if (ptFrame) *ptFrame = pvih->AvgTimePerFrame;
    DeleteMediaType(pmt);
    return subtype;
  }

  // The graph goes first: its threads call into these.
  CKVDeviceConfig m_Config;
  Frames m_Frames;
  Stills m_Stills;
  CKVCaptureGraph m_Graph;
  std::u16string m_Name;
  std::u16string m_Path;
};

// Where the red marker below the first frame-number cell lies in a saved picture.
std::string MarkerCorner(const std::filesystem::path& path) {
  Gdiplus::Bitmap picture(tx::FromUtf8(path.string()).c_str());
  const INT w = static_cast<INT>(picture.GetWidth());
  const INT h = static_cast<INT>(picture.GetHeight());
  if (w == 0) return "unreadable";
  auto red = [&](INT x, INT y) {
    Gdiplus::Color c;
    picture.GetPixel(x, y, &c);
    return c.GetR() > 150 && c.GetG() < 100 && c.GetB() < 100;
  };
  std::string corner;
  if (red(3, 11)) corner += "top-left ";
  if (red(w - 4, 11)) corner += "top-right ";
  if (red(3, h - 12)) corner += "bottom-left ";
  if (red(w - 4, h - 12)) corner += "bottom-right ";
  return corner;
}

}  // namespace

TEST_F(CaptureGraphTest, ChoosesThePixelFormatAndItsConnectionPlan) {
  const struct {
    const char* camera;
    GUID subtype;    // the camera's format once built
    bool regulator;  // YUY2 goes through the Video Regulator
    bool builds;
  } kCases[] = {
      // RGB24 is preferred over the current YUY2, at the size the camera had.
      {"Swap,formats=YUY2:160x120+YUY2:320x240+RGB24:160x120+RGB24:320x240", MEDIASUBTYPE_RGB24, false, true},
      // Capability records of another size are not searched.
      {"Small,formats=YUY2:160x120+YUY2:320x240+RGB24:320x240,caps=64", MEDIASUBTYPE_YUY2, true, true},
      {"Yuy2,formats=YUY2:160x120+YUY2:320x240", MEDIASUBTYPE_YUY2, true, true},
      {"Rgb32,formats=RGB32:160x120+RGB32:320x240+YUY2:320x240", MEDIASUBTYPE_YUY2, true, true},
      // Nothing usable: the default plan, which the processor refuses.
      {"Mjpg,formats=MJPG:320x240", MEDIASUBTYPE_MJPG, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.camera);
    ASSERT_EQ(Open(c.camera), S_OK);
    m_Graph.SetCaptureFormat(320, 240, 333333);
    HRESULT hr = m_Graph.Start(0, 0);
    LONG nWidth = 0;
    REFERENCE_TIME tFrame = 0;
    EXPECT_EQ(CurrentSubtype(&nWidth, &tFrame), c.subtype);
    EXPECT_EQ(HasFilterOfClass(CLSID_KVVideoRegulator), c.regulator);
    if (c.builds) {
      ASSERT_EQ(hr, S_OK) << std::hex << hr;
      EXPECT_EQ(nWidth, 320);
      EXPECT_EQ(tFrame, 333333);
      m_Frames.numbers.clear();
      ASSERT_HR_OK(m_Graph.Run());
      ASSERT_TRUE(WaitUntil([&] { return m_Frames.Count() >= 3; }));
      std::lock_guard<std::mutex> hold(m_Frames.lock);
      EXPECT_EQ(m_Frames.nWidth, 320);
      EXPECT_EQ(m_Frames.nHeight, 240);
      EXPECT_GE(m_Frames.numbers[0], 0);
      EXPECT_GT(m_Frames.numbers[2], m_Frames.numbers[0]);
    } else {
      EXPECT_HR_FAILED(hr) << std::hex << hr;
    }
    EXPECT_EQ(m_Graph.StopStreaming(), S_OK);
    m_Graph.TearDown();
    m_Graph.CloseDevice();
    tx::dshow::UnplugSyntheticDevice(m_Path);
  }
}

TEST_F(CaptureGraphTest, TheRendererFormsHangAHiddenRendererOnATee) {
  m_Config.m_Default.bConnectWithVR = true;
  m_Graph.SetConfiguration(&m_Config);
  const struct {
    const char* camera;
    bool regulator;
  } kCases[] = {{"Rgb,formats=RGB24:320x240", false}, {"Yuv,formats=YUY2:320x240", true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.camera);
    ASSERT_EQ(Open(c.camera), S_OK);
    ASSERT_EQ(m_Graph.Start(0, 0), S_OK);
    EXPECT_TRUE(HasFilterOfClass(CLSID_InfTee));
    EXPECT_TRUE(HasFilterOfClass(CLSID_VideoRenderer));
    // The renderer takes 32-bit RGB only, so a converter comes before it.
    EXPECT_TRUE(HasFilterOfClass(CLSID_Colour));
    EXPECT_EQ(HasFilterOfClass(CLSID_KVVideoRegulator), c.regulator);
    m_Frames.numbers.clear();
    ASSERT_HR_OK(m_Graph.Run());
    EXPECT_TRUE(WaitUntil([&] { return m_Frames.Count() >= 3; }));
    m_Graph.StopStreaming();
    m_Graph.TearDown();
    m_Graph.CloseDevice();
    tx::dshow::UnplugSyntheticDevice(m_Path);
  }
  // Timed by the device, the graph never has a renderer branch.
  m_Config.m_Global.nSyncVideoDevice = 1;
  ASSERT_EQ(Open("Synced,formats=RGB24:320x240"), S_OK);
  ASSERT_EQ(m_Graph.Start(0, 0), S_OK);
  EXPECT_FALSE(HasFilterOfClass(CLSID_InfTee));
  EXPECT_FALSE(HasFilterOfClass(CLSID_VideoRenderer));
}

TEST_F(CaptureGraphTest, OffersTheCameraFormatsAsRgb24) {
  ASSERT_EQ(Open("Cam,formats=YUY2:320x240+RGB32:320x240+RGB24:160x120"), S_OK);
  // RGB formats only, since there are some.
  ASSERT_EQ(m_Graph.GetOutputFormatCount(), 2);
  for (INT i = 0; i < 2; ++i) {
    AM_MEDIA_TYPE* pmt = nullptr;
    BYTE caps[256] = {};
    ASSERT_EQ(m_Graph.GetOutputStreamCaps(i, &pmt, caps), S_OK);
    const auto* pvih = reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat);
    EXPECT_EQ(pmt->subtype, MEDIASUBTYPE_RGB24);
    EXPECT_EQ(pvih->bmiHeader.biBitCount, 24);
    EXPECT_EQ(pvih->bmiHeader.biSizeImage,
              static_cast<DWORD>(pvih->bmiHeader.biWidth * pvih->bmiHeader.biHeight * 3));
    DeleteMediaType(pmt);
  }
  CMediaType mt;
  EXPECT_EQ(m_Graph.GetOutputMediaType(2, &mt), VFW_S_NO_MORE_ITEMS);
  AM_MEDIA_TYPE* pmt = nullptr;
  BYTE caps[256] = {};
  EXPECT_EQ(m_Graph.GetOutputStreamCaps(2, &pmt, caps), E_INVALIDARG);
  LONGLONG tFrame = 0;
  EXPECT_EQ(m_Graph.VideoControlGetMaxAvailableFrameRate(2, SIZE{320, 240}, &tFrame), E_INVALIDARG);
  EXPECT_EQ(m_Graph.VideoControlGetMaxAvailableFrameRate(1, SIZE{160, 120}, &tFrame), S_OK);

  // A camera with YUY2 alone offers that.
  CKVCaptureGraph other;
  std::vector<tx::dshow::SyntheticCamera> cameras;
  ASSERT_TRUE(tx::dshow::ParseSyntheticCameras("Plain,formats=YUY2:320x240", &cameras));
  tx::dshow::PlugSyntheticCamera(cameras[0]);
  ASSERT_EQ(other.Prepare(), S_OK);
  ASSERT_EQ(other.OpenDevice(u"Plain", u""), S_OK);
  ASSERT_EQ(other.GetOutputFormatCount(), 1);
  ASSERT_EQ(other.GetOutputMediaType(0, &mt), S_OK);
  EXPECT_EQ(mt.subtype, MEDIASUBTYPE_RGB24);
}

TEST_F(CaptureGraphTest, LocksTheExposureAndGivesItBack) {
  ASSERT_EQ(Open("Cam"), S_OK);
  CComPtr<IAMCameraControl> pCamera = CameraControl();
  ASSERT_TRUE(pCamera);
  LONG nValue = 0;
  LONG nFlags = 0;
  // Automatic, range -10 ... -2, ratio 3: -10 + 8/3 truncated toward zero.
  ASSERT_EQ(m_Graph.LockExposure(), S_OK);
  pCamera->Get(CameraControl_Exposure, &nValue, &nFlags);
  EXPECT_EQ(nValue, -7);
  EXPECT_EQ(nFlags, CameraControl_Flags_Manual);
  ASSERT_EQ(m_Graph.UnlockExposure(), S_OK);
  pCamera->Get(CameraControl_Exposure, &nValue, &nFlags);
  EXPECT_EQ(nFlags, CameraControl_Flags_Auto);

  // Already manual: nothing is set, but the unlock puts the default back with the manual flags.
  ASSERT_EQ(pCamera->Set(CameraControl_Exposure, -4, CameraControl_Flags_Manual), S_OK);
  EXPECT_EQ(m_Graph.LockExposure(), S_FALSE);
  pCamera->Get(CameraControl_Exposure, &nValue, &nFlags);
  EXPECT_EQ(nValue, -4);
  ASSERT_EQ(m_Graph.UnlockExposure(), S_OK);
  pCamera->Get(CameraControl_Exposure, &nValue, &nFlags);
  EXPECT_EQ(nValue, -6);
  EXPECT_EQ(nFlags, CameraControl_Flags_Manual);

  CKVCaptureGraph empty;
  EXPECT_EQ(empty.LockExposure(), E_POINTER);
  EXPECT_EQ(empty.UnlockExposure(), E_POINTER);
}

TEST_F(CaptureGraphTest, HandsTheCameraControlsOn) {
  CKVCaptureGraph empty;
  LONG a = 0, b = 0, c = 0, d = 0, e = 0;
  EXPECT_EQ(empty.m_ProcAmp.GetRange(VideoProcAmp_Brightness, &a, &b, &c, &d, &e), TxHr(0x80070490));
  EXPECT_EQ(empty.m_ProcAmp.Set(VideoProcAmp_Brightness, 1, 2), E_FAIL);
  EXPECT_EQ(empty.m_CameraControl.Get(CameraControl_Exposure, &a, &b), E_FAIL);
  EXPECT_EQ(empty.VideoControlGetCaps(&a), E_FAIL);

  ASSERT_EQ(Open("Cam"), S_OK);
  ASSERT_EQ(m_Graph.m_ProcAmp.Set(VideoProcAmp_Brightness, 200, VideoProcAmp_Flags_Manual), S_OK);
  ASSERT_EQ(m_Graph.m_ProcAmp.Get(VideoProcAmp_Brightness, &a, &b), S_OK);
  EXPECT_EQ(a, 200);
  ASSERT_EQ(m_Graph.m_CameraControl.GetRange(CameraControl_Iris, &a, &b, &c, &d, &e), S_OK);
  EXPECT_EQ(b, 10);
  LONG nCaps = 0;
  ASSERT_EQ(m_Graph.VideoControlGetCaps(&nCaps), S_OK);
  EXPECT_EQ(nCaps & (VideoControlFlag_Trigger | VideoControlFlag_ExternalTriggerEnable), 0);
}

TEST_F(CaptureGraphTest, MotionDetectionInsertsTheTrackFilterAtTheNextBuild) {
  ASSERT_EQ(Open("Cam,formats=RGB24:320x240"), S_OK);
  EXPECT_EQ(m_Graph.EnableMotionDetect(TRUE), E_POINTER);
  INT pair[2] = {3, 4};
  EXPECT_EQ(m_Graph.SetMotionDetectParams(1, 2, 3, 4, 5, 6, 0.5f, 0.25f, pair), E_FAIL);
  ASSERT_EQ(m_Graph.Start(0, 0), S_OK);
  EXPECT_TRUE(HasFilterOfClass(CLSID_KVTrackFilter));
  EXPECT_EQ(m_Graph.SetMotionDetectParams(1, 2, 3, 4, 5, 6, 0.5f, 0.25f, pair), S_OK);
  ASSERT_HR_OK(m_Graph.Run());
  EXPECT_TRUE(WaitUntil([&] { return m_Frames.Count() >= 2; }));
  m_Graph.TearDown();

  // Switched off, the next build leaves it out.
  EXPECT_EQ(m_Graph.EnableMotionDetect(FALSE), E_POINTER);
  ASSERT_EQ(m_Graph.Start(0, 0), S_OK);
  EXPECT_FALSE(HasFilterOfClass(CLSID_KVTrackFilter));
}

// The link's threads read the output frame, and the streaming thread forwards frames, while the
// application thread rebuilds the graph (a new processor each time) and re-points the callback.
TEST_F(CaptureGraphTest, RebuildingWhileFramesAreReadAndForwardedIsSafe) {
  ASSERT_EQ(Open("Cam,formats=RGB24:320x240"), S_OK);
  m_Graph.SetCaptureFormat(320, 240, 333333);
  std::atomic<bool> bStop{false};
  std::thread reader([&] {
    std::vector<BYTE> pixels(320 * 240 * 4);
    KVFrameFormat format = {320, 240, 320 * 4, 0, 4, 0};
    KVFrameInfo info = {};
    // The link reads a frame when its client asks for one; a read every millisecond is many
    // times that. Reads back to back would keep the processor's picture locked all the time, and
    // its lock, which is not fair, from the streaming thread.
    while (!bStop.load()) {
      m_Graph.GetOutputFrame(pixels.data(), &format, &info);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  Frames other;
  for (int nRound = 0; nRound < 4; ++nRound) {
    ASSERT_EQ(m_Graph.Start(0, 0), S_OK);
    ASSERT_HR_OK(m_Graph.Run());
    Frames& next = nRound % 2 ? m_Frames : other;
    const size_t nBefore = next.Count();
    m_Graph.SetStreamCallback(0, Frames::Entry, &next);
    EXPECT_TRUE(WaitUntil([&] { return next.Count() >= nBefore + 2; }));
    m_Graph.StopStreaming();
    m_Graph.TearDown();
  }
  bStop = true;
  reader.join();
  m_Graph.CloseDevice();
}

TEST_F(CaptureGraphTest, ACameraThatGoesAwayAbortsWithoutHanging) {
  ASSERT_EQ(Open("Cam,formats=RGB24:320x240"), S_OK);
  ASSERT_EQ(m_Graph.Start(0, 0), S_OK);
  ASSERT_HR_OK(m_Graph.Run());
  ASSERT_TRUE(WaitUntil([&] { return m_Frames.Count() >= 2; }));
  ASSERT_TRUE(tx::dshow::UnplugSyntheticDevice(m_Path));
  INT nCode = 0;
  LONG_PTR nParam1 = 0;
  LONG_PTR nParam2 = 0;
  ASSERT_TRUE(WaitUntil(
      [&] { return SUCCEEDED(m_Graph.GetEvent(&nCode, &nParam1, &nParam2)) && nCode == EC_ERRORABORT; }));
  EXPECT_EQ(static_cast<HRESULT>(nParam1), tx::dshow::kDeviceGone);
  EXPECT_HR_OK(m_Graph.StopStreaming());
  m_Graph.TearDown();
  m_Graph.CloseDevice();
}

TEST_F(CaptureGraphTest, SavesStillPicturesTurnedAsTheLivePicture) {
  const std::filesystem::path dir = txtest::MakeDir("stills");
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&token, &input, nullptr);
  const struct {
    GUID subtype;
    const char* name;
  } kFormats[] = {{MEDIASUBTYPE_RGB24, "RGB24"}, {MEDIASUBTYPE_RGB32, "RGB32"}, {MEDIASUBTYPE_YUY2, "YUY2"}};
  const struct {
    BYTE bMirror, bFlip;
    const char* corner;
  } kTurns[] = {{0, 0, "top-left "}, {1, 0, "top-right "}, {0, 1, "bottom-left "}, {1, 1, "bottom-right "}};
  for (const auto& f : kFormats) {
    SCOPED_TRACE(f.name);
    const std::string camera =
        std::string("Still ") + f.name + ",formats=RGB24:320x240+" + f.name + ":320x240";
    ASSERT_EQ(Open(camera), S_OK);
    // Not built yet: no still pin connected.
    EXPECT_EQ(m_Graph.TakeStillPicture(u"/nowhere.png"), E_FAIL);
    INT nCount = 0;
    INT nSize = 0;
    ASSERT_EQ(m_Graph.ListStillFormats(&nCount, &nSize), S_OK);
    bool bSet = false;
    for (INT i = 0; i < nCount && !bSet; ++i) {
      AM_MEDIA_TYPE* pmt = nullptr;
      BYTE caps[256] = {};
      ASSERT_EQ(m_Graph.GetStillStreamCaps(i, &pmt, caps), S_OK);
      if (pmt->subtype == f.subtype) bSet = m_Graph.SetStillFormat(pmt) == S_OK;
      DeleteMediaType(pmt);
    }
    ASSERT_TRUE(bSet);
    m_Graph.EnableStillPath(1);
    ASSERT_EQ(m_Graph.Start(0, 0), S_OK);
    ASSERT_TRUE(m_Graph.IsStillPinConnected());
    ASSERT_TRUE(m_Graph.IsStillTriggerSupported());
    ASSERT_HR_OK(m_Graph.Run());
    for (const auto& t : kTurns) {
      m_Graph.SetFrameProcessorFlag1(t.bMirror);
      m_Graph.SetFrameProcessorFlag2(t.bFlip);
      const std::filesystem::path path = dir / (std::string(f.name) + "-" + t.corner + ".PNG");
      const size_t nBefore = m_Stills.Count();
      ASSERT_EQ(m_Graph.TakeStillPicture(tx::FromUtf8(path.string()).c_str()), S_OK);
      ASSERT_TRUE(WaitUntil([&] { return m_Stills.Count() > nBefore; }, 8000));
      EXPECT_EQ(m_Stills.results.back(), S_OK) << t.corner;
      EXPECT_EQ(MarkerCorner(path), t.corner);
    }
    // An extension without an encoder fails the save, and the notice says so.
    const size_t nBefore = m_Stills.Count();
    ASSERT_EQ(m_Graph.TakeStillPicture(tx::FromUtf8((dir / "still.jpeg").string()).c_str()), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return m_Stills.Count() > nBefore; }, 8000));
    EXPECT_EQ(m_Stills.results.back(), E_FAIL);
    EXPECT_FALSE(std::filesystem::exists(dir / "still.jpeg"));
    m_Graph.StopStreaming();
    m_Graph.TearDown();
    m_Graph.CloseDevice();
    m_Graph.EnableStillPath(0);
  }
  Gdiplus::GdiplusShutdown(token);
}

TEST_F(CaptureGraphTest, TwoStillRequestsInARowSaveEachToItsOwnPath) {
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&token, &input, nullptr);
  ASSERT_EQ(Open("Cam,formats=RGB24:320x240"), S_OK);
  m_Graph.EnableStillPath(1);
  ASSERT_EQ(m_Graph.Start(0, 0), S_OK);
  ASSERT_HR_OK(m_Graph.Run());
  // A picture in the buffer, its event taken; then the camera goes, so both requests wait.
  ASSERT_TRUE(tx::dshow::PressSyntheticStillButton(m_Path));
  ASSERT_TRUE(WaitUntil(
      [&] { return WaitForSingleObject(m_Graph.m_GrabberCallback.m_hStillEvent, 0) == WAIT_OBJECT_0; },
      100000));
  ASSERT_TRUE(tx::dshow::UnplugSyntheticDevice(m_Path));
  const std::filesystem::path dir = txtest::MakeDir("stills");
  const std::u16string first = tx::FromUtf8((dir / "first.png").string());
  const std::u16string second = tx::FromUtf8((dir / "second.png").string());
  ASSERT_EQ(m_Graph.TakeStillPicture(first.c_str()), S_OK);
  ASSERT_EQ(m_Graph.TakeStillPicture(second.c_str()), S_OK);
  for (size_t n = 1; n <= 2; ++n) {
    SetEvent(m_Graph.m_GrabberCallback.m_hStillEvent);
    ASSERT_TRUE(WaitUntil([&] { return m_Stills.Count() == n; }, 100000));
  }
  EXPECT_EQ(m_Stills.results, (std::vector<HRESULT>{S_OK, S_OK}));
  std::vector<std::u16string> paths = m_Stills.paths;
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::u16string>{first, second}));
  EXPECT_TRUE(std::filesystem::exists(dir / "first.png"));
  EXPECT_TRUE(std::filesystem::exists(dir / "second.png"));
  Gdiplus::GdiplusShutdown(token);
}

// The still-capture thread's 5000 ms wait, on a clock twenty times as fast.
class FastStillTest : public CaptureGraphTest {
 protected:
  void SetUp() override {
    setenv("TX_TIME_SCALE", "20", 1);
    CaptureGraphTest::SetUp();
  }
};

TEST_F(FastStillTest, AStillThatNeverComesIsReportedAsAFailureWithItsPath) {
  ASSERT_EQ(Open("Cam,formats=RGB24:320x240"), S_OK);
  m_Graph.EnableStillPath(1);
  ASSERT_EQ(m_Graph.Start(0, 0), S_OK);
  ASSERT_HR_OK(m_Graph.Run());
  // A picture the camera's button took before anyone asked is the one the next request saves.
  ASSERT_TRUE(tx::dshow::PressSyntheticStillButton(m_Path));
  const std::filesystem::path early = txtest::MakeDir("stills") / "early.png";
  ASSERT_TRUE(WaitUntil(
      [&] { return WaitForSingleObject(m_Graph.m_GrabberCallback.m_hStillEvent, 0) == WAIT_OBJECT_0; },
      100000));
  // The event was taken by the look above: give it back as the camera left it.
  SetEvent(m_Graph.m_GrabberCallback.m_hStillEvent);
  ASSERT_TRUE(tx::dshow::UnplugSyntheticDevice(m_Path));
  ASSERT_EQ(m_Graph.TakeStillPicture(tx::FromUtf8(early.string()).c_str()), S_OK);
  ASSERT_TRUE(WaitUntil([&] { return m_Stills.Count() == 1; }, 100000));
  EXPECT_EQ(m_Stills.results[0], S_OK);
  EXPECT_TRUE(std::filesystem::exists(early));

  // The camera is gone: nothing answers the trigger.
  const std::filesystem::path never = early.parent_path() / "never.png";
  ASSERT_EQ(m_Graph.TakeStillPicture(tx::FromUtf8(never.string()).c_str()), S_OK);
  ASSERT_TRUE(WaitUntil([&] { return m_Stills.Count() == 2; }, 100000));
  EXPECT_EQ(m_Stills.results[1], E_FAIL);
  EXPECT_EQ(m_Stills.paths[1], tx::FromUtf8(never.string()));
  EXPECT_FALSE(std::filesystem::exists(never));
}
