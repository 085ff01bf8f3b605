// The wave sink over ALSA's default playback device.
#include "platform/mm/alsa_pcm.h"

namespace tx {
namespace {

class AlsaWaveSink final : public IWaveSink {
 public:
  ~AlsaWaveSink() override {
    if (pcm_) snd_pcm_close(pcm_);
  }

  bool Open(const WaveFormat& format) override {
    pcm_ = OpenAlsaPcm(SND_PCM_STREAM_PLAYBACK, format);
    return pcm_ != nullptr;
  }

  bool Write(const BYTE* frames, size_t frameCount) override {
    while (frameCount > 0) {
      snd_pcm_sframes_t n = snd_pcm_writei(pcm_, frames, frameCount);
      if (n < 0) {
        if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) return false;
        continue;
      }
      frameCount -= static_cast<size_t>(n);
      frames += static_cast<size_t>(n) * static_cast<size_t>(snd_pcm_frames_to_bytes(pcm_, 1));
    }
    return true;
  }

  size_t Delay() override {
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm_, &delay) < 0 || delay < 0) return 0;
    return static_cast<size_t>(delay);
  }

  void Drain() override { snd_pcm_drain(pcm_); }
  void Drop() override { snd_pcm_drop(pcm_); }

 private:
  snd_pcm_t* pcm_ = nullptr;
};

// A machine without a sound card is normal here (the null sink takes over): ALSA's complaints
// about it stay out of the program's error output.
void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

snd_pcm_t* OpenAlsaPcm(snd_pcm_stream_t stream, const WaveFormat& format) {
  snd_pcm_format_t pcmFormat = SND_PCM_FORMAT_UNKNOWN;
  if (format.wFormatTag == 3) {
    pcmFormat = format.wBitsPerSample == 32 ? SND_PCM_FORMAT_FLOAT_LE : SND_PCM_FORMAT_UNKNOWN;
  } else if (format.wFormatTag == 1) {
    switch (format.wBitsPerSample) {
      case 8:
        pcmFormat = SND_PCM_FORMAT_U8;
        break;
      case 16:
        pcmFormat = SND_PCM_FORMAT_S16_LE;
        break;
      case 24:
        pcmFormat = SND_PCM_FORMAT_S24_3LE;
        break;
      case 32:
        pcmFormat = SND_PCM_FORMAT_S32_LE;
        break;
      default:
        break;
    }
  }
  if (pcmFormat == SND_PCM_FORMAT_UNKNOWN) return nullptr;
  static const bool s_quiet = (snd_lib_error_set_handler(QuietAlsaError), true);
  (void)s_quiet;
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, "default", stream, SND_PCM_NONBLOCK) < 0) return nullptr;
  snd_pcm_nonblock(pcm, 0);
  if (snd_pcm_set_params(pcm, pcmFormat, SND_PCM_ACCESS_RW_INTERLEAVED, format.nChannels, format.nSamplesPerSec, 1,
                         100000) < 0) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  return pcm;
}

std::unique_ptr<IWaveSink> CreateAlsaWaveSink() {
  return std::make_unique<AlsaWaveSink>();
}

}  // namespace tx
