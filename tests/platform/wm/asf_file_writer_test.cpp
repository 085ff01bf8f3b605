/*
 * Runs AsfFileWriter from Open through WriteVideo and WriteAudio to Close, on files in the test
 * sandbox, and judges the outcome by probing the finished file or by the writer's own sample
 * count. Small builders make a valid video or audio description, and a test changes just what it
 * is about. The probe comes after Close, since Close completes the file. Times are in units of 100
 * ns throughout. Some tests check the return code as closely as the file: S_OK for data taken,
 * S_FALSE for data left out without error, and a failure code for the rest.
 */
#include "platform/wm/asf_file_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "platform/wm/codecs.h"
#include "probe.h"
#include "tests/support/sandbox.h"

using namespace tx::wm;
namespace fs = std::filesystem;

namespace {

// 1/30 s in units of 100 ns, rounded down: 60 frames span 19,999,980 units, 20 short of 2 s.
constexpr REFERENCE_TIME kFrame = 333333;

// Source and target sizes are separate, so a test asks for scaling just by passing two different
// pairs. Tests set the rarer fields, such as maxKeyFrameSpacing, on the returned value.
VideoStream Video(int srcW, int srcH, int dstW, int dstH, PixelFormat format = PixelFormat::RGB24) {
  VideoStream v;
  v.source = {format, srcW, srcH, false};
  v.target.fourcc = MAKEFOURCC('W', 'M', 'V', '2');
  v.target.width = dstW;
  v.target.height = dstH;
  v.target.bitRate = 694000;
  v.target.timePerFrame = kFrame;
  return v;
}

// The arguments shape the target alone. The source stays 44.1 kHz, stereo, 16 bits, because the
// tests generate their tones at that rate and channel count; asking for another rate or channel
// count therefore makes the writer convert.
AudioStream Audio(int rate = 44100, int channels = 2, int bitRate = 192240) {
  AudioStream a;
  a.source = {44100, 2, 16};
  a.target = {WAVE_FORMAT_WMAUDIO2, rate, channels, bitRate};
  return a;
}

// Feeds `frames` video frames at 30 per second and 100 ms audio buffers covering the same time.
void Feed(AsfFileWriter& w, int frames, int srcW, int srcH, bool audio) {
  // All the pictures go in before the first sound, so the writer has to accept streams that are
  // not interleaved by time. An ASSERT here leaves Feed only; the calling test carries on to its
  // Close and its probe.
  for (int i = 0; i < frames; ++i) {
    auto f = wmtest::TestFrameRgb24(srcW, srcH, i);
    ASSERT_EQ(S_OK, w.WriteVideo(f.data(), f.size(), i * kFrame)) << "frame " << i;
  }
  if (!audio) return;
  // Ten buffers a second against 30 frames: 60 frames give 20 buffers, or 2 s. The division rounds
  // down, so a count that is not a multiple of 3 leaves the sound slightly shorter than the
  // picture.
  const int buffers = frames * 10 / 30;
  for (int i = 0; i < buffers; ++i) {
    auto pcm = wmtest::TestTone(44100, 2, 4410, i * 4410L);
    ASSERT_EQ(S_OK, w.WriteAudio(pcm.data(), pcm.size(), i * 1000000LL)) << "buffer " << i;
  }
}

// The same name gives the same path, and loops over cases reuse one name. Each Open there has to
// replace what the previous case left, or the probe would read old content.
std::string Out(const std::string& name) {
  return (txtest::SandboxDir() / name).string();
}

}  // namespace

TEST(AsfFileWriter, VideoAndAudioGiveAnAsfFileWithWmv2AndWma2) {
  AsfFileWriter w;
  const std::string path = Out("av.wmv");
  ASSERT_EQ(S_OK, w.Open(path, Video(320, 240, 320, 240), Audio()));
  Feed(w, 60, 320, 240, true);
  ASSERT_EQ(S_OK, w.Close());

  const auto p = wmtest::ProbeFile(path);
  ASSERT_TRUE(p.ok) << p.errors;
  EXPECT_EQ("asf", p.formatName);
  ASSERT_TRUE(p.Video() && p.Audio());
  EXPECT_EQ("wmv2", p.Video()->codecName);
  EXPECT_EQ(320, p.Video()->width);
  EXPECT_EQ(240, p.Video()->height);
  EXPECT_EQ(60, p.Video()->frames);
  EXPECT_EQ("wmav2", p.Audio()->codecName);
  EXPECT_EQ(44100, p.Audio()->sampleRate);
  EXPECT_EQ(2, p.Audio()->channels);
  // 60 frames and 20 sound buffers both come to 2 s; the margin is for the codecs and the
  // container, which need not end exactly there.
  EXPECT_NEAR(2.0, p.duration, 0.15);
}

TEST(AsfFileWriter, ConvertsEverySourceLayoutToTheTargetSizeAndRate) {
  struct Case {
    PixelFormat format;
    int dstW, dstH, rate, channels, bitRate;
  };
  const Case cases[] = {
      {PixelFormat::RGB24, 176, 144, 22050, 1, 32000},
      {PixelFormat::RGB32, 640, 480, 48000, 2, 128000},
      {PixelFormat::YUY2, 320, 240, 16000, 2, 24000},
      {PixelFormat::I420, 160, 120, 32000, 1, 32000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    VideoSource src{c.format, 320, 240, false};
    // The buffer size depends on the layout: at 320x240, I420 takes 115,200 bytes and RGB32 takes
    // 307,200.
    std::vector<unsigned char> frame(FrameBytes(src), 0x80);
    AsfFileWriter w;
    const std::string path = Out("conv.wmv");
    ASSERT_EQ(S_OK,
              w.Open(path, Video(320, 240, c.dstW, c.dstH, c.format), Audio(c.rate, c.channels, c.bitRate)));
    for (int i = 0; i < 10; ++i) {
      // Changes one byte per frame so that no two frames in a row are equal. The values 0 to 180
      // fit in a byte, and none of them is the fill value 0x80 (128).
      frame[i] = static_cast<unsigned char>(i * 20);
      ASSERT_EQ(S_OK, w.WriteVideo(frame.data(), frame.size(), i * kFrame));
    }
    // 14,700 samples at 44,100 Hz last 1/3 s, the same as the ten frames, and go in as a single
    // buffer.
    auto pcm = wmtest::TestTone(44100, 2, 14700, 0);
    ASSERT_EQ(S_OK, w.WriteAudio(pcm.data(), pcm.size(), 0));
    ASSERT_EQ(S_OK, w.Close());
    const auto p = wmtest::ProbeFile(path);
    ASSERT_TRUE(p.ok && p.Video() && p.Audio()) << p.errors;
    EXPECT_EQ(c.dstW, p.Video()->width);
    EXPECT_EQ(c.dstH, p.Video()->height);
    EXPECT_EQ(10, p.Video()->frames);
    EXPECT_EQ(c.rate, p.Audio()->sampleRate);
    EXPECT_EQ(c.channels, p.Audio()->channels);
  }
}

TEST(AsfFileWriter, WritesVideoOnlyAndDropsFramesOnTheSameSlot) {
  AsfFileWriter w;
  const std::string path = Out("vo.wmv");
  ASSERT_EQ(S_OK, w.Open(path, Video(64, 48, 64, 48), std::nullopt));
  auto f = wmtest::TestFrameRgb24(64, 48, 0);
  EXPECT_EQ(S_OK, w.WriteVideo(f.data(), f.size(), 0));
  // 100,000 units are 10 ms, still inside the slot from 0 to 333,333 that the first frame took.
  EXPECT_EQ(S_FALSE, w.WriteVideo(f.data(), f.size(), 100000)) << "same 1/30 s slot";
  EXPECT_EQ(S_FALSE, w.WriteVideo(f.data(), f.size(), -kFrame)) << "before the start";
  // The time is a free later slot, so only the missing byte can be the reason for the refusal.
  EXPECT_EQ(E_INVALIDARG, w.WriteVideo(f.data(), f.size() - 1, 2 * kFrame)) << "short frame";
  // Slot 1 is still open although a frame for slot 2 was just refused: a refused frame must not
  // move the writer's position forward.
  EXPECT_EQ(S_OK, w.WriteVideo(f.data(), f.size(), kFrame));
  EXPECT_EQ(E_UNEXPECTED, w.WriteAudio(f.data(), 400, 0)) << "no audio stream";
  ASSERT_EQ(S_OK, w.Close());
  const auto p = wmtest::ProbeFile(path);
  ASSERT_TRUE(p.ok) << p.errors;
  ASSERT_EQ(1u, p.streams.size());
  // Just the two frames answered with S_OK are in the file, those at 0 and at kFrame.
  EXPECT_EQ(2, p.Video()->frames);
}

// A profile may ask for any key-frame spacing; the extremes still give a file that plays.
TEST(AsfFileWriter, AnyKeyFrameSpacingGivesAFileThatPlays) {
  // Measured in frames of 333,333 units, INT64_MAX is about 2.8e13, more than a 32-bit int holds,
  // while 0 and 1 are less than one frame. INT64_MIN adds a negative spacing whose sign cannot be
  // flipped without overflow.
  for (const REFERENCE_TIME spacing : {INT64_MAX, INT64_MIN, REFERENCE_TIME{0}, REFERENCE_TIME{1}}) {
    SCOPED_TRACE(spacing);
    VideoStream v = Video(64, 48, 64, 48);
    v.target.maxKeyFrameSpacing = spacing;
    AsfFileWriter w;
    const std::string path = Out("gop.wmv");
    ASSERT_EQ(S_OK, w.Open(path, v, std::nullopt));
    Feed(w, 10, 64, 48, false);
    ASSERT_EQ(S_OK, w.Close());
    const auto p = wmtest::ProbeFile(path);
    ASSERT_TRUE(p.ok && p.Video()) << p.errors;
    EXPECT_EQ(10, p.Video()->frames);
  }
}

// A first buffer of sound that began before time 0 keeps the samples from 0 on; one that ended by
// then is dropped, and the next one is the first. Later buffers are written whole.
TEST(AsfFileWriter, FirstSoundThatStartsBeforeZeroIsCutAtZero) {
  struct Case {
    REFERENCE_TIME start;  // of the first of two buffers of 4,410 samples, 100 ms apart
    HRESULT want;          // for the first
    int64_t written;       // samples of both
  };
  // The cut is rounded up to whole samples, at 44,100 per 10,000,000 units. A start of -500000
  // cuts 2,205, leaving 2,205 + 4,410 = 6,615. A start of -999700 is 4,408.7 samples, so 4,409 go
  // and one stays: 4,411. A start of -999999 rounds up to all 4,410, hence S_FALSE. At -1500000
  // the first buffer is dropped and the second, now starting at -500000, is cut in its turn. A
  // start after zero adds no silence: 333333 still gives 8,820.
  const Case cases[] = {
      {0, S_OK, 8820},           {333333, S_OK, 8820},      {-1, S_OK, 8819},
      {-500000, S_OK, 6615},     {-999700, S_OK, 4411},     {-999999, S_FALSE, 4410},
      {-1000000, S_FALSE, 4410}, {-1500000, S_FALSE, 2205}, {-2000000, S_FALSE, 0},
  };
  const auto pcm = wmtest::TestTone(44100, 2, 4410, 0);
  for (const Case& c : cases) {
    AsfFileWriter w;
    ASSERT_EQ(S_OK, w.Open(Out("cut.wma"), std::nullopt, Audio())) << c.start;
    EXPECT_EQ(c.want, w.WriteAudio(pcm.data(), pcm.size(), c.start)) << c.start;
    // The result is not checked because it differs by case: at -2000000 this buffer also ends at 0
    // and nothing of it is kept.
    w.WriteAudio(pcm.data(), pcm.size(), c.start + 1000000);
    EXPECT_EQ(S_OK, w.Close());
    // The count is still readable after Close.
    EXPECT_EQ(c.written, w.AudioSamplesWritten()) << c.start;
  }
}

// A source that lost sound on a busy machine times its next buffer after the gap: the gap is filled
// with silence so that the sound after it stays with its picture; a buffer early or late by
// less than a clock's jitter follows on as it is.
TEST(AsfFileWriter, SoundAfterAGapInItsTimesIsWrittenAtItsTime) {
  struct Case {
    REFERENCE_TIME second;  // start of the second of two buffers of 4,410 samples; the first at 0
    int64_t written;        // samples of both, silence included
  };
  // The second buffer is due at 1000000, where the first one ends. Starting at 3000000 it is
  // 2,000,000 units late, which is 8,820 samples of silence, and with its own 4,410 that makes
  // 13,230. Five seconds late gives 220,500 + 4,410 = 224,910. The 40 ms cases add and remove
  // nothing, so the limit for filling lies between 40 and 200 ms.
  const Case cases[] = {
      {1000000, 8820},            // follows on
      {1400000, 8820},            // 40 ms late: the clock's jitter
      {600000, 8820},             // 40 ms early
      {3000000, 4410 + 13230},    // 200 ms lost
      {51000000, 4410 + 224910},  // 5 s lost
  };
  const auto pcm = wmtest::TestTone(44100, 2, 4410, 0);
  for (const Case& c : cases) {
    AsfFileWriter w;
    ASSERT_EQ(S_OK, w.Open(Out("gap.wma"), std::nullopt, Audio())) << c.second;
    ASSERT_EQ(S_OK, w.WriteAudio(pcm.data(), pcm.size(), 0));
    ASSERT_EQ(S_OK, w.WriteAudio(pcm.data(), pcm.size(), c.second)) << c.second;
    EXPECT_EQ(S_OK, w.Close());
    EXPECT_EQ(c.written, w.AudioSamplesWritten()) << c.second;
  }
}

TEST(AsfFileWriter, RefusesBadSizesAndMissingCodecsLeavingNoFile) {
  struct Case {
    const char* what;
    VideoStream video;
    AudioStream audio;
    HRESULT want;
  };
  // Both helpers start from a valid stream and change one field, so each case has a single reason
  // to be refused.
  auto v = [](auto edit) {
    VideoStream s = Video(320, 240, 320, 240);
    edit(s);
    return s;
  };
  auto a = [](auto edit) {
    AudioStream s = Audio();
    edit(s);
    return s;
  };
  const Case cases[] = {
      {"odd width", v([](auto& s) { s.target.width = 321; }), Audio(), E_INVALIDARG},
      {"zero height", v([](auto& s) { s.target.height = 0; }), Audio(), E_INVALIDARG},
      {"negative width", v([](auto& s) { s.target.width = -640; }), Audio(), E_INVALIDARG},
      {"huge size", v([](auto& s) { s.target.width = 100000; }), Audio(), E_INVALIDARG},
      {"no frame time", v([](auto& s) { s.target.timePerFrame = 0; }), Audio(), E_INVALIDARG},
      {"no source size", v([](auto& s) { s.source.width = 0; }), Audio(), E_INVALIDARG},
      {"zero audio rate", Video(320, 240, 320, 240), a([](auto& s) { s.target.sampleRate = 0; }),
       E_INVALIDARG},
      {"24-bit source", Video(320, 240, 320, 240), a([](auto& s) { s.source.bitsPerSample = 24; }),
       E_INVALIDARG},
      {"WMV3", v([](auto& s) { s.target.fourcc = MAKEFOURCC('W', 'M', 'V', '3'); }), Audio(),
       NS_E_VIDEO_CODEC_NOT_INSTALLED},
      {"WMA Pro", Video(320, 240, 320, 240), a([](auto& s) { s.target.formatTag = 0x162; }),
       NS_E_AUDIO_CODEC_NOT_INSTALLED},
  };
  for (const auto& c : cases) {
    AsfFileWriter w;
    const std::string path = Out("bad.wmv");
    EXPECT_EQ(c.want, w.Open(path, c.video, c.audio)) << c.what;
    EXPECT_FALSE(w.IsOpen()) << c.what;
    // The cases share one path, so a file left behind by one would also fail those after it.
    EXPECT_FALSE(fs::exists(path)) << c.what;
  }
}

TEST(AsfFileWriter, ReportsAMissingOrReadOnlyFolder) {
  AsfFileWriter w;
  // A folder that does not exist is reported, not created. The same writer is opened again below,
  // so a failed Open must leave it ready for another try.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND),
            w.Open(Out("missing/x.wmv"), Video(64, 48, 64, 48), Audio()));
  EXPECT_FALSE(w.IsOpen());

  const fs::path ro = txtest::MakeDir("readonly");
  chmod(ro.c_str(), 0555);
  if (access(ro.c_str(), W_OK) == 0) GTEST_SKIP() << "running with rights that ignore file modes";
  EXPECT_EQ(E_ACCESSDENIED, w.Open((ro / "x.wmv").string(), Video(64, 48, 64, 48), Audio()));
  EXPECT_FALSE(fs::exists(ro / "x.wmv"));
}

// A file size limit makes the kernel fail the writes as a full disk would, part-way through.
TEST(AsfFileWriter, AFullDiskLeavesAPlayableFileOfWhatWasWritten) {
  // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write call returns an error that the writer can handle.
  signal(SIGXFSZ, SIG_IGN);
  const std::string path = Out("full.wmv");
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit limit = old;
  // Only the soft limit is lowered, since a process without privileges cannot raise its hard limit
  // again. At about 886,000 bits/s for both streams, 300,000 bytes last roughly 2.7 s, well before
  // the 600 frames run out.
  limit.rlim_cur = 300 * 1000;
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limit));

  AsfFileWriter w;
  ASSERT_EQ(S_OK, w.Open(path, Video(320, 240, 320, 240), Audio()));
  HRESULT failed = S_OK;
  int fed = 0;
  // The increment also runs after the failing pass, so fed counts the attempts, including the one
  // that failed.
  for (; fed < 600 && SUCCEEDED(failed); ++fed) {
    auto f = wmtest::TestFrameRgb24(320, 240, fed * 7);
    failed = w.WriteVideo(f.data(), f.size(), fed * kFrame);
    if (SUCCEEDED(failed) && fed % 3 == 0) {
      auto pcm = wmtest::TestTone(44100, 2, 4410, fed / 3 * 4410L);
      failed = w.WriteAudio(pcm.data(), pcm.size(), fed / 3 * 1000000LL);
    }
  }
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_DISK_FULL), failed);
  auto f = wmtest::TestFrameRgb24(320, 240, 0);
  // Frame 1000 lies after every frame fed, so the answer cannot be S_FALSE for a slot already
  // taken.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_DISK_FULL), w.WriteVideo(f.data(), f.size(), 1000 * kFrame))
      << "the failure sticks";
  // Close passes on the earlier error, yet it still has to leave a file that the probe can read.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_DISK_FULL), w.Close());
  setrlimit(RLIMIT_FSIZE, &old);

  const auto p = wmtest::ProbeFile(path);
  ASSERT_TRUE(p.ok) << p.errors;
  ASSERT_TRUE(p.Video() && p.Audio());
  EXPECT_GT(p.Video()->frames, 10);
  EXPECT_LT(p.Video()->frames, fed);
  EXPECT_LE(fs::file_size(path), 300u * 1000);
  // The header's duration matches the frames that are there.
  EXPECT_NEAR(p.Video()->frames / 30.0, p.duration, 0.5);
}
