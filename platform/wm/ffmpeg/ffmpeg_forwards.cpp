// FFmpeg opened when the program first records, plays or probes a codec, not at its start: its
// libraries and the ninety they pull in (network, codecs, their CPU probes) were half of what the
// dynamic linker loaded and relocated before the main window could show. Each FFmpeg function the
// layer calls is defined here, hidden in the library that links this one, and forwards to the
// real one, resolved once.
#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

enum class Lib { avutil, avcodec, avformat, swscale, swresample };
constexpr size_t kLibraries = 5;

#define TX_SONAME(name, major) "lib" #name ".so." TX_STRINGIFY(major)
#define TX_STRINGIFY(x) TX_STRINGIFY2(x)
#define TX_STRINGIFY2(x) #x

constexpr std::array<const char*, kLibraries> kSonames = {
    TX_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR), TX_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR),
    TX_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR), TX_SONAME(swscale, LIBSWSCALE_VERSION_MAJOR),
    TX_SONAME(swresample, LIBSWRESAMPLE_VERSION_MAJOR)};

// The build found these libraries, so a missing one is a broken installation: nothing can record
// or play without it, and carrying on would call through a null pointer.
[[noreturn]] void Missing(const char* what, const char* error) {
  std::fprintf(stderr, "FFmpeg could not be loaded (%s): %s\n", what, error ? error : "unknown error");
  std::abort();
}

void* Symbol(Lib lib, const char* name) {
  const auto library = static_cast<size_t>(lib);
  static std::array<void*, kLibraries> handles{};
  static std::array<std::once_flag, kLibraries> once;
  std::call_once(once[library], [library] {
    // Kept for the life of the process, as a library linked at start would be.
    handles[library] = dlopen(kSonames[library], RTLD_NOW | RTLD_LOCAL);
  });
  if (!handles[library]) Missing(kSonames[library], dlerror());
  void* symbol = dlsym(handles[library], name);
  if (!symbol) Missing(name, dlerror());
  return symbol;
}

}  // namespace

#define TX_FORWARD(library, ret, name, params, args)                                             \
  extern "C" __attribute__((visibility("hidden"))) ret name params {                            \
    static const auto real = reinterpret_cast<decltype(&::name)>(Symbol(Lib::library, #name)); \
    return real args;                                                                            \
  }

TX_FORWARD(avutil, AVAudioFifo *, av_audio_fifo_alloc, (enum AVSampleFormat sample_fmt, int channels, int nb_samples), (sample_fmt, channels, nb_samples))
TX_FORWARD(avutil, void, av_audio_fifo_free, (AVAudioFifo *af), (af))
TX_FORWARD(avutil, int, av_audio_fifo_read, (AVAudioFifo *af, void **data, int nb_samples), (af, data, nb_samples))
TX_FORWARD(avutil, int, av_audio_fifo_size, (AVAudioFifo *af), (af))
TX_FORWARD(avutil, int, av_audio_fifo_write, (AVAudioFifo *af, void **data, int nb_samples), (af, data, nb_samples))
TX_FORWARD(avutil, int, av_channel_layout_copy, (AVChannelLayout *dst, const AVChannelLayout *src), (dst, src))
TX_FORWARD(avutil, void, av_channel_layout_default, (AVChannelLayout *ch_layout, int nb_channels), (ch_layout, nb_channels))
TX_FORWARD(avutil, AVFrame *, av_frame_alloc, (void), ())
TX_FORWARD(avutil, void, av_frame_free, (AVFrame **frame), (frame))
TX_FORWARD(avutil, int, av_frame_get_buffer, (AVFrame *frame, int align), (frame, align))
TX_FORWARD(avutil, int, av_frame_make_writable, (AVFrame *frame), (frame))
TX_FORWARD(avutil, void, av_frame_unref, (AVFrame *frame), (frame))
TX_FORWARD(avutil, void, av_free, (void *ptr), (ptr))
TX_FORWARD(avutil, void, av_freep, (void *ptr), (ptr))
TX_FORWARD(avutil, int, av_log_format_line2, (void *ptr, int level, const char *fmt, va_list vl, char *line, int line_size, int *print_prefix), (ptr, level, fmt, vl, line, line_size, print_prefix))
TX_FORWARD(avutil, int, av_log_get_level, (void), ())
TX_FORWARD(avutil, void, av_log_set_callback, (void (*callback)(void*, int, const char*, va_list)), (callback))
TX_FORWARD(avutil, void, av_log_set_level, (int level), (level))
TX_FORWARD(avutil, void *, av_malloc, (size_t size), (size))
TX_FORWARD(avutil, int64_t, av_rescale_q, (int64_t a, AVRational bq, AVRational cq), (a, bq, cq))
TX_FORWARD(avcodec, AVCodecContext *, avcodec_alloc_context3, (const AVCodec *codec), (codec))
TX_FORWARD(avcodec, const AVCodec *, avcodec_find_decoder, (enum AVCodecID id), (id))
TX_FORWARD(avcodec, const AVCodec *, avcodec_find_encoder, (enum AVCodecID id), (id))
TX_FORWARD(avcodec, void, avcodec_flush_buffers, (AVCodecContext *avctx), (avctx))
TX_FORWARD(avcodec, void, avcodec_free_context, (AVCodecContext **avctx), (avctx))
TX_FORWARD(avcodec, int, avcodec_open2, (AVCodecContext *avctx, const AVCodec *codec, AVDictionary **options), (avctx, codec, options))
TX_FORWARD(avcodec, int, avcodec_parameters_from_context, (AVCodecParameters *par, const AVCodecContext *codec), (par, codec))
TX_FORWARD(avcodec, int, avcodec_parameters_to_context, (AVCodecContext *codec, const AVCodecParameters *par), (codec, par))
TX_FORWARD(avcodec, int, avcodec_receive_frame, (AVCodecContext *avctx, AVFrame *frame), (avctx, frame))
TX_FORWARD(avcodec, int, avcodec_receive_packet, (AVCodecContext *avctx, AVPacket *avpkt), (avctx, avpkt))
TX_FORWARD(avcodec, int, avcodec_send_frame, (AVCodecContext *avctx, const AVFrame *frame), (avctx, frame))
TX_FORWARD(avcodec, int, avcodec_send_packet, (AVCodecContext *avctx, const AVPacket *avpkt), (avctx, avpkt))
TX_FORWARD(avcodec, AVPacket *, av_packet_alloc, (void), ())
TX_FORWARD(avcodec, void, av_packet_free, (AVPacket **pkt), (pkt))
TX_FORWARD(avcodec, void, av_packet_rescale_ts, (AVPacket *pkt, AVRational tb_src, AVRational tb_dst), (pkt, tb_src, tb_dst))
TX_FORWARD(avcodec, void, av_packet_unref, (AVPacket *pkt), (pkt))
TX_FORWARD(avformat, int, av_find_best_stream, (AVFormatContext *ic, enum AVMediaType type, int wanted_stream_nb, int related_stream, const AVCodec **decoder_ret, int flags), (ic, type, wanted_stream_nb, related_stream, decoder_ret, flags))
TX_FORWARD(avformat, const AVInputFormat *, av_find_input_format, (const char *short_name), (short_name))
TX_FORWARD(avformat, int, av_interleaved_write_frame, (AVFormatContext *s, AVPacket *pkt), (s, pkt))
TX_FORWARD(avformat, int, av_read_frame, (AVFormatContext *s, AVPacket *pkt), (s, pkt))
TX_FORWARD(avformat, int, av_seek_frame, (AVFormatContext *s, int stream_index, int64_t timestamp, int flags), (s, stream_index, timestamp, flags))
TX_FORWARD(avformat, int, av_write_trailer, (AVFormatContext *s), (s))
TX_FORWARD(avformat, int, avformat_alloc_output_context2, (AVFormatContext **ctx, const AVOutputFormat *oformat, const char *format_name, const char *filename), (ctx, oformat, format_name, filename))
TX_FORWARD(avformat, void, avformat_close_input, (AVFormatContext **s), (s))
TX_FORWARD(avformat, int, avformat_find_stream_info, (AVFormatContext *ic, AVDictionary **options), (ic, options))
TX_FORWARD(avformat, void, avformat_free_context, (AVFormatContext *s), (s))
TX_FORWARD(avformat, AVStream *, avformat_new_stream, (AVFormatContext *s, const AVCodec *c), (s, c))
TX_FORWARD(avformat, int, avformat_open_input, (AVFormatContext **ps, const char *url, const AVInputFormat *fmt, AVDictionary **options), (ps, url, fmt, options))
TX_FORWARD(avformat, int, avformat_write_header, (AVFormatContext *s, AVDictionary **options), (s, options))
TX_FORWARD(avformat, AVIOContext *, avio_alloc_context, (unsigned char *buffer, int buffer_size, int write_flag, void *opaque, int (*read_packet)(void *opaque, uint8_t *buf, int buf_size), int (*write_packet)(void *opaque, uint8_t *buf, int buf_size), int64_t (*seek)(void *opaque, int64_t offset, int whence)), (buffer, buffer_size, write_flag, opaque, read_packet, write_packet, seek))
TX_FORWARD(avformat, void, avio_context_free, (AVIOContext **s), (s))
TX_FORWARD(avformat, void, avio_flush, (AVIOContext *s), (s))
TX_FORWARD(swscale, void, sws_freeContext, (struct SwsContext *swsContext), (swsContext))
TX_FORWARD(swscale, struct SwsContext *, sws_getCachedContext, (struct SwsContext *context, int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW, int dstH, enum AVPixelFormat dstFormat, int flags, SwsFilter *srcFilter, SwsFilter *dstFilter, const double *param), (context, srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param))
TX_FORWARD(swscale, struct SwsContext *, sws_getContext, (int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW, int dstH, enum AVPixelFormat dstFormat, int flags, SwsFilter *srcFilter, SwsFilter *dstFilter, const double *param), (srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param))
TX_FORWARD(swscale, int, sws_scale, (struct SwsContext *c, const uint8_t *const srcSlice[], const int srcStride[], int srcSliceY, int srcSliceH, uint8_t *const dst[], const int dstStride[]), (c, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride))
TX_FORWARD(swresample, int, swr_alloc_set_opts2, (struct SwrContext **ps, AVChannelLayout *out_ch_layout, enum AVSampleFormat out_sample_fmt, int out_sample_rate, AVChannelLayout *in_ch_layout, enum AVSampleFormat in_sample_fmt, int in_sample_rate, int log_offset, void *log_ctx), (ps, out_ch_layout, out_sample_fmt, out_sample_rate, in_ch_layout, in_sample_fmt, in_sample_rate, log_offset, log_ctx))
TX_FORWARD(swresample, int, swr_convert, (struct SwrContext *s, uint8_t **out, int out_count, const uint8_t **in, int in_count), (s, out, out_count, in, in_count))
TX_FORWARD(swresample, void, swr_free, (struct SwrContext **s), (s))
TX_FORWARD(swresample, int, swr_get_out_samples, (struct SwrContext *s, int in_samples), (s, in_samples))
TX_FORWARD(swresample, int, swr_init, (struct SwrContext *s), (s))
