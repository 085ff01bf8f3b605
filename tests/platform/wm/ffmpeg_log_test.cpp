#include "platform/wm/ffmpeg_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/wm/asf_file_writer.h"
#include "platform/wm/codecs.h"
#include "probe.h"
#include "tests/support/heard_output.h"
#include "tests/support/sandbox.h"

using namespace tx::wm;
using txtest::Heard;
using txtest::Listen;

namespace {

// Hard black and white edges that change from frame to frame: the WMV encoder clips coefficients.
void EncodeHardFrames() {
  VideoStream v;
  v.source = {PixelFormat::RGB24, 320, 240, false};
  v.target = {MAKEFOURCC('W', 'M', 'V', '2'), 320, 240, 500000, 333333, 0, 100000000};
  AsfFileWriter w;
  ASSERT_EQ(S_OK, w.Open((txtest::SandboxDir() / "hard.wmv").string(), v, std::nullopt));
  for (int i = 0; i < 10; ++i) {
    const auto f = wmtest::IndexedFrameRgb24(320, 240, i * 31);
    ASSERT_EQ(S_OK, w.WriteVideo(f.data(), f.size(), i * 333333LL));
  }
  ASSERT_EQ(S_OK, w.Close());
}

}  // namespace

TEST(FfmpegLog, GoesToTheTraceFromTheLevelItIsAskedForOnly) {
  struct Case {
    const char* level;  // TX_FFMPEG_LOG; none when null
    bool heard;         // the encoder's note that it clips, which it gives at the info level
  };
  const Case cases[] = {
      {nullptr, false},  {"quiet", false}, {"error", false}, {"warning", false}, {"info", true},
      {"verbose", true}, {"debug", true},  {"INFO", false},  {"loud", false},
  };
  for (const Case& c : cases) {
    const std::string name = c.level ? c.level : "(none)";
    if (c.level)
      setenv("TX_FFMPEG_LOG", c.level, 1);
    else
      unsetenv("TX_FFMPEG_LOG");
    const Heard heard = Listen(EncodeHardFrames);
    EXPECT_EQ(c.heard, heard.trace.find("FFmpeg info: [wmv2 @ ") != std::string::npos) << name << heard.trace;
    EXPECT_EQ(heard.stderrText, "") << name << ": the terminal hears nothing of the trace";
  }
  unsetenv("TX_FFMPEG_LOG");
}
