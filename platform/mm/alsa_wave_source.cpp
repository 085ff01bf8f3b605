// The wave source over ALSA's default capture device.
#include <alsa/asoundlib.h>

#include "platform/mm/mci.h"

namespace tx {
namespace {

void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

class AlsaWaveSource final : public IWaveSource {
 public:
  ~AlsaWaveSource() override {
    if (pcm_) snd_pcm_close(pcm_);
  }

  bool Open(const WaveFormat& format) override {
    snd_pcm_format_t pcmFormat = format.wBitsPerSample == 8    ? SND_PCM_FORMAT_U8
                                 : format.wBitsPerSample == 16 ? SND_PCM_FORMAT_S16_LE
                                                               : SND_PCM_FORMAT_UNKNOWN;
    if (format.wFormatTag != 1 || pcmFormat == SND_PCM_FORMAT_UNKNOWN) return false;
    static const bool s_quiet = (snd_lib_error_set_handler(QuietAlsaError), true);
    (void)s_quiet;
    if (snd_pcm_open(&pcm_, "default", SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0) {
      pcm_ = nullptr;
      return false;
    }
    snd_pcm_nonblock(pcm_, 0);
    if (snd_pcm_set_params(pcm_, pcmFormat, SND_PCM_ACCESS_RW_INTERLEAVED, format.nChannels,
                           format.nSamplesPerSec, 1, 100000) < 0) {
      snd_pcm_close(pcm_);
      pcm_ = nullptr;
      return false;
    }
    return true;
  }

  bool Read(BYTE* frames, size_t frameCount) override {
    while (frameCount > 0) {
      snd_pcm_sframes_t n = snd_pcm_readi(pcm_, frames, frameCount);
      if (n < 0) {
        if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) return false;
        continue;
      }
      frameCount -= static_cast<size_t>(n);
      frames += static_cast<size_t>(n) * static_cast<size_t>(snd_pcm_frames_to_bytes(pcm_, 1));
    }
    return true;
  }

 private:
  snd_pcm_t* pcm_ = nullptr;
};

}  // namespace

std::unique_ptr<IWaveSource> CreateAlsaWaveSource() {
  return std::make_unique<AlsaWaveSource>();
}

}  // namespace tx
