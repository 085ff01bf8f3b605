// A synthetic camera: numbered pictures in the formats its entry lists, a still pin that takes a
// picture on trigger, and the controls a webcam has.
#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include <unistd.h>

#include "platform/dshow/camera_pages.h"
#include "platform/dshow/capture_controls.h"
#include "platform/dshow/capture_pin.h"
#include "platform/dshow/device_list.h"
#include "platform/dshow/devices.h"
#include "platform/kernel/clock.h"

namespace tx::dshow {
namespace {

TX_GUID(CLSID_TxSyntheticCamera, 0x7A3C4E10, 0x2B6F, 0x4D1A, 0x9C, 0x55, 0x61, 0x0E, 0x3D, 0x8A, 0x42, 0x01);

class CSyntheticCameraFilter;

std::vector<CCapturePin::Capability> CapabilitiesOf(const SyntheticCamera& camera) {
  std::vector<CCapturePin::Capability> list;
  for (const SyntheticFormat& f : camera.formats) {
    CCapturePin::Capability c;
    MakeVideoType(f, camera.fps, &c.type);
    c.caps = FixedVideoCaps(c.type);
    c.caps.resize(static_cast<size_t>(camera.capsSize));
    list.push_back(std::move(c));
  }
  return list;
}

SyntheticFormat FormatOf(const CMediaType& mt) {
  SyntheticFormat f{mt.subtype, 0, 0};
  if (mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    f.width = vih->bmiHeader.biWidth;
    f.height = vih->bmiHeader.biHeight;
  }
  return f;
}

REFERENCE_TIME FrameTimeOf(const CMediaType& mt, int fps) {
  if (mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    if (vih->AvgTimePerFrame > 0) return vih->AvgTimePerFrame;
  }
  return UNITS / fps;
}

class CSyntheticPin : public CCapturePin {
 public:
  CSyntheticPin(HRESULT* phr, CSource* filter, LPCWSTR name, const GUID& category, SyntheticDevice device)
      : CCapturePin(phr, filter, name, category, CapabilitiesOf(device->camera)),
        m_device(std::move(device)) {}

  // The capture pin streams; the still pin delivers one picture per trigger.
  HRESULT DoBufferProcessingLoop() override {
    OnThreadStartPlay();
    const bool still = m_category == PIN_CATEGORY_STILL;
    const CMediaType mt = StreamType();
    const SyntheticFormat format = FormatOf(mt);
    const REFERENCE_TIME frameTime = FrameTimeOf(mt, m_device->camera.fps);
    const std::chrono::nanoseconds period(frameTime * 100);
    // The sensor keeps its own pace: the time a frame spends downstream does not delay the next.
    std::chrono::nanoseconds nextDue = tx::Clock::Now();
    // While running on that pace each frame starts where the last one stopped (-1: not so).
    REFERENCE_TIME nextStart = -1;
    REFERENCE_TIME lastStop = -1;
    bool lost = false;
    DWORD command = CMD_RUN;
    do {
      while (!CheckRequest(&command)) {
        if (!m_device->camera.unplugWhen.empty() && !m_unplugAsked && m_frame % 5 == 0 &&
            ::access(m_device->camera.unplugWhen.c_str(), F_OK) == 0) {
          // Off this thread: the unplugging waits for the windows told of it, and one of them
          // may be stopping this very stream.
          m_unplugAsked = true;
          std::thread([path = m_device->path] { UnplugSyntheticDevice(path); }).detach();
        }
        if (m_device->unplugged && !lost) {
          lost = true;
          DeliverEndOfStream();
          m_pFilter->NotifyEvent(EC_DEVICE_LOST, 0, 0);
          m_pFilter->NotifyEvent(EC_ERRORABORT, kDeviceGone, 0);
        }
        const bool stalled = !still && m_device->camera.framesBeforeStall >= 0 &&
                             m_frame >= m_device->camera.framesBeforeStall;
        bool due = !lost && !stalled;
        if (due && still) due = m_trigger.exchange(false) || m_device->stillButton.exchange(false);
        if (!due) {
          tx::Clock::SleepFor(std::chrono::milliseconds(5));
          continue;
        }
        IMediaSample* sample = nullptr;
        if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0))) {
          tx::Clock::SleepFor(std::chrono::milliseconds(1));
          continue;
        }
        BYTE* buffer = nullptr;
        sample->GetPointer(&buffer);
        LONG written =
            DrawSyntheticFrame(format, m_device->camera.firstNumber + m_frame, buffer, sample->GetSize());
        if (m_device->camera.noise)
          AddSyntheticNoise(format, m_device->camera.firstNumber + m_frame, buffer, written);
        ApplySyntheticBrightness(format, m_device->brightness.load(), buffer, written);
        sample->SetActualDataLength(written);
        const bool running = m_pFilter->IsRunning();
        REFERENCE_TIME start = CaptureTime(m_frame * frameTime);
        if (running && nextStart != -1) start = nextStart;
        // Starting afresh after a hold-up, a frame still begins no earlier than the last one
        // ended: a late wake before a long delivery would otherwise stamp it inside its
        // predecessor's time.
        if (running && lastStop != -1) start = std::max(start, lastStop);
        REFERENCE_TIME stop = start + frameTime;
        nextStart = running && !still ? stop : -1;
        lastStop = running ? stop : -1;
        sample->SetTime(&start, &stop);
        sample->SetSyncPoint(TRUE);
        ++m_frame;
        HRESULT hr = written > 0 ? Deliver(sample) : S_OK;
        sample->Release();
        // A live camera drops the frame a filter between states refuses, and keeps capturing.
        if (hr != S_OK && hr != VFW_E_WRONG_STATE) return S_OK;
        if (!still) {
          const std::chrono::nanoseconds now = tx::Clock::Now();
          nextDue += period;
          // Held up for more than a frame, the camera has lost those frames and starts afresh.
          if (nextDue + period <= now) {
            nextDue = now;
            nextStart = -1;
          }
          tx::Clock::SleepFor(nextDue - now);
        }
      }
      if (command == CMD_RUN || command == CMD_PAUSE) {
        Reply(S_OK);
      } else if (command != CMD_STOP) {
        Reply(static_cast<DWORD>(E_UNEXPECTED));
      }
    } while (command != CMD_STOP);
    return S_FALSE;
  }

  HRESULT FillBuffer(IMediaSample*) override { return E_UNEXPECTED; }
  void Trigger() { m_trigger = true; }

  // A card's crossbar routes what its capture pin delivers, so a search by that pin finds it.
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IAMCrossbar && m_device->camera.crossbar && m_category == PIN_CATEGORY_CAPTURE)
      return static_cast<IBaseFilter*>(m_pFilter)->QueryInterface(riid, ppv);
    return CCapturePin::NonDelegatingQueryInterface(riid, ppv);
  }

 protected:
  HRESULT AcceptFormat(const CMediaType&) override {
    return m_device->camera.failFormat ? VFW_E_INVALIDMEDIATYPE : S_OK;
  }

 private:
  SyntheticDevice m_device;
  int64_t m_frame = 0;
  bool m_unplugAsked = false;
  std::atomic<bool> m_trigger{false};
};

class CSyntheticCameraFilter : public CSource,
                               public IAMVideoControl,
                               public IAMCrossbar,
                               public ISpecifyPropertyPages {
 public:
  CSyntheticCameraFilter(SyntheticDevice device, HRESULT* phr)
      : CSource(u"synthetic camera", nullptr, CLSID_TxSyntheticCamera, phr), m_device(std::move(device)) {
    m_pCapture = new CSyntheticPin(phr, this, u"Capture", PIN_CATEGORY_CAPTURE, m_device);
    if (m_device->camera.still)
      m_pStill = new CSyntheticPin(phr, this, u"Still", PIN_CATEGORY_STILL, m_device);
    m_procAmp.Define(VideoProcAmp_Brightness, {0, 255, 1, 128, 2, 128, 2});
    m_procAmp.Define(VideoProcAmp_Contrast, {0, 255, 1, 32, 2, 32, 2});
    m_procAmp.Define(VideoProcAmp_Saturation, {0, 255, 1, 64, 2, 64, 2});
    m_procAmp.Define(VideoProcAmp_Sharpness, {0, 7, 1, 3, 2, 3, 2});
    m_procAmp.Define(VideoProcAmp_WhiteBalance, {2800, 6500, 10, 4600, 3, 4600, 1});
    m_procAmp.Define(VideoProcAmp_Gain, {0, 100, 1, 0, 2, 0, 2});
    m_camera.Define(CameraControl_Exposure, {-10, -2, 1, -6, 3, -6, 1});
    m_camera.Define(CameraControl_Iris, {0, 10, 1, 5, 3, 5, 1});
    m_procAmp.SetApply([device = m_device](LONG property, LONG value, LONG flags) {
      if (property == VideoProcAmp_Brightness && !(flags & 1)) device->brightness = static_cast<int>(value);
      return S_OK;
    });
  }

  DECLARE_IUNKNOWN

  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IAMVideoProcAmp) return GetInterface(static_cast<IAMVideoProcAmp*>(&m_procAmp), ppv);
    if (riid == IID_IAMCameraControl) return GetInterface(static_cast<IAMCameraControl*>(&m_camera), ppv);
    if (riid == IID_IAMVideoControl) return GetInterface(static_cast<IAMVideoControl*>(this), ppv);
    if (riid == IID_IAMCrossbar && m_device->camera.crossbar)
      return GetInterface(static_cast<IAMCrossbar*>(this), ppv);
    if (riid == IID_ISpecifyPropertyPages && m_device->camera.pages)
      return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    return CSource::NonDelegatingQueryInterface(riid, ppv);
  }

  HRESULT GetPages(CAUUID* pages) override {
    if (!pages) return E_POINTER;
    ++m_device->pagesAsked;
    return ListCameraPages(GetOwner(), pages) ? S_OK : E_OUTOFMEMORY;
  }

  HRESULT GetCaps(IPin* pin, LONG* flags) override {
    if (!pin || !flags) return E_POINTER;
    if (!OwnPin(pin)) return E_INVALIDARG;
    *flags = IsStillPin(pin) ? (VideoControlFlag_Trigger | VideoControlFlag_ExternalTriggerEnable)
                             : (VideoControlFlag_FlipHorizontal | VideoControlFlag_FlipVertical);
    return S_OK;
  }
  HRESULT SetMode(IPin* pin, LONG mode) override {
    if (!pin) return E_POINTER;
    if (!OwnPin(pin)) return E_INVALIDARG;
    LONG caps = 0;
    GetCaps(pin, &caps);
    if (mode & ~caps) return E_INVALIDARG;
    if (IsStillPin(pin) && (mode & VideoControlFlag_Trigger)) m_pStill->Trigger();
    (IsStillPin(pin) ? m_lStillMode : m_lCaptureMode) = mode & ~VideoControlFlag_Trigger;
    return S_OK;
  }
  HRESULT GetMode(IPin* pin, LONG* mode) override {
    if (!pin || !mode) return E_POINTER;
    if (!OwnPin(pin)) return E_INVALIDARG;
    *mode = IsStillPin(pin) ? m_lStillMode : m_lCaptureMode;
    return S_OK;
  }
  HRESULT GetCurrentActualFrameRate(IPin* pin, LONGLONG* frameTime) override {
    if (!pin || !frameTime) return E_POINTER;
    if (!OwnPin(pin)) return E_INVALIDARG;
    *frameTime = UNITS / m_device->camera.fps;
    return S_OK;
  }
  HRESULT GetMaxAvailableFrameRate(IPin* pin, LONG, SIZE, LONGLONG* frameTime) override {
    return GetCurrentActualFrameRate(pin, frameTime);
  }
  HRESULT GetFrameRateList(IPin* pin, LONG, SIZE, LONG* count, LONGLONG** frameTimes) override {
    if (!pin || !count) return E_POINTER;
    if (!OwnPin(pin)) return E_INVALIDARG;
    *count = 1;
    if (frameTimes) {
      *frameTimes = static_cast<LONGLONG*>(CoTaskMemAlloc(sizeof(LONGLONG)));
      if (!*frameTimes) return E_OUTOFMEMORY;
      (*frameTimes)[0] = UNITS / m_device->camera.fps;
    }
    return S_OK;
  }

  // A capture card's crossbar: one output fed by composite (input 0) or S-Video (input 1).
  HRESULT get_PinCounts(LONG* outputs, LONG* inputs) override {
    if (!outputs || !inputs) return E_POINTER;
    *outputs = 1;
    *inputs = 2;
    return S_OK;
  }
  HRESULT CanRoute(LONG output, LONG input) override {
    return output == 0 && (input == 0 || input == 1) ? S_OK : S_FALSE;
  }
  HRESULT Route(LONG output, LONG input) override {
    if (CanRoute(output, input) != S_OK) return E_INVALIDARG;
    m_lRoute = input;
    return S_OK;
  }
  HRESULT get_IsRoutedTo(LONG output, LONG* input) override {
    if (!input) return E_POINTER;
    if (output != 0) return E_INVALIDARG;
    *input = m_lRoute;
    return S_OK;
  }
  HRESULT get_CrossbarPinInfo(BOOL isInput, LONG index, LONG* related, LONG* physicalType) override {
    if (!related || !physicalType) return E_POINTER;
    if (isInput ? (index < 0 || index > 1) : index != 0) return E_INVALIDARG;
    *related = isInput ? 1 - index : 0;
    *physicalType = isInput ? (index == 0 ? 3 : 2) : 0x1000;  // composite, S-Video; video decoder
    return S_OK;
  }

  CCaptureControls<IAMVideoProcAmp> m_procAmp{GetOwner()};
  CCaptureControls<IAMCameraControl> m_camera{GetOwner()};

 private:
  bool OwnPin(IPin* pin) {
    return pin == static_cast<IPin*>(m_pCapture) || (m_pStill && pin == static_cast<IPin*>(m_pStill));
  }
  bool IsStillPin(IPin* pin) { return m_pStill && pin == static_cast<IPin*>(m_pStill); }

  SyntheticDevice m_device;
  CSyntheticPin* m_pCapture = nullptr;
  CSyntheticPin* m_pStill = nullptr;
  LONG m_lCaptureMode = 0;
  LONG m_lStillMode = 0;
  LONG m_lRoute = 0;
};

}  // namespace

HRESULT CreateSyntheticCamera(const SyntheticDevice& device, IBaseFilter** filter) {
  if (!filter) return E_POINTER;
  *filter = nullptr;
  if (device->unplugged) return VFW_E_NOT_FOUND;
  if (device->camera.failOpen) return E_FAIL;
  HRESULT hr = S_OK;
  auto* camera = new CSyntheticCameraFilter(device, &hr);
  camera->NonDelegatingAddRef();
  if (SUCCEEDED(hr))
    hr = camera->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(filter));
  camera->NonDelegatingRelease();
  return hr;
}
}  // namespace tx::dshow
