// Stand-in of "Korvane Video Regulator": in a graph, YUY2 in and RGB24 bottom-up out at the same
// size; created alone, a scaler of 32-bit pictures through its private interface.
#include <cstring>
#include <vector>

#include "Interfaces/IKVRegulatorScale.h"
#include "KVWebCameraSource/KVPixelKernels.h"
#include "platform/dshow/baseclasses.h"

namespace {

const VIDEOINFOHEADER* VideoInfo(const AM_MEDIA_TYPE& mt) {
  if (mt.formattype != FORMAT_VideoInfo || mt.cbFormat < sizeof(VIDEOINFOHEADER) || !mt.pbFormat)
    return nullptr;
  return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
}

class VideoRegulator : public CTransformFilter, public IKVRegulatorScale {
 public:
  explicit VideoRegulator(LPUNKNOWN outer)
      : CTransformFilter(u"Korvane Video Regulator", outer, CLSID_KVVideoRegulator) {}
  static CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT*) { return new VideoRegulator(outer); }

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IKVRegulatorScale) return GetInterface(static_cast<IKVRegulatorScale*>(this), ppv);
    return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
  }

  HRESULT CheckInputType(const CMediaType* mt) override {
    if (!mt || mt->majortype != MEDIATYPE_Video || mt->subtype != MEDIASUBTYPE_YUY2)
      return VFW_E_TYPE_NOT_ACCEPTED;
    const VIDEOINFOHEADER* vih = VideoInfo(*mt);
    if (!vih || vih->bmiHeader.biWidth <= 0 || vih->bmiHeader.biWidth > 8192 || vih->bmiHeader.biWidth % 2 ||
        vih->bmiHeader.biHeight <= 0 || vih->bmiHeader.biHeight > 8192)
      return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
  }
  HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
    if (CheckInputType(in) != S_OK || out->subtype != MEDIASUBTYPE_RGB24) return VFW_E_TYPE_NOT_ACCEPTED;
    const VIDEOINFOHEADER *a = VideoInfo(*in), *b = VideoInfo(*out);
    if (!b || a->bmiHeader.biWidth != b->bmiHeader.biWidth || a->bmiHeader.biHeight != b->bmiHeader.biHeight)
      return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
  }
  HRESULT GetMediaType(int position, CMediaType* mt) override {
    if (!m_pInput->IsConnected()) return E_UNEXPECTED;
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    const VIDEOINFOHEADER* in = VideoInfo(m_pInput->CurrentMediaType());
    if (!in) return E_UNEXPECTED;
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Video);
    mt->SetSubtype(&MEDIASUBTYPE_RGB24);
    mt->SetFormatType(&FORMAT_VideoInfo);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    *vih = *in;
    vih->bmiHeader.biBitCount = 24;
    vih->bmiHeader.biCompression = 0;
    vih->bmiHeader.biSizeImage = static_cast<DWORD>(Stride(in->bmiHeader.biWidth) * in->bmiHeader.biHeight);
    mt->SetSampleSize(vih->bmiHeader.biSizeImage);
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    const VIDEOINFOHEADER* vih = VideoInfo(m_pOutput->CurrentMediaType());
    if (!vih) return E_UNEXPECTED;
    request->cBuffers = std::max<LONG>(request->cBuffers, 2);
    request->cbBuffer = std::max<LONG>(request->cbBuffer, static_cast<LONG>(vih->bmiHeader.biSizeImage));
    if (request->cbAlign <= 0) request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
  }
  HRESULT Transform(IMediaSample* in, IMediaSample* out) override {
    const VIDEOINFOHEADER* vih = VideoInfo(m_pInput->CurrentMediaType());
    if (!vih) return E_UNEXPECTED;
    const int w = vih->bmiHeader.biWidth, h = vih->bmiHeader.biHeight, stride = Stride(w);
    BYTE *src = nullptr, *dst = nullptr;
    in->GetPointer(&src);
    out->GetPointer(&dst);
    if (in->GetActualDataLength() < w * 2 * h || out->GetSize() < stride * h) return S_FALSE;  // drop it
    m_rgba.resize(static_cast<size_t>(w) * 4 * h);
    ConvertYUY2ToRGB32(w, h, w * 2, src, w * 4, m_rgba.data());
    ConvertRGB32ToRGB24(w, h, w * 4, m_rgba.data(), stride, dst);
    FlipRowsInPlace(h, stride, dst);  // top-down YUY2 to a bottom-up DIB
    out->SetActualDataLength(stride * h);
    return S_OK;
  }

  // IKVRegulatorScale: only 32-bit pictures (kind 2) are scaled.
  HRESULT Setup(LONG sk, LONG sw, LONG sh, LONG ss, LONG so, LONG tk, LONG tw, LONG th, LONG ts,
                LONG to) override {
    if (sk != 2 || tk != 2 || sw <= 0 || sh <= 0 || tw <= 0 || th <= 0 || ss < sw * 4 || ts < tw * 4)
      return E_INVALIDARG;
    m_scale = {sw, sh, ss, so, tw, th, ts, to};
    m_bSetUp = true;
    return S_OK;
  }
  HRESULT SetValue4(LONG v) override { return Store(0, v); }
  HRESULT GetValue5(LONG*) override { return E_NOTIMPL; }
  HRESULT SetValue6(LONG v) override { return Store(1, v); }
  HRESULT GetValue7(LONG*) override { return E_NOTIMPL; }
  HRESULT SetValue8(LONG v) override { return Store(2, v); }
  HRESULT GetValue9(LONG*) override { return E_NOTIMPL; }
  HRESULT SetValue10(LONG v) override { return Store(3, v); }
  HRESULT GetValue11(LONG*) override { return E_NOTIMPL; }
  HRESULT SetPair12(LONG a, LONG b) override { return Store(4, a), Store(5, b); }
  HRESULT GetPair13(LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT SetPair14(LONG a, LONG b) override { return Store(6, a), Store(7, b); }
  HRESULT GetPair15(LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT Convert(const BYTE* source, BYTE* target) override {
    if (!source || !target) return E_POINTER;
    if (!m_bSetUp) return E_UNEXPECTED;
    const Scale& s = m_scale;
    const bool flip = (s.so != 0) != (s.to != 0);
    // Bilinear, in 16.16 fixed point.
    for (LONG y = 0; y < s.th; ++y) {
      const int64_t fy = s.th > 1 ? static_cast<int64_t>(y) * (s.sh - 1) * 65536 / (s.th - 1) : 0;
      const LONG y0 = static_cast<LONG>(fy >> 16), y1 = std::min<LONG>(y0 + 1, s.sh - 1);
      const int wy = static_cast<int>(fy & 0xFFFF);
      BYTE* drow = target + static_cast<size_t>(flip ? s.th - 1 - y : y) * s.ts;
      const BYTE* r0 = source + static_cast<size_t>(y0) * s.ss;
      const BYTE* r1 = source + static_cast<size_t>(y1) * s.ss;
      for (LONG x = 0; x < s.tw; ++x) {
        const int64_t fx = s.tw > 1 ? static_cast<int64_t>(x) * (s.sw - 1) * 65536 / (s.tw - 1) : 0;
        const LONG x0 = static_cast<LONG>(fx >> 16), x1 = std::min<LONG>(x0 + 1, s.sw - 1);
        const int wx = static_cast<int>(fx & 0xFFFF);
        for (int c = 0; c < 4; ++c) {
          int64_t top = r0[x0 * 4 + c] * (65536 - wx) + r0[x1 * 4 + c] * static_cast<int64_t>(wx);
          int64_t bottom = r1[x0 * 4 + c] * (65536 - wx) + r1[x1 * 4 + c] * static_cast<int64_t>(wx);
          drow[x * 4 + c] = static_cast<BYTE>((top * (65536 - wy) + bottom * wy + (1LL << 31)) >> 32);
        }
      }
    }
    return S_OK;
  }

 private:
  static int Stride(int w) { return (w * 3 + 3) & ~3; }
  HRESULT Store(int slot, LONG v) {
    m_settings[slot] = v;
    return S_OK;
  }
  struct Scale {
    LONG sw, sh, ss, so, tw, th, ts, to;
  };
  Scale m_scale{};
  bool m_bSetUp = false;
  LONG m_settings[8] = {};
  std::vector<BYTE> m_rgba;
};

const AMOVIESETUP_MEDIATYPE kIn[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2}};
const AMOVIESETUP_MEDIATYPE kOut[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24}};
const AMOVIESETUP_PIN kPins[] = {{u"Input", FALSE, FALSE, FALSE, FALSE, nullptr, nullptr, 1, kIn},
                                 {u"Output", FALSE, TRUE, FALSE, FALSE, nullptr, nullptr, 1, kOut}};
const AMOVIESETUP_FILTER kFilter = {&CLSID_KVVideoRegulator, u"Korvane Video Regulator", MERIT_DO_NOT_USE, 2,
                                    kPins};

}  // namespace

CFactoryTemplate g_Templates[] = {
    {u"Korvane Video Regulator", &CLSID_KVVideoRegulator, VideoRegulator::CreateInstance, nullptr, &kFilter},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

STDAPI DllRegisterServer() {
  return AMovieDllRegisterServer2(TRUE);
}

STDAPI DllUnregisterServer() {
  return AMovieDllRegisterServer2(FALSE);
}
