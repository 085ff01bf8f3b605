// The AVI Decompressor: Motion JPEG to bottom-up RGB24 or RGB32 of the same size, with
// libjpeg-turbo. A frame that does not decode, or decodes to another size, is dropped.
#include <turbojpeg.h>

#include "platform/dshow/system_filters.h"
#include "platform/dshow/transform.h"
#include "platform/dshow/video_format.h"

namespace tx::dshow {
namespace {

// Decodes a stream of JPEG frames to uncompressed RGB. Both type checks screen the input through
// MjpgHeader; GetMediaType builds its offers from the connected input, and DecideBufferSize works
// from the connected output. StartStreaming has to make the decoder before Transform can run, and
// Transform compares each frame with the agreed output size before any pixel is written.
constexpr DWORD kMjpg = MAKEFOURCC('M', 'J', 'P', 'G');

// Null means the type is refused. The height may be negative, which marks a top-down picture, but
// not zero. Bounding it on both sides also keeps the sign flip in CheckTransform from overflowing.
const BITMAPINFOHEADER* MjpgHeader(const CMediaType* mt) {
  if (mt->majortype != MEDIATYPE_Video || mt->subtype != MEDIASUBTYPE_MJPG) return nullptr;
  const BITMAPINFOHEADER* bmi = BitmapHeader(*mt);
  if (!bmi || bmi->biCompression != kMjpg) return nullptr;
  if (bmi->biWidth <= 0 || bmi->biWidth > kMaxVideoSide) return nullptr;
  if (bmi->biHeight == 0 || bmi->biHeight > kMaxVideoSide || bmi->biHeight < -kMaxVideoSide) return nullptr;
  return bmi;
}

class CAviDecompressor : public CTransformFilter {
 public:
  CAviDecompressor(LPUNKNOWN outer, HRESULT*) : CTransformFilter(u"AVI Decompressor", outer, CLSID_AVIDec) {}
  ~CAviDecompressor() override {
    if (m_decoder) tjDestroy(m_decoder);
  }

  HRESULT CheckInputType(const CMediaType* mt) override {
    return MjpgHeader(mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }

  HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
    const BITMAPINFOHEADER* a = MjpgHeader(in);
    if (!a || out->majortype != MEDIATYPE_Video || out->formattype != FORMAT_VideoInfo)
      return VFW_E_TYPE_NOT_ACCEPTED;
    if (out->subtype != MEDIASUBTYPE_RGB24 && out->subtype != MEDIASUBTYPE_RGB32)
      return VFW_E_TYPE_NOT_ACCEPTED;
    const BITMAPINFOHEADER* b = BitmapHeader(*out);
    if (!b || b->biBitCount != RgbBitCount(out->subtype) || b->biCompression != BI_RGB)
      return VFW_E_TYPE_NOT_ACCEPTED;
    // The output height must be positive, that is bottom-up, whichever way the input is marked: an
    // input of 640 by -480 pairs only with an output of 640 by 480.
    LONG rows = a->biHeight < 0 ? -a->biHeight : a->biHeight;
    if (b->biWidth != a->biWidth || b->biHeight != rows) return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
  }

  // Position 0 offers RGB24, position 1 RGB32, and higher positions end the list. The input pin
  // must already hold its type, as size and frame time are taken from it.
  HRESULT GetMediaType(int position, CMediaType* mt) override {
    if (position < 0) return E_INVALIDARG;
    if (position > 1) return VFW_S_NO_MORE_ITEMS;
    const CMediaType& in = m_pInput->CurrentMediaType();
    const BITMAPINFOHEADER* bmi = BitmapHeader(in);
    if (!bmi) return E_UNEXPECTED;
    auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(in.Format());
    LONG rows = bmi->biHeight < 0 ? -bmi->biHeight : bmi->biHeight;
    return MakeVideoType(mt, position == 0 ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_RGB32, bmi->biWidth, rows,
                         vih->AvgTimePerFrame);
  }

  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    const BITMAPINFOHEADER* bmi = BitmapHeader(m_pOutput->CurrentMediaType());
    if (!bmi) return E_UNEXPECTED;
    // At least one buffer, each big enough for a whole picture or for the downstream request if
    // that is larger, with no special alignment and no prefix.
    ALLOCATOR_PROPERTIES want{std::max<LONG>(1, request->cBuffers),
                              std::max<LONG>(static_cast<LONG>(bmi->biSizeImage), request->cbBuffer), 1, 0};
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(&want, &actual);
  }

  HRESULT StartStreaming() override {
    // The decoder is kept between runs, so a restart reuses it and only the destructor frees it.
    if (!m_decoder) m_decoder = tjInitDecompress();
    return m_decoder ? S_OK : E_OUTOFMEMORY;
  }

  HRESULT Transform(IMediaSample* in, IMediaSample* out) override {
    if (!m_decoder) return E_UNEXPECTED;
    const BITMAPINFOHEADER* b = BitmapHeader(m_pOutput->CurrentMediaType());
    BYTE* src = nullptr;
    BYTE* dst = nullptr;
    in->GetPointer(&src);
    out->GetPointer(&dst);
    LONG length = in->GetActualDataLength();
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (length <= 0 || tjDecompressHeader3(m_decoder, src, static_cast<unsigned long>(length), &width,
                                           &height, &subsampling, &colourspace) != 0) {
      return S_FALSE;
    }
    // The output buffer was sized for the connected type, so the size in the JPEG header has to
    // match before decoding starts.
    if (width != b->biWidth || height != b->biHeight) return S_FALSE;
    // DIB rows are padded to a multiple of four bytes: 101 pixels of RGB24 are 303 bytes of colour
    // but take 304.
    LONG stride = DibStride(b->biWidth, b->biBitCount);
    if (out->GetSize() < stride * b->biHeight) return VFW_E_BUFFER_OVERFLOW;
    int format = b->biBitCount == 32 ? TJPF_BGRX : TJPF_BGR;
    // The bottom-up flag writes the top picture row last in memory, as the positive height of the
    // output type calls for.
    if (tjDecompress2(m_decoder, src, static_cast<unsigned long>(length), dst, width, stride, height, format,
                      TJFLAG_BOTTOMUP) != 0) {
      return S_FALSE;
    }
    out->SetActualDataLength(stride * b->biHeight);
    out->SetSyncPoint(TRUE);
    return S_OK;
  }

 private:
  tjhandle m_decoder = nullptr;
};

}  // namespace

CUnknown* CreateAviDecompressor(LPUNKNOWN outer, HRESULT* phr) {
  return new (std::nothrow) CAviDecompressor(outer, phr);
}

}  // namespace tx::dshow
