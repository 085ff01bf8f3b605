#include "platform/dshow/capture_pin.h"

#include <cstdlib>
#include <cstring>

#include "platform/dshow/pin_category.h"
#include "platform/kernel/clock.h"

namespace tx::dshow {
namespace {

const VIDEOINFOHEADER* VideoInfo(const CMediaType& mt) {
  if (mt.formattype != FORMAT_VideoInfo || mt.cbFormat < sizeof(VIDEOINFOHEADER) || !mt.pbFormat)
    return nullptr;
  return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
}

const WAVEFORMATEX* WaveFormat(const CMediaType& mt) {
  if (mt.formattype != FORMAT_WaveFormatEx || mt.cbFormat < sizeof(WAVEFORMATEX) || !mt.pbFormat)
    return nullptr;
  return reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
}

// A requested format matches a listed one in kind and size; the frame rate may be any.
bool SameFormat(const CMediaType& a, const CMediaType& b) {
  if (a.majortype != b.majortype || a.subtype != b.subtype) return false;
  if (const VIDEOINFOHEADER* va = VideoInfo(a)) {
    const VIDEOINFOHEADER* vb = VideoInfo(b);
    return vb && va->bmiHeader.biWidth == vb->bmiHeader.biWidth &&
           va->bmiHeader.biHeight == vb->bmiHeader.biHeight;
  }
  if (const WAVEFORMATEX* wa = WaveFormat(a)) {
    const WAVEFORMATEX* wb = WaveFormat(b);
    return wb && wa->nChannels == wb->nChannels && wa->nSamplesPerSec == wb->nSamplesPerSec &&
           wa->wBitsPerSample == wb->wBitsPerSample;
  }
  return false;
}

}  // namespace

std::vector<BYTE> FixedVideoCaps(const CMediaType& mt) {
  VIDEO_STREAM_CONFIG_CAPS caps{};
  caps.guid = FORMAT_VideoInfo;
  if (const VIDEOINFOHEADER* vih = VideoInfo(mt)) {
    SIZE size{vih->bmiHeader.biWidth, vih->bmiHeader.biHeight};
    caps.InputSize = size;
    caps.MinCroppingSize = size;
    caps.MaxCroppingSize = size;
    caps.MinOutputSize = size;
    caps.MaxOutputSize = size;
    caps.MinFrameInterval = vih->AvgTimePerFrame;
    caps.MaxFrameInterval = UNITS;  // down to one frame a second
    caps.MinBitsPerSecond = static_cast<LONG>(vih->dwBitRate / 30);
    caps.MaxBitsPerSecond = static_cast<LONG>(vih->dwBitRate);
  }
  std::vector<BYTE> bytes(sizeof caps);
  std::memcpy(bytes.data(), &caps, sizeof caps);
  return bytes;
}

std::vector<BYTE> FixedAudioCaps(const WAVEFORMATEX& wfx) {
  AUDIO_STREAM_CONFIG_CAPS caps{};
  caps.guid = MEDIATYPE_Audio;
  caps.MinimumChannels = caps.MaximumChannels = wfx.nChannels;
  caps.ChannelsGranularity = 1;
  caps.MinimumBitsPerSample = caps.MaximumBitsPerSample = wfx.wBitsPerSample;
  caps.BitsPerSampleGranularity = 8;
  caps.MinimumSampleFrequency = caps.MaximumSampleFrequency = wfx.nSamplesPerSec;
  caps.SampleFrequencyGranularity = 1;
  std::vector<BYTE> bytes(sizeof caps);
  std::memcpy(bytes.data(), &caps, sizeof caps);
  return bytes;
}

WAVEFORMATEX Pcm(int rate, int channels) {
  WAVEFORMATEX w{};
  w.wFormatTag = WAVE_FORMAT_PCM;
  w.nChannels = static_cast<WORD>(channels);
  w.nSamplesPerSec = static_cast<DWORD>(rate);
  w.wBitsPerSample = 16;
  w.nBlockAlign = static_cast<WORD>(channels * 2);
  w.nAvgBytesPerSec = w.nSamplesPerSec * w.nBlockAlign;
  return w;
}

CCapturePin::Capability PcmCapability(const WAVEFORMATEX& w) {
  CCapturePin::Capability c;
  c.type.InitMediaType();
  c.type.SetType(&MEDIATYPE_Audio);
  c.type.SetSubtype(&MEDIASUBTYPE_PCM);
  c.type.SetFormatType(&FORMAT_WaveFormatEx);
  c.type.SetFormat(reinterpret_cast<const BYTE*>(&w), sizeof w);
  c.type.SetSampleSize(w.nBlockAlign);
  c.caps = FixedAudioCaps(w);
  return c;
}

CCapturePin::CCapturePin(HRESULT* phr, CSource* filter, LPCWSTR pinName, const GUID& category,
                         std::vector<Capability> capabilities)
    : CSourceStream(u"capture pin", phr, filter, pinName),
      m_category(category),
      m_capabilities(std::move(capabilities)) {}

REFERENCE_TIME CCapturePin::CaptureTime(REFERENCE_TIME untimed) {
  if (!m_pFilter->IsRunning()) return 0;
  CRefTime now;
  return m_pFilter->StreamTime(now) == S_OK ? static_cast<REFERENCE_TIME>(now) : untimed;
}

void SoundTimes::Stamp(CBaseFilter* filter, REFERENCE_TIME counted, REFERENCE_TIME length,
                       REFERENCE_TIME held, REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  CRefTime now;
  if (!filter->IsRunning() || filter->StreamTime(now) != S_OK) {
    m_next = -1;
    *start = counted;
    *stop = counted + length;
    return;
  }
  const REFERENCE_TIME clocked = static_cast<REFERENCE_TIME>(now) - held - length;
  *start = m_next != -1 && std::abs(clocked - m_next) <= length / 2 ? m_next : clocked;
  *stop = m_next = *start + length;
}

REFERENCE_TIME SoundPace::Wait(REFERENCE_TIME length) {
  constexpr std::chrono::nanoseconds kDeviceKeeps = std::chrono::milliseconds(500);
  std::chrono::nanoseconds now = tx::Clock::Now();
  if (m_due.count() < 0 || now - m_due > kDeviceKeeps) m_due = now;
  m_due += std::chrono::nanoseconds(length * 100);
  if (now < m_due) {
    tx::Clock::SleepFor(m_due - now);
    now = tx::Clock::Now();
  }
  return now > m_due ? (now - m_due).count() / 100 : 0;
}

HRESULT CCapturePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IAMStreamConfig) return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
  if (riid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
  return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

int CCapturePin::FindCapability(const CMediaType& mt) const {
  for (size_t i = 0; i < m_capabilities.size(); ++i)
    if (SameFormat(mt, m_capabilities[i].type)) return static_cast<int>(i);
  return -1;
}

HRESULT CCapturePin::CheckMediaType(const CMediaType* mt) {
  if (!mt) return E_POINTER;
  if (m_bFormatSet) return SameFormat(*mt, m_mtSet) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  return FindCapability(*mt) >= 0 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CCapturePin::GetMediaType(int position, CMediaType* mt) {
  if (position < 0) return E_INVALIDARG;
  if (m_bFormatSet) {
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *mt = m_mtSet;
    return S_OK;
  }
  if (position >= static_cast<int>(m_capabilities.size())) return VFW_S_NO_MORE_ITEMS;
  *mt = m_capabilities[position].type;
  return S_OK;
}

HRESULT CCapturePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  LONG size = static_cast<LONG>(m_mt.lSampleSize);
  if (const VIDEOINFOHEADER* vih = VideoInfo(m_mt)) size = std::max<LONG>(size, vih->bmiHeader.biSizeImage);
  if (const WAVEFORMATEX* wfx = WaveFormat(m_mt)) size = std::max<LONG>(size, wfx->nAvgBytesPerSec / 10);
  if (size <= 0) return E_FAIL;
  request->cBuffers = std::max<LONG>(request->cBuffers, 3);
  request->cbBuffer = std::max(request->cbBuffer, size);
  if (request->cbAlign <= 0) request->cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = allocator->SetProperties(request, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer < size ? E_FAIL : S_OK;
}

HRESULT CCapturePin::SetFormat(AM_MEDIA_TYPE* mt) {
  CAutoLock lock(m_pLock);
  if (!mt) return E_POINTER;
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  CMediaType requested(*mt);
  int index = FindCapability(requested);
  if (index < 0) return VFW_E_INVALIDMEDIATYPE;
  HRESULT hr = AcceptFormat(requested);
  if (FAILED(hr)) return hr;
  // Keep the listed type's own sizes; take the caller's frame interval.
  CMediaType chosen = m_capabilities[index].type;
  if (const VIDEOINFOHEADER* want = VideoInfo(requested)) {
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(chosen.pbFormat);
    if (want->AvgTimePerFrame > 0) vih->AvgTimePerFrame = want->AvgTimePerFrame;
  }
  m_mtSet = chosen;
  m_bFormatSet = true;
  if (IsConnected()) return m_pFilter->ReconnectPin(this, &m_mtSet);
  return S_OK;
}

HRESULT CCapturePin::GetFormat(AM_MEDIA_TYPE** mt) {
  if (!mt) return E_POINTER;
  CMediaType current = StreamType();
  *mt = CreateMediaType(&current);
  return *mt ? S_OK : E_OUTOFMEMORY;
}

CMediaType CCapturePin::StreamType() {
  // The streaming thread asks this as it starts, while a Stop may hold the filter lock and wait
  // for that thread; the connection's type cannot change while the pin streams.
  if (IsConnected()) return m_mt;
  CAutoLock lock(m_pLock);
  if (m_bFormatSet) return m_mtSet;
  return m_capabilities.empty() ? CMediaType() : m_capabilities[0].type;
}

HRESULT CCapturePin::GetNumberOfCapabilities(int* count, int* size) {
  if (!count || !size) return E_POINTER;
  *count = static_cast<int>(m_capabilities.size());
  *size = m_capabilities.empty() ? static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS))
                                 : static_cast<int>(m_capabilities[0].caps.size());
  return S_OK;
}

HRESULT CCapturePin::GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps) {
  if (!mt || !caps) return E_POINTER;
  if (index < 0 || index >= static_cast<int>(m_capabilities.size())) return S_FALSE;
  *mt = CreateMediaType(&m_capabilities[index].type);
  if (!*mt) return E_OUTOFMEMORY;
  std::memcpy(caps, m_capabilities[index].caps.data(), m_capabilities[index].caps.size());
  return S_OK;
}

HRESULT CCapturePin::Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) {
  return E_PROP_ID_UNSUPPORTED;
}

HRESULT CCapturePin::Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD dataLength,
                         DWORD* returned) {
  return tx::GetPinCategory(set, id, m_category, data, dataLength, returned);
}

HRESULT CCapturePin::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
  return tx::QueryPinCategorySupport(set, id, support);
}

}  // namespace tx::dshow
