// A synthetic microphone: 16-bit PCM of a 440 Hz tone or of noise, in tenths of a second.
#include <cmath>
#include <cstring>

#include "platform/dshow/capture_pin.h"
#include "platform/dshow/device_list.h"

namespace tx::dshow {
namespace {

TX_GUID(CLSID_TxSyntheticMicrophone, 0x7A3C4E10, 0x2B6F, 0x4D1A, 0x9C, 0x55, 0x61, 0x0E, 0x3D, 0x8A, 0x42,
        0x02);

std::vector<CCapturePin::Capability> AudioCapabilities(const SyntheticMicrophone& mic) {
  std::vector<WAVEFORMATEX> formats{Pcm(mic.rate, mic.channels)};
  for (int rate : {44100, 22050, 11025, 8000})
    for (int channels : {2, 1})
      if (rate != mic.rate || channels != mic.channels) formats.push_back(Pcm(rate, channels));
  std::vector<CCapturePin::Capability> list;
  for (const WAVEFORMATEX& w : formats) list.push_back(PcmCapability(w));
  return list;
}

class CMicrophonePin : public CCapturePin {
 public:
  CMicrophonePin(HRESULT* phr, CSource* filter, SyntheticDevice device)
      : CCapturePin(phr, filter, u"Capture", PIN_CATEGORY_CAPTURE, AudioCapabilities(device->microphone)),
        m_device(std::move(device)) {}

  // Each start opens the stream time at 0 again, and the sound's times with it.
  HRESULT Active() override {
    m_position = 0;
    m_pace.Reset();
    m_times.Reset();
    return CCapturePin::Active();
  }

  HRESULT FillBuffer(IMediaSample* sample) override {
    if (m_device->unplugged) {
      m_pFilter->NotifyEvent(EC_DEVICE_LOST, 0, 0);
      return kDeviceGone;
    }
    const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(m_mt.pbFormat);
    if (!wfx || m_mt.cbFormat < sizeof(WAVEFORMATEX) || wfx->nBlockAlign == 0) return E_UNEXPECTED;
    const LONG frames = std::min<LONG>(wfx->nSamplesPerSec / 10, sample->GetSize() / wfx->nBlockAlign);
    BYTE* buffer = nullptr;
    sample->GetPointer(&buffer);
    auto* out = reinterpret_cast<int16_t*>(buffer);
    for (LONG i = 0; i < frames; ++i, ++m_position) {
      int16_t value;
      if (m_device->microphone.noise) {
        m_seed = m_seed * 1664525u + 1013904223u;
        value = static_cast<int16_t>(static_cast<int32_t>(m_seed >> 16) - 32768) / 4;
      } else {
        value = static_cast<int16_t>(8000 *
                                     std::sin(2 * 3.14159265358979 * 440 * m_position / wfx->nSamplesPerSec));
      }
      for (int c = 0; c < wfx->nChannels; ++c) *out++ = value;
    }
    sample->SetActualDataLength(frames * wfx->nBlockAlign);
    const REFERENCE_TIME counted = (m_position - frames) * UNITS / wfx->nSamplesPerSec;
    const REFERENCE_TIME length = m_position * UNITS / wfx->nSamplesPerSec - counted;
    const REFERENCE_TIME held = m_pace.Wait(length);
    REFERENCE_TIME start = 0, stop = 0;
    m_times.Stamp(m_pFilter, counted, length, held, &start, &stop);
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    return S_OK;
  }

 private:
  SyntheticDevice m_device;
  int64_t m_position = 0;
  uint32_t m_seed = 12345;
  SoundPace m_pace;
  SoundTimes m_times;
};

class CSyntheticMicrophoneFilter : public CSource {
 public:
  CSyntheticMicrophoneFilter(SyntheticDevice device, HRESULT* phr)
      : CSource(u"synthetic microphone", nullptr, CLSID_TxSyntheticMicrophone, phr) {
    new CMicrophonePin(phr, this, std::move(device));
  }
};

}  // namespace

HRESULT CreateSyntheticMicrophone(const SyntheticDevice& device, IBaseFilter** filter) {
  if (!filter) return E_POINTER;
  *filter = nullptr;
  if (device->unplugged) return VFW_E_NOT_FOUND;
  HRESULT hr = S_OK;
  auto* mic = new CSyntheticMicrophoneFilter(device, &hr);
  mic->NonDelegatingAddRef();
  if (SUCCEEDED(hr)) hr = mic->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(filter));
  mic->NonDelegatingRelease();
  return hr;
}

}  // namespace tx::dshow
