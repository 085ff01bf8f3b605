// The Colour Space Converter: RGB24, RGB32, RGB565 and RGB555 to one another at the same size.
#include <cstring>

#include "platform/dshow/pixel_rows.h"
#include "platform/dshow/system_filters.h"
#include "platform/dshow/transform.h"
#include "platform/dshow/video_format.h"

namespace tx::dshow {

WORD RgbBitCount(REFGUID subtype) {
  if (subtype == MEDIASUBTYPE_RGB24) return 24;
  if (subtype == MEDIASUBTYPE_RGB32) return 32;
  if (subtype == MEDIASUBTYPE_RGB565 || subtype == MEDIASUBTYPE_RGB555) return 16;
  return 0;
}

HRESULT MakeVideoType(CMediaType* mt, REFGUID subtype, LONG width, LONG height, REFERENCE_TIME frameTime,
                      DWORD compression, WORD bitCount) {
  mt->InitMediaType();
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  if (!vih) return E_OUTOFMEMORY;
  WORD bits = bitCount ? bitCount : RgbBitCount(subtype);
  vih->AvgTimePerFrame = frameTime;
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = width;
  vih->bmiHeader.biHeight = height;
  vih->bmiHeader.biPlanes = 1;
  vih->bmiHeader.biBitCount = bits;
  vih->bmiHeader.biCompression = compression;
  DWORD size = static_cast<DWORD>(DibStride(width, bits)) * static_cast<DWORD>(height < 0 ? -height : height);
  vih->bmiHeader.biSizeImage = size;
  mt->majortype = MEDIATYPE_Video;
  mt->subtype = subtype;
  mt->formattype = FORMAT_VideoInfo;
  mt->bTemporalCompression = FALSE;
  mt->SetSampleSize(size);
  return S_OK;
}

namespace {

const GUID* const kOutputs[] = {&MEDIASUBTYPE_RGB32, &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB565,
                                &MEDIASUBTYPE_RGB555};

struct Bgr {
  BYTE b, g, r;
};

enum class Packing { k24, k32, k565, k555 };

Packing PackingOf(REFGUID subtype) {
  if (subtype == MEDIASUBTYPE_RGB565) return Packing::k565;
  if (subtype == MEDIASUBTYPE_RGB555) return Packing::k555;
  return subtype == MEDIASUBTYPE_RGB32 ? Packing::k32 : Packing::k24;
}

Bgr Read(const BYTE* p, Packing packing) {
  if (packing == Packing::k565) {
    WORD v = static_cast<WORD>(p[0] | (p[1] << 8));
    return {static_cast<BYTE>((v & 0x1F) * 255 / 31), static_cast<BYTE>(((v >> 5) & 0x3F) * 255 / 63),
            static_cast<BYTE>((v >> 11) * 255 / 31)};
  }
  if (packing == Packing::k555) {
    WORD v = static_cast<WORD>(p[0] | (p[1] << 8));
    return {static_cast<BYTE>((v & 0x1F) * 255 / 31), static_cast<BYTE>(((v >> 5) & 0x1F) * 255 / 31),
            static_cast<BYTE>(((v >> 10) & 0x1F) * 255 / 31)};
  }
  return {p[0], p[1], p[2]};
}

void Write(BYTE* p, Packing packing, Bgr c) {
  if (packing == Packing::k565) {
    WORD v = static_cast<WORD>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
  } else if (packing == Packing::k555) {
    WORD v = static_cast<WORD>(((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3));
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
  } else {
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
    if (packing == Packing::k32) p[3] = 0xFF;
  }
}

// The header of an acceptable RGB type: one whose bit count matches its subtype and whose size is
// within bounds.
const BITMAPINFOHEADER* RgbHeader(const CMediaType* mt) {
  if (mt->majortype != MEDIATYPE_Video || mt->formattype != FORMAT_VideoInfo) return nullptr;
  WORD bits = RgbBitCount(mt->subtype);
  const BITMAPINFOHEADER* bmi = BitmapHeader(*mt);
  if (!bits || !bmi || bmi->biBitCount != bits) return nullptr;
  if (bmi->biCompression != BI_RGB && !(bits == 16 && bmi->biCompression == BI_BITFIELDS)) return nullptr;
  if (bmi->biWidth <= 0 || bmi->biWidth > kMaxVideoSide) return nullptr;
  if (bmi->biHeight == 0 || bmi->biHeight > kMaxVideoSide || bmi->biHeight < -kMaxVideoSide) return nullptr;
  return bmi;
}

class CColourConverter : public CTransformFilter {
 public:
  CColourConverter(LPUNKNOWN outer, HRESULT*)
      : CTransformFilter(u"Colour Space Converter", outer, CLSID_Colour) {}

  HRESULT CheckInputType(const CMediaType* mt) override {
    return RgbHeader(mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }

  HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
    const BITMAPINFOHEADER* a = RgbHeader(in);
    const BITMAPINFOHEADER* b = RgbHeader(out);
    if (!a || !b) return VFW_E_TYPE_NOT_ACCEPTED;
    if (a->biWidth != b->biWidth || a->biHeight != b->biHeight) return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
  }

  HRESULT GetMediaType(int position, CMediaType* mt) override {
    if (position < 0) return E_INVALIDARG;
    if (position >= static_cast<int>(std::size(kOutputs))) return VFW_S_NO_MORE_ITEMS;
    const CMediaType& in = m_pInput->CurrentMediaType();
    const BITMAPINFOHEADER* bmi = BitmapHeader(in);
    if (!bmi) return E_UNEXPECTED;
    auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(in.Format());
    return MakeVideoType(mt, *kOutputs[position], bmi->biWidth, bmi->biHeight, vih->AvgTimePerFrame);
  }

  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    const BITMAPINFOHEADER* bmi = BitmapHeader(m_pOutput->CurrentMediaType());
    if (!bmi) return E_UNEXPECTED;
    ALLOCATOR_PROPERTIES want{std::max<LONG>(1, request->cBuffers),
                              std::max<LONG>(static_cast<LONG>(bmi->biSizeImage), request->cbBuffer), 1, 0};
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(&want, &actual);
  }

  HRESULT Transform(IMediaSample* in, IMediaSample* out) override {
    const CMediaType& inType = m_pInput->CurrentMediaType();
    const CMediaType& outType = m_pOutput->CurrentMediaType();
    const BITMAPINFOHEADER* a = BitmapHeader(inType);
    const BITMAPINFOHEADER* b = BitmapHeader(outType);
    LONG width = a->biWidth;
    LONG rows = a->biHeight < 0 ? -a->biHeight : a->biHeight;
    LONG inStride = DibStride(width, a->biBitCount);
    LONG outStride = DibStride(width, b->biBitCount);
    // A short frame is dropped; an output buffer too small for the picture is an error.
    if (in->GetActualDataLength() < inStride * rows) return S_FALSE;
    if (out->GetSize() < outStride * rows) return VFW_E_BUFFER_OVERFLOW;
    BYTE* src = nullptr;
    BYTE* dst = nullptr;
    in->GetPointer(&src);
    out->GetPointer(&dst);
    int inBytes = a->biBitCount / 8;
    int outBytes = b->biBitCount / 8;
    const Packing from = PackingOf(inType.subtype), to = PackingOf(outType.subtype);
    for (LONG y = 0; y < rows; ++y) {
      const BYTE* s = src + static_cast<size_t>(y) * inStride;
      BYTE* d = dst + static_cast<size_t>(y) * outStride;
      if (from == to) {
        std::memcpy(d, s, static_cast<size_t>(outStride));
      } else if (from == Packing::k24 && to == Packing::k32) {
        // A camera's picture for a 32-bit renderer: the common case.
        Row24To32(s, d, width);
      } else {
        for (LONG x = 0; x < width; ++x) Write(d + x * outBytes, to, Read(s + x * inBytes, from));
      }
    }
    out->SetActualDataLength(outStride * rows);
    return S_OK;
  }
};

}  // namespace

CUnknown* CreateColourConverter(LPUNKNOWN outer, HRESULT* phr) {
  return new (std::nothrow) CColourConverter(outer, phr);
}

}  // namespace tx::dshow
