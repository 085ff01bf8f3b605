// The V4L2 camera filter: formats from the driver's lists, mmap streaming, and the picture and
// camera controls mapped onto V4L2 controls. Every device call goes through the seam.
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/base/debug.h"
#include "platform/base/format.h"
#include "platform/base/wstr.h"
#include "platform/dshow/camera_pages.h"
#include "platform/dshow/capture_controls.h"
#include "platform/dshow/capture_pin.h"
#include "platform/dshow/device_list.h"
#include "platform/dshow/v4l2_nodes.h"
#include "platform/kernel/clock.h"

namespace tx::dshow {
namespace {

TX_GUID(CLSID_TxV4l2Camera, 0x7A3C4E10, 0x2B6F, 0x4D1A, 0x9C, 0x55, 0x61, 0x0E, 0x3D, 0x8A, 0x42, 0x03);

class RealV4l2 : public V4l2Seam {
 public:
  std::vector<std::string> ListNodes() override {
    std::vector<std::string> nodes;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
      std::string name = entry.path().filename().string();
      if (name.rfind("video", 0) == 0) nodes.push_back(entry.path().string());
    }
    std::sort(nodes.begin(), nodes.end());
    return nodes;
  }
  bool UsbIds(const std::string& node, uint16_t* vid, uint16_t* pid) override {
    std::string base = std::filesystem::path(node).filename().string();
    return SysfsUsbIds("/sys/class/video4linux/" + base + "/device/..", vid, pid);
  }
  int Open(const char* path, int flags) override { return ::open(path, flags); }
  int Close(int fd) override { return ::close(fd); }
  int Ioctl(int fd, unsigned long request, void* arg) override {
    int rc;
    do rc = ::ioctl(fd, request, arg);
    while (rc == -1 && errno == EINTR);
    return rc;
  }
  void* Mmap(void* start, size_t length, int prot, int flags, int fd, int64_t offset) override {
    return ::mmap(start, length, prot, flags, fd, offset);
  }
  int Munmap(void* start, size_t length) override { return ::munmap(start, length); }
  int Poll(int fd, short events, int timeoutMs) override {
    pollfd p{fd, events, 0};
    int rc = ::poll(&p, 1, timeoutMs);
    if (rc > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return -1;
    return rc;
  }
};

RealV4l2 g_realSeam;
std::atomic<V4l2Seam*> g_seam{nullptr};

// Every node is opened close-on-exec: a program the filter's host starts must not keep the camera.
constexpr int kOpenFlags = O_RDWR | O_NONBLOCK | O_CLOEXEC;

// A device call that failed, traced with its errno at once (before another call can change it),
// and answered with a result that keeps the cause where there is one: a camera that another
// program streams from says busy, not out of memory.
HRESULT DeviceFailure(const char* call, const std::string& node, HRESULT otherwise) {
  const int error = errno;
  OutputDebugStringA(tx::FormatNarrow("V4L2: %s on %s failed: errno %d (%s)\n", call, node.c_str(), error,
                                      std::strerror(error))
                         .c_str());
  switch (error) {
    case EBUSY:
      return HRESULT_FROM_WIN32(ERROR_BUSY);
    case ENOMEM:
      return E_OUTOFMEMORY;
    case EACCES:
    case EPERM:
      return E_ACCESSDENIED;
    case ENODEV:
    case ENXIO:
      return kDeviceGone;
    default:
      return otherwise;
  }
}

std::string CardName(const v4l2_capability& cap) {
  char card[sizeof cap.card + 1] = {};
  std::memcpy(card, cap.card, sizeof cap.card);
  return card;
}

bool CapturesVideo(const v4l2_capability& cap) {
  uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  return (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
}

GUID SubtypeOf(uint32_t fourcc) {
  switch (fourcc) {
    case V4L2_PIX_FMT_YUYV:
      return MEDIASUBTYPE_YUY2;
    case V4L2_PIX_FMT_MJPEG:
      return MEDIASUBTYPE_MJPG;
    case V4L2_PIX_FMT_BGR24:
    case V4L2_PIX_FMT_RGB24:
      return MEDIASUBTYPE_RGB24;
    case V4L2_PIX_FMT_BGR32:
    case V4L2_PIX_FMT_XBGR32:
      return MEDIASUBTYPE_RGB32;
    default:
      return GUID_NULL;
  }
}

struct V4l2Format {
  uint32_t fourcc;
  int width, height;
  REFERENCE_TIME frameTime;
};

class CV4l2Camera;

class CV4l2Pin : public CCapturePin {
 public:
  CV4l2Pin(HRESULT* phr, CSource* filter, V4l2Seam* seam, int fd, std::string node,
           std::vector<V4l2Format> formats, std::vector<Capability> caps)
      : CCapturePin(phr, filter, u"Capture", PIN_CATEGORY_CAPTURE, std::move(caps)),
        m_seam(seam),
        m_fd(fd),
        m_node(std::move(node)),
        m_formats(std::move(formats)) {}
  ~CV4l2Pin() override { StopDevice(); }

  HRESULT Active() override {
    HRESULT hr = StartDevice();
    if (FAILED(hr)) return hr;
    hr = CCapturePin::Active();
    if (FAILED(hr)) StopDevice();
    return hr;
  }
  HRESULT Inactive() override {
    HRESULT hr = CCapturePin::Inactive();
    StopDevice();
    return hr;
  }

  HRESULT FillBuffer(IMediaSample*) override { return E_UNEXPECTED; }

  HRESULT DoBufferProcessingLoop() override {
    OnThreadStartPlay();
    bool lost = false;
    DWORD command = CMD_RUN;
    do {
      while (!CheckRequest(&command)) {
        if (lost) {
          tx::Clock::SleepFor(std::chrono::milliseconds(5));
          continue;
        }
        int ready = m_seam->Poll(m_fd, POLLIN, 100);
        if (ready == 0) continue;
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        if (ready < 0 || m_seam->Ioctl(m_fd, VIDIOC_DQBUF, &buf) < 0) {
          if (ready > 0 && errno == EAGAIN) continue;
          // The camera went away (unplugged, or the driver gave up).
          lost = true;
          DeliverEndOfStream();
          m_pFilter->NotifyEvent(EC_DEVICE_LOST, 0, 0);
          m_pFilter->NotifyEvent(EC_ERRORABORT, kDeviceGone, 0);
          continue;
        }
        HRESULT hr = DeliverBuffer(buf);
        m_seam->Ioctl(m_fd, VIDIOC_QBUF, &buf);
        // A live camera drops the frame a filter between states refuses, and keeps capturing.
        if (hr != S_OK && hr != VFW_E_WRONG_STATE) return S_OK;
      }
      if (command == CMD_RUN || command == CMD_PAUSE) {
        Reply(S_OK);
      } else if (command != CMD_STOP) {
        Reply(static_cast<DWORD>(E_UNEXPECTED));
      }
    } while (command != CMD_STOP);
    return S_FALSE;
  }

 private:
  const V4l2Format* Current() {
    CMediaType mt = StreamType();
    int index = FindCapability(mt);
    return index < 0 ? nullptr : &m_formats[index];
  }

  HRESULT StartDevice() {
    const V4l2Format* f = Current();
    if (!f) return VFW_E_NOT_CONNECTED;
    m_active = *f;
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = static_cast<uint32_t>(f->width);
    fmt.fmt.pix.height = static_cast<uint32_t>(f->height);
    fmt.fmt.pix.pixelformat = f->fourcc;
    fmt.fmt.pix.field = V4L2_FIELD_NONE;
    if (m_seam->Ioctl(m_fd, VIDIOC_S_FMT, &fmt) < 0)
      return DeviceFailure("VIDIOC_S_FMT", m_node, VFW_E_INVALIDMEDIATYPE);
    // The driver may answer another format; only the one asked for is usable.
    if (fmt.fmt.pix.pixelformat != f->fourcc || static_cast<int>(fmt.fmt.pix.width) != f->width ||
        static_cast<int>(fmt.fmt.pix.height) != f->height)
      return VFW_E_INVALIDMEDIATYPE;
    m_bytesPerLine = fmt.fmt.pix.bytesperline ? static_cast<int>(fmt.fmt.pix.bytesperline) : 0;
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    CMediaType mt = StreamType();
    REFERENCE_TIME frameTime = f->frameTime;
    if (mt.cbFormat >= sizeof(VIDEOINFOHEADER))
      frameTime = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->AvgTimePerFrame;
    parm.parm.capture.timeperframe.numerator = static_cast<uint32_t>(frameTime);
    parm.parm.capture.timeperframe.denominator = static_cast<uint32_t>(UNITS);
    m_seam->Ioctl(m_fd, VIDIOC_S_PARM, &parm);  // a fixed-rate camera refuses; that is fine
    v4l2_requestbuffers req{};
    req.count = 4;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (m_seam->Ioctl(m_fd, VIDIOC_REQBUFS, &req) < 0)
      return DeviceFailure("VIDIOC_REQBUFS", m_node, E_OUTOFMEMORY);
    if (req.count < 2) return StopWith(E_OUTOFMEMORY);
    for (uint32_t i = 0; i < req.count; ++i) {
      v4l2_buffer buf{};
      buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buf.memory = V4L2_MEMORY_MMAP;
      buf.index = i;
      if (m_seam->Ioctl(m_fd, VIDIOC_QUERYBUF, &buf) < 0)
        return StopWith(DeviceFailure("VIDIOC_QUERYBUF", m_node, E_OUTOFMEMORY));
      void* p = m_seam->Mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, buf.m.offset);
      if (p == MAP_FAILED || !p) return StopWith(DeviceFailure("mmap", m_node, E_OUTOFMEMORY));
      m_buffers.push_back({p, buf.length});
      if (m_seam->Ioctl(m_fd, VIDIOC_QBUF, &buf) < 0)
        return StopWith(DeviceFailure("VIDIOC_QBUF", m_node, E_FAIL));
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (m_seam->Ioctl(m_fd, VIDIOC_STREAMON, &type) < 0)
      return StopWith(DeviceFailure("VIDIOC_STREAMON", m_node, E_FAIL));
    m_streaming = true;
    return S_OK;
  }

  HRESULT StopWith(HRESULT hr) {
    StopDevice();
    return hr;
  }

  void StopDevice() {
    if (m_streaming) {
      int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      m_seam->Ioctl(m_fd, VIDIOC_STREAMOFF, &type);
      m_streaming = false;
    }
    for (auto& b : m_buffers) m_seam->Munmap(b.first, b.second);
    if (!m_buffers.empty()) {
      m_buffers.clear();
      v4l2_requestbuffers req{};
      req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      req.memory = V4L2_MEMORY_MMAP;
      m_seam->Ioctl(m_fd, VIDIOC_REQBUFS, &req);
    }
  }

  // Copies one driver buffer into a sample, turning RGB pictures bottom-up as DIBs are.
  HRESULT DeliverBuffer(const v4l2_buffer& buf) {
    if (buf.index >= m_buffers.size()) return S_OK;  // a driver answer we cannot place: skip it
    const BYTE* src = static_cast<const BYTE*>(m_buffers[buf.index].first);
    const size_t used = std::min<size_t>(buf.bytesused, m_buffers[buf.index].second);
    IMediaSample* sample = nullptr;
    if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0))) return S_OK;
    BYTE* dst = nullptr;
    sample->GetPointer(&dst);
    const LONG size = sample->GetSize();
    const int w = m_active.width, h = m_active.height;
    LONG written = 0;
    if (m_active.fourcc == V4L2_PIX_FMT_MJPEG) {
      if (used <= static_cast<size_t>(size)) {
        std::memcpy(dst, src, used);
        written = static_cast<LONG>(used);
      }
    } else {
      const int bpp = m_active.fourcc == V4L2_PIX_FMT_YUYV                                               ? 2
                      : (m_active.fourcc == V4L2_PIX_FMT_BGR24 || m_active.fourcc == V4L2_PIX_FMT_RGB24) ? 3
                                                                                                         : 4;
      const int srcStride = m_bytesPerLine >= w * bpp ? m_bytesPerLine : w * bpp;
      const int dstStride = bpp == 2 ? w * 2 : (w * bpp + 3) & ~3;
      if (used >= static_cast<size_t>(srcStride) * (h - 1) + static_cast<size_t>(w) * bpp &&
          static_cast<LONG>(dstStride) * h <= size) {
        for (int y = 0; y < h; ++y) {
          const BYTE* s = src + static_cast<size_t>(y) * srcStride;
          BYTE* d = dst + static_cast<size_t>(bpp == 2 ? y : h - 1 - y) * dstStride;
          if (m_active.fourcc == V4L2_PIX_FMT_RGB24) {
            for (int x = 0; x < w; ++x) {
              d[x * 3] = s[x * 3 + 2];
              d[x * 3 + 1] = s[x * 3 + 1];
              d[x * 3 + 2] = s[x * 3];
            }
          } else {
            std::memcpy(d, s, static_cast<size_t>(w) * bpp);
          }
        }
        written = dstStride * h;
      }
    }
    HRESULT hr = S_OK;
    if (written > 0) {
      sample->SetActualDataLength(written);
      REFERENCE_TIME start = CaptureTime(m_frame * m_active.frameTime);
      REFERENCE_TIME stop = start + m_active.frameTime;
      sample->SetTime(&start, &stop);
      sample->SetSyncPoint(TRUE);
      ++m_frame;
      hr = Deliver(sample);
    }
    sample->Release();
    return hr;
  }

  V4l2Seam* m_seam;
  int m_fd;
  std::string m_node;
  std::vector<V4l2Format> m_formats;
  V4l2Format m_active{};
  int m_bytesPerLine = 0;
  std::vector<std::pair<void*, size_t>> m_buffers;
  bool m_streaming = false;
  int64_t m_frame = 0;
};

struct ControlMap {
  LONG property;
  uint32_t id;
  uint32_t autoId;  // the V4L2 control that switches it to automatic, or 0
};

const ControlMap kProcAmp[] = {
    {VideoProcAmp_Brightness, V4L2_CID_BRIGHTNESS, 0},
    {VideoProcAmp_Contrast, V4L2_CID_CONTRAST, 0},
    {VideoProcAmp_Hue, V4L2_CID_HUE, V4L2_CID_HUE_AUTO},
    {VideoProcAmp_Saturation, V4L2_CID_SATURATION, 0},
    {VideoProcAmp_Sharpness, V4L2_CID_SHARPNESS, 0},
    {VideoProcAmp_Gamma, V4L2_CID_GAMMA, 0},
    {VideoProcAmp_WhiteBalance, V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_AUTO_WHITE_BALANCE},
    {VideoProcAmp_BacklightCompensation, V4L2_CID_BACKLIGHT_COMPENSATION, 0},
    {VideoProcAmp_Gain, V4L2_CID_GAIN, V4L2_CID_AUTOGAIN},
};
const ControlMap kCamera[] = {
    {CameraControl_Pan, V4L2_CID_PAN_ABSOLUTE, 0},
    {CameraControl_Tilt, V4L2_CID_TILT_ABSOLUTE, 0},
    {CameraControl_Zoom, V4L2_CID_ZOOM_ABSOLUTE, 0},
    {CameraControl_Exposure, V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE_AUTO},
    {CameraControl_Iris, V4L2_CID_IRIS_ABSOLUTE, 0},
    {CameraControl_Focus, V4L2_CID_FOCUS_ABSOLUTE, V4L2_CID_FOCUS_AUTO},
};

// DirectShow counts exposure as log2 seconds; V4L2 in units of 100 microseconds.
LONG ExposureToLog2(int32_t v) {
  return static_cast<LONG>(std::lround(std::log2(std::max<int32_t>(v, 1) * 0.0001)));
}
int32_t ExposureFromLog2(LONG v) {
  return static_cast<int32_t>(std::lround(std::exp2(static_cast<double>(v)) / 0.0001));
}

class CV4l2Camera : public CSource, public ISpecifyPropertyPages {
 public:
  CV4l2Camera(V4l2Seam* seam, int fd, const std::string& node, std::vector<V4l2Format> formats,
              std::vector<CCapturePin::Capability> caps, HRESULT* phr)
      : CSource(u"V4L2 camera", nullptr, CLSID_TxV4l2Camera, phr), m_seam(seam), m_fd(fd) {
    new CV4l2Pin(phr, this, seam, fd, node, std::move(formats), std::move(caps));
    DefineControls(m_procAmp, kProcAmp, false);
    DefineControls(m_camera, kCamera, true);
  }
  ~CV4l2Camera() override {
    // The pins go first (their buffers belong to the descriptor).
    while (m_iPins > 0) delete m_paStreams[m_iPins - 1];
    m_seam->Close(m_fd);
  }

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IAMVideoProcAmp) return GetInterface(static_cast<IAMVideoProcAmp*>(&m_procAmp), ppv);
    if (riid == IID_IAMCameraControl) return GetInterface(static_cast<IAMCameraControl*>(&m_camera), ppv);
    // A camera without controls has no pages to show.
    if (riid == IID_ISpecifyPropertyPages && ListCameraPages(GetOwner(), nullptr))
      return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    return CSource::NonDelegatingQueryInterface(riid, ppv);
  }

  HRESULT GetPages(CAUUID* pages) override {
    if (!pages) return E_POINTER;
    return ListCameraPages(GetOwner(), pages) ? S_OK : E_FAIL;
  }

 private:
  template <class Table, size_t N>
  void DefineControls(Table& table, const ControlMap (&map)[N], bool camera) {
    for (const ControlMap& m : map) {
      v4l2_queryctrl q{};
      q.id = m.id;
      if (m_seam->Ioctl(m_fd, VIDIOC_QUERYCTRL, &q) < 0 || (q.flags & V4L2_CTRL_FLAG_DISABLED)) continue;
      v4l2_control c{m.id, 0};
      m_seam->Ioctl(m_fd, VIDIOC_G_CTRL, &c);
      const bool exposure = camera && m.property == CameraControl_Exposure;
      CaptureControl control;
      control.min = exposure ? ExposureToLog2(q.minimum) : q.minimum;
      control.max = exposure ? ExposureToLog2(q.maximum) : q.maximum;
      control.step = exposure ? 1 : std::max(q.step, 1);
      control.def = exposure ? ExposureToLog2(q.default_value) : q.default_value;
      control.value = exposure ? ExposureToLog2(c.value) : c.value;
      control.caps = 2;
      control.flags = 2;
      if (m.autoId) {
        v4l2_queryctrl qa{};
        qa.id = m.autoId;
        if (m_seam->Ioctl(m_fd, VIDIOC_QUERYCTRL, &qa) == 0 && !(qa.flags & V4L2_CTRL_FLAG_DISABLED)) {
          control.caps = 3;
          v4l2_control a{m.autoId, 0};
          m_seam->Ioctl(m_fd, VIDIOC_G_CTRL, &a);
          // EXPOSURE_AUTO is a menu: 1 is manual; the others are automatic modes.
          bool isAuto = m.autoId == V4L2_CID_EXPOSURE_AUTO ? a.value != V4L2_EXPOSURE_MANUAL : a.value != 0;
          control.flags = isAuto ? 1 : 2;
        }
      }
      table.Define(m.property, control);
    }
    table.SetApply([this, &map, exposureTable = camera](LONG property, LONG value, LONG flags) -> HRESULT {
      for (const ControlMap& m : map) {
        if (m.property != property) continue;
        if (m.autoId) {
          v4l2_control a{m.autoId, 0};
          if (m.autoId == V4L2_CID_EXPOSURE_AUTO)
            a.value = (flags & 1) ? V4L2_EXPOSURE_APERTURE_PRIORITY : V4L2_EXPOSURE_MANUAL;
          else
            a.value = (flags & 1) ? 1 : 0;
          if (m_seam->Ioctl(m_fd, VIDIOC_S_CTRL, &a) < 0) return E_FAIL;
        }
        if (flags & 1) return S_OK;
        const bool exposure = exposureTable && property == CameraControl_Exposure;
        v4l2_control c{m.id, exposure ? ExposureFromLog2(value) : value};
        return m_seam->Ioctl(m_fd, VIDIOC_S_CTRL, &c) < 0 ? E_FAIL : S_OK;
      }
      return E_PROP_ID_UNSUPPORTED;
    });
  }

  V4l2Seam* m_seam;
  int m_fd;
  CCaptureControls<IAMVideoProcAmp> m_procAmp{GetOwner()};
  CCaptureControls<IAMCameraControl> m_camera{GetOwner()};
};

void ListFormats(V4l2Seam* seam, int fd, std::vector<V4l2Format>* formats) {
  for (uint32_t i = 0; i < 64; ++i) {
    v4l2_fmtdesc desc{};
    desc.index = i;
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (seam->Ioctl(fd, VIDIOC_ENUM_FMT, &desc) < 0) break;
    if (SubtypeOf(desc.pixelformat) == GUID_NULL) continue;
    for (uint32_t j = 0; j < 64; ++j) {
      v4l2_frmsizeenum size{};
      size.index = j;
      size.pixel_format = desc.pixelformat;
      if (seam->Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) < 0) break;
      if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) {
        // A stepwise camera: offer its largest size and the common 640x480 inside the range.
        const auto& s = size.stepwise;
        formats->push_back(
            {desc.pixelformat, static_cast<int>(s.max_width), static_cast<int>(s.max_height), 333333});
        if (s.min_width <= 640 && s.max_width >= 640 && s.min_height <= 480 && s.max_height >= 480 &&
            (s.max_width != 640 || s.max_height != 480))
          formats->push_back({desc.pixelformat, 640, 480, 333333});
        break;
      }
      const int w = static_cast<int>(size.discrete.width), h = static_cast<int>(size.discrete.height);
      if (w <= 0 || h <= 0 || w > 8192 || h > 8192 || (w % 2)) continue;
      REFERENCE_TIME frameTime = 333333;
      v4l2_frmivalenum ival{};
      ival.index = 0;
      ival.pixel_format = desc.pixelformat;
      ival.width = size.discrete.width;
      ival.height = size.discrete.height;
      if (seam->Ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &ival) == 0 &&
          ival.type == V4L2_FRMIVAL_TYPE_DISCRETE && ival.discrete.denominator > 0 &&
          ival.discrete.numerator > 0)
        frameTime = static_cast<REFERENCE_TIME>(ival.discrete.numerator) * UNITS / ival.discrete.denominator;
      formats->push_back({desc.pixelformat, w, h, frameTime});
    }
  }
}

}  // namespace

void SetV4l2Seam(V4l2Seam* seam) {
  g_seam = seam;
}

V4l2Seam* CurrentV4l2Seam() {
  V4l2Seam* seam = g_seam.load();
  return seam ? seam : &g_realSeam;
}

std::vector<V4l2Node> ListV4l2Cameras() {
  V4l2Seam* seam = CurrentV4l2Seam();
  std::vector<V4l2Node> list;
  for (const std::string& node : seam->ListNodes()) {
    int fd = seam->Open(node.c_str(), kOpenFlags);
    if (fd < 0) continue;
    v4l2_capability cap{};
    bool ok = seam->Ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0 && CapturesVideo(cap);
    seam->Close(fd);
    if (!ok) continue;
    V4l2Node entry;
    entry.node = node;
    entry.name = DeviceName(CardName(cap));
    uint16_t vid = 0, pid = 0;
    std::u16string instance = tx::FromUtf8(std::filesystem::path(node).filename().string());
    entry.path = seam->UsbIds(node, &vid, &pid)
                     ? UsbDevicePath(vid, pid, instance)
                     : u"\\\\?\\v4l#" + instance + u"#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global";
    list.push_back(std::move(entry));
  }
  return list;
}

HRESULT CreateV4l2Camera(const std::string& node, const std::u16string&, IBaseFilter** filter) {
  if (!filter) return E_POINTER;
  *filter = nullptr;
  V4l2Seam* seam = CurrentV4l2Seam();
  int fd = seam->Open(node.c_str(), kOpenFlags);
  if (fd < 0) return DeviceFailure("open", node, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  v4l2_capability cap{};
  HRESULT hr = S_OK;
  if (seam->Ioctl(fd, VIDIOC_QUERYCAP, &cap) < 0) {
    hr = DeviceFailure("VIDIOC_QUERYCAP", node, E_FAIL);
  } else if (!CapturesVideo(cap)) {
    hr = E_FAIL;
  }
  if (FAILED(hr)) {
    seam->Close(fd);
    return hr;
  }
  std::vector<V4l2Format> formats;
  ListFormats(seam, fd, &formats);
  std::vector<CCapturePin::Capability> caps;
  for (const V4l2Format& f : formats) {
    CCapturePin::Capability c;
    MakeVideoType({SubtypeOf(f.fourcc), f.width, f.height}, 30, &c.type);
    reinterpret_cast<VIDEOINFOHEADER*>(c.type.pbFormat)->AvgTimePerFrame = f.frameTime;
    c.caps = FixedVideoCaps(c.type);
    caps.push_back(std::move(c));
  }
  auto* camera = new CV4l2Camera(seam, fd, node, std::move(formats), std::move(caps), &hr);
  camera->NonDelegatingAddRef();
  if (SUCCEEDED(hr))
    hr = camera->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(filter));
  camera->NonDelegatingRelease();
  return hr;
}

}  // namespace tx::dshow
