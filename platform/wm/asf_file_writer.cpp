#include "platform/wm/asf_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/wm/codecs.h"
#include "platform/wm/ffmpeg_codecs.h"
#include "platform/wm/ffmpeg_log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace tx::wm {
namespace {

constexpr int64_t kUnitsPerSecond = 10000000;
constexpr int kIoBufferSize = 64 * 1024;

HRESULT HresultFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    case EACCES:
    case EPERM:
    case EROFS:
      return E_ACCESSDENIED;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    default:
      return E_FAIL;
  }
}

AVPixelFormat ToAv(PixelFormat format) {
  switch (format) {
    case PixelFormat::RGB24:
      return AV_PIX_FMT_BGR24;
    case PixelFormat::RGB32:
      return AV_PIX_FMT_BGR0;
    case PixelFormat::YUY2:
      return AV_PIX_FMT_YUYV422;
    case PixelFormat::I420:
      return AV_PIX_FMT_YUV420P;
  }
  return AV_PIX_FMT_NONE;
}

int RgbStride(int width, int bytesPerPixel) {
  return (width * bytesPerPixel + 3) & ~3;
}

struct CodecContextDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsDeleter {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SwrDeleter {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FifoDeleter {
  void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};

}  // namespace

size_t FrameBytes(const VideoSource& s) {
  if (s.width <= 0 || s.height <= 0) return 0;
  const size_t h = static_cast<size_t>(s.height);
  switch (s.format) {
    case PixelFormat::RGB24:
      return static_cast<size_t>(RgbStride(s.width, 3)) * h;
    case PixelFormat::RGB32:
      return static_cast<size_t>(s.width) * 4 * h;
    case PixelFormat::YUY2:
      return static_cast<size_t>(RgbStride(s.width, 2)) * h;
    case PixelFormat::I420:
      return static_cast<size_t>(s.width) * h + 2 * (static_cast<size_t>((s.width + 1) / 2) * ((h + 1) / 2));
  }
  return 0;
}

struct AsfFileWriter::Impl {
  std::string path;
  int fd = -1;
  int ioErrno = 0;
  HRESULT failure = S_OK;
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;

  // Video
  std::unique_ptr<AVCodecContext, CodecContextDeleter> venc;
  AVStream* vstream = nullptr;
  VideoSource vsource;
  std::unique_ptr<SwsContext, SwsDeleter> sws;
  std::unique_ptr<AVFrame, FrameDeleter> vframe;
  int64_t fps = 30;
  int64_t lastVideoPts = -1;
  int64_t videoFrames = 0;

  // Audio
  std::unique_ptr<AVCodecContext, CodecContextDeleter> aenc;
  AVStream* astream = nullptr;
  AudioSource asource;
  std::unique_ptr<SwrContext, SwrDeleter> swr;
  std::unique_ptr<AVAudioFifo, FifoDeleter> fifo;
  std::unique_ptr<AVFrame, FrameDeleter> aframe;
  int64_t audioNextPts = -1;
  int64_t audioInNext = -1;  // where the next source buffer follows on, in source samples
  int64_t audioSamples = 0;

  std::unique_ptr<AVPacket, PacketDeleter> packet{av_packet_alloc()};

  static int WritePacket(void* opaque, uint8_t* buf, int size) {
    auto* self = static_cast<Impl*>(opaque);
    int done = 0;
    while (done < size) {
      ssize_t n = ::write(self->fd, buf + done, static_cast<size_t>(size - done));
      if (n < 0) {
        if (errno == EINTR) continue;
        self->ioErrno = errno;
        return AVERROR(errno);
      }
      done += static_cast<int>(n);
    }
    return size;
  }

  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<Impl*>(opaque);
    if (whence == AVSEEK_SIZE) {
      struct stat st {};
      return fstat(self->fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
    }
    off_t r = lseek(self->fd, offset, whence & ~AVSEEK_FORCE);
    return r < 0 ? AVERROR(errno) : static_cast<int64_t>(r);
  }

  HRESULT FailFromIo() {
    if (failure == S_OK) failure = ioErrno ? HresultFromErrno(ioErrno) : E_FAIL;
    return failure;
  }

  HRESULT Mux(AVCodecContext* enc, AVStream* st) {
    for (;;) {
      int r = avcodec_receive_packet(enc, packet.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return S_OK;
      if (r < 0) return E_FAIL;
      av_packet_rescale_ts(packet.get(), enc->time_base, st->time_base);
      packet->stream_index = st->index;
      r = av_interleaved_write_frame(format, packet.get());
      av_packet_unref(packet.get());
      if (r < 0 || ioErrno) return FailFromIo();
    }
  }

  HRESULT OpenVideo(const VideoStream& v) {
    const AVCodecID id = VideoEncoderFor(v.target.fourcc);
    const AVCodec* codec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_encoder(id);
    if (!codec) return NS_E_VIDEO_CODEC_NOT_INSTALLED;
    const VideoTarget& t = v.target;
    if (t.width < 2 || t.height < 2 || t.width > 4096 || t.height > 4096 || (t.width | t.height) & 1 ||
        t.timePerFrame <= 0 || t.bitRate <= 0)
      return E_INVALIDARG;
    if (v.source.width <= 0 || v.source.height <= 0 || v.source.width > 8192 || v.source.height > 8192)
      return E_INVALIDARG;
    fps = std::max<int64_t>(1, (kUnitsPerSecond + t.timePerFrame / 2) / t.timePerFrame);
    venc.reset(avcodec_alloc_context3(codec));
    venc->width = t.width;
    venc->height = t.height;
    venc->pix_fmt = AV_PIX_FMT_YUV420P;
    venc->time_base = AVRational{1, static_cast<int>(fps)};
    venc->framerate = AVRational{static_cast<int>(fps), 1};
    venc->bit_rate = t.bitRate;
    // Frames between key frames, at most 600: a longer spacing than that many seconds changes
    // nothing, and cut there first it cannot overflow.
    constexpr int64_t kMaxGop = 600;
    const int64_t spacing = std::min<int64_t>(t.maxKeyFrameSpacing, kMaxGop * kUnitsPerSecond);
    const int64_t gop = spacing > 0 ? spacing * fps / kUnitsPerSecond : 0;
    venc->gop_size = static_cast<int>(std::clamp<int64_t>(gop, 1, kMaxGop));
    if (format->oformat->flags & AVFMT_GLOBALHEADER) venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(venc.get(), codec, nullptr) < 0) return E_INVALIDARG;
    vstream = avformat_new_stream(format, nullptr);
    if (!vstream || avcodec_parameters_from_context(vstream->codecpar, venc.get()) < 0) return E_OUTOFMEMORY;
    vstream->time_base = venc->time_base;

    vsource = v.source;
    sws.reset(sws_getContext(vsource.width, vsource.height, ToAv(vsource.format), t.width, t.height,
                             AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!sws) return E_INVALIDARG;
    vframe.reset(av_frame_alloc());
    vframe->format = AV_PIX_FMT_YUV420P;
    vframe->width = t.width;
    vframe->height = t.height;
    if (av_frame_get_buffer(vframe.get(), 0) < 0) return E_OUTOFMEMORY;
    return S_OK;
  }

  HRESULT OpenAudio(const AudioStream& a) {
    const AVCodecID id = AudioEncoderFor(a.target.formatTag);
    const AVCodec* codec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_encoder(id);
    if (!codec) return NS_E_AUDIO_CODEC_NOT_INSTALLED;
    const AudioTarget& t = a.target;
    const AudioSource& s = a.source;
    if (t.sampleRate <= 0 || t.channels < 1 || t.channels > 2 || t.bitRate <= 0 || s.sampleRate <= 0 ||
        s.sampleRate > 384000 || s.channels < 1 || s.channels > 8)
      return E_INVALIDARG;
    AVSampleFormat inFormat = AV_SAMPLE_FMT_NONE;
    switch (s.bitsPerSample) {
      case 8:
        inFormat = AV_SAMPLE_FMT_U8;
        break;
      case 16:
        inFormat = AV_SAMPLE_FMT_S16;
        break;
      case 32:
        inFormat = AV_SAMPLE_FMT_S32;
        break;
      default:
        return E_INVALIDARG;
    }
    aenc.reset(avcodec_alloc_context3(codec));
    aenc->sample_rate = t.sampleRate;
    av_channel_layout_default(&aenc->ch_layout, t.channels);
    aenc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    aenc->bit_rate = t.bitRate;
    aenc->time_base = AVRational{1, t.sampleRate};
    if (format->oformat->flags & AVFMT_GLOBALHEADER) aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(aenc.get(), codec, nullptr) < 0) return E_INVALIDARG;
    astream = avformat_new_stream(format, nullptr);
    if (!astream || avcodec_parameters_from_context(astream->codecpar, aenc.get()) < 0) return E_OUTOFMEMORY;
    astream->time_base = aenc->time_base;

    asource = s;
    AVChannelLayout inLayout;
    av_channel_layout_default(&inLayout, s.channels);
    SwrContext* raw = nullptr;
    if (swr_alloc_set_opts2(&raw, &aenc->ch_layout, AV_SAMPLE_FMT_FLTP, t.sampleRate, &inLayout, inFormat,
                            s.sampleRate, 0, nullptr) < 0 ||
        swr_init(raw) < 0) {
      swr_free(&raw);
      return E_INVALIDARG;
    }
    swr.reset(raw);
    fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, t.channels, aenc->frame_size * 2));
    aframe.reset(av_frame_alloc());
    aframe->format = AV_SAMPLE_FMT_FLTP;
    aframe->nb_samples = aenc->frame_size;
    aframe->sample_rate = t.sampleRate;
    av_channel_layout_copy(&aframe->ch_layout, &aenc->ch_layout);
    if (!fifo || av_frame_get_buffer(aframe.get(), 0) < 0) return E_OUTOFMEMORY;
    return S_OK;
  }

  // Source samples, converted to the encoder's format, go to the encoder in whole frames.
  HRESULT ConvertAudio(const BYTE* data, int inSamples) {
    audioInNext += inSamples;
    const int outMax = swr_get_out_samples(swr.get(), inSamples);
    if (outMax < 0) return E_FAIL;
    std::vector<float> planar(static_cast<size_t>(outMax) * aenc->ch_layout.nb_channels + 1);
    uint8_t* outPlanes[2] = {reinterpret_cast<uint8_t*>(planar.data()),
                             reinterpret_cast<uint8_t*>(planar.data() + outMax)};
    const uint8_t* inPlanes[1] = {data};
    const int got = swr_convert(swr.get(), outPlanes, outMax, inPlanes, inSamples);
    if (got < 0) return E_FAIL;
    if (got > 0 && av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(outPlanes), got) < got)
      return E_OUTOFMEMORY;
    return EncodeAudioFrames(false);
  }

  HRESULT EncodeAudioFrames(bool final) {
    const int frameSize = aenc->frame_size;
    while (av_audio_fifo_size(fifo.get()) >= frameSize || (final && av_audio_fifo_size(fifo.get()) > 0)) {
      if (av_frame_make_writable(aframe.get()) < 0) return E_OUTOFMEMORY;
      const int got = av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(aframe->data), frameSize);
      // The encoder takes whole frames only: pad the last one with silence.
      for (int ch = 0; ch < aenc->ch_layout.nb_channels && got < frameSize; ++ch)
        std::memset(aframe->data[ch] + got * sizeof(float), 0, (frameSize - got) * sizeof(float));
      aframe->pts = audioNextPts;
      audioNextPts += frameSize;
      audioSamples += got;
      if (avcodec_send_frame(aenc.get(), aframe.get()) < 0) return E_FAIL;
      HRESULT hr = Mux(aenc.get(), astream);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }

  // Each packet of an encoder that adds a delay at the start and keeps no frame back holds the
  // sound of that much before its frame: silence after the last frame brings out the rest.
  HRESULT EncodeTrailingSilence() {
    if (aenc->initial_padding <= 0 || (aenc->codec->capabilities & AV_CODEC_CAP_DELAY)) return S_OK;
    for (int left = aenc->initial_padding; left > 0; left -= aenc->frame_size) {
      if (av_frame_make_writable(aframe.get()) < 0) return E_OUTOFMEMORY;
      for (int ch = 0; ch < aenc->ch_layout.nb_channels; ++ch)
        std::memset(aframe->data[ch], 0, static_cast<size_t>(aenc->frame_size) * sizeof(float));
      aframe->pts = audioNextPts;
      audioNextPts += aenc->frame_size;
      if (avcodec_send_frame(aenc.get(), aframe.get()) < 0) return E_FAIL;
      HRESULT hr = Mux(aenc.get(), astream);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }

  void FreeAll() {
    venc.reset();
    aenc.reset();
    sws.reset();
    swr.reset();
    fifo.reset();
    if (format) avformat_free_context(format);
    format = nullptr;
    vstream = astream = nullptr;
    if (io) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

AsfFileWriter::AsfFileWriter() : m_impl(std::make_unique<Impl>()) {}

AsfFileWriter::~AsfFileWriter() {
  Close();
}

bool AsfFileWriter::IsOpen() const {
  return m_impl->format != nullptr;
}

int64_t AsfFileWriter::VideoFramesWritten() const {
  return m_impl->videoFrames;
}

int64_t AsfFileWriter::AudioSamplesWritten() const {
  return m_impl->audioSamples;
}

HRESULT AsfFileWriter::Open(const std::string& path, const std::optional<VideoStream>& video,
                            const std::optional<AudioStream>& audio) {
  if (IsOpen()) return E_UNEXPECTED;
  if (!video && !audio) return E_INVALIDARG;
  RouteFfmpegLog();
  Impl& m = *m_impl;
  m = Impl{};
  m.path = path;
  if (avformat_alloc_output_context2(&m.format, nullptr, "asf", nullptr) < 0 || !m.format) return E_FAIL;
  HRESULT hr = S_OK;
  if (video) hr = m.OpenVideo(*video);
  if (SUCCEEDED(hr) && audio) hr = m.OpenAudio(*audio);
  if (FAILED(hr)) {
    m.FreeAll();
    return hr;
  }

  m.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (m.fd < 0) {
    hr = HresultFromErrno(errno);
    m.FreeAll();
    return hr;
  }
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
  m.io = avio_alloc_context(buffer, kIoBufferSize, 1, &m, nullptr, &Impl::WritePacket, &Impl::Seek);
  if (!m.io) {
    av_free(buffer);
    m.FreeAll();
    ::unlink(path.c_str());
    return E_OUTOFMEMORY;
  }
  m.format->pb = m.io;
  m.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (avformat_write_header(m.format, nullptr) < 0 || (avio_flush(m.io), m.ioErrno != 0)) {
    hr = m.ioErrno ? HresultFromErrno(m.ioErrno) : E_FAIL;
    m.FreeAll();
    ::unlink(path.c_str());  // no header, nothing a player could open
    return hr;
  }
  return S_OK;
}

HRESULT AsfFileWriter::WriteVideo(const BYTE* data, size_t length, REFERENCE_TIME start) {
  Impl& m = *m_impl;
  if (!IsOpen() || !m.venc) return E_UNEXPECTED;
  if (FAILED(m.failure)) return m.failure;
  if (!data || length < FrameBytes(m.vsource)) return E_INVALIDARG;
  if (start < 0) return S_FALSE;
  const int64_t pts = (start * m.fps + kUnitsPerSecond / 2) / kUnitsPerSecond;
  if (pts <= m.lastVideoPts) return S_FALSE;

  const VideoSource& s = m.vsource;
  const uint8_t* planes[4] = {};
  int strides[4] = {};
  switch (s.format) {
    case PixelFormat::RGB24:
    case PixelFormat::RGB32: {
      const int stride = s.format == PixelFormat::RGB24 ? RgbStride(s.width, 3) : s.width * 4;
      if (s.topDown) {
        planes[0] = data;
        strides[0] = stride;
      } else {
        planes[0] = data + static_cast<size_t>(stride) * (s.height - 1);
        strides[0] = -stride;
      }
      break;
    }
    case PixelFormat::YUY2:
      planes[0] = data;
      strides[0] = RgbStride(s.width, 2);
      break;
    case PixelFormat::I420: {
      const size_t ySize = static_cast<size_t>(s.width) * s.height;
      const size_t cSize = static_cast<size_t>((s.width + 1) / 2) * ((s.height + 1) / 2);
      planes[0] = data;
      planes[1] = data + ySize;
      planes[2] = data + ySize + cSize;
      strides[0] = s.width;
      strides[1] = strides[2] = (s.width + 1) / 2;
      break;
    }
  }
  if (av_frame_make_writable(m.vframe.get()) < 0) return E_OUTOFMEMORY;
  sws_scale(m.sws.get(), planes, strides, 0, s.height, m.vframe->data, m.vframe->linesize);
  m.vframe->pts = pts;
  m.lastVideoPts = pts;
  if (avcodec_send_frame(m.venc.get(), m.vframe.get()) < 0) return E_FAIL;
  ++m.videoFrames;
  return m.Mux(m.venc.get(), m.vstream);
}

HRESULT AsfFileWriter::WriteAudio(const BYTE* data, size_t length, REFERENCE_TIME start) {
  Impl& m = *m_impl;
  if (!IsOpen() || !m.aenc) return E_UNEXPECTED;
  if (FAILED(m.failure)) return m.failure;
  if (!data) return E_POINTER;
  const size_t frameBytes = static_cast<size_t>(m.asource.channels) * (m.asource.bitsPerSample / 8);
  int inSamples = static_cast<int>(std::min<size_t>(length / frameBytes, 1 << 22));
  if (inSamples == 0) return S_FALSE;
  const int64_t rate = m.asource.sampleRate;
  if (m.audioNextPts < 0) {
    if (start < 0) {
      // A buffer that began filling before the recording's time 0 gives the part from 0 on.
      const int64_t before = (-start * rate + kUnitsPerSecond - 1) / kUnitsPerSecond;
      if (before >= inSamples) return S_FALSE;
      data += static_cast<size_t>(before) * frameBytes;
      inSamples -= static_cast<int>(before);
      start = 0;
    }
    m.audioNextPts = start * m.aenc->sample_rate / kUnitsPerSecond;
    m.audioInNext = start * rate / kUnitsPerSecond;
  } else {
    // Sound the source lost leaves a gap in its times: silence keeps what follows with its picture.
    const int64_t gap = start * rate / kUnitsPerSecond - m.audioInNext;
    if (gap > rate / 20 && gap <= 60 * rate) {
      const std::vector<BYTE> silence(static_cast<size_t>(std::min<int64_t>(gap, rate / 10)) * frameBytes,
                                      m.asource.bitsPerSample == 8 ? 0x80 : 0);
      for (int64_t left = gap; left > 0;) {
        const int n = static_cast<int>(std::min<int64_t>(left, rate / 10));
        HRESULT hr = m.ConvertAudio(silence.data(), n);
        if (FAILED(hr)) return hr;
        left -= n;
      }
    }
  }
  return m.ConvertAudio(data, inSamples);
}

HRESULT AsfFileWriter::Close() {
  Impl& m = *m_impl;
  if (!IsOpen()) return S_OK;
  HRESULT hr = m.failure;
  if (SUCCEEDED(hr) && m.venc) {
    avcodec_send_frame(m.venc.get(), nullptr);
    hr = m.Mux(m.venc.get(), m.vstream);
  }
  if (SUCCEEDED(hr) && m.aenc && m.audioNextPts >= 0) {
    // Whatever the resampler still holds, then the last partial frame.
    const int outMax = std::max(1, swr_get_out_samples(m.swr.get(), 0));
    std::vector<float> planar(static_cast<size_t>(outMax) * 2);
    uint8_t* outPlanes[2] = {reinterpret_cast<uint8_t*>(planar.data()),
                             reinterpret_cast<uint8_t*>(planar.data() + outMax)};
    const int got = swr_convert(m.swr.get(), outPlanes, outMax, nullptr, 0);
    if (got > 0) av_audio_fifo_write(m.fifo.get(), reinterpret_cast<void**>(outPlanes), got);
    hr = m.EncodeAudioFrames(true);
    if (SUCCEEDED(hr)) hr = m.EncodeTrailingSilence();
  }
  if (SUCCEEDED(hr) && m.aenc) {
    avcodec_send_frame(m.aenc.get(), nullptr);
    hr = m.Mux(m.aenc.get(), m.astream);
  }
  if (SUCCEEDED(hr)) {
    if (av_write_trailer(m.format) < 0 || (avio_flush(m.io), m.ioErrno != 0)) hr = m.FailFromIo();
  }
  const bool repair = FAILED(hr) && m.ioErrno != 0;
  m.FreeAll();
  if (repair) RepairTruncatedAsf(m.path);
  return hr;
}

}  // namespace tx::wm
