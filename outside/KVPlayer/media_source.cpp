#include "outside/KVPlayer/media_source.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/wm/ffmpeg_log.h"

namespace player {

namespace {

// Larger pictures are refused: nothing the programs write or show comes near.
constexpr int kMaxSide = 8192;
constexpr int64_t kMaxPixels = 64LL * 1024 * 1024;
// A header's length within this of its packets' is the file's own (a frame or so of rounding).
constexpr int64_t kLengthTolerance = 5000000;

int64_t ToTicks(int64_t pts, AVRational base) {
  return pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(pts, base, AVRational{1, 10000000});
}

}  // namespace

struct MediaSource::State {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  int videoIndex = -1, audioIndex = -1;
  SwsContext* scaler = nullptr;
  SwrContext* resampler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  media::Picture picture;
  int64_t pictureTime = 0;
  int64_t duration = 0;  // 100 ns
  bool ended = false;

  ~State() {
    sws_freeContext(scaler);
    swr_free(&resampler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    avformat_close_input(&format);
  }

  AVCodecContext* OpenDecoder(int index) {
    const AVCodecParameters* par = format->streams[index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context || avcodec_parameters_to_context(context, par) < 0) {
      avcodec_free_context(&context);
      return nullptr;
    }
    // A header claiming an absurd size is refused before its picture is allocated.
    context->max_pixels = kMaxPixels;
    if (avcodec_open2(context, codec, nullptr) < 0) {
      avcodec_free_context(&context);
      return nullptr;
    }
    return context;
  }

  bool TakePicture() {
    int w = frame->width, h = frame->height;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || static_cast<int64_t>(w) * h > kMaxPixels)
      return false;
    scaler = sws_getCachedContext(scaler, w, h, static_cast<AVPixelFormat>(frame->format), w, h,
                                  AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler) return false;
    picture.width = w;
    picture.height = h;
    picture.pixels.resize(static_cast<size_t>(w) * h);
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(picture.pixels.data()), nullptr, nullptr, nullptr};
    int strides[4] = {w * 4, 0, 0, 0};
    sws_scale(scaler, frame->data, frame->linesize, 0, h, planes, strides);
    for (uint32_t& p : picture.pixels) p |= 0xFF000000u;
    int64_t pts = frame->best_effort_timestamp;
    pictureTime = ToTicks(pts, format->streams[videoIndex]->time_base);
    return true;
  }

  // Where the last packet ends, in 100 ns from the file's start; 0 when no packet says. Read by a
  // reader of its own from the last key picture on, so that a long file costs no more than a
  // short one and this reader keeps its place.
  int64_t PacketsEnd(const std::string& path) const {
    AVFormatContext* scan = nullptr;
    if (avformat_open_input(&scan, path.c_str(), format->iformat, nullptr) < 0) return 0;
    int64_t end = 0;
    AVPacket* read = av_packet_alloc();
    if (read && videoIndex < static_cast<int>(scan->nb_streams) &&
        av_seek_frame(scan, videoIndex, INT64_MAX / 2, AVSEEK_FLAG_BACKWARD) >= 0) {
      while (av_read_frame(scan, read) >= 0) {
        const AVStream* stream = scan->streams[read->stream_index];
        if (read->pts != AV_NOPTS_VALUE)
          end = std::max(end, ToTicks(read->pts + std::max<int64_t>(read->duration, 0), stream->time_base));
        av_packet_unref(read);
      }
    }
    av_packet_free(&read);
    avformat_close_input(&scan);
    const int64_t start = format->start_time == AV_NOPTS_VALUE ? 0 : format->start_time * 10;
    return end > start ? end - start : 0;
  }

  // A recording cut short (the program killed, the power gone) keeps the provisional length its
  // header had at the start, or none: its packets tell how long it plays. The file stays as it is.
  void TakeDuration(const std::string& path) {
    const int64_t header =
        format->duration == AV_NOPTS_VALUE || format->duration <= 0 ? 0 : format->duration * 10;
    const int64_t packets = PacketsEnd(path);
    duration = packets > 0 && std::abs(packets - header) > kLengthTolerance ? packets : header;
  }

  bool TakeSound(std::vector<int16_t>& samples) {
    if (!resampler) {
      AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
      if (swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, audio->sample_rate, &frame->ch_layout,
                              static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                              nullptr) < 0 ||
          swr_init(resampler) < 0) {
        swr_free(&resampler);
        return false;
      }
    }
    int room = swr_get_out_samples(resampler, frame->nb_samples);
    if (room <= 0) return false;
    samples.resize(static_cast<size_t>(room) * 2);
    uint8_t* out = reinterpret_cast<uint8_t*>(samples.data());
    int n = swr_convert(resampler, &out, room, const_cast<const uint8_t**>(frame->extended_data),
                        frame->nb_samples);
    if (n <= 0) return false;
    samples.resize(static_cast<size_t>(n) * 2);
    return true;
  }
};

MediaSource::MediaSource() = default;
MediaSource::~MediaSource() = default;

bool MediaSource::Open(const std::string& path) {
  // A broken file makes the demuxers and decoders complain: to the trace, not to the terminal.
  tx::wm::RouteFfmpegLog();
  auto state = std::make_unique<State>();
  // Through the file protocol by name: no part of a file's name is read as another protocol.
  const std::string url = "file:" + path;
  if (avformat_open_input(&state->format, url.c_str(), nullptr, nullptr) < 0) return false;
  if (avformat_find_stream_info(state->format, nullptr) < 0) return false;
  state->videoIndex = av_find_best_stream(state->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (state->videoIndex < 0 || !(state->video = state->OpenDecoder(state->videoIndex))) return false;
  state->audioIndex = av_find_best_stream(state->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (state->audioIndex >= 0 && !(state->audio = state->OpenDecoder(state->audioIndex)))
    state->audioIndex = -1;
  state->packet = av_packet_alloc();
  state->frame = av_frame_alloc();
  if (!state->packet || !state->frame) return false;
  for (int s = 0; s < static_cast<int>(state->format->nb_streams); ++s) {
    if (s != state->videoIndex && s != state->audioIndex) state->format->streams[s]->discard = AVDISCARD_ALL;
  }
  m_state = std::move(state);
  if (!IsPicture()) m_state->TakeDuration(path);
  // The first picture gives the size and what a thumbnail shows.
  for (Decoded d = Next(); d.kind != Decoded::kPicture; d = Next()) {
    if (d.kind == Decoded::kEnd) {
      m_state.reset();
      return false;
    }
  }
  Seek(0);
  return true;
}

int MediaSource::Width() const {
  return m_state ? m_state->picture.width : 0;
}

int MediaSource::Height() const {
  return m_state ? m_state->picture.height : 0;
}

bool MediaSource::IsPicture() const {
  if (!m_state) return false;
  std::string name = m_state->format->iformat->name;
  return name == "image2" || (name.size() > 5 && name.compare(name.size() - 5, 5, "_pipe") == 0);
}

int64_t MediaSource::Duration() const {
  return m_state ? m_state->duration : 0;
}

bool MediaSource::HasSound() const {
  return m_state && m_state->audio;
}

int MediaSource::SampleRate() const {
  return m_state && m_state->audio ? m_state->audio->sample_rate : 0;
}

const media::Picture& MediaSource::Picture() const {
  static const media::Picture s_none;
  return m_state ? m_state->picture : s_none;
}

Decoded MediaSource::Next() {
  Decoded out;
  if (!m_state) {
    out.kind = Decoded::kEnd;
    return out;
  }
  State& s = *m_state;
  for (;;) {
    // What the decoders already hold comes first.
    for (AVCodecContext* decoder : {s.video, s.audio}) {
      if (!decoder) continue;
      int r = avcodec_receive_frame(decoder, s.frame);
      if (r < 0) continue;
      bool isVideo = decoder == s.video;
      bool taken = isVideo ? s.TakePicture() : s.TakeSound(out.samples);
      int64_t pts = s.frame->best_effort_timestamp;
      av_frame_unref(s.frame);
      if (!taken) continue;
      out.kind = isVideo ? Decoded::kPicture : Decoded::kSound;
      out.time = isVideo ? s.pictureTime : ToTicks(pts, s.format->streams[s.audioIndex]->time_base);
      return out;
    }
    if (s.ended) {
      out.kind = Decoded::kEnd;
      return out;
    }
    int r = av_read_frame(s.format, s.packet);
    if (r < 0) {
      // The end, or a truncated file: the decoders give what they hold, then nothing.
      s.ended = true;
      avcodec_send_packet(s.video, nullptr);
      if (s.audio) avcodec_send_packet(s.audio, nullptr);
      continue;
    }
    AVCodecContext* decoder = s.packet->stream_index == s.videoIndex   ? s.video
                              : s.packet->stream_index == s.audioIndex ? s.audio
                                                                       : nullptr;
    // A damaged packet is skipped; the decoder carries on with the next.
    if (decoder) avcodec_send_packet(decoder, s.packet);
    av_packet_unref(s.packet);
  }
}

bool MediaSource::Seek(int64_t time) {
  if (!m_state) return false;
  State& s = *m_state;
  time = std::max<int64_t>(0, time);
  AVStream* stream = s.format->streams[s.videoIndex];
  int64_t target = av_rescale_q(time, AVRational{1, 10000000}, stream->time_base);
  if (stream->start_time != AV_NOPTS_VALUE) target += stream->start_time;
  if (av_seek_frame(s.format, s.videoIndex, target, AVSEEK_FLAG_BACKWARD) < 0 &&
      av_seek_frame(s.format, s.videoIndex, 0, AVSEEK_FLAG_BACKWARD) < 0) {
    return false;
  }
  avcodec_flush_buffers(s.video);
  if (s.audio) avcodec_flush_buffers(s.audio);
  s.ended = false;
  media::Picture kept = s.picture;
  for (Decoded d = Next(); d.kind != Decoded::kEnd; d = Next()) {
    if (d.kind == Decoded::kPicture) {
      kept = s.picture;
      if (d.time + 1 >= time - 400000) break;  // within 40 ms of the target
    }
  }
  s.picture = std::move(kept);
  return true;
}

}  // namespace player
