// Opening ALSA's default device for a wave format, shared by the sink and the source.
#pragma once

#include <alsa/asoundlib.h>

#include "platform/mm/mci.h"

namespace tx {

// The default device of the stream, set up for the format with 100 ms of latency (short enough for
// a shutter sound, long enough not to starve); null when there is none or it refuses the format.
// Opened without blocking, so that a device held by another program fails at once.
snd_pcm_t* OpenAlsaPcm(snd_pcm_stream_t stream, const WaveFormat& format);

// The device of a sink or a source, closed with it.
class AlsaPcm {
 public:
  AlsaPcm() = default;
  AlsaPcm(const AlsaPcm&) = delete;
  AlsaPcm& operator=(const AlsaPcm&) = delete;
  ~AlsaPcm() {
    if (m_pcm) snd_pcm_close(m_pcm);
  }
  bool Open(snd_pcm_stream_t stream, const WaveFormat& format) {
    m_pcm = OpenAlsaPcm(stream, format);
    return m_pcm != nullptr;
  }
  snd_pcm_t* get() const { return m_pcm; }

 private:
  snd_pcm_t* m_pcm = nullptr;
};

}  // namespace tx
