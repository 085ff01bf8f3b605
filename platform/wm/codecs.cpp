#include "platform/wm/codecs.h"

#include <mutex>

#include "platform/wm/ffmpeg_codecs.h"
#include "platform/wm/ffmpeg_log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

namespace tx::wm {
namespace {

struct VideoEntry {
  const char16_t* name;
  DWORD fourcc;
  AVCodecID id;
};
const VideoEntry kVideo[] = {
    {u"Windows Media Video 8", MAKEFOURCC('W', 'M', 'V', '2'), AV_CODEC_ID_WMV2},
    {u"Windows Media Video 7", MAKEFOURCC('W', 'M', 'V', '1'), AV_CODEC_ID_WMV1},
    {u"Windows Media MPEG-4 Video V3", MAKEFOURCC('M', 'P', '4', '3'), AV_CODEC_ID_MSMPEG4V3},
};

struct AudioEntry {
  const char16_t* name;
  WORD tag;
  AVCodecID id;
};
const AudioEntry kAudio[] = {
    {u"Windows Media Audio V2", WAVE_FORMAT_WMAUDIO2, AV_CODEC_ID_WMAV2},
    {u"Windows Media Audio V1", WAVE_FORMAT_MSAUDIO1, AV_CODEC_ID_WMAV1},
};

// Nominal rates of the formats; 192,240 bit/s at 44.1 kHz stereo is the recorder's default.
struct Rate {
  DWORD sampleRate;
  WORD channels;
  DWORD bitRate;
};
const Rate kRates[] = {
    {48000, 2, 256000}, {48000, 2, 192000}, {48000, 2, 160000}, {48000, 2, 128000}, {44100, 2, 320000},
    {44100, 2, 256000}, {44100, 2, 192240}, {44100, 2, 160000}, {44100, 2, 128000}, {44100, 2, 96000},
    {44100, 2, 80000},  {44100, 2, 64000},  {44100, 2, 48000},  {44100, 1, 64000},  {44100, 1, 48000},
    {44100, 1, 32000},  {32000, 2, 64000},  {32000, 2, 48000},  {32000, 2, 40000},  {32000, 1, 32000},
    {22050, 2, 48000},  {22050, 2, 32000},  {22050, 1, 32000},  {16000, 2, 32000},  {16000, 2, 24000},
    {16000, 1, 24000},  {16000, 1, 16000},  {11025, 1, 16000},  {8000, 1, 12000},   {8000, 1, 8000},
};

// Opens the encoder once to learn the block size and extra data it really produces.
bool Probe(const AVCodec* codec, const Rate& r, AudioFormat& out) {
  AVCodecContext* c = avcodec_alloc_context3(codec);
  if (!c) return false;
  c->sample_rate = static_cast<int>(r.sampleRate);
  av_channel_layout_default(&c->ch_layout, r.channels);
  c->sample_fmt = AV_SAMPLE_FMT_FLTP;
  c->bit_rate = r.bitRate;
  const bool ok = avcodec_open2(c, codec, nullptr) >= 0 && c->block_align > 0;
  if (ok) {
    out.sampleRate = r.sampleRate;
    out.channels = r.channels;
    out.avgBytesPerSec = r.bitRate / 8;
    out.blockAlign = static_cast<WORD>(c->block_align);
    out.extra.assign(c->extradata, c->extradata + c->extradata_size);
  }
  avcodec_free_context(&c);
  return ok;
}

struct Tables {
  std::vector<VideoCodec> video;
  std::vector<AudioCodec> audio;
};

const Tables& Installed() {
  static const Tables tables = [] {
    RouteFfmpegLog();
    Tables t;
    const int level = av_log_get_level();
    av_log_set_level(AV_LOG_QUIET);  // refused probe rates are expected
    for (const auto& v : kVideo)
      if (avcodec_find_encoder(v.id)) t.video.push_back({v.name, v.fourcc});
    for (const auto& a : kAudio) {
      const AVCodec* codec = avcodec_find_encoder(a.id);
      if (!codec) continue;
      AudioCodec entry{a.name, a.tag, {}};
      for (const Rate& r : kRates) {
        AudioFormat f;
        f.formatTag = a.tag;
        if (Probe(codec, r, f)) entry.formats.push_back(std::move(f));
      }
      if (!entry.formats.empty()) t.audio.push_back(std::move(entry));
    }
    av_log_set_level(level);
    return t;
  }();
  return tables;
}

}  // namespace

const std::vector<VideoCodec>& InstalledVideoCodecs() {
  return Installed().video;
}

const std::vector<AudioCodec>& InstalledAudioCodecs() {
  return Installed().audio;
}

AVCodecID VideoEncoderFor(DWORD fourcc) {
  for (const auto& v : kVideo)
    if (v.fourcc == fourcc) return v.id;
  return AV_CODEC_ID_NONE;
}

AVCodecID AudioEncoderFor(WORD formatTag) {
  for (const auto& a : kAudio)
    if (a.tag == formatTag) return a.id;
  return AV_CODEC_ID_NONE;
}

}  // namespace tx::wm
