#include "Program/Helper/CMciWavePlayer.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "platform/kernel/kernel.h"
#include "tests/support/sandbox.h"

namespace {

void PutLE(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A 16-bit mono wave of ms milliseconds at 8000 Hz whose sample n is n.
std::string MakeWave(DWORD ms, WORD bits = 16, WORD channels = 1) {
  DWORD frames = 8 * ms;
  WORD align = static_cast<WORD>(channels * bits / 8);
  std::string data;
  for (DWORD n = 0; n < frames * channels; ++n) PutLE(data, n, bits / 8);
  std::string out = "RIFF";
  PutLE(out, 36 + static_cast<uint32_t>(data.size()), 4);
  out += "WAVEfmt ";
  PutLE(out, 16, 4);
  PutLE(out, 1, 2);
  PutLE(out, channels, 2);
  PutLE(out, 8000, 4);
  PutLE(out, 8000 * align, 4);
  PutLE(out, align, 2);
  PutLE(out, bits, 2);
  out += "data";
  PutLE(out, static_cast<uint32_t>(data.size()), 4);
  return out + data;
}

// Keeps time like the null sink and keeps what it was given.
struct Recorded {
  std::mutex lock;
  std::string bytes;
  int opened = 0;
};

class RecordingSink final : public tx::IWaveSink {
 public:
  explicit RecordingSink(Recorded* recorded) : recorded_(recorded), null_(tx::CreateNullWaveSink()) {}
  bool Open(const tx::WaveFormat& format) override {
    align_ = format.nBlockAlign;
    std::lock_guard<std::mutex> guard(recorded_->lock);
    ++recorded_->opened;
    return null_->Open(format);
  }
  bool Write(const BYTE* frames, size_t count) override {
    {
      std::lock_guard<std::mutex> guard(recorded_->lock);
      recorded_->bytes.append(reinterpret_cast<const char*>(frames), count * align_);
    }
    return null_->Write(frames, count);
  }
  size_t Delay() override { return 0; }
  void Drain() override {}
  void Drop() override {}

 private:
  Recorded* recorded_;
  std::unique_ptr<tx::IWaveSink> null_;
  size_t align_ = 1;
};

class CMciWavePlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tx::SetWaveSinkFactory([this] { return std::make_unique<RecordingSink>(&recorded_); });
  }
  void TearDown() override { tx::SetWaveSinkFactory(nullptr); }

  CString Put(const std::string& name, const std::string& bytes) {
    auto path = txtest::SandboxDir() / name;
    txtest::WriteFile(path, bytes);
    return CString(tx::FromUtf8(path.string()));
  }

  // Polls until the sound has ended by itself; bounded so that a hang fails instead.
  static int WaitWhilePlaying(CMciWavePlayer& player) {
    int nMode = player.GetMode();
    for (int i = 0; i < 500 && nMode == MCI_WAVE_MODE_PLAYING; ++i) {
      Sleep(10);
      nMode = player.GetMode();
    }
    return nMode;
  }

  Recorded recorded_;
};

}  // namespace

TEST_F(CMciWavePlayerTest, PlaysToTheEndAndReportsFinished) {
  CString strWave = Put("shutter.wav", MakeWave(250));
  CMciWavePlayer player;
  ASSERT_TRUE(player.Open(strWave)) << "error " << player.GetLastError();
  EXPECT_EQ(player.GetLength(), 250u);
  EXPECT_EQ(player.GetPosition(), 0u);
  EXPECT_EQ(player.GetMode(), MCI_WAVE_MODE_STOPPED);
  ASSERT_TRUE(player.Play(0));
  EXPECT_EQ(WaitWhilePlaying(player), MCI_WAVE_MODE_FINISHED);
  EXPECT_EQ(player.GetPosition(), 250u);
  {
    std::lock_guard<std::mutex> guard(recorded_.lock);
    EXPECT_EQ(recorded_.bytes, MakeWave(250).substr(44));
  }
  EXPECT_TRUE(player.Close());
  EXPECT_FALSE(player.Close());
}

TEST_F(CMciWavePlayerTest, PlayFromAPositionSendsTheRestOnly) {
  CString strWave = Put("from.wav", MakeWave(200));
  CMciWavePlayer player;
  ASSERT_TRUE(player.Open(strWave));
  ASSERT_TRUE(player.Play(150));
  EXPECT_EQ(WaitWhilePlaying(player), MCI_WAVE_MODE_FINISHED);
  std::lock_guard<std::mutex> guard(recorded_.lock);
  EXPECT_EQ(recorded_.bytes, MakeWave(200).substr(44 + 150 * 16));
}

TEST_F(CMciWavePlayerTest, StopAnswersStoppedNotFinished) {
  CString strWave = Put("long.wav", MakeWave(5000));
  CMciWavePlayer player;
  ASSERT_TRUE(player.Open(strWave));
  ASSERT_TRUE(player.Play(0));
  EXPECT_EQ(player.GetMode(), MCI_WAVE_MODE_PLAYING);
  ASSERT_TRUE(player.Stop());
  EXPECT_EQ(player.GetMode(), MCI_WAVE_MODE_STOPPED);
  EXPECT_LT(player.GetPosition(), 5000u);
  // Playing past the end is refused by the device.
  EXPECT_FALSE(player.Play(6000));
  EXPECT_NE(player.GetLastError(), 0u);
  EXPECT_TRUE(player.Close());
}

TEST_F(CMciWavePlayerTest, ClosedPlayerSendsNothing) {
  CMciWavePlayer player;
  EXPECT_FALSE(player.Play(0));
  EXPECT_FALSE(player.Stop());
  EXPECT_FALSE(player.Close());
  EXPECT_EQ(player.GetLastError(), 0u) << "no command may have been sent";
  EXPECT_EQ(player.GetLength(), 0u);
  EXPECT_EQ(player.GetMode(), MCI_WAVE_MODE_ERROR);
}

TEST_F(CMciWavePlayerTest, OpeningAnOpenDeviceCountsAsSuccess) {
  CString strWave = Put("twice.wav", MakeWave(100));
  CMciWavePlayer first;
  CMciWavePlayer second;
  ASSERT_TRUE(first.Open(strWave));
  ASSERT_TRUE(second.Open(strWave));
  EXPECT_EQ(second.GetLength(), 100u);
  // The same player opened again without closing keeps working too.
  ASSERT_TRUE(first.Open(strWave));
  ASSERT_TRUE(first.Play(0));
  EXPECT_EQ(WaitWhilePlaying(first), MCI_WAVE_MODE_FINISHED);
  EXPECT_TRUE(first.Close());
}

TEST_F(CMciWavePlayerTest, BadFilesDoNotOpen) {
  std::string good = MakeWave(100);
  std::string badBits = good;
  badBits[34] = 12;  // 12 bits per sample
  std::string shortData = good.substr(0, 44);
  PutLE(shortData, 0, 0);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty.wav", ""},
      {"text.wav", "this is not a wave file at all, just text"},
      {"cut.wav", good.substr(0, 30)},
      {"bits.wav", badBits},
      {"huge_chunk.wav", good.substr(0, 16) + std::string("\xFF\xFF\xFF\x7F", 4) + good.substr(20)},
  };
  for (const Case& c : cases) {
    CMciWavePlayer player;
    EXPECT_FALSE(player.Open(Put(c.name, c.bytes))) << c.name;
    EXPECT_NE(player.GetLastError(), 0u) << c.name;
  }
  CMciWavePlayer player;
  EXPECT_FALSE(player.Open(u"/nonexistent/shutter.wav"));
  // A data chunk whose length runs past the file plays what is there.
  std::string truncated = good.substr(0, good.size() - 800);
  CMciWavePlayer cut;
  ASSERT_TRUE(cut.Open(Put("truncated.wav", truncated)));
  EXPECT_EQ(cut.GetLength(), 50u);
  cut.Close();
}

TEST(CMciWavePlayerDefaultSinkTest, PlaysWithOrWithoutASoundCard) {
  // Silence, so that a machine with a sound card hears nothing.
  std::string wave = MakeWave(100);
  std::fill(wave.begin() + 44, wave.end(), '\0');
  auto path = txtest::SandboxDir() / "silence.wav";
  txtest::WriteFile(path, wave);
  CMciWavePlayer player;
  ASSERT_TRUE(player.Open(tx::FromUtf8(path.string()).c_str()));
  ASSERT_TRUE(player.Play(0)) << "error " << player.GetLastError();
  int nMode = player.GetMode();
  for (int i = 0; i < 500 && nMode == MCI_WAVE_MODE_PLAYING; ++i) {
    Sleep(10);
    nMode = player.GetMode();
  }
  EXPECT_EQ(nMode, MCI_WAVE_MODE_FINISHED);
  EXPECT_TRUE(player.Close());
}
