// The wave source over ALSA's default capture device.
#include "platform/mm/alsa_pcm.h"

namespace tx {
namespace {

class AlsaWaveSource final : public IWaveSource {
 public:
  bool Open(const WaveFormat& format) override { return m_pcm.Open(SND_PCM_STREAM_CAPTURE, format); }

  bool Read(BYTE* frames, size_t frameCount) override {
    while (frameCount > 0) {
      // May deliver fewer frames than asked for; the loop fills the buffer completely before it
      // answers true.
      snd_pcm_sframes_t n = snd_pcm_readi(m_pcm.get(), frames, frameCount);
      if (n < 0) {
        // After an overrun the stream is restarted and reading goes on, so the sound can have a
        // gap that the caller is not told about.
        if (snd_pcm_recover(m_pcm.get(), static_cast<int>(n), 1) < 0) return false;
        continue;
      }
      frameCount -= static_cast<size_t>(n);
      frames += static_cast<size_t>(n) * static_cast<size_t>(snd_pcm_frames_to_bytes(m_pcm.get(), 1));
    }
    return true;
  }

 private:
  AlsaPcm m_pcm;
};

}  // namespace

std::unique_ptr<IWaveSource> CreateAlsaWaveSource() {
  return std::make_unique<AlsaWaveSource>();
}

}  // namespace tx
