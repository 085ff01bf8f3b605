// The Windows Media codecs this machine can encode, with the formats profiles choose from: what
// FFmpeg's encoders offer, under the FourCCs and format tags Windows Media names them by.
#pragma once

#include <string>
#include <vector>

#include "platform/base/result.h"
#include "platform/base/types.h"
#include "platform/dshow/formats.h"

constexpr HRESULT NS_E_AUDIO_CODEC_NOT_INSTALLED = TxHr(0xC00D0BC2);
constexpr HRESULT NS_E_VIDEO_CODEC_NOT_INSTALLED = TxHr(0xC00D0BC4);
constexpr HRESULT NS_E_INVALID_INPUT_FORMAT = TxHr(0xC00D0BB8);
constexpr HRESULT NS_E_INVALID_PROFILE = TxHr(0xC00D0BC6);

constexpr WORD WAVE_FORMAT_MSAUDIO1 = 0x160;
constexpr WORD WAVE_FORMAT_WMAUDIO2 = 0x161;

namespace tx::wm {

struct AudioFormat {
  WORD formatTag = 0;
  DWORD sampleRate = 0;
  WORD channels = 0;
  DWORD avgBytesPerSec = 0;
  WORD blockAlign = 0;
  WORD bitsPerSample = 16;
  std::vector<BYTE> extra;  // the encoder's extra data, as it follows WAVEFORMATEX
};

struct VideoCodec {
  std::u16string name;
  DWORD fourcc = 0;
};

struct AudioCodec {
  std::u16string name;
  WORD formatTag = 0;
  std::vector<AudioFormat> formats;
};

// Built once per process from the encoders that FFmpeg has.
const std::vector<VideoCodec>& InstalledVideoCodecs();
const std::vector<AudioCodec>& InstalledAudioCodecs();

}  // namespace tx::wm
