// Stand-in of the frame-processing filter: the sink of the camera graph. Each input frame becomes
// an RGB24 (stream 0) or RGB32 (stream 1) bottom-up picture in a sample of its own small pool,
// mirrored and flipped on request, handed to the one registered callback of its stream and kept as
// the current output picture.
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "Interfaces/IKVFrameProcessor.h"
#include "KVWebCameraSource/KVPixelKernels.h"
#include "platform/dshow/baseclasses.h"
#include "platform/kernel/clock.h"

namespace {

class FrameProcessor;

class InputPin : public CBaseInputPin {
 public:
  InputPin(FrameProcessor* filter, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT Receive(IMediaSample* sample) override;

 private:
  FrameProcessor* m_processor;
};

struct Callback {
  KVFrameCallback fn = nullptr;
  void* context = nullptr;
};

class FrameProcessor : public CBaseFilter, public IKVFrameProcessorControl, public IKVFrameCallbackRegister {
 public:
  FrameProcessor(LPUNKNOWN outer, HRESULT* phr)
      : CBaseFilter(u"frame processor", outer, &m_lock, CLSID_KVFrameProcessor, phr) {
    m_pin = std::make_unique<InputPin>(this, &m_lock, phr);
  }
  ~FrameProcessor() override { ReleasePool(); }

  static CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* phr) { return new FrameProcessor(outer, phr); }

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IKVFrameProcessorControl)
      return GetInterface(static_cast<IKVFrameProcessorControl*>(this), ppv);
    if (riid == IID_IKVFrameCallbackRegister)
      return GetInterface(static_cast<IKVFrameCallbackRegister*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? m_pin.get() : nullptr; }

  HRESULT Run(REFERENCE_TIME start) override {
    HRESULT hr = CBaseFilter::Run(start);
    std::lock_guard<std::mutex> hold(m_dataLock);
    m_startTime = start;
    return hr;
  }
  HRESULT Stop() override {
    HRESULT hr = CBaseFilter::Stop();
    // New frames are refused now; wait for the one in hand before the pool goes.
    std::lock_guard<std::mutex> hold(m_receiveLock);
    ReleasePool();
    return hr;
  }

  // IKVFrameProcessorControl
  HRESULT SetMode(INT mode) override {
    m_mode = mode;
    return S_OK;
  }
  HRESULT GetOutputFrame(BYTE* target, const KVFrameFormat* format, KVFrameInfo* info) override;
  HRESULT GetProcessingRate(FLOAT* rate) override {
    if (!rate) return E_POINTER;
    std::lock_guard<std::mutex> hold(m_dataLock);
    auto now = tx::Clock::Now();
    while (!m_frameTimes.empty() && now - m_frameTimes.front() > std::chrono::seconds(1))
      m_frameTimes.pop_front();
    *rate = static_cast<FLOAT>(m_frameTimes.size());
    return S_OK;
  }
  HRESULT SetMirror(BYTE mirror) override {
    m_mirror = mirror != 0;
    return S_OK;
  }
  HRESULT GetMirror(BYTE* mirror) override {
    if (!mirror) return E_POINTER;
    *mirror = m_mirror ? 1 : 0;
    return S_OK;
  }
  HRESULT SetFlip(BYTE flip) override {
    m_flip = flip != 0;
    return S_OK;
  }
  HRESULT GetFlip(BYTE* flip) override {
    if (!flip) return E_POINTER;
    *flip = m_flip ? 1 : 0;
    return S_OK;
  }
  HRESULT GetStartTime(LONGLONG* start) override {
    if (!start) return E_POINTER;
    std::lock_guard<std::mutex> hold(m_dataLock);
    *start = m_startTime;
    return S_OK;
  }

  // IKVFrameCallbackRegister
  HRESULT RegisterStream0(KVFrameCallback fn, void* context) override { return Register(0, fn, context); }
  HRESULT RegisterStream1(KVFrameCallback fn, void* context) override { return Register(1, fn, context); }
  HRESULT RegisterStream2(KVFrameCallback fn, void* context) override { return Register(2, fn, context); }

  HRESULT Process(IMediaSample* sample);

 private:
  HRESULT Register(int stream, KVFrameCallback fn, void* context) {
    std::lock_guard<std::mutex> hold(m_dataLock);
    m_callbacks[stream] = {fn, context};
    return S_OK;
  }

  // The pool is made for the first frame of a size and kept until the stream stops.
  IMemAllocator* Pool(LONG size) {
    if (m_pool && m_poolSize >= size) return m_pool;
    ReleasePool();
    HRESULT hr = S_OK;
    auto* allocator = new CMemAllocator(u"frame processor pool", nullptr, &hr);
    allocator->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&m_pool));
    ALLOCATOR_PROPERTIES want{4, size, 1, 0}, got{};
    if (FAILED(m_pool->SetProperties(&want, &got)) || FAILED(m_pool->Commit())) {
      ReleasePool();
      return nullptr;
    }
    m_poolSize = size;
    return m_pool;
  }
  void ReleasePool() {
    if (!m_pool) return;
    m_pool->Decommit();
    m_pool->Release();
    m_pool = nullptr;
    m_poolSize = 0;
  }

  CCritSec m_lock;
  std::mutex m_receiveLock;  // held while a frame passes
  std::unique_ptr<InputPin> m_pin;
  std::mutex m_dataLock;
  Callback m_callbacks[3];
  std::atomic<bool> m_mirror{false};
  std::atomic<bool> m_flip{false};
  std::atomic<INT> m_mode{0};
  REFERENCE_TIME m_startTime = 0;
  std::deque<std::chrono::nanoseconds> m_frameTimes;
  IMemAllocator* m_pool = nullptr;
  LONG m_poolSize = 0;
  // The current output picture, 32-bit bottom-up.
  std::vector<BYTE> m_output;
  int m_outputWidth = 0, m_outputHeight = 0;
};

InputPin::InputPin(FrameProcessor* filter, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin(u"frame processor input", filter, lock, phr, u"Input"), m_processor(filter) {}

const VIDEOINFOHEADER* VideoInfo(const AM_MEDIA_TYPE& mt) {
  if (mt.formattype != FORMAT_VideoInfo || mt.cbFormat < sizeof(VIDEOINFOHEADER) || !mt.pbFormat)
    return nullptr;
  return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
}

HRESULT InputPin::CheckMediaType(const CMediaType* mt) {
  if (!mt || mt->majortype != MEDIATYPE_Video) return VFW_E_TYPE_NOT_ACCEPTED;
  const VIDEOINFOHEADER* vih = VideoInfo(*mt);
  if (!vih) return VFW_E_TYPE_NOT_ACCEPTED;
  const LONG w = vih->bmiHeader.biWidth, h = vih->bmiHeader.biHeight;
  if (w <= 0 || w > 8192 || h == 0 || h > 8192 || h < -8192) return VFW_E_TYPE_NOT_ACCEPTED;
  if (mt->subtype == MEDIASUBTYPE_RGB24 || mt->subtype == MEDIASUBTYPE_RGB32) return S_OK;
  if (mt->subtype == MEDIASUBTYPE_YUY2 && w % 2 == 0) return S_OK;
  return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT InputPin::Receive(IMediaSample* sample) {
  HRESULT hr = CBaseInputPin::Receive(sample);
  if (hr != S_OK) return hr;
  return m_processor->Process(sample);
}

HRESULT FrameProcessor::Process(IMediaSample* in) {
  std::lock_guard<std::mutex> passing(m_receiveLock);
  CMediaType mt = m_pin->CurrentMediaType();
  const VIDEOINFOHEADER* vih = VideoInfo(mt);
  if (!vih) return E_UNEXPECTED;
  const int w = vih->bmiHeader.biWidth;
  const bool topDown = vih->bmiHeader.biHeight < 0;
  const int h = topDown ? -vih->bmiHeader.biHeight : vih->bmiHeader.biHeight;
  const bool rgb32 = mt.subtype == MEDIASUBTYPE_RGB32;
  const int stream = rgb32 ? 1 : 0;
  const int bytes = rgb32 ? 4 : 3;
  const int stride = (w * bytes + 3) & ~3;
  const LONG size = stride * h;

  BYTE* src = nullptr;
  in->GetPointer(&src);
  const LONG have = in->GetActualDataLength();
  const int srcStride = mt.subtype == MEDIASUBTYPE_YUY2 ? w * 2 : (w * (rgb32 ? 4 : 3) + 3) & ~3;
  if (!src || have < srcStride * h) return S_OK;  // a short frame from upstream is dropped

  IMemAllocator* pool = Pool(size);
  if (!pool) return S_OK;
  IMediaSample* out = nullptr;
  if (FAILED(pool->GetBuffer(&out, nullptr, nullptr, AM_GBF_NOWAIT)) || !out)
    return S_OK;  // pool empty: drop
  BYTE* dst = nullptr;
  out->GetPointer(&dst);

  if (mt.subtype == MEDIASUBTYPE_YUY2) {
    // YUY2 is top-down; the DIB we hand on is bottom-up.
    std::vector<BYTE> rgba(static_cast<size_t>(w) * 4 * h);
    ConvertYUY2ToRGB32(w, h, srcStride, src, w * 4, rgba.data());
    ConvertRGB32ToRGB24(w, h, w * 4, rgba.data(), stride, dst);
    FlipRowsInPlace(h, stride, dst);
  } else {
    std::memcpy(dst, src, static_cast<size_t>(size));
    if (topDown) FlipRowsInPlace(h, stride, dst);
  }
  if (m_mirror) (rgb32 ? MirrorRows32 : MirrorRows24)(w, h, dst);
  if (m_flip) FlipRowsInPlace(h, stride, dst);
  out->SetActualDataLength(size);

  KVFrameRecord record{};
  record.pPixels = dst;
  record.nLength = size;
  record.nWidth = w;
  record.nHeight = h;
  REFERENCE_TIME start = -1, stop = -1;
  if (FAILED(in->GetTime(&start, &stop))) start = stop = -1;
  record.tStart = start;
  record.tStop = stop;
  if (start != -1) out->SetTime(&start, &stop);
  record.pSample = out;

  Callback cb;
  {
    std::lock_guard<std::mutex> hold(m_dataLock);
    cb = m_callbacks[stream];
    m_frameTimes.push_back(tx::Clock::Now());
  }
  if (cb.fn) cb.fn(cb.context, &record);

  // Keep the rendered picture, 32-bit, for GetOutputFrame.
  {
    std::lock_guard<std::mutex> hold(m_dataLock);
    m_output.resize(static_cast<size_t>(w) * 4 * h);
    if (rgb32)
      std::memcpy(m_output.data(), dst, m_output.size());
    else
      ConvertRGB24ToRGB32(w, h, stride, dst, w * 4, m_output.data(), 0);
    m_outputWidth = w;
    m_outputHeight = h;
  }
  out->Release();
  return S_OK;
}

HRESULT FrameProcessor::GetOutputFrame(BYTE* target, const KVFrameFormat* format, KVFrameInfo* info) {
  if (!target || !format) return E_POINTER;
  if (format->nWidth <= 0 || format->nHeight <= 0 || format->nBytesPerPixel != 4 ||
      format->nStride < format->nWidth * 4)
    return E_INVALIDARG;
  std::lock_guard<std::mutex> hold(m_dataLock);
  if (m_output.empty()) return E_FAIL;
  const int W = format->nWidth, H = format->nHeight;
  for (int y = 0; y < H; ++y) {
    const int sy = static_cast<int>(static_cast<int64_t>(y) * m_outputHeight / H);
    const BYTE* srow = m_output.data() + static_cast<size_t>(sy) * m_outputWidth * 4;
    BYTE* drow = target + static_cast<size_t>(y) * format->nStride;
    for (int x = 0; x < W; ++x) {
      const int sx = static_cast<int>(static_cast<int64_t>(x) * m_outputWidth / W);
      std::memcpy(drow + x * 4, srow + sx * 4, 4);
    }
  }
  if (info) *info = {W, H};
  return S_OK;
}

const AMOVIESETUP_MEDIATYPE kTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24},
                                        {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32},
                                        {&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2}};
const AMOVIESETUP_PIN kPins[] = {{u"Input", TRUE, FALSE, FALSE, FALSE, nullptr, nullptr, 3, kTypes}};
const AMOVIESETUP_FILTER kFilter = {&CLSID_KVFrameProcessor, u"Korvane Frame Processor", MERIT_DO_NOT_USE, 1,
                                    kPins};

}  // namespace

CFactoryTemplate g_Templates[] = {
    {u"Korvane Frame Processor", &CLSID_KVFrameProcessor, FrameProcessor::CreateInstance, nullptr, &kFilter},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

STDAPI DllRegisterServer() {
  return AMovieDllRegisterServer2(TRUE);
}

STDAPI DllUnregisterServer() {
  return AMovieDllRegisterServer2(FALSE);
}
