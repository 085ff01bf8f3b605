// The V4L2 camera filter against a fake device behind the seam.
#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <sys/mman.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "platform/base/debug.h"
#include "platform/com/moniker.h"
#include "platform/dshow/baseclasses.h"
#include "platform/dshow/devices.h"
#include "tests/platform/dshow/devices/camera_page_driver.h"
#include "tests/platform/dshow/graph_helpers.h"
#include "tests/support/hresult.h"

namespace {

// One USB camera at /dev/video0 (YUYV 640x480 at 30 fps, BGR3 320x240 at 15, and an H264 format
// the filter leaves out) and a metadata node at /dev/video1. Each dequeued buffer holds its
// sequence number in the first four bytes.
class FakeCamera : public tx::dshow::V4l2Seam {
 public:
  // Both nodes are offered on purpose: it is up to the code under test to find out that the second
  // one is not a camera.
  std::vector<std::string> ListNodes() override { return {"/dev/video0", "/dev/video1"}; }
  // Fills in the IDs for either node, but the result says they count for the camera node only.
  bool UsbIds(const std::string& node, uint16_t* vid, uint16_t* pid) override {
    *vid = 0x046D;
    *pid = 0x0825;
    return node == "/dev/video0";
  }
  // Records the flags before anything can fail, so refused opens are recorded too. Each success
  // gets a new number, and openCount falls back to 0 only if every descriptor is closed.
  int Open(const char* path, int flags) override {
    std::lock_guard<std::mutex> hold(lock);
    openFlags.push_back(flags);
    // The comma sets errno first and then returns -1, as the system call would. The same form is
    // used throughout this class.
    if (failOpen) return errno = ENOENT, -1;
    int fd = nextFd++;
    nodes[fd] = path;
    ++openCount;
    return fd;
  }
  int Close(int fd) override {
    std::lock_guard<std::mutex> hold(lock);
    // A forgotten descriptor makes any later Ioctl on it fail with EBADF, so use after close shows
    // up.
    nodes.erase(fd);
    --openCount;
    return 0;
  }
  // Answers in a fixed order: a closed descriptor first, then the failure a test has asked for,
  // then the normal reply. The lock is needed because the camera's thread and the test both get
  // here.
  int Ioctl(int fd, unsigned long request, void* arg) override {
    std::lock_guard<std::mutex> hold(lock);
    if (!nodes.count(fd)) return errno = EBADF, -1;
    const bool camera = nodes[fd] == "/dev/video0";
    if (request == failRequest) return errno = failErrno, -1;
    switch (request) {
      case VIDIOC_QUERYCAP: {
        auto* cap = static_cast<v4l2_capability*>(arg);
        std::memset(cap, 0, sizeof *cap);
        std::string name = camera ? card : card + " meta";
        // At most 31 of the 32 bytes are copied; the memset above has left the last one zero, so
        // the name is always terminated.
        std::memcpy(cap->card, name.data(), std::min(name.size(), sizeof cap->card - 1));
        // capabilities describes the whole device and is the same for both nodes; device_caps
        // describes this node alone. Code that looked only at the first would take the metadata
        // node for a camera.
        cap->capabilities =
            V4L2_CAP_DEVICE_CAPS | V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
        cap->device_caps = (camera ? V4L2_CAP_VIDEO_CAPTURE : V4L2_CAP_META_CAPTURE) | V4L2_CAP_STREAMING;
        return 0;
      }
      case VIDIOC_ENUM_FMT: {
        auto* d = static_cast<v4l2_fmtdesc*>(arg);
        static const uint32_t formats[] = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_H264, V4L2_PIX_FMT_BGR24};
        // EINVAL is how V4L2 marks the end of a list. The frame sizes and intervals below end the
        // same way after one entry.
        if (d->index >= 3) return errno = EINVAL, -1;
        d->pixelformat = formats[d->index];
        return 0;
      }
      case VIDIOC_ENUM_FRAMESIZES: {
        auto* s = static_cast<v4l2_frmsizeenum*>(arg);
        if (s->index > 0) return errno = EINVAL, -1;
        s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        s->discrete.width = s->pixel_format == V4L2_PIX_FMT_YUYV ? 640 : 320;
        s->discrete.height = s->pixel_format == V4L2_PIX_FMT_YUYV ? 480 : 240;
        return 0;
      }
      case VIDIOC_ENUM_FRAMEINTERVALS: {
        auto* i = static_cast<v4l2_frmivalenum*>(arg);
        if (i->index > 0) return errno = EINVAL, -1;
        i->type = V4L2_FRMIVAL_TYPE_DISCRETE;
        // An interval is a fraction of a second: 1/30 for YUYV and 1/15 for the others.
        i->discrete = {1, i->pixel_format == V4L2_PIX_FMT_YUYV ? 30u : 15u};
        return 0;
      }
      case VIDIOC_QUERYCTRL: {
        auto* q = static_cast<v4l2_queryctrl*>(arg);
        // An ID missing from the map is a control the device does not have. Tests take controls
        // away by changing the map.
        if (!ranges.count(q->id)) return errno = EINVAL, -1;
        auto r = ranges[q->id];
        q->minimum = r[0];
        q->maximum = r[1];
        q->step = 1;
        q->default_value = r[2];
        q->flags = 0;
        return 0;
      }
      case VIDIOC_G_CTRL: {
        auto* c = static_cast<v4l2_control*>(arg);
        if (!values.count(c->id)) return errno = EINVAL, -1;
        c->value = values[c->id];
        return 0;
      }
      case VIDIOC_S_CTRL: {
        auto* c = static_cast<v4l2_control*>(arg);
        if (!values.count(c->id)) return errno = EINVAL, -1;
        // Stored without a range check, so a test sees exactly what the filter sent.
        values[c->id] = c->value;
        return 0;
      }
      case VIDIOC_S_FMT: {
        auto* f = static_cast<v4l2_format*>(arg);
        // The call still returns 0, as V4L2 allows a driver to change the request. The caller has
        // to compare the format it gets back.
        if (refuseFormat) f->fmt.pix.pixelformat = V4L2_PIX_FMT_MJPEG;  // a driver that picks another
        // Width, height and bytes per pixel are remembered because the buffers requested later are
        // sized from them: 640 * 2 * 480 = 614400 bytes for YUYV.
        bpp = f->fmt.pix.pixelformat == V4L2_PIX_FMT_YUYV ? 2 : 3;
        width = static_cast<int>(f->fmt.pix.width);
        height = static_cast<int>(f->fmt.pix.height);
        f->fmt.pix.bytesperline = static_cast<uint32_t>(width * bpp);
        f->fmt.pix.sizeimage = static_cast<uint32_t>(width * bpp * height);
        pixelformat = f->fmt.pix.pixelformat;
        return 0;
      }
      case VIDIOC_S_PARM:
        return 0;
      case VIDIOC_REQBUFS: {
        auto* r = static_cast<v4l2_requestbuffers*>(arg);
        // Replaces all earlier buffers, so pointers handed out by Mmap end here. A count of 0
        // leaves none. The queue is cleared because its indexes belonged to the old set.
        buffers.assign(r->count, std::vector<BYTE>(static_cast<size_t>(width) * bpp * height));
        queued.clear();
        return 0;
      }
      case VIDIOC_QUERYBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        if (b->index >= buffers.size()) return errno = EINVAL, -1;
        b->length = static_cast<uint32_t>(buffers[b->index].size());
        // The offset only carries the index: buffer 2 gets 8192, and Mmap divides by 4096 to find
        // it again.
        b->m.offset = b->index * 4096;
        return 0;
      }
      case VIDIOC_QBUF:
        queued.push_back(static_cast<v4l2_buffer*>(arg)->index);
        return 0;
      case VIDIOC_DQBUF: {
        if (unplugged) return errno = ENODEV, -1;
        // Nothing queued means nothing to hand back, so the answer is EAGAIN, as from a descriptor
        // that does not block.
        if (queued.empty()) return errno = EAGAIN, -1;
        auto* b = static_cast<v4l2_buffer*>(arg);
        // Buffers come back in the order they were queued. One that is not queued again is never
        // filled again.
        b->index = queued.front();
        queued.pop_front();
        auto& buf = buffers[b->index];
        std::memset(buf.data(), 0x40, buf.size());
        // Written over the filler, so the start of the picture holds the same number as the
        // sequence field, and the bytes after it stay 0x40.
        std::memcpy(buf.data(), &sequence, sizeof sequence);
        b->bytesused = static_cast<uint32_t>(buf.size());
        b->sequence = sequence++;
        return 0;
      }
      case VIDIOC_STREAMON:
        streaming = true;
        return 0;
      case VIDIOC_STREAMOFF:
        streaming = false;
        return 0;
    }
    return errno = ENOTTY, -1;
  }
  // Fails with MAP_FAILED, not null, as mmap does. The length must be exactly the one reported by
  // VIDIOC_QUERYBUF.
  void* Mmap(void*, size_t length, int, int, int, int64_t offset) override {
    std::lock_guard<std::mutex> hold(lock);
    if (failMmap) return errno = failErrno, MAP_FAILED;
    size_t index = static_cast<size_t>(offset / 4096);
    if (index >= buffers.size() || length != buffers[index].size()) return MAP_FAILED;
    ++mapped;
    // Hands out the buffer's own memory, so what VIDIOC_DQBUF writes is visible through the
    // mapping at once.
    return buffers[index].data();
  }
  int Munmap(void*, size_t) override {
    std::lock_guard<std::mutex> hold(lock);
    --mapped;
    return 0;
  }
  // A frame is ready every 10 ms, as a camera paces them.
  int Poll(int, short, int timeoutMs) override {
    // Sleeps before taking the lock, so the test and other calls can get in while the camera
    // waits.
    tx::Clock::SleepFor(std::chrono::milliseconds(std::min(timeoutMs, 10)));
    std::lock_guard<std::mutex> hold(lock);
    if (unplugged) return -1;
    // A frame is ready only while streaming and with a buffer queued; otherwise the wait counts as
    // a timeout.
    return streaming && !queued.empty() ? 1 : 0;
  }

  // Guards the state below. Tests take it when they read or change that state while the camera's
  // thread may be running.
  std::mutex lock;
  std::string card = "Fake Webcam C270";
  std::vector<int> openFlags;
  // The initial 0 matches no request the filter makes, so it switches the failure off.
  unsigned long failRequest = 0;  // this ioctl fails with failErrno
  bool failMmap = false;
  int failErrno = 0;
  std::map<int, std::string> nodes;
  int nextFd = 10, openCount = 0, mapped = 0;
  bool failOpen = false, refuseFormat = false, unplugged = false, streaming = false;
  int width = 0, height = 0, bpp = 2;
  uint32_t pixelformat = 0, sequence = 0;
  std::vector<std::vector<BYTE>> buffers;
  std::deque<uint32_t> queued;
  // Minimum, maximum and default of each control, in that order. This map decides which controls
  // exist; the one below holds their current values.
  std::map<uint32_t, std::array<int32_t, 3>> ranges{{V4L2_CID_BRIGHTNESS, {0, 255, 128}},
                                                    {V4L2_CID_EXPOSURE_AUTO, {0, 3, 3}},
                                                    {V4L2_CID_EXPOSURE_ABSOLUTE, {3, 2047, 250}}};
  std::map<uint32_t, int32_t> values{{V4L2_CID_BRIGHTNESS, 100},
                                     {V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_APERTURE_PRIORITY},
                                     {V4L2_CID_EXPOSURE_ABSOLUTE, 250}};
};

// Puts the fake camera behind the seam and turns the synthetic ones off, so the video category can
// list nothing but the fake.
class V4l2Camera : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TX_SYNTHETIC_CAMERAS", "0", 1);
    tx::dshow::SetV4l2Seam(&fake);
  }
  void TearDown() override { tx::dshow::SetV4l2Seam(nullptr); }

  // Goes the way a client does: enumerate, read the bag, bind. Returns null when nothing is
  // listed, and checks on the way that there is no second device.
  CComPtr<IBaseFilter> Camera(std::u16string* name = nullptr, std::u16string* path = nullptr) {
    CComPtr<ICreateDevEnum> devices;
    EXPECT_EQ(S_OK, devices.CoCreateInstance(CLSID_SystemDeviceEnum));
    CComPtr<IEnumMoniker> monikers;
    EXPECT_EQ(S_OK, devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0));
    CComPtr<IMoniker> moniker;
    if (!monikers || monikers->Next(1, &moniker, nullptr) != S_OK) return {};
    CComPtr<IMoniker> second;
    EXPECT_EQ(S_FALSE, monikers->Next(1, &second, nullptr)) << "the metadata node is not a camera";
    CComPtr<IPropertyBag> bag;
    moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag));
    for (auto [key, out] : {std::pair{u"FriendlyName", name}, std::pair{u"DevicePath", path}}) {
      VARIANT v;
      VariantInit(&v);
      // A caller who does not want a value passes null, and the read is skipped. VariantClear
      // below is still correct then, since the variant was initialised.
      if (out && bag->Read(key, &v, nullptr) == S_OK)
        *out = std::u16string(v.bstrVal, SysStringLen(v.bstrVal));
      VariantClear(&v);
    }
    CComPtr<IBaseFilter> camera;
    moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&camera));
    return camera;
  }

  // Filters made in a test body are released before TearDown clears the seam, so their last calls
  // still arrive here.
  FakeCamera fake;
};

TEST_F(V4l2Camera, ListedWithCardNameUsbPathAndDriverFormats) {
  std::u16string name, path;
  CComPtr<IBaseFilter> camera = Camera(&name, &path);
  ASSERT_TRUE(camera);
  EXPECT_EQ(u"Fake Webcam C270", name);
  EXPECT_NE(std::u16string::npos, path.find(u"usb#vid_046d&pid_0825")) << tx::ToUtf8(path);

  CComQIPtr<IAMStreamConfig> config(PinOf(camera, u"Capture"));
  int count = 0, size = 0;
  ASSERT_EQ(S_OK, config->GetNumberOfCapabilities(&count, &size));
  ASSERT_EQ(2, count) << "H264 is left out";
  EXPECT_EQ(128, size);
  struct Want {
    GUID subtype;
    LONG width;
    REFERENCE_TIME frame;
  };
  // Frame times are in units of 100 ns, rounded down: 10000000 / 30 = 333333 and 10000000 / 15 =
  // 666666. The order is the driver's, with the gap left by H264 closed.
  const Want want[] = {{MEDIASUBTYPE_YUY2, 640, 333333}, {MEDIASUBTYPE_RGB24, 320, 666666}};
  for (int i = 0; i < 2; ++i) {
    AM_MEDIA_TYPE* mt = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps;
    ASSERT_EQ(S_OK, config->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&caps)));
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
    EXPECT_EQ(want[i].subtype, mt->subtype) << i;
    EXPECT_EQ(want[i].width, vih->bmiHeader.biWidth) << i;
    EXPECT_EQ(want[i].frame, vih->AvgTimePerFrame) << i;
    DeleteMediaType(mt);
  }
}

TEST_F(V4l2Camera, ControlsMapOntoV4l2Controls) {
  CComPtr<IBaseFilter> camera = Camera();
  ASSERT_TRUE(camera);
  CComQIPtr<IAMVideoProcAmp> amp(camera);
  LONG value = 0, flags = 0;
  ASSERT_EQ(S_OK, amp->Get(VideoProcAmp_Brightness, &value, &flags));
  EXPECT_EQ(100, value);
  ASSERT_EQ(S_OK, amp->Set(VideoProcAmp_Brightness, 200, VideoProcAmp_Flags_Manual));
  EXPECT_EQ(200, fake.values[V4L2_CID_BRIGHTNESS]);
  // The fake has no gamma control, so the property is reported as unsupported and not with an
  // invented value.
  EXPECT_EQ(E_PROP_ID_UNSUPPORTED, amp->Get(VideoProcAmp_Gamma, &value, &flags));

  CComQIPtr<IAMCameraControl> cam(camera);
  LONG min, max, step, def, caps;
  ASSERT_EQ(S_OK, cam->GetRange(CameraControl_Exposure, &min, &max, &step, &def, &caps));
  EXPECT_EQ(-12, min) << "300 microseconds is about 2^-12 s";
  // The driver's maximum of 2047 units of 100 microseconds is 0.2047 s, and log2 of that is about
  // -2.3, which rounds to -2.
  EXPECT_EQ(-2, max);
  EXPECT_EQ(3, caps);
  ASSERT_EQ(S_OK, cam->Get(CameraControl_Exposure, &value, &flags));
  // The fake starts in aperture priority, where the device picks the exposure time itself, and
  // that counts as automatic.
  EXPECT_EQ(CameraControl_Flags_Auto, flags);
  // One call has to change two driver controls: the mode goes to manual and the time is set. 2^-5
  // s is 0.03125 s, or 312.5 units, rounded to 313.
  ASSERT_EQ(S_OK, cam->Set(CameraControl_Exposure, -5, CameraControl_Flags_Manual));
  EXPECT_EQ(V4L2_EXPOSURE_MANUAL, fake.values[V4L2_CID_EXPOSURE_AUTO]);
  EXPECT_EQ(313, fake.values[V4L2_CID_EXPOSURE_ABSOLUTE]) << "2^-5 s in 100 us units";
}

TEST_F(V4l2Camera, TheSettingsPagesShowTheDriversControlsAndSetThemAtOnce) {
  CComPtr<IBaseFilter> camera = Camera();
  ASSERT_TRUE(camera);
  ASSERT_EQ(txtest::CameraPagesOf(camera),
            (std::vector<GUID>{tx::dshow::CLSID_TxVideoProcAmpPage, tx::dshow::CLSID_TxCameraControlPage}));
  {
    // The inner scope closes this page before the second one is opened.
    txtest::CameraPage amp(camera, tx::dshow::CLSID_TxVideoProcAmpPage);
    ASSERT_TRUE(amp.Window());
    EXPECT_FALSE(amp.HasRow(VideoProcAmp_Contrast)) << "the driver has no such control";
    EXPECT_EQ(SendMessageW(amp.Slider(VideoProcAmp_Brightness), TBM_GETPOS, 0, 0), 100);
    // Moving the slider must reach the driver straight away; nothing is applied or confirmed
    // before the value is checked.
    amp.Drag(VideoProcAmp_Brightness, 42);
    EXPECT_EQ(42, fake.values[V4L2_CID_BRIGHTNESS]);
  }
  txtest::CameraPage control(camera, tx::dshow::CLSID_TxCameraControlPage);
  ASSERT_TRUE(control.Window());
  // The automatic check boxes are numbered from a base by property, so the sum is the box that
  // belongs to exposure.
  const int nAuto = tx::dshow::kCameraPageAuto + CameraControl_Exposure;
  EXPECT_TRUE(control.Checked(nAuto));
  // The box was ticked, so the click clears it and must put the driver into manual mode.
  control.Click(nAuto);
  EXPECT_EQ(V4L2_EXPOSURE_MANUAL, fake.values[V4L2_CID_EXPOSURE_AUTO]);
  // The slider uses the same powers of two as the interface, so -5 gives 313 here as well.
  control.Drag(CameraControl_Exposure, -5);
  EXPECT_EQ(313, fake.values[V4L2_CID_EXPOSURE_ABSOLUTE]);
}

TEST_F(V4l2Camera, ACameraWithoutControlsHasNoSettingsPages) {
  // Has to come before the camera is made, so that every VIDIOC_QUERYCTRL it sends is refused.
  fake.ranges.clear();
  CComPtr<IBaseFilter> camera = Camera();
  ASSERT_TRUE(camera);
  EXPECT_TRUE(txtest::CameraPagesOf(camera).empty());
}

// Connects the camera through a grabber to a null renderer and fetches the control and event
// interfaces. It chooses no format, so the camera's own current one is used, and it does not start
// the graph.
struct Graph {
  CountingCallback cb;  // outlives the grabber that holds it
  explicit Graph(IBaseFilter* camera) {
    graph.CoCreateInstance(CLSID_FilterGraph);
    grabber = Create(CLSID_SampleGrabber);
    null = Create(CLSID_NullRenderer);
    CComQIPtr<ISampleGrabber>(grabber)->SetCallback(&cb, 1);
    graph->AddFilter(camera, u"camera");
    graph->AddFilter(grabber, u"grabber");
    graph->AddFilter(null, u"null");
    EXPECT_EQ(S_OK, graph->ConnectDirect(PinOf(camera, u"Capture"), PinOf(grabber, u"In"), nullptr));
    EXPECT_EQ(S_OK, graph->ConnectDirect(PinOf(grabber, u"Out"), PinOf(null, u"In"), nullptr));
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events));
  }
  CComPtr<IGraphBuilder> graph;
  CComPtr<IBaseFilter> grabber, null;
  CComPtr<IMediaControl> control;
  CComPtr<IMediaEventEx> events;
};

// Checks both ends of a run: full YUYV frames while it lasts, and afterwards streaming switched
// off and no buffer left mapped.
TEST_F(V4l2Camera, StreamsMmapBuffersAndReleasesThemOnStop) {
  CComPtr<IBaseFilter> camera = Camera();
  ASSERT_TRUE(camera);
  Graph g(camera);
  ASSERT_HR_OK(g.control->Run());
  EXPECT_EQ(static_cast<uint32_t>(V4L2_PIX_FMT_YUYV), fake.pixelformat);
  EXPECT_TRUE(WaitUntil([&] { return g.cb.buffers >= 5; }));
  EXPECT_EQ(640 * 2 * 480, g.cb.lastLength.load());
  EXPECT_EQ(S_OK, g.control->Stop());
  std::lock_guard<std::mutex> hold(fake.lock);
  EXPECT_FALSE(fake.streaming);
  EXPECT_EQ(0, fake.mapped);
}

TEST_F(V4l2Camera, RgbFramesAreTurnedBottomUp) {
  CComPtr<IBaseFilter> camera = Camera();
  ASSERT_TRUE(camera);
  CComQIPtr<IAMStreamConfig> config(PinOf(camera, u"Capture"));
  AM_MEDIA_TYPE* mt = nullptr;
  VIDEO_STREAM_CONFIG_CAPS caps;
  // Index 1 is the driver's BGR3 format at 320x240. It is set before the connection, which settles
  // the type.
  ASSERT_EQ(S_OK, config->GetStreamCaps(1, &mt, reinterpret_cast<BYTE*>(&caps)));
  ASSERT_EQ(S_OK, config->SetFormat(mt));
  DeleteMediaType(mt);
  // A plain pointer for looking at the sink; it is good only as long as sinkFilter keeps the
  // filter alive.
  CCheckSink* sink = nullptr;
  CComPtr<IBaseFilter> sinkFilter = CCheckSink::Make(MEDIASUBTYPE_RGB24, &sink);
  CComPtr<IGraphBuilder> graph;
  graph.CoCreateInstance(CLSID_FilterGraph);
  graph->AddFilter(camera, u"camera");
  graph->AddFilter(sinkFilter, u"sink");
  ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(camera, u"Capture"), PinOf(sinkFilter, u"In"), nullptr));
  CComQIPtr<IMediaControl> control(graph);
  control->Run();
  ASSERT_TRUE(WaitUntil([&] { return sink->rendered >= 1; }));
  control->Stop();
  std::vector<BYTE> last = sink->Last();
  ASSERT_EQ(320u * 3 * 240, last.size());
  // The sequence number sat at the start of the driver's top row: it is now the last row.
  uint32_t sequence = 0xFFFFFFFF;
  // A row has 320 * 3 = 960 bytes, so the last of the 240 rows starts at 239 * 960 = 229440.
  std::memcpy(&sequence, last.data() + 239 * 960, 4);
  // A few frames at 10 ms each give a small number, while four filler bytes would read as
  // 0x40404040. The limit therefore tells a turned picture from one left as it was.
  EXPECT_LT(sequence, 100u);
  EXPECT_EQ(0x40, last[0]);
}

TEST_F(V4l2Camera, ADriverThatPicksAnotherFormatFailsThePause) {
  CComPtr<IBaseFilter> camera = Camera();
  ASSERT_TRUE(camera);
  Graph g(camera);
  // Set after the connection, so the filter meets the other format only when it prepares to
  // stream.
  fake.refuseFormat = true;
  EXPECT_HR_FAILED(g.control->Run());
  g.control->Stop();
}

TEST_F(V4l2Camera, UnpluggedMidStreamEndsWithDeviceLost) {
  CComPtr<IBaseFilter> camera = Camera();
  ASSERT_TRUE(camera);
  Graph g(camera);
  g.control->Run();
  ASSERT_TRUE(WaitUntil([&] { return g.cb.buffers >= 1; }));
  {
    // The camera's thread is polling at this moment, so the flag is changed under the lock. From
    // then on Poll returns -1 and VIDIOC_DQBUF gives ENODEV.
    std::lock_guard<std::mutex> hold(fake.lock);
    fake.unplugged = true;
  }
  bool lost = false, aborted = false;
  // Accepts the two events in either order and skips others. The limits on count and waiting time
  // keep a missing event from hanging the test.
  for (int i = 0; i < 10 && !(lost && aborted); ++i) {
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    if (g.events->GetEvent(&code, &p1, &p2, 2000) != S_OK) break;
    lost |= code == EC_DEVICE_LOST;
    aborted |= code == EC_ERRORABORT;
  }
  EXPECT_TRUE(lost);
  EXPECT_TRUE(aborted);
  EXPECT_EQ(S_OK, g.control->Stop());
}

TEST_F(V4l2Camera, OpenFailureFailsTheBind) {
  // Set before the listing, because the enumerator opens the node itself to see what it is.
  fake.failOpen = true;
  CComPtr<ICreateDevEnum> devices;
  devices.CoCreateInstance(CLSID_SystemDeviceEnum);
  CComPtr<IEnumMoniker> monikers;
  EXPECT_EQ(S_FALSE, devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0))
      << "a node that cannot be opened is not listed";
}

TEST_F(V4l2Camera, TheDescriptorClosesWithTheFilter) {
  {
    CComPtr<IBaseFilter> camera = Camera();
    ASSERT_TRUE(camera);
    // Exactly one: the descriptor used for listing has been closed again, and the filter holds its
    // own.
    EXPECT_EQ(1, fake.openCount);
  }
  EXPECT_EQ(0, fake.openCount);
}

TEST_F(V4l2Camera, CardNamesAreUtf8) {
  // The 30 letters and the half character make 31 bytes, all that fits in the card field before
  // its terminator. The last literal is split because a hex escape would otherwise swallow the "e"
  // that follows it.
  struct Case {
    std::string card;
    std::u16string name;
  } cases[] = {
      {"Caméra intégrée", u"Caméra intégrée"},
      // The driver cut a long name inside its last character: 30 bytes and half of an "é".
      {std::string(30, 'x') + "\xC3", std::u16string(30, u'x')},
      {"Int\xE9"
       "gr\xE9"
       "e",
       u"Int\uFFFDgr\uFFFDe"},  // not UTF-8: a replacement, not a stray letter
  };
  for (const Case& c : cases) {
    fake.card = c.card;
    std::u16string name;
    // Only the name matters, so the returned filter is dropped at once. The next case enumerates
    // again and reads the new card name.
    Camera(&name);
    EXPECT_EQ(c.name, name) << tx::ToUtf8(name);
  }
}

TEST_F(V4l2Camera, TheNodeIsOpenedCloseOnExec) {
  CComPtr<IBaseFilter> camera = Camera();
  ASSERT_TRUE(camera);
  // Without this check the loop below would pass when nothing had been opened.
  ASSERT_FALSE(fake.openFlags.empty());
  // O_CLOEXEC keeps a program started later from inheriting the descriptor and holding the camera
  // open.
  for (int flags : fake.openFlags) EXPECT_TRUE(flags & O_CLOEXEC) << "flags " << flags;
}

// Makes one device call fail per case while the graph pauses, and expects three things: the error
// code that fits the errno, everything mapped or started given back, and a trace line that names
// the call.
TEST_F(V4l2Camera, AFailedDeviceCallKeepsItsCauseAndIsTraced) {
  constexpr HRESULT kBusy = HRESULT_FROM_WIN32(ERROR_BUSY);
  struct Case {
    unsigned long request;  // 0: the mmap fails
    const char* call;
    int error;
    HRESULT result;
  } cases[] = {
      {VIDIOC_S_FMT, "VIDIOC_S_FMT", EBUSY, kBusy},  // another program streams from it
      {VIDIOC_REQBUFS, "VIDIOC_REQBUFS", EBUSY, kBusy},
      {VIDIOC_REQBUFS, "VIDIOC_REQBUFS", ENOMEM, E_OUTOFMEMORY},
      {0, "mmap", ENOMEM, E_OUTOFMEMORY},
      {VIDIOC_STREAMON, "VIDIOC_STREAMON", EBUSY, kBusy},
      {VIDIOC_STREAMON, "VIDIOC_STREAMON", EIO, E_FAIL},
      {VIDIOC_S_FMT, "VIDIOC_S_FMT", EINVAL, VFW_E_INVALIDMEDIATYPE},
  };
  std::mutex traceLock;
  std::u16string trace;
  // The sink may be called from the camera's thread as well as this one, so the text has a lock of
  // its own.
  tx::DebugSink previous = tx::SetDebugSink([&](std::u16string_view text) {
    std::lock_guard<std::mutex> hold(traceLock);
    trace += text;
  });
  for (const Case& c : cases) {
    CComPtr<IBaseFilter> camera = Camera();
    ASSERT_TRUE(camera);
    // The graph is connected before the failure is switched on, so only the step to paused can
    // meet it.
    Graph g(camera);
    {
      std::lock_guard<std::mutex> hold(fake.lock);
      fake.failRequest = c.request;
      fake.failMmap = c.request == 0;
      fake.failErrno = c.error;
    }
    {
      std::lock_guard<std::mutex> hold(traceLock);
      // Starts each case with an empty text, so a match below cannot come from the case before.
      trace.clear();
    }
    // Pausing is enough: the format, the buffers and the start of streaming are all dealt with in
    // this step, and its result is the one under test.
    HRESULT hr = g.control->Pause();
    EXPECT_EQ(c.result, hr) << c.call << " errno " << c.error << ": 0x" << std::hex << hr;
    g.control->Stop();
    {
      std::lock_guard<std::mutex> hold(fake.lock);
      // Switched off again before the next case lists and opens the device.
      fake.failRequest = 0;
      fake.failMmap = false;
      EXPECT_EQ(0, fake.mapped) << c.call << ": buffers were given back";
      EXPECT_FALSE(fake.streaming) << c.call;
    }
    std::lock_guard<std::mutex> hold(traceLock);
    std::string text = tx::ToUtf8(trace);
    EXPECT_NE(std::string::npos,
              text.find(std::string(c.call) + " on /dev/video0 failed: errno " + std::to_string(c.error)))
        << text;
  }
  // The sink refers to the local lock and text, so the earlier one is put back before they go out
  // of scope.
  tx::SetDebugSink(previous);
}

}  // namespace
