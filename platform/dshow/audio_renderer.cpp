// The DSound Audio Renderer: PCM played through ALSA's default device as each sample's time comes
// on the graph's clock. Without a sound card the samples are kept to time and dropped, so a graph
// with the renderer runs alike everywhere.
#include <alsa/asoundlib.h>

#include <mutex>

#include "platform/dshow/formats.h"
#include "platform/dshow/renderer.h"
#include "platform/dshow/system_filters.h"
#include "platform/dshow/video_window.h"

namespace tx::dshow {
namespace {

// ALSA buffers this much ahead of what is heard; a late sample is dropped rather than waited for.
constexpr unsigned kLatencyMicroseconds = 200000;

class CDSoundRenderer : public CBaseRenderer {
 public:
  CDSoundRenderer(LPUNKNOWN outer, HRESULT* phr)
      : CBaseRenderer(CLSID_DSoundRender, u"DSound Audio Renderer", outer, phr) {}
  ~CDSoundRenderer() override { Close(); }

  HRESULT CheckMediaType(const CMediaType* mt) override {
    if (!mt || mt->majortype != MEDIATYPE_Audio || mt->subtype != MEDIASUBTYPE_PCM ||
        mt->formattype != FORMAT_WaveFormatEx || mt->cbFormat < sizeof(WAVEFORMATEX) || !mt->pbFormat)
      return VFW_E_TYPE_NOT_ACCEPTED;
    const auto* w = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
    if (w->wFormatTag != WAVE_FORMAT_PCM || w->nChannels < 1 || w->nChannels > 8 || w->nSamplesPerSec < 1000 ||
        w->nSamplesPerSec > 384000 || (w->wBitsPerSample != 8 && w->wBitsPerSample != 16) ||
        w->nBlockAlign != w->nChannels * w->wBitsPerSample / 8)
      return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
  }
  HRESULT SetMediaType(const CMediaType* mt) override {
    std::lock_guard<std::mutex> hold(m_lock);
    m_format = *reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
    return S_OK;
  }

  HRESULT OnStartStreaming() override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_pcm) return S_OK;
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return S_OK;
    const snd_pcm_format_t format = m_format.wBitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    if (snd_pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, m_format.nChannels, m_format.nSamplesPerSec,
                           1, kLatencyMicroseconds) < 0) {
      snd_pcm_close(pcm);
      return S_OK;
    }
    m_pcm = pcm;
    return S_OK;
  }
  HRESULT OnStopStreaming() override {
    Close();
    return S_OK;
  }

  HRESULT DoRenderSample(IMediaSample* sample) override {
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || !data) return S_OK;
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_pcm || m_format.nBlockAlign == 0) return S_OK;
    const snd_pcm_uframes_t frames = static_cast<snd_pcm_uframes_t>(sample->GetActualDataLength()) / m_format.nBlockAlign;
    snd_pcm_sframes_t written = snd_pcm_writei(m_pcm, data, frames);
    // An underrun is recovered and the sample played; a full buffer drops it.
    if (written == -EPIPE && snd_pcm_prepare(m_pcm) == 0) snd_pcm_writei(m_pcm, data, frames);
    return S_OK;
  }

 private:
  void Close() {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_pcm) return;
    snd_pcm_drop(m_pcm);
    snd_pcm_close(m_pcm);
    m_pcm = nullptr;
  }

  std::mutex m_lock;
  WAVEFORMATEX m_format = {};
  snd_pcm_t* m_pcm = nullptr;
};

}  // namespace

CUnknown* CreateDSoundRenderer(LPUNKNOWN outer, HRESULT* phr) {
  return new (std::nothrow) CDSoundRenderer(outer, phr);
}

}  // namespace tx::dshow
