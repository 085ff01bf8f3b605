// ALSA capture devices: one per capture PCM of each card, captured as 16-bit interleaved PCM.
#include <alsa/asoundlib.h>

#include <cstring>

#include "platform/base/wstr.h"
#include "platform/dshow/capture_pin.h"
#include "platform/dshow/device_list.h"
#include "platform/dshow/v4l2_nodes.h"

namespace tx::dshow {
namespace {

TX_GUID(CLSID_TxAlsaMicrophone, 0x7A3C4E10, 0x2B6F, 0x4D1A, 0x9C, 0x55, 0x61, 0x0E, 0x3D, 0x8A, 0x42, 0x04);

std::vector<CCapturePin::Capability> PcmCapabilities() {
  std::vector<CCapturePin::Capability> list;
  for (int rate : {44100, 48000, 22050, 11025, 8000})
    for (int channels : {2, 1}) list.push_back(PcmCapability(Pcm(rate, channels)));
  return list;
}

class CAlsaPin : public CCapturePin {
 public:
  CAlsaPin(HRESULT* phr, CSource* filter, std::string pcm)
      : CCapturePin(phr, filter, u"Capture", PIN_CATEGORY_CAPTURE, PcmCapabilities()),
        m_name(std::move(pcm)) {}
  ~CAlsaPin() override { Close(); }

  HRESULT Active() override {
    const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(m_mt.pbFormat);
    if (!wfx || m_mt.cbFormat < sizeof(WAVEFORMATEX)) return VFW_E_NOT_CONNECTED;
    if (snd_pcm_open(&m_pcm, m_name.c_str(), SND_PCM_STREAM_CAPTURE, 0) < 0) {
      m_pcm = nullptr;
      return E_FAIL;
    }
    if (snd_pcm_set_params(m_pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, wfx->nChannels,
                           wfx->nSamplesPerSec, 1, 500000) < 0) {
      Close();
      return VFW_E_INVALIDMEDIATYPE;
    }
    m_blockAlign = wfx->nBlockAlign;
    m_rate = wfx->nSamplesPerSec;
    m_position = 0;  // each start opens the stream time at 0 again, and the sound's times with it
    m_times.Reset();
    HRESULT hr = CCapturePin::Active();
    if (FAILED(hr)) Close();
    return hr;
  }
  HRESULT Inactive() override {
    HRESULT hr = CCapturePin::Inactive();
    Close();
    return hr;
  }

  // Reads a tenth of a second; waits in short steps so a stop is never held up by a silent device.
  HRESULT FillBuffer(IMediaSample* sample) override {
    if (!m_pcm || m_blockAlign == 0) return E_UNEXPECTED;
    BYTE* buffer = nullptr;
    sample->GetPointer(&buffer);
    const snd_pcm_uframes_t want = std::min<snd_pcm_uframes_t>(
        m_rate / 10, static_cast<snd_pcm_uframes_t>(sample->GetSize() / m_blockAlign));
    snd_pcm_uframes_t got = 0;
    while (got < want) {
      if (CheckRequest(nullptr)) break;
      int ready = snd_pcm_wait(m_pcm, 100);
      if (ready == 0) continue;
      snd_pcm_sframes_t n = ready < 0 ? ready : snd_pcm_readi(m_pcm, buffer + got * m_blockAlign, want - got);
      if (n == -EPIPE || n == -ESTRPIPE || n == -EAGAIN) {
        snd_pcm_recover(m_pcm, static_cast<int>(n), 1);
        continue;
      }
      if (n < 0) {
        m_pFilter->NotifyEvent(EC_DEVICE_LOST, 0, 0);
        return kDeviceGone;
      }
      got += static_cast<snd_pcm_uframes_t>(n);
    }
    sample->SetActualDataLength(static_cast<LONG>(got * m_blockAlign));
    const REFERENCE_TIME counted = m_position * UNITS / m_rate;
    m_position += static_cast<int64_t>(got);
    // The sound still in the device came after this buffer's.
    snd_pcm_sframes_t kept = 0;
    if (snd_pcm_delay(m_pcm, &kept) < 0 || kept < 0) kept = 0;
    REFERENCE_TIME start = 0, stop = 0;
    const REFERENCE_TIME length = m_position * UNITS / m_rate - counted;
    m_times.Stamp(m_pFilter, counted, length, kept * UNITS / m_rate, &start, &stop);
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    return S_OK;
  }

 private:
  void Close() {
    if (m_pcm) snd_pcm_close(m_pcm);
    m_pcm = nullptr;
  }
  std::string m_name;
  snd_pcm_t* m_pcm = nullptr;
  int m_blockAlign = 0;
  unsigned m_rate = 44100;
  int64_t m_position = 0;
  SoundTimes m_times;
};

class CAlsaMicrophone : public CSource {
 public:
  CAlsaMicrophone(std::string pcm, HRESULT* phr)
      : CSource(u"ALSA microphone", nullptr, CLSID_TxAlsaMicrophone, phr) {
    new CAlsaPin(phr, this, std::move(pcm));
  }
};

}  // namespace

std::vector<AlsaCaptureDevice> ListAlsaCaptureDevices() {
  std::vector<AlsaCaptureDevice> list;
  int card = -1;
  while (snd_card_next(&card) == 0 && card >= 0) {
    snd_ctl_t* ctl = nullptr;
    std::string hw = "hw:" + std::to_string(card);
    if (snd_ctl_open(&ctl, hw.c_str(), 0) < 0) continue;
    snd_ctl_card_info_t* info;
    snd_ctl_card_info_alloca(&info);
    std::string cardName = snd_ctl_card_info(ctl, info) == 0 ? snd_ctl_card_info_get_name(info) : hw;
    int device = -1;
    while (snd_ctl_pcm_next_device(ctl, &device) == 0 && device >= 0) {
      snd_pcm_info_t* pcm;
      snd_pcm_info_alloca(&pcm);
      snd_pcm_info_set_device(pcm, static_cast<unsigned>(device));
      snd_pcm_info_set_subdevice(pcm, 0);
      snd_pcm_info_set_stream(pcm, SND_PCM_STREAM_CAPTURE);
      if (snd_ctl_pcm_info(ctl, pcm) < 0) continue;
      AlsaCaptureDevice entry;
      entry.pcm = "plughw:" + std::to_string(card) + "," + std::to_string(device);
      entry.name = DeviceName(cardName + ": " + snd_pcm_info_get_name(pcm));
      std::u16string instance = tx::FromUtf8("card" + std::to_string(card) + "-pcm" + std::to_string(device));
      uint16_t vid = 0, pid = 0;
      entry.path = SysfsUsbIds("/sys/class/sound/card" + std::to_string(card) + "/device/..", &vid, &pid)
                       ? UsbDevicePath(vid, pid, instance)
                       : u"\\\\?\\alsa#" + instance + u"#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global";
      list.push_back(std::move(entry));
    }
    snd_ctl_close(ctl);
  }
  return list;
}

HRESULT CreateAlsaMicrophone(const std::string& pcm, const std::u16string&, IBaseFilter** filter) {
  if (!filter) return E_POINTER;
  *filter = nullptr;
  HRESULT hr = S_OK;
  auto* mic = new CAlsaMicrophone(pcm, &hr);
  mic->NonDelegatingAddRef();
  if (SUCCEEDED(hr)) hr = mic->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(filter));
  mic->NonDelegatingRelease();
  return hr;
}

}  // namespace tx::dshow
