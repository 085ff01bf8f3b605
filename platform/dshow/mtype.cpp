// Media type copies, comparisons and format block checks.
#include "platform/dshow/mtype.h"

#include <algorithm>
#include <cstring>

#include "platform/dshow/dshow.h"

void FreeMediaType(AM_MEDIA_TYPE& mt) {
  if (mt.pbFormat) CoTaskMemFree(mt.pbFormat);
  mt.pbFormat = nullptr;
  mt.cbFormat = 0;
  if (mt.pUnk) mt.pUnk->Release();
  mt.pUnk = nullptr;
}

void DeleteMediaType(AM_MEDIA_TYPE* mt) {
  if (!mt) return;
  FreeMediaType(*mt);
  CoTaskMemFree(mt);
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src) {
  if (!dst || !src) return E_POINTER;
  *dst = *src;
  if (src->cbFormat && src->pbFormat) {
    dst->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(src->cbFormat));
    if (!dst->pbFormat) {
      dst->cbFormat = 0;
      dst->pUnk = nullptr;
      return E_OUTOFMEMORY;
    }
    std::memcpy(dst->pbFormat, src->pbFormat, src->cbFormat);
  } else {
    dst->pbFormat = nullptr;
    dst->cbFormat = 0;
  }
  if (dst->pUnk) dst->pUnk->AddRef();
  return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* src) {
  auto* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (!mt) return nullptr;
  if (FAILED(CopyMediaType(mt, src))) {
    CoTaskMemFree(mt);
    return nullptr;
  }
  return mt;
}

namespace tx::dshow {

ULONG MinimumFormatSize(REFGUID formattype) {
  if (formattype == FORMAT_VideoInfo) return sizeof(VIDEOINFOHEADER);
  if (formattype == FORMAT_VideoInfo2) return sizeof(VIDEOINFOHEADER2);
  if (formattype == FORMAT_WaveFormatEx) return sizeof(WAVEFORMATEX);
  return 0;
}

HRESULT ValidateMediaType(const AM_MEDIA_TYPE* mt) {
  if (!mt) return S_OK;
  if (mt->cbFormat && !mt->pbFormat) return VFW_E_INVALIDMEDIATYPE;
  ULONG need = MinimumFormatSize(mt->formattype);
  if (need == 0) return S_OK;
  if (mt->cbFormat < need) return VFW_E_INVALIDMEDIATYPE;
  if (mt->formattype == FORMAT_WaveFormatEx) {
    // cbSize counts extra bytes that must be inside the block.
    WAVEFORMATEX wfx;
    std::memcpy(&wfx, mt->pbFormat, sizeof wfx);
    if (mt->cbFormat < sizeof(WAVEFORMATEX) + wfx.cbSize) return VFW_E_INVALIDMEDIATYPE;
    return S_OK;
  }
  const BITMAPINFOHEADER* bmi = BitmapHeader(*mt);
  if (bmi->biSize < sizeof(BITMAPINFOHEADER)) return VFW_E_INVALIDMEDIATYPE;
  return S_OK;
}

const BITMAPINFOHEADER* BitmapHeader(const AM_MEDIA_TYPE& mt) {
  if (!mt.pbFormat) return nullptr;
  if (mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    return &reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
  }
  if (mt.formattype == FORMAT_VideoInfo2 && mt.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    return &reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->bmiHeader;
  }
  return nullptr;
}

}  // namespace tx::dshow

CMediaType::CMediaType() : AM_MEDIA_TYPE{} {
  InitMediaType();
}

CMediaType::CMediaType(const GUID* type) : CMediaType() {
  majortype = *type;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& mt, HRESULT* phr) : AM_MEDIA_TYPE{} {
  HRESULT hr = CopyMediaType(this, &mt);
  if (phr) *phr = hr;
}

CMediaType::CMediaType(const CMediaType& mt) : AM_MEDIA_TYPE{} {
  CopyMediaType(this, &mt);
}

CMediaType::~CMediaType() {
  FreeMediaType(*this);
}

CMediaType& CMediaType::operator=(const CMediaType& mt) {
  Set(mt);
  return *this;
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& mt) {
  Set(mt);
  return *this;
}

bool CMediaType::operator==(const CMediaType& mt) const {
  return majortype == mt.majortype && subtype == mt.subtype && formattype == mt.formattype &&
         cbFormat == mt.cbFormat && (cbFormat == 0 || std::memcmp(pbFormat, mt.pbFormat, cbFormat) == 0);
}

HRESULT CMediaType::Set(const CMediaType& mt) {
  return Set(static_cast<const AM_MEDIA_TYPE&>(mt));
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& mt) {
  if (&mt == this) return S_OK;
  FreeMediaType(*this);
  HRESULT hr = CopyMediaType(this, &mt);
  return FAILED(hr) ? E_OUTOFMEMORY : S_OK;
}

void CMediaType::SetSampleSize(ULONG size) {
  if (size == 0) {
    SetVariableSize();
  } else {
    bFixedSizeSamples = TRUE;
    lSampleSize = size;
  }
}

BOOL CMediaType::SetFormat(const BYTE* format, ULONG length) {
  if (!AllocFormatBuffer(length)) return FALSE;
  if (length) std::memcpy(pbFormat, format, length);
  return TRUE;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
  if (pbFormat) CoTaskMemFree(pbFormat);
  pbFormat = nullptr;
  cbFormat = 0;
  if (length == 0) return nullptr;
  pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(length));
  if (!pbFormat) return nullptr;
  std::memset(pbFormat, 0, length);
  cbFormat = length;
  return pbFormat;
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG length) {
  auto* block = static_cast<BYTE*>(CoTaskMemAlloc(length ? length : 1));
  if (!block) return nullptr;
  std::memset(block, 0, length);
  if (pbFormat) {
    std::memcpy(block, pbFormat, std::min(length, cbFormat));
    CoTaskMemFree(pbFormat);
  }
  pbFormat = block;
  cbFormat = length;
  return pbFormat;
}

void CMediaType::ResetFormatBuffer() {
  if (pbFormat) CoTaskMemFree(pbFormat);
  pbFormat = nullptr;
  cbFormat = 0;
}

void CMediaType::InitMediaType() {
  FreeMediaType(*this);
  majortype = subtype = formattype = GUID_NULL;
  bFixedSizeSamples = TRUE;
  bTemporalCompression = FALSE;
  lSampleSize = 1;
}

BOOL CMediaType::IsPartiallySpecified() const {
  return majortype == GUID_NULL || subtype == GUID_NULL || formattype == GUID_NULL;
}

BOOL CMediaType::MatchesPartial(const CMediaType* partial) const {
  if (partial->majortype != GUID_NULL && partial->majortype != majortype) return FALSE;
  if (partial->subtype != GUID_NULL && partial->subtype != subtype) return FALSE;
  if (partial->formattype != GUID_NULL) {
    if (partial->formattype != formattype) return FALSE;
    if (partial->cbFormat != cbFormat) return FALSE;
    if (cbFormat && std::memcmp(partial->pbFormat, pbFormat, cbFormat) != 0) return FALSE;
  }
  return TRUE;
}
