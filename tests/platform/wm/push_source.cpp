#include "push_source.h"

#include <cstring>

namespace wmtest {

TX_GUID(CLSID_TestPushSource, 0x5E1D7A10, 0x2B6C, 0x4F0E, 0x9A, 0x51, 0x3C, 0x7D, 0x11, 0x22, 0x33, 0x44);

CMediaType VideoType(int width, int height, REFERENCE_TIME timePerFrame) {
  CMediaType mt;
  VIDEOINFOHEADER v{};
  v.AvgTimePerFrame = timePerFrame;
  v.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  v.bmiHeader.biWidth = width;
  v.bmiHeader.biHeight = height;
  v.bmiHeader.biPlanes = 1;
  v.bmiHeader.biBitCount = 24;
  v.bmiHeader.biCompression = BI_RGB;
  v.bmiHeader.biSizeImage = static_cast<DWORD>(((width * 3 + 3) & ~3) * height);
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(&MEDIASUBTYPE_RGB24);
  mt.SetFormatType(&FORMAT_VideoInfo);
  mt.SetSampleSize(v.bmiHeader.biSizeImage);
  mt.SetFormat(reinterpret_cast<const BYTE*>(&v), sizeof v);
  return mt;
}

CMediaType AudioType(int sampleRate, int channels) {
  CMediaType mt;
  WAVEFORMATEX w{WAVE_FORMAT_PCM,
                 static_cast<WORD>(channels),
                 static_cast<DWORD>(sampleRate),
                 static_cast<DWORD>(sampleRate * channels * 2),
                 static_cast<WORD>(channels * 2),
                 16,
                 0};
  mt.SetType(&MEDIATYPE_Audio);
  mt.SetSubtype(&MEDIASUBTYPE_PCM);
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  mt.SetSampleSize(w.nBlockAlign);
  mt.SetFormat(reinterpret_cast<const BYTE*>(&w), sizeof w);
  return mt;
}

PushStream::PushStream(HRESULT* phr, PushSource* filter, const CMediaType& type)
    : CSourceStream(u"PushStream", phr, filter,
                    type.majortype == MEDIATYPE_Video ? u"Capture" : u"Audio Out"),
      m_type(type) {}

HRESULT PushStream::GetMediaType(int position, CMediaType* mt) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  return mt->Set(m_type);
}

HRESULT PushStream::CheckMediaType(const CMediaType* mt) {
  return mt && *mt == m_type ? S_OK : E_FAIL;
}

HRESULT PushStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  request->cBuffers = 4;
  request->cbBuffer = m_type.majortype == MEDIATYPE_Video ? static_cast<LONG>(m_type.lSampleSize) : 1 << 20;
  request->cbAlign = 1;
  request->cbPrefix = 0;
  ALLOCATOR_PROPERTIES actual{};
  return allocator->SetProperties(request, &actual);
}

HRESULT PushStream::Push(const std::vector<unsigned char>& data, REFERENCE_TIME start, REFERENCE_TIME end) {
  IMediaSample* sample = nullptr;
  HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  BYTE* p = nullptr;
  sample->GetPointer(&p);
  const size_t n = std::min<size_t>(data.size(), static_cast<size_t>(sample->GetSize()));
  std::memcpy(p, data.data(), n);
  sample->SetActualDataLength(static_cast<LONG>(n));
  sample->SetTime(&start, &end);
  sample->SetSyncPoint(TRUE);
  hr = Deliver(sample);
  sample->Release();
  return hr;
}

PushSource::PushSource(const CMediaType& type, HRESULT* phr)
    : CSource(u"PushSource", nullptr, CLSID_TestPushSource, phr) {
  m_stream = new PushStream(phr, this, type);
}

PushSource* PushSource::Video(int width, int height, REFERENCE_TIME timePerFrame) {
  HRESULT hr = S_OK;
  auto* s = new PushSource(VideoType(width, height, timePerFrame), &hr);
  s->NonDelegatingAddRef();
  return s;
}

PushSource* PushSource::Audio(int sampleRate, int channels) {
  HRESULT hr = S_OK;
  auto* s = new PushSource(AudioType(sampleRate, channels), &hr);
  s->NonDelegatingAddRef();
  return s;
}

}  // namespace wmtest
