// Opening ALSA's default device for a wave format.
#include "platform/mm/alsa_pcm.h"

namespace tx {
namespace {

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

}  // namespace tx
