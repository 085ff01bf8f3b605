/*
 * Reads the two installed sounds as plain PCM waves and checks their format, the shutter's length
 * and loudness, and that the silence holds only zero samples. ReadWave must succeed first, since
 * the length and Peak work on the sample bytes it cuts out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "tests/support/sandbox.h"

namespace {

struct Wave {
  uint16_t format = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  std::string data;
};

// Accepts only the 44-byte header with "data" at offset 36; a file with further chunks is refused.
bool ReadWave(const std::string& bytes, Wave* out) {
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 8, "WAVEfmt ") != 0) return false;
  std::memcpy(&out->format, bytes.data() + 20, 2);
  std::memcpy(&out->channels, bytes.data() + 22, 2);
  std::memcpy(&out->rate, bytes.data() + 24, 4);
  std::memcpy(&out->bits, bytes.data() + 34, 2);
  uint32_t size = 0;
  std::memcpy(&size, bytes.data() + 40, 4);
  if (bytes.compare(36, 4, "data") != 0 || 44 + size != bytes.size()) return false;
  out->data = bytes.substr(44);
  return true;
}

int Peak(const std::string& data) {
  int peak = 0;
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    int16_t s = 0;
    std::memcpy(&s, data.data() + i, 2);
    // Widened before negating, so -32768 counts as 32768.
    peak = std::max(peak, s < 0 ? -static_cast<int>(s) : static_cast<int>(s));
  }
  return peak;
}

TEST(SoundsTest, TheShutterIsAShortAudibleClickAndTheSilenceIsSilent) {
  Wave shutter, silence;
  ASSERT_TRUE(ReadWave(txtest::ReadFile(txtest::ProgramBuildDir() / "snapshot.wav"), &shutter));
  ASSERT_TRUE(ReadWave(txtest::ReadFile(txtest::ProgramBuildDir() / "SILENT.WAV"), &silence));
  for (const Wave* w : {&shutter, &silence}) {
    EXPECT_EQ(w->format, 1);  // PCM
    EXPECT_EQ(w->bits, 16);
    EXPECT_EQ(w->channels, 1);
  }
  // Two bytes a sample, one channel: 3200 bytes at a rate of 8000 would last 0.2 seconds.
  const double seconds = static_cast<double>(shutter.data.size()) / 2 / shutter.rate;
  EXPECT_GT(seconds, 0.1);
  EXPECT_LT(seconds, 0.4);
  EXPECT_GT(Peak(shutter.data), 8000) << "audible";
  EXPECT_LT(Peak(shutter.data), 32767) << "not clipped";
  EXPECT_EQ(Peak(silence.data), 0);
}

}  // namespace
