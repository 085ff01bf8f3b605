// The device enumerator and the synthetic cameras and microphones behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/com/moniker.h"
#include "platform/dshow/baseclasses.h"
#include "platform/dshow/devices.h"
#include "platform/user/device_change.h"
#include "platform/user/user.h"
#include "tests/platform/dshow/graph_helpers.h"
#include "tests/support/hresult.h"

namespace {

using tx::dshow::SyntheticCamera;

// Class ID under which one test registers a filter in the video category. That test lists the
// entry and never binds it, so no class has to stand behind the ID.
constexpr GUID kSoftwareSource = {
    0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};

// One listed device: the two bag values are copied out during enumeration, and the moniker is kept
// so that Bind can make the filter after the enumerator has gone.
struct Device {
  std::u16string name;
  std::u16string path;  // empty when the bag has none
  CComPtr<IMoniker> moniker;
};

// Gives an empty string for each result other than S_OK, so a caller cannot tell a missing
// property from an empty one. Use it for string properties: the value is read as a BSTR without a
// look at its type.
std::u16string ReadBag(IPropertyBag* bag, const char16_t* name) {
  VARIANT v;
  VariantInit(&v);
  if (bag->Read(name, &v, nullptr) != S_OK) return u"";
  // The length comes from the BSTR itself, not from a terminator. The text must be copied before
  // VariantClear frees it.
  std::u16string text(v.bstrVal, SysStringLen(v.bstrVal));
  VariantClear(&v);
  return text;
}

// Asks a newly created device enumerator on each call, so a test can list again after plugging or
// unplugging. An empty list can mean an empty category or a failure; pass result to tell the two
// apart.
std::vector<Device> List(REFCLSID category, HRESULT* result = nullptr) {
  CComPtr<ICreateDevEnum> devices;
  EXPECT_EQ(S_OK, devices.CoCreateInstance(CLSID_SystemDeviceEnum));
  CComPtr<IEnumMoniker> monikers;
  HRESULT hr = devices->CreateClassEnumerator(category, &monikers, 0);
  if (result) *result = hr;
  std::vector<Device> list;
  // An empty category answers S_FALSE, which SUCCEEDED would accept; the loop below would then
  // call through a null enumerator. The comparison has to be with S_OK.
  if (hr != S_OK) {
    EXPECT_EQ(nullptr, monikers.Get());
    return list;
  }
  IMoniker* m = nullptr;
  // At the end Next gives fewer monikers than asked for and so returns S_FALSE. The count pointer
  // may be null because one moniker is asked for at a time.
  while (monikers->Next(1, &m, nullptr) == S_OK) {
    Device d;
    // Next hands over a reference. Attach takes it without adding another, and m stays usable
    // below because d now holds the moniker.
    d.moniker.Attach(m);
    CComPtr<IPropertyBag> bag;
    EXPECT_EQ(S_OK, m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)));
    d.name = ReadBag(bag, u"FriendlyName");
    d.path = ReadBag(bag, u"DevicePath");
    list.push_back(d);
  }
  return list;
}

std::u16string PathOf(const Device& d) {
  return d.path;
}

// Returns a null pointer when the bind fails. Tests that expect a failure pass result to see the
// code as well.
CComPtr<IBaseFilter> Bind(const Device& d, HRESULT* result = nullptr) {
  CComPtr<IBaseFilter> filter;
  HRESULT hr = d.moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
  if (result) *result = hr;
  return filter;
}

// The real cameras of the machine stay out of these tests: the seam lists none.
class NoV4l2 : public tx::dshow::V4l2Seam {
 public:
  // With no node listed there is nothing for the enumerator to open. The methods below only have
  // to answer something: Open, Ioctl and Poll report failure with -1, while Close and Munmap
  // succeed.
  std::vector<std::string> ListNodes() override { return {}; }
  bool UsbIds(const std::string&, uint16_t*, uint16_t*) override { return false; }
  int Open(const char*, int) override { return -1; }
  int Close(int) override { return 0; }
  int Ioctl(int, unsigned long, void*) override { return -1; }
  void* Mmap(void*, size_t, int, int, int, int64_t) override { return nullptr; }
  int Munmap(void*, size_t) override { return 0; }
  int Poll(int, short, int) override { return -1; }
};

// Shared ground for the device tests: it swaps the seam and nothing else. Each test sets the
// environment variables it depends on before it calls List, because setenv lasts beyond the end of
// a test in the same process.
class Devices : public ::testing::Test {
 protected:
  void SetUp() override { tx::dshow::SetV4l2Seam(&m_none); }
  // The seam points at a member of the fixture, so it is taken back here, before the fixture is
  // destroyed. GoogleTest runs TearDown after a fatal assertion in the test body too.
  void TearDown() override { tx::dshow::SetV4l2Seam(nullptr); }
  NoV4l2 m_none;
};

// Covers both forms of the text: a bare number asks for that many default cameras, otherwise
// entries are split at semicolons, fields at commas and formats at plus signs, with the name as
// the first field.
TEST(SyntheticSyntax, CountsAndEntries) {
  std::vector<SyntheticCamera> cameras;
  ASSERT_TRUE(tx::dshow::ParseSyntheticCameras("2", &cameras));
  ASSERT_EQ(2u, cameras.size());
  // Default names count from 1, so index 1 is called camera 2.
  EXPECT_EQ(u"Synthetic Camera 2", cameras[1].name);
  EXPECT_EQ(4u, cameras[0].formats.size());
  EXPECT_TRUE(cameras[0].still);

  ASSERT_TRUE(tx::dshow::ParseSyntheticCameras(
      "Desk Cam,vid=046d,pid=0825,formats=MJPG:1280x720+YUY2:640x480,still=0,fail=frames:3;"
      "Card,crossbar=1,first=7,unplug=/tmp/gone",
      &cameras));
  // The vector still held the two cameras of the first call. A size of 2 and not 4 shows that
  // parsing replaces the contents instead of adding to them.
  ASSERT_EQ(2u, cameras.size());
  // The IDs are read as hexadecimal without a prefix: "0825" has to give 0x0825, not 825.
  EXPECT_EQ(0x046D, cameras[0].vid);
  EXPECT_EQ(0x0825, cameras[0].pid);
  ASSERT_EQ(2u, cameras[0].formats.size());
  EXPECT_EQ(MEDIASUBTYPE_MJPG, cameras[0].formats[0].subtype);
  EXPECT_EQ(1280, cameras[0].formats[0].width);
  EXPECT_FALSE(cameras[0].still);
  EXPECT_EQ(3, cameras[0].framesBeforeStall);
  EXPECT_TRUE(cameras[1].crossbar);
  EXPECT_EQ(7, cameras[1].firstNumber);
  EXPECT_EQ("/tmp/gone", cameras[1].unplugWhen);
  EXPECT_TRUE(cameras[0].unplugWhen.empty());

  // Each entry has one field that must make the whole parse fail: an odd width for YUY2, which
  // packs pixels in pairs, a zero rate, an ID that is not hexadecimal, an unknown key, an unknown
  // failure, a format that is not offered, a negative number and an empty path.
  for (const char* bad : {"Cam,formats=YUY2:641x480", "Cam,fps=0", "Cam,vid=xyz", "Cam,colour=red",
                          "Cam,fail=later", "Cam,formats=NV12:640x480", "Cam,first=-1", "Cam,unplug="})
    EXPECT_FALSE(tx::dshow::ParseSyntheticCameras(bad, &cameras)) << bad;

  std::vector<tx::dshow::SyntheticMicrophone> mics;
  ASSERT_TRUE(tx::dshow::ParseSyntheticMicrophones("Mic,signal=noise,rate=22050,channels=1", &mics));
  EXPECT_TRUE(mics[0].noise);
  EXPECT_EQ(22050, mics[0].rate);
  EXPECT_FALSE(tx::dshow::ParseSyntheticMicrophones("Mic,channels=6", &mics));
}

// The order is part of the check: cameras from the environment come first, in the order they were
// written, and the registered filter follows them.
TEST_F(Devices, VideoCategoryListsSyntheticCamerasThenRegisteredSources) {
  setenv("TX_SYNTHETIC_CAMERAS", "Desk Cam,vid=046d,pid=0825;Other", 1);
  // MERIT_DO_NOT_USE keeps a filter out of automatic graph building, yet it must still be listed
  // in its category.
  ASSERT_EQ(S_OK, tx::dshow::RegisterFilterInCategory(CLSID_VideoInputDeviceCategory, kSoftwareSource,
                                                      u"TX web camera filter", MERIT_DO_NOT_USE));
  std::vector<Device> list = List(CLSID_VideoInputDeviceCategory);
  ASSERT_EQ(3u, list.size());
  EXPECT_EQ(u"Desk Cam", list[0].name);
  // Clients look for the vendor and product IDs inside the device path, so they must appear there
  // as four lower-case hexadecimal digits, as in the entry above.
  EXPECT_NE(std::u16string::npos, list[0].path.find(u"usb#vid_046d&pid_0825")) << tx::ToUtf8(list[0].path);
  EXPECT_EQ(u"\\\\?\\", list[0].path.substr(0, 4));
  EXPECT_EQ(u"Other", list[1].name);
  // The path is what tells one device from another, so an entry that gives no IDs needs a path of
  // its own too.
  EXPECT_NE(list[0].path, list[1].path);
  EXPECT_EQ(u"TX web camera filter", list[2].name);
  EXPECT_EQ(u"", list[2].path) << "a software source has no device path";
}

// Each accented letter here is two bytes in UTF-8 and one UTF-16 unit in the expected name.
// Widening byte by byte would turn "é" into two letters.
TEST_F(Devices, SyntheticNamesFromTheEnvironmentAreUtf8) {
  setenv("TX_SYNTHETIC_CAMERAS", "Caméra intégrée", 1);
  setenv("TX_SYNTHETIC_MICROPHONES", "Micro à gauche", 1);
  std::vector<Device> cameras = List(CLSID_VideoInputDeviceCategory);
  ASSERT_EQ(1u, cameras.size());
  EXPECT_EQ(u"Caméra intégrée", cameras[0].name) << tx::ToUtf8(cameras[0].name);
  std::vector<Device> microphones = List(CLSID_AudioInputDeviceCategory);
  // The number of microphones is left open and the last one is examined, so others may stand in
  // front of the synthetic one.
  ASSERT_FALSE(microphones.empty());
  EXPECT_EQ(u"Micro à gauche", microphones.back().name) << tx::ToUtf8(microphones.back().name);
}

TEST_F(Devices, AnEmptyCategoryAnswersSFalseAndNoEnumerator) {
  setenv("TX_SYNTHETIC_CAMERAS", "0", 1);
  // Starts as a failure code, so S_FALSE below can only have come from the call. List itself
  // checks that no enumerator was handed out.
  HRESULT hr = E_FAIL;
  List(CLSID_VideoInputDeviceCategory, &hr);
  EXPECT_EQ(S_FALSE, hr);
}

// Follows one microphone from the list to the running graph: its bag values, its default format,
// the size of its buffers, and its time stamps when the same graph is run a second time.
TEST_F(Devices, MicrophonesAreInTheAudioCategory) {
  setenv("TX_SYNTHETIC_MICROPHONES", "Synthetic Microphone", 1);
  std::vector<Device> list = List(CLSID_AudioInputDeviceCategory);
  ASSERT_FALSE(list.empty());
  const Device& mic = list.back();
  EXPECT_EQ(u"Synthetic Microphone", mic.name);
  EXPECT_FALSE(mic.path.empty());
  CComPtr<IBaseFilter> filter = Bind(mic);
  ASSERT_TRUE(filter);
  CComPtr<IAMStreamConfig> config;
  // The pin returned by PinOf is a temporary; the interface asked from it holds its own reference
  // and so outlives the statement.
  ASSERT_EQ(
      S_OK,
      PinOf(filter, u"Capture")->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&config)));
  int count = 0, size = 0;
  ASSERT_EQ(S_OK, config->GetNumberOfCapabilities(&count, &size));
  EXPECT_GT(count, 1);
  EXPECT_EQ(static_cast<int>(sizeof(AUDIO_STREAM_CONFIG_CAPS)), size);
  AM_MEDIA_TYPE* mt = nullptr;
  ASSERT_EQ(S_OK, config->GetFormat(&mt));
  // Points into the block owned by mt, so the fields have to be read before DeleteMediaType below.
  auto* wfx = reinterpret_cast<WAVEFORMATEX*>(mt->pbFormat);
  EXPECT_EQ(44100u, wfx->nSamplesPerSec);
  EXPECT_EQ(2, wfx->nChannels);
  DeleteMediaType(mt);

  // It runs: PCM arrives at a grabber.
  CComPtr<IGraphBuilder> graph;
  ASSERT_EQ(S_OK, graph.CoCreateInstance(CLSID_FilterGraph));
  CountingCallback cb;  // outlives the grabber that holds it
  CComPtr<IBaseFilter> grabber = Create(CLSID_SampleGrabber), null = Create(CLSID_NullRenderer);
  // The 1 selects BufferCB, which gets a time and a plain buffer; 0 would select SampleCB.
  CComQIPtr<ISampleGrabber>(grabber)->SetCallback(&cb, 1);
  graph->AddFilter(filter, u"mic");
  graph->AddFilter(grabber, u"grabber");
  graph->AddFilter(null, u"null");
  ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(filter, u"Capture"), PinOf(grabber, u"In"), nullptr));
  ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(grabber, u"Out"), PinOf(null, u"In"), nullptr));
  CComQIPtr<IMediaControl> control(graph);
  control->Run();
  EXPECT_TRUE(WaitUntil([&] { return cb.buffers >= 5; }));
  control->Stop();
  // 44100 samples a second give 4410 in a tenth of a second. Each takes 2 channels of 2 bytes, so
  // a buffer has 17640 bytes.
  EXPECT_EQ(4410 * 4, cb.lastLength.load()) << "a tenth of a second of 16-bit stereo";

  // Run again, its times start again with the stream time, as the camera's do.
  const int before = cb.buffers;
  control->Run();
  // The earlier count was taken after Stop, so a higher one can only come from the second run.
  EXPECT_TRUE(WaitUntil([&] { return cb.buffers > before; }));
  // The first run delivered at least five buffers of 0.1 s, so times that simply went on would be
  // 0.5 or later. Restarted ones begin at 0, 0.1 and 0.2, which the limit lets through.
  EXPECT_LT(cb.lastTime.load(), 0.25);
  control->Stop();
}

// Binds one camera with two formats and a crossbar and asks for each interface a client would use,
// without building a graph.
TEST_F(Devices, SyntheticCameraPinsFormatsAndControls) {
  setenv("TX_SYNTHETIC_CAMERAS", "Cam,formats=YUY2:640x480+RGB24:320x240,crossbar=1", 1);
  std::vector<Device> list = List(CLSID_VideoInputDeviceCategory);
  ASSERT_EQ(1u, list.size());
  CComPtr<IBaseFilter> camera = Bind(list[0]);
  ASSERT_TRUE(camera);

  // Both pins are held here because the loop below works on raw pointers taken from them.
  CComPtr<IPin> capture = PinOf(camera, u"Capture"), still = PinOf(camera, u"Still");
  for (auto [pin, category] :
       {std::pair{capture.Get(), PIN_CATEGORY_CAPTURE}, std::pair{still.Get(), PIN_CATEGORY_STILL}}) {
    CComQIPtr<IKsPropertySet> ks(pin);
    ASSERT_TRUE(ks);
    // Cleared first, so a call that returns S_OK without writing a category cannot match by
    // chance.
    GUID got{};
    DWORD returned = 0;
    ASSERT_EQ(S_OK,
              ks->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &got, sizeof got, &returned));
    EXPECT_EQ(category, got);
  }

  CComQIPtr<IAMStreamConfig> config(capture);
  int count = 0, size = 0;
  ASSERT_EQ(S_OK, config->GetNumberOfCapabilities(&count, &size));
  EXPECT_EQ(2, count);
  // The size of VIDEO_STREAM_CONFIG_CAPS, which a client compares before it passes a buffer of
  // that type to GetStreamCaps.
  EXPECT_EQ(128, size);
  AM_MEDIA_TYPE* mt = nullptr;
  VIDEO_STREAM_CONFIG_CAPS caps{};
  ASSERT_EQ(S_OK, config->GetStreamCaps(1, &mt, reinterpret_cast<BYTE*>(&caps)));
  EXPECT_EQ(MEDIASUBTYPE_RGB24, mt->subtype);
  EXPECT_EQ(320, caps.MaxOutputSize.cx);
  // Two formats have the indexes 0 and 1, so 2 is one past the end. The answer is S_FALSE, a
  // success code, and a client's loop must therefore test for S_OK.
  EXPECT_EQ(S_FALSE, config->GetStreamCaps(2, &mt, reinterpret_cast<BYTE*>(&caps)));
  ASSERT_EQ(S_OK, config->SetFormat(mt));
  AM_MEDIA_TYPE* now = nullptr;
  ASSERT_EQ(S_OK, config->GetFormat(&now));
  EXPECT_EQ(MEDIASUBTYPE_RGB24, now->subtype);
  // GetFormat and GetStreamCaps each hand out a block of their own, so both are freed.
  DeleteMediaType(now);
  DeleteMediaType(mt);

  CComQIPtr<IAMCameraControl> cam(camera);
  LONG min, max, step, def, flags;
  ASSERT_EQ(S_OK, cam->GetRange(CameraControl_Exposure, &min, &max, &step, &def, &flags));
  EXPECT_EQ(-10, min);
  // 3 is the automatic flag (1) together with the manual flag (2): the camera offers both ways.
  EXPECT_EQ(3, flags);
  // Exposure is given as a power of two in seconds, so -7 stands for 1/128 s.
  EXPECT_EQ(S_OK, cam->Set(CameraControl_Exposure, -7, CameraControl_Flags_Manual));
  LONG value = 0;
  ASSERT_EQ(S_OK, cam->Get(CameraControl_Exposure, &value, &flags));
  EXPECT_EQ(-7, value);
  EXPECT_EQ(CameraControl_Flags_Manual, flags);
  // A value outside the range is refused, not moved to the nearest end.
  EXPECT_EQ(E_INVALIDARG, cam->Set(CameraControl_Exposure, 3, CameraControl_Flags_Manual));
  CComQIPtr<IAMVideoProcAmp> amp(camera);
  // Both property enumerations count from 0, so values stored by number alone would mix the camera
  // controls with the picture controls.
  ASSERT_EQ(S_OK, amp->Get(VideoProcAmp_Brightness, &value, &flags));
  EXPECT_EQ(128, value) << "the two control sets are kept apart";

  CComQIPtr<IAMVideoControl> vc(camera);
  LONG vcaps = 0;
  ASSERT_EQ(S_OK, vc->GetCaps(still, &vcaps));
  EXPECT_TRUE(vcaps & VideoControlFlag_Trigger);
  EXPECT_TRUE(CComQIPtr<IAMCrossbar>(camera));
}

// Three cameras, three departures from the normal one: a bind that fails, a format that is
// refused, and a camera without its extras. The first is still listed, since its failure shows
// only on binding.
TEST_F(Devices, FailureInjection) {
  setenv("TX_SYNTHETIC_CAMERAS", "Broken,fail=open;Picky,fail=format;Plain,still=0,caps=64", 1);
  std::vector<Device> list = List(CLSID_VideoInputDeviceCategory);
  ASSERT_EQ(3u, list.size());
  // Starts as success, so the failure checked below must have been stored by Bind.
  HRESULT hr = S_OK;
  EXPECT_FALSE(Bind(list[0], &hr));
  EXPECT_HR_FAILED(hr);
  CComPtr<IBaseFilter> picky = Bind(list[1]);
  CComQIPtr<IAMStreamConfig> config(PinOf(picky, u"Capture"));
  AM_MEDIA_TYPE* mt = nullptr;
  ASSERT_EQ(S_OK, config->GetFormat(&mt));
  // Even the format the pin has just reported as its own is refused.
  EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, config->SetFormat(mt));
  DeleteMediaType(mt);
  CComPtr<IBaseFilter> plain = Bind(list[2]);
  int count = 0, size = 0;
  ASSERT_EQ(S_OK,
            CComQIPtr<IAMStreamConfig>(PinOf(plain, u"Capture"))->GetNumberOfCapabilities(&count, &size));
  EXPECT_EQ(64, size) << "caps=64";
  // still=0 takes the pin away altogether, and without crossbar=1 the filter does not answer for
  // IAMCrossbar.
  CComPtr<IPin> none;
  EXPECT_NE(S_OK, plain->FindPin(u"Still", &none));
  EXPECT_FALSE(CComQIPtr<IAMCrossbar>(plain));
}

// A capture graph of the camera into a grabber; frames carry their numbers.
struct CameraGraph {
  // Keeps the number read from each picture and its start time, then passes the buffer on to the
  // counting base class.
  class Numbers : public CountingCallback {
   public:
    HRESULT BufferCB(double time, BYTE* buffer, LONG length) override {
      // Frames arrive on the camera's thread while the test reads the vectors, so both sides take
      // this lock. It stays held through the base call, after both vectors have grown.
      std::lock_guard<std::mutex> hold(lock);
      numbers.push_back(tx::dshow::ReadFrameNumber(buffer, subtype, 640, 480, stride));
      times.push_back(time);
      return CountingCallback::BufferCB(time, buffer, length);
    }
    std::mutex lock;
    std::vector<int64_t> numbers;
    std::vector<double> times;
    // The subtype and stride must agree with the connected format before Run, or the numbers are
    // read from the wrong bytes. The defaults suit YUY2 at 640 pixels: 640 * 2 = 1280.
    GUID subtype = MEDIASUBTYPE_YUY2;
    int stride = 1280;
  } callback;
  // Chooses the first capability with the wanted subtype, then connects camera, grabber and null
  // renderer. The format has to be set before ConnectDirect, since the connection settles the
  // media type. The graph is left stopped.
  explicit CameraGraph(IBaseFilter* camera, const GUID& subtype) {
    EXPECT_EQ(S_OK, graph.CoCreateInstance(CLSID_FilterGraph));
    grabber = Create(CLSID_SampleGrabber);
    null = Create(CLSID_NullRenderer);
    CComQIPtr<ISampleGrabber> sg(grabber);
    sg->SetCallback(&callback, 1);
    graph->AddFilter(camera, u"camera");
    graph->AddFilter(grabber, u"grabber");
    graph->AddFilter(null, u"null");
    CComQIPtr<IAMStreamConfig> config(PinOf(camera, u"Capture"));
    for (int i = 0;; ++i) {
      AM_MEDIA_TYPE* mt = nullptr;
      VIDEO_STREAM_CONFIG_CAPS caps;
      // The list ends at the first answer other than S_OK. If no subtype matched, the pin keeps
      // the format it had and nothing is reported here.
      if (config->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&caps)) != S_OK) break;
      bool match = mt->subtype == subtype;
      if (match) {
        EXPECT_EQ(S_OK, config->SetFormat(mt));
      }
      DeleteMediaType(mt);
      if (match) break;
    }
    EXPECT_EQ(S_OK, graph->ConnectDirect(PinOf(camera, u"Capture"), PinOf(grabber, u"In"), nullptr));
    EXPECT_EQ(S_OK, graph->ConnectDirect(PinOf(grabber, u"Out"), PinOf(null, u"In"), nullptr));
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events));
  }
  // Declared after the callback and therefore released before it, so the grabber does not outlive
  // the object it calls.
  CComPtr<IGraphBuilder> graph;
  CComPtr<IBaseFilter> grabber, null;
  CComPtr<IMediaControl> control;
  CComPtr<IMediaEventEx> events;
};

// Binds the camera again and builds a new graph for each format, and expects the numbers to start
// from 0 each time.
TEST_F(Devices, FramesAreNumberedInEachFormat) {
  setenv("TX_SYNTHETIC_CAMERAS", "Cam,formats=YUY2:640x480+RGB24:640x480+RGB32:640x480+MJPG:640x480", 1);
  std::vector<Device> list = List(CLSID_VideoInputDeviceCategory);
  struct Case {
    GUID subtype;
    int stride;
  };
  // Strides for 640 pixels at 2, 3 and 4 bytes: 1280, 1920 and 2560. All are multiples of four, so
  // no row needs padding.
  for (Case c :
       {Case{MEDIASUBTYPE_YUY2, 1280}, Case{MEDIASUBTYPE_RGB24, 1920}, Case{MEDIASUBTYPE_RGB32, 2560}}) {
    CComPtr<IBaseFilter> camera = Bind(list[0]);
    CameraGraph g(camera, c.subtype);
    g.callback.subtype = c.subtype;
    g.callback.stride = c.stride;
    ASSERT_HR_OK(g.control->Run());
    EXPECT_TRUE(WaitUntil([&] { return g.callback.buffers >= 3; }));
    g.control->Stop();
    std::lock_guard<std::mutex> hold(g.callback.lock);
    ASSERT_GE(g.callback.numbers.size(), 3u);
    // The first three frames must be 0, 1 and 2: none lost, none repeated and none out of order.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(static_cast<int64_t>(i), g.callback.numbers[i]) << i;
  }
  // MJPG arrives as a JPEG.
  CComPtr<IBaseFilter> camera = Bind(list[0]);
  CameraGraph g(camera, MEDIASUBTYPE_MJPG);
  g.control->Run();
  EXPECT_TRUE(WaitUntil([&] { return g.callback.buffers >= 1; }));
  g.control->Stop();
  // A loose lower bound that shows there is a picture; the JPEG is not decoded.
  EXPECT_GT(g.callback.lastLength.load(), 100);
}

// However long the clock has run, the frame cued while paused opens the stream and the run goes on.
TEST_F(Devices, AFrameCapturedWhilePausedOpensTheStreamAtZero) {
  setenv("TX_SYNTHETIC_CAMERAS", "Cam,formats=YUY2:640x480", 1);
  CComPtr<IBaseFilter> camera = Bind(List(CLSID_VideoInputDeviceCategory)[0]);
  CameraGraph g(camera, MEDIASUBTYPE_YUY2);
  // Lets time pass before the graph starts, so that a stamp taken from the clock and not from the
  // stream time would be far from 0.
  tx::Clock::SleepFor(std::chrono::milliseconds(300));
  // While paused the renderer holds the first sample, but the grabber has already seen it on the
  // way, so one callback arrives before Run.
  g.control->Pause();
  EXPECT_TRUE(WaitUntil([&] { return g.callback.buffers >= 1; }));
  ASSERT_HR_OK(g.control->Run());
  EXPECT_TRUE(WaitUntil([&] { return g.callback.buffers >= 3; }));
  g.control->Stop();
  std::lock_guard<std::mutex> hold(g.callback.lock);
  ASSERT_GE(g.callback.times.size(), 3u);
  // Exact equality is meant: a start time of zero converts to seconds without rounding.
  EXPECT_EQ(g.callback.times[0], 0.0);
  // At 30 fps the third frame is due near 0.067 s. The wide limit allows for a slow machine and
  // still catches a stream that waits or jumps ahead.
  EXPECT_LT(g.callback.times[2], 1.0);
}

// A sink that holds each frame for less than a frame time must not slow a 30 fps camera down: on
// its pace each frame starts where the last one stopped, so a client sees no gaps. A camera that
// waits a whole frame time after each delivery never follows on. (A loaded machine may still make
// the camera skip now and then, so the count is loose; the rate itself is the benchmark's.)
TEST_F(Devices, ASinkHoldingEachFrameBrieflyDoesNotSlowTheCamerasPace) {
  setenv("TX_SYNTHETIC_CAMERAS", "Cam,formats=YUY2:640x480", 1);
  CComPtr<IBaseFilter> camera = Bind(List(CLSID_VideoInputDeviceCategory)[0]);
  // Frames one period apart, out of 29 gaps, with the sink holding each frame for delayMs.
  auto following = [&](int delayMs) {
    // A new graph for every run, so the frame times of one run cannot mix with those of another.
    CameraGraph g(camera, MEDIASUBTYPE_YUY2);
    g.callback.delayMs = delayMs;
    EXPECT_HR_OK(g.control->Run());
    auto thirtyFrames = [&] {
      std::lock_guard<std::mutex> hold(g.callback.lock);
      return g.callback.times.size() >= 30;
    };
    EXPECT_TRUE(WaitUntil(thirtyFrames));
    g.control->Stop();
    std::lock_guard<std::mutex> hold(g.callback.lock);
    int nFollowing = 0;
    // Starting at 1 and stopping before 30 looks at 29 gaps, even when more frames arrived before
    // Stop.
    for (size_t i = 1; i < g.callback.times.size() && i < 30; ++i) {
      double gap = g.callback.times[i] - g.callback.times[i - 1];
      // (The first frame may have been taken while the graph was still paused, stamped 0.)
      // A camera late on its own catches up on its schedule, so early frames count only while held.
      if (i > 1 && delayMs > 0) {
        EXPECT_GT(gap, 333333e-7 - 1e-6) << "frame " << i << " came early";
      }
      // A period is 333333 units of 100 ns, or 0.0333333 s. The tolerance of one microsecond
      // covers the conversion to seconds and little else.
      if (std::abs(gap - 333333e-7) < 1e-6) ++nFollowing;
    }
    return nFollowing;
  };
  // A camera slowed by its sink would keep none of its periods, run after run; a loaded machine
  // makes the camera itself late now and then, so the sink is judged against the same camera
  // without a hold, and a held run spoilt by the load is run again.
  const int nFree = following(0);
  int nHeld = 0;
  // Stops at the first held run that is good enough and keeps the best otherwise. With nFree = 29
  // the bar is min(10, 14) = 10, with 12 it is 6; with 0 or 1 it is 0 and no held run is made.
  for (int attempt = 0; attempt < 3 && nHeld < std::min(10, nFree / 2); ++attempt)
    nHeld = std::max(nHeld, following(8));
  EXPECT_GE(nHeld, std::min(10, nFree / 2)) << "without a hold " << nFree;
}

// Connects the still pin alone, so each buffer counted is a still picture and none comes from the
// capture pin.
TEST_F(Devices, StillPinDeliversOnePictureForEachTrigger) {
  setenv("TX_SYNTHETIC_CAMERAS", "1", 1);
  std::vector<Device> list = List(CLSID_VideoInputDeviceCategory);
  CComPtr<IBaseFilter> camera = Bind(list[0]);
  CComPtr<IGraphBuilder> graph;
  graph.CoCreateInstance(CLSID_FilterGraph);
  CountingCallback cb;  // outlives the grabber that holds it
  CComPtr<IBaseFilter> grabber = Create(CLSID_SampleGrabber), null = Create(CLSID_NullRenderer);
  CComQIPtr<ISampleGrabber>(grabber)->SetCallback(&cb, 1);
  graph->AddFilter(camera, u"camera");
  graph->AddFilter(grabber, u"grabber");
  graph->AddFilter(null, u"null");
  CComPtr<IPin> still = PinOf(camera, u"Still");
  ASSERT_EQ(S_OK, graph->ConnectDirect(still, PinOf(grabber, u"In"), nullptr));
  ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(grabber, u"Out"), PinOf(null, u"In"), nullptr));
  CComQIPtr<IMediaControl> control(graph);
  control->Run();
  // Longer than one frame time at 30 fps, so a still pin that ran freely like the capture pin
  // would have delivered by now.
  tx::Clock::SleepFor(std::chrono::milliseconds(50));
  EXPECT_EQ(0, cb.buffers.load()) << "no picture before a trigger";
  CComQIPtr<IAMVideoControl> vc(camera);
  ASSERT_EQ(S_OK, vc->SetMode(still, VideoControlFlag_Trigger));
  // Waits for exactly one: the count must pass through each value, and the next step builds on it.
  EXPECT_TRUE(WaitUntil([&] { return cb.buffers == 1; }));
  // The camera's button takes one unasked.
  ASSERT_TRUE(tx::dshow::PressSyntheticStillButton(PathOf(list[0])));
  EXPECT_TRUE(WaitUntil([&] { return cb.buffers == 2; }));
  control->Stop();
}

TEST_F(Devices, FramesStopWithoutEndingTheStream) {
  setenv("TX_SYNTHETIC_CAMERAS", "Cam,fail=frames:2", 1);
  std::vector<Device> list = List(CLSID_VideoInputDeviceCategory);
  CComPtr<IBaseFilter> camera = Bind(list[0]);
  CameraGraph g(camera, MEDIASUBTYPE_YUY2);
  g.control->Run();
  EXPECT_TRUE(WaitUntil([&] { return g.callback.buffers >= 2; }));
  // About three frame times at 30 fps, long enough for a third frame to show up if the camera had
  // not stalled.
  tx::Clock::SleepFor(std::chrono::milliseconds(100));
  EXPECT_EQ(2, g.callback.buffers.load());
  EXPECT_EQ(S_OK, g.control->Stop()) << "a stalled camera still stops";
}

// Plays the life of a hot-plugged camera: arrival notice, listing, streaming, removal notice,
// graph events, and its absence from the list. Setting the count to 0 makes the plugged camera the
// only video device.
TEST_F(Devices, UnplugEndsTheStreamWithAnErrorAndABroadcast) {
  setenv("TX_SYNTHETIC_CAMERAS", "0", 1);
  // Static because the window procedure below is a lambda turned into a plain function pointer,
  // which cannot capture a local variable.
  static std::vector<std::pair<WPARAM, std::u16string>> got;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == WM_DEVICECHANGE) {
      auto* rec = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(lParam);
      // The record belongs to the sender and is valid only during the message, so the name is
      // copied into a string.
      if (rec->dbcc_classguid == KSCATEGORY_VIDEO) got.push_back({wParam, rec->dbcc_name});
      return TRUE;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  };
  wc.lpszClassName = u"TxDeviceWatch";
  ASSERT_NE(0, RegisterClassExW(&wc));
  HWND w =
      CreateWindowExW(0, u"TxDeviceWatch", u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(w);
  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = KSCATEGORY_VIDEO;
  HDEVNOTIFY reg = RegisterDeviceNotificationW(w, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  ASSERT_TRUE(reg);

  SyntheticCamera spec;
  spec.name = u"Hot Cam";
  std::u16string path = tx::dshow::PlugSyntheticCamera(spec);
  // No message loop runs in between, so the notice must have reached the window before
  // PlugSyntheticCamera returned. The removal below is checked the same way.
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(DBT_DEVICEARRIVAL, got[0].first);
  EXPECT_EQ(path, got[0].second);
  std::vector<Device> list = List(CLSID_VideoInputDeviceCategory);
  ASSERT_EQ(1u, list.size());
  CComPtr<IBaseFilter> camera = Bind(list[0]);
  CameraGraph g(camera, MEDIASUBTYPE_YUY2);
  g.control->Run();
  ASSERT_TRUE(WaitUntil([&] { return g.callback.buffers >= 1; }));

  ASSERT_TRUE(tx::dshow::UnplugSyntheticDevice(path));
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ(DBT_DEVICEREMOVECOMPLETE, got[1].first);
  bool lost = false, aborted = false;
  // The two events may come in either order with others between them. At most ten are read, each
  // awaited for up to two seconds, so a missing event ends the test with a failure and not a hang.
  for (int i = 0; i < 10 && !(lost && aborted); ++i) {
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    if (g.events->GetEvent(&code, &p1, &p2, 2000) != S_OK) break;
    lost |= code == EC_DEVICE_LOST;
    aborted |= code == EC_ERRORABORT;
    // Some events carry strings or references in their parameters, and whoever takes the event has
    // to release them.
    g.events->FreeEventParams(code, p1, p2);
  }
  EXPECT_TRUE(lost);
  EXPECT_TRUE(aborted);
  EXPECT_EQ(S_OK, g.control->Stop());
  HRESULT hr = S_OK;
  List(CLSID_VideoInputDeviceCategory, &hr);
  EXPECT_EQ(S_FALSE, hr) << "the camera is gone from the list";
  // The registration names the window, so it is given up while the window still exists.
  UnregisterDeviceNotification(reg);
  DestroyWindow(w);
}

}  // namespace

namespace {

// What the camera graph asks through the Capture Graph Builder.
TEST_F(Devices, CaptureGraphBuilderFindsTheCameraInterfacesAndStillPin) {
  // The first camera has a crossbar and a still pin, the second has neither, so each query can be
  // tried where it should succeed and where it should not.
  setenv("TX_SYNTHETIC_CAMERAS", "Card,crossbar=1;Plain,still=0", 1);
  std::vector<Device> list = List(CLSID_VideoInputDeviceCategory);
  ASSERT_EQ(2u, list.size());
  CComPtr<IGraphBuilder> graph;
  ASSERT_EQ(S_OK, graph.CoCreateInstance(CLSID_FilterGraph));
  CComPtr<ICaptureGraphBuilder2> builder;
  ASSERT_EQ(S_OK, builder.CoCreateInstance(CLSID_CaptureGraphBuilder2));
  ASSERT_EQ(S_OK, builder->SetFiltergraph(graph));
  CComPtr<IBaseFilter> card = Bind(list[0]), plain = Bind(list[1]);
  graph->AddFilter(card, u"card");
  graph->AddFilter(plain, u"plain");

  CComPtr<IAMStreamConfig> capture, still;
  EXPECT_EQ(S_OK, builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, card, IID_IAMStreamConfig,
                                         reinterpret_cast<void**>(&capture)));
  EXPECT_EQ(S_OK, builder->FindInterface(&PIN_CATEGORY_STILL, &MEDIATYPE_Video, card, IID_IAMStreamConfig,
                                         reinterpret_cast<void**>(&still)));
  // Both searches start from the same filter, so different pointers show that the category really
  // picked the pin.
  EXPECT_TRUE(capture && still && capture.Get() != still.Get());
  CComPtr<IPin> stillPin;
  EXPECT_EQ(S_OK, builder->FindPin(card, PINDIR_OUTPUT, &PIN_CATEGORY_STILL, nullptr, FALSE, 0, &stillPin));
  CComPtr<IPin> none;
  EXPECT_NE(S_OK, builder->FindPin(plain, PINDIR_OUTPUT, &PIN_CATEGORY_STILL, nullptr, FALSE, 0, &none));
  CComPtr<IAMCrossbar> crossbar, noCrossbar;
  // The crossbar belongs to the filter and not to a pin, so it is asked for without a category or
  // a media type.
  EXPECT_EQ(S_OK, builder->FindInterface(nullptr, nullptr, card, IID_IAMCrossbar,
                                         reinterpret_cast<void**>(&crossbar)));
  EXPECT_NE(S_OK, builder->FindInterface(nullptr, nullptr, plain, IID_IAMCrossbar,
                                         reinterpret_cast<void**>(&noCrossbar)));
}

}  // namespace
