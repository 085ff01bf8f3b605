// The wave sink over ALSA's default playback device.
#include "platform/mm/alsa_pcm.h"

namespace tx {
namespace {

class AlsaWaveSink final : public IWaveSink {
 public:
  bool Open(const WaveFormat& format) override { return pcm_.Open(SND_PCM_STREAM_PLAYBACK, format); }

  bool Write(const BYTE* frames, size_t frameCount) override {
    while (frameCount > 0) {
      snd_pcm_sframes_t n = snd_pcm_writei(pcm_.get(), frames, frameCount);
      if (n < 0) {
        if (snd_pcm_recover(pcm_.get(), static_cast<int>(n), 1) < 0) return false;
        continue;
      }
      frameCount -= static_cast<size_t>(n);
      frames += static_cast<size_t>(n) * static_cast<size_t>(snd_pcm_frames_to_bytes(pcm_.get(), 1));
    }
    return true;
  }

  size_t Delay() override {
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm_.get(), &delay) < 0 || delay < 0) return 0;
    return static_cast<size_t>(delay);
  }

  void Drain() override { snd_pcm_drain(pcm_.get()); }
  void Drop() override { snd_pcm_drop(pcm_.get()); }

 private:
  AlsaPcm pcm_;
};

}  // namespace

std::unique_ptr<IWaveSink> CreateAlsaWaveSink() {
  return std::make_unique<AlsaWaveSink>();
}

}  // namespace tx
