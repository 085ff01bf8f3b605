// The wave sink over ALSA's default playback device.
#include "platform/mm/alsa_pcm.h"

namespace tx {
namespace {

class AlsaWaveSink final : public IWaveSink {
 public:
  bool Open(const WaveFormat& format) override { return m_pcm.Open(SND_PCM_STREAM_PLAYBACK, format); }

  bool Write(const BYTE* frames, size_t frameCount) override {
    while (frameCount > 0) {
      // May take fewer frames than offered, so the loop goes on with the rest.
      snd_pcm_sframes_t n = snd_pcm_writei(m_pcm.get(), frames, frameCount);
      if (n < 0) {
        // Brings the stream back after an underrun or a suspend, and the same frames are then
        // offered again; other errors end the write.
        if (snd_pcm_recover(m_pcm.get(), static_cast<int>(n), 1) < 0) return false;
        continue;
      }
      frameCount -= static_cast<size_t>(n);
      // ALSA counts in frames, the pointer moves in bytes.
      frames += static_cast<size_t>(n) * static_cast<size_t>(snd_pcm_frames_to_bytes(m_pcm.get(), 1));
    }
    return true;
  }

  size_t Delay() override {
    snd_pcm_sframes_t delay = 0;
    // A stream in an error state counts as having nothing queued.
    if (snd_pcm_delay(m_pcm.get(), &delay) < 0 || delay < 0) return 0;
    return static_cast<size_t>(delay);
  }

  // Waits until the queued frames have been heard; Drop throws them away.
  void Drain() override { snd_pcm_drain(m_pcm.get()); }
  void Drop() override { snd_pcm_drop(m_pcm.get()); }

 private:
  AlsaPcm m_pcm;
};

}  // namespace

std::unique_ptr<IWaveSink> CreateAlsaWaveSink() {
  return std::make_unique<AlsaWaveSink>();
}

}  // namespace tx
