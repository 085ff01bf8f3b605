#include "Program/Helper/CMciWavePlayer.h"

#include <gtest/gtest.h>

#include <filesystem>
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

namespace {

// Keeps time like the null source and hands out the bytes 0, 1, 2 ... (mod 251) in order.
class CountingSource final : public tx::IWaveSource {
 public:
  explicit CountingSource(bool bOpens) : bOpens_(bOpens), null_(tx::CreateNullWaveSource()) {}
  bool Open(const tx::WaveFormat& format) override {
    align_ = format.nBlockAlign;
    return bOpens_ && null_->Open(format);
  }
  bool Read(BYTE* frames, size_t count) override {
    if (!null_->Read(frames, count)) return false;
    for (size_t i = 0; i < count * align_; ++i) frames[i] = static_cast<BYTE>(next_++ % 251);
    return true;
  }

 private:
  bool bOpens_;
  std::unique_ptr<tx::IWaveSource> null_;
  size_t align_ = 1;
  size_t next_ = 0;
};

PCMWAVEFORMAT Pcm(WORD channels, DWORD rate, WORD bits) {
  PCMWAVEFORMAT f = {};
  f.wf.wFormatTag = 1;
  f.wf.nChannels = channels;
  f.wf.nSamplesPerSec = rate;
  f.wf.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.wf.nAvgBytesPerSec = rate * f.wf.nBlockAlign;
  f.wBitsPerSample = bits;
  return f;
}

uint32_t LE(const std::string& s, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<BYTE>(s[at + i]);
  return v;
}

class CMciWaveRecorderTest : public CMciWavePlayerTest {
 protected:
  void SetUp() override {
    CMciWavePlayerTest::SetUp();
    tx::SetWaveSourceFactory([this] { return std::make_unique<CountingSource>(bSourceOpens_); });
  }
  void TearDown() override {
    tx::SetWaveSourceFactory(nullptr);
    CMciWavePlayerTest::TearDown();
  }

  // Records until at least nMs are there; bounded so that a hang fails instead.
  static void RecordAtLeast(CMciWavePlayer& player, DWORD nMs) {
    ASSERT_TRUE(player.Record()) << "error " << player.GetLastError();
    for (int i = 0; i < 1000 && player.GetLength() < nMs; ++i) Sleep(10);
    ASSERT_GE(player.GetLength(), nMs);
    ASSERT_TRUE(player.Stop());
  }

  bool bSourceOpens_ = true;
};

}  // namespace

TEST_F(CMciWaveRecorderTest, RecordedWaveIsSavedInTheSetFormatAndPlaysBack) {
  CMciWavePlayer recorder;
  PCMWAVEFORMAT format = Pcm(2, 8000, 16);
  EXPECT_FALSE(recorder.GetWaveFormat(&format)) << "no format set yet";
  ASSERT_TRUE(recorder.SetWaveFormat(&format));
  ASSERT_TRUE(recorder.ApplyWaveFormat()) << "error " << recorder.GetLastError();
  EXPECT_TRUE(recorder.SetInput(0));
  EXPECT_FALSE(recorder.SetInput(3));
  RecordAtLeast(recorder, 100);
  DWORD nLength = recorder.GetLength();
  auto path = txtest::SandboxDir() / "voice.wav";
  CString strPath(tx::FromUtf8(path.string()));
  ASSERT_TRUE(recorder.Save(strPath)) << "error " << recorder.GetLastError();
  ASSERT_TRUE(recorder.Close());

  std::string file = txtest::ReadFile(path);
  ASSERT_GE(file.size(), 44u);
  EXPECT_EQ(file.substr(0, 4), "RIFF");
  EXPECT_EQ(LE(file, 4, 4), file.size() - 8);
  EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(LE(file, 20, 2), 1u);
  EXPECT_EQ(LE(file, 22, 2), 2u);
  EXPECT_EQ(LE(file, 24, 4), 8000u);
  EXPECT_EQ(LE(file, 28, 4), 32000u);
  EXPECT_EQ(LE(file, 32, 2), 4u);
  EXPECT_EQ(LE(file, 34, 2), 16u);
  EXPECT_EQ(file.substr(36, 4), "data");
  uint32_t nData = LE(file, 40, 4);
  EXPECT_EQ(nData, file.size() - 44);
  EXPECT_EQ(nData / 32, nLength) << "32 bytes per millisecond";
  for (uint32_t i = 0; i < nData; ++i) ASSERT_EQ(static_cast<BYTE>(file[44 + i]), i % 251) << "byte " << i;

  CMciWavePlayer player;
  ASSERT_TRUE(player.Open(strPath));
  EXPECT_EQ(player.GetLength(), nLength);
  ASSERT_TRUE(player.Play(0));
  EXPECT_EQ(WaitWhilePlaying(player), MCI_WAVE_MODE_FINISHED);
  std::lock_guard<std::mutex> guard(recorded_.lock);
  EXPECT_EQ(recorded_.bytes, file.substr(44));
}

TEST_F(CMciWaveRecorderTest, PauseAndResumeFollowThePlayState) {
  CMciWavePlayer player;
  ASSERT_TRUE(player.Open(Put("long.wav", MakeWave(5000))));
  ASSERT_TRUE(player.Play(0));
  EXPECT_FALSE(player.Resume()) << "not paused";
  EXPECT_EQ(player.GetLastError(), 1u);
  EXPECT_EQ(player.GetPlayState(), 2);
  ASSERT_TRUE(player.Pause());
  EXPECT_EQ(player.GetMode(), MCI_WAVE_MODE_PAUSED);
  DWORD nAt = player.GetPosition();
  EXPECT_EQ(player.GetPosition(), nAt) << "a paused device keeps its place";
  ASSERT_TRUE(player.Resume());
  EXPECT_EQ(player.GetMode(), MCI_WAVE_MODE_PLAYING);
  EXPECT_EQ(player.GetPlayState(), 2);
  ASSERT_TRUE(player.Stop());

  // A device that is not playing refuses to pause; the player still counts itself paused, so the
  // resume is sent and refused in turn.
  EXPECT_FALSE(player.Pause());
  EXPECT_EQ(player.GetPlayState(), 4);
  EXPECT_FALSE(player.Resume());
  EXPECT_NE(player.GetLastError(), 1u) << "the device's own answer";
  EXPECT_EQ(player.GetPlayState(), 2);
  EXPECT_FALSE(player.Configure(0)) << "no driver dialog here";
  player.Close();
  EXPECT_FALSE(player.Pause());
}

TEST_F(CMciWaveRecorderTest, SeekModes) {
  CMciWavePlayer player;
  EXPECT_FALSE(player.Seek(0, 0)) << "nothing open";
  ASSERT_TRUE(player.Open(Put("two.wav", MakeWave(2000))));
  struct Step {
    int nMode, nAmount;
    BOOL bOk;
    DWORD nPosition;
  };
  for (auto [nMode, nAmount, bOk, nPosition] : {Step{2, 100, TRUE, 1000}, Step{3, -50, TRUE, 500},
                                                Step{3, -60, FALSE, 500}, Step{1, 0, TRUE, 2000},
                                                Step{0, 0, TRUE, 0}, Step{2, 300, FALSE, 0}, Step{4, 0, FALSE, 0}}) {
    EXPECT_EQ(player.Seek(nMode, nAmount), bOk) << nMode << " " << nAmount;
    EXPECT_EQ(player.GetPosition(), nPosition) << nMode << " " << nAmount;
  }
  // While playing, a seek goes on playing from the target.
  ASSERT_TRUE(player.Play(0));
  ASSERT_TRUE(player.Seek(2, 150));
  EXPECT_EQ(player.GetMode(), MCI_WAVE_MODE_PLAYING);
  EXPECT_GE(player.GetPosition(), 1500u);
  player.Close();
}

TEST_F(CMciWaveRecorderTest, FailuresCloseTheDeviceOrOpenNothing) {
  CMciWavePlayer player;
  EXPECT_FALSE(player.ApplyWaveFormat());
  EXPECT_EQ(player.GetLastError(), 0u) << "nothing was sent";
  EXPECT_FALSE(player.Save(u"/tmp/never.wav")) << "nothing is open";

  PCMWAVEFORMAT odd = Pcm(1, 8000, 12);
  player.SetWaveFormat(&odd);
  EXPECT_FALSE(player.ApplyWaveFormat());

  DWORD nDevice = player.OpenNew();
  EXPECT_GT(nDevice, 0u);
  EXPECT_EQ(player.GetLastError(), 0u);
  CMciWavePlayer failing;
  RecordAtLeast(failing, 30);
  EXPECT_FALSE(failing.Save(u"/nonexistent/folder/x.wav"));
  MCIERROR nSaveError = failing.GetLastError();
  EXPECT_NE(nSaveError, 0u);
  auto path = txtest::SandboxDir() / "later.wav";
  EXPECT_FALSE(failing.Save(CString(tx::FromUtf8(path.string()))));
  EXPECT_EQ(failing.GetLastError(), nSaveError) << "no command after the device was closed";
  EXPECT_FALSE(std::filesystem::exists(path));

  bSourceOpens_ = false;
  CMciWavePlayer deaf;
  EXPECT_FALSE(deaf.Record()) << "no capture device";
  EXPECT_FALSE(deaf.Save(u"/tmp/never.wav")) << "the failed record closed the device";
}
