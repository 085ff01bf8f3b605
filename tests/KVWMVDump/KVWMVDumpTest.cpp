// The WMV writer in a graph shaped like the capture engine's: a camera and a microphone of the
// test's own feed its "Video" and "Audio" pins, and the delivery policy decides what is recorded.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <csignal>

#include <filesystem>
#include <string>
#include <thread>

#include "Interfaces/IKVWMVDump.h"
#include "KVFxRec/GraphUtility.h"
#include "KVWMVDump/KVWMVDump.h"
#include "KVWMVDump/KVWMVDummySrc.h"
#include "platform/base/debug.h"
#include "platform/base/wstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/moniker.h"
#include "platform/com/server.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/module.h"
#include "platform/registry/registry.h"
#include "platform/user/user.h"
#include "tests/platform/mfc/open_pages.h"
#include "tests/platform/wm/probe.h"
#include "tests/platform/wm/push_source.h"
#include "tests/support/child_process.h"
#include "tests/support/hresult.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

constexpr REFERENCE_TIME kFrame = 333333;
constexpr REFERENCE_TIME kAudioBuffer = 1000000;  // 100 ms
const WCHAR kDumpName[] = u"Korvane WM Asf Writer Warpper";

KVWMVDumpProfile Profile(const std::string& path, int width = 320, int height = 240) {
  KVWMVDumpProfile p{};
  const std::u16string name = tx::FromUtf8(path);
  lstrcpynW(p.wszOutputFileName, name.c_str(), 260);
  p.dwProfileKind = 1;
  p.dwProfileFlag = 1;
  p.nOutputWidth = width;
  p.nOutputHeight = height;
  p.dwVBitrate = 500000;
  p.dwVFrameRate = 30;
  p.dwVQualityLevel = 0;
  p.dwABitrate = 64000;
  p.dwASampleRate = 44100;
  p.dwAChannels = 2;
  return p;
}

std::string Out(const std::string& name) {
  return (txtest::SandboxDir() / name).string();
}

void SetMachineDword(const std::u16string& key, LPCWSTR value, DWORD data) {
  HKEY h = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &h, nullptr));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(h, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), 4));
  RegCloseKey(h);
}

// The engine's seamless preview graph, reduced to what reaches the writer.
struct Rig {
  CComPtr<IGraphBuilder> graph;
  CComPtr<IKVWMVDump> dump;
  CComPtr<IBaseFilter> dumpFilter;
  wmtest::PushSource* camera = nullptr;
  wmtest::PushSource* microphone = nullptr;
  REFERENCE_TIME now = 10 * 10000000LL;  // stream time of the next sample
  long pushedFrames = 0;
  bool indexedFrames = false;  // frames that carry their index, for DecodedFrameIndexes
  // A live microphone delivers its buffer once it is full, after the frames captured meanwhile.
  bool soundAfterFrames = false;

  explicit Rig(bool withMicrophone = true) {
    EXPECT_EQ(S_OK, graph.CoCreateInstance(CLSID_FilterGraph));
    HRESULT hr = S_OK;
    CUnknown* object = KVWMVDump::CreateInstance(nullptr, &hr);
    EXPECT_EQ(S_OK, hr);
    object->NonDelegatingQueryInterface(IID_IKVWMVDump, reinterpret_cast<void**>(&dump));
    dump->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&dumpFilter));
    EXPECT_EQ(S_OK, graph->AddFilter(dumpFilter, kDumpName));
    camera = wmtest::PushSource::Video(320, 240);
    EXPECT_EQ(S_OK, graph->AddFilter(camera->Filter(), u"Camera"));
    EXPECT_EQ(S_OK, ConnectFilterPinsByName(graph, u"Camera", nullptr, kDumpName, u"Video", TRUE, nullptr));
    if (withMicrophone) {
      microphone = wmtest::PushSource::Audio();
      EXPECT_EQ(S_OK, graph->AddFilter(microphone->Filter(), u"Microphone"));
      EXPECT_EQ(S_OK,
                ConnectFilterPinsByName(graph, u"Microphone", nullptr, kDumpName, u"Audio", TRUE, nullptr));
    }
    EXPECT_EQ(S_OK, RunGraph(graph));
  }
  ~Rig() {
    StopGraph(graph);
    ClearGraph(graph);
    dump.Release();
    dumpFilter.Release();
    graph.Release();
    if (camera) camera->Release();
    if (microphone) microphone->Release();
  }

  // Live capture: each 100 ms, the microphone's buffer and then the camera frames that start in it.
  void Capture(int buffers) {
    for (int b = 0; b < buffers; ++b) {
      const REFERENCE_TIME slot = now;
      if (microphone && !soundAfterFrames) Sound(slot);
      for (; pushedFrames * kFrame < (slot - 10 * 10000000LL) + kAudioBuffer; ++pushedFrames) PushFrame();
      if (microphone && soundAfterFrames) Sound(slot);
      now += kAudioBuffer;
    }
  }
  // Camera frames only, one every frame time.
  void Frames(int count) {
    for (int i = 0; i < count; ++i, ++pushedFrames) PushFrame();
  }
  void PushFrame() {
    const REFERENCE_TIME t = 10 * 10000000LL + pushedFrames * kFrame;
    const int index = static_cast<int>(pushedFrames);
    camera->Stream()->Push(
        indexedFrames ? wmtest::IndexedFrameRgb24(320, 240, index) : wmtest::TestFrameRgb24(320, 240, index),
        t, t + kFrame);
  }
  void Sound(REFERENCE_TIME start) {
    microphone->Stream()->Push(wmtest::TestTone(44100, 2, 4410, 0), start, start + kAudioBuffer);
  }
  // A recording into a file of its own.
  HRESULT Start(const std::string& path, DWORD policy = KWMD_SEND) {
    auto profile = Profile(path);
    dump->SetProfile(&profile);
    return dump->SetDeliveryPolicy(policy);
  }
  DWORD State() {
    DWORD s = 99;
    dump->GetState(&s);
    return s;
  }
  DWORD Policy() {
    DWORD p = 99;
    dump->GetDeliveryPolicy(&p);
    return p;
  }
};

// A file that ffprobe reads whole, with that many frames.
void ExpectFrames(const std::string& path, long frames) {
  const auto p = wmtest::ProbeFile(path);
  ASSERT_TRUE(p.ok) << path << ": " << p.errors;
  ASSERT_TRUE(p.Video()) << path;
  EXPECT_EQ(frames, p.Video()->frames) << path;
}

}  // namespace

TEST(KVWMVDump, SendRecordsVideoAndAudioFromTheCommonStart) {
  Rig rig;
  const std::string path = Out("send.wmv");
  auto profile = Profile(path);
  ASSERT_EQ(S_OK, rig.dump->SetProfile(&profile));
  ASSERT_EQ(S_OK, rig.dump->SetRecordFlags(0));
  ASSERT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_SEND));
  EXPECT_EQ(KWMD_RUNNING, rig.State());
  EXPECT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_SEND)) << "the same policy again changes nothing";
  rig.Capture(15);  // 1.5 s: 46 frames (the last at 11.4999995 s), 15 audio buffers
  ASSERT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_BLOCK));
  EXPECT_EQ(KWMD_STOPPED, rig.State());

  const auto p = wmtest::ProbeFile(path);
  ASSERT_TRUE(p.ok) << p.errors;
  EXPECT_EQ("asf", p.formatName);
  ASSERT_TRUE(p.Video() && p.Audio());
  EXPECT_EQ("wmv2", p.Video()->codecName);
  EXPECT_EQ(320, p.Video()->width);
  EXPECT_EQ(240, p.Video()->height);
  EXPECT_EQ("wmav2", p.Audio()->codecName);
  EXPECT_EQ(44100, p.Audio()->sampleRate);
  EXPECT_EQ(2, p.Audio()->channels);
  // The microphone came first: the base is the end of its first buffer (10.1 s), so the frames
  // starting at 10.000, 10.033, 10.067 and 10.0999999 are dropped and 42 of 46 remain.
  EXPECT_EQ(42, p.Video()->frames);
  // 1.4 s from the base, and the sound's encoder delay of 2,048 samples on either side of it.
  EXPECT_NEAR(1.5, p.duration, 0.1);
}

TEST(KVWMVDump, VideoOnlyFlagWritesEveryTimedFrameFromTheFirst) {
  Rig rig;
  const std::string path = Out("video-only.wmv");
  auto profile = Profile(path, 176, 144);
  rig.dump->SetProfile(&profile);
  rig.dump->SetRecordFlags(KVWMVDUMP_RECFLAG_VIDEOONLY);
  ASSERT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_SEND));
  rig.Capture(10);  // the audio is dropped
  ASSERT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_BLOCK));

  const auto p = wmtest::ProbeFile(path);
  ASSERT_TRUE(p.ok) << p.errors;
  ASSERT_EQ(1u, p.streams.size());
  EXPECT_EQ(176, p.Video()->width);
  EXPECT_EQ(144, p.Video()->height);
  EXPECT_EQ(31, p.Video()->frames) << "every frame starting in the first second";
  EXPECT_NEAR(1.03, p.duration, 0.1);
}

TEST(KVWMVDump, IntervalDeliveryWritesOneFramePerInterval) {
  Rig rig;
  const std::string path = Out("interval.wmv");
  auto profile = Profile(path);
  rig.dump->SetProfile(&profile);
  ASSERT_EQ(S_OK, rig.dump->SetInterval(10000000));
  LONGLONG interval = 0;
  rig.dump->GetInterval(&interval);
  EXPECT_EQ(10000000, interval);
  rig.indexedFrames = true;
  ASSERT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_INTERVAL_SEND));
  rig.Capture(32);  // 3.2 s of camera: frames 0, 31, 62 and 93 are 10,000,000 apart or more
  ASSERT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_BLOCK));

  const auto p = wmtest::ProbeFile(path);
  ASSERT_TRUE(p.ok) << p.errors;
  ASSERT_EQ(1u, p.streams.size()) << "interval recordings never carry audio";
  EXPECT_EQ(4, p.Video()->frames);
  EXPECT_NEAR(4 / 30.0, p.duration, 0.05) << "played back at the capture rate";
  // Frame 30 starts 9,999,990 after frame 0, just short of the interval.
  EXPECT_EQ((std::vector<int>{0, 31, 62, 93}), wmtest::DecodedFrameIndexes(path, 320, 240));
}

TEST(KVWMVDump, IntervalZeroPassesEveryFrame) {
  Rig rig(false);
  const std::string path = Out("interval0.wmv");
  auto profile = Profile(path);
  rig.dump->SetProfile(&profile);
  rig.dump->SetInterval(0);
  ASSERT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_INTERVAL_SEND));
  rig.Frames(20);
  ASSERT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_BLOCK));
  const auto p = wmtest::ProbeFile(path);
  ASSERT_TRUE(p.ok) << p.errors;
  EXPECT_EQ(20, p.Video()->frames);
}

// The engine splits a recording: block, a profile with the new name, the former policy again.
TEST(KVWMVDump, SwitchingToBlockAndBackStartsANewFile) {
  Rig rig;
  const std::string first = Out("part1.wmv"), second = Out("part2.wmv");
  auto profile = Profile(first);
  rig.dump->SetProfile(&profile);
  ASSERT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_SEND));
  rig.Capture(15);
  ASSERT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_BLOCK));
  profile = Profile(second);
  rig.dump->SetProfile(&profile);
  ASSERT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_SEND));
  rig.Capture(15);
  ASSERT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_BLOCK));

  for (const auto& path : {first, second}) {
    const auto p = wmtest::ProbeFile(path);
    ASSERT_TRUE(p.ok) << path << ": " << p.errors;
    ASSERT_TRUE(p.Video() && p.Audio()) << path;
    EXPECT_EQ(42, p.Video()->frames) << path;
    EXPECT_NEAR(1.5, p.duration, 0.1) << path << " starts at time 0 of its own";
  }
}

TEST(KVWMVDump, PolicyFailsWhenTheFileCannotBeCreatedAndTriesAgain) {
  Rig rig;
  auto profile = Profile(Out("no-such-folder/x.wmv"));
  rig.dump->SetProfile(&profile);
  EXPECT_EQ(E_FAIL, rig.dump->SetDeliveryPolicy(KWMD_SEND));
  EXPECT_EQ(KWMD_STOPPED, rig.State());
  EXPECT_EQ(KWMD_BLOCK, rig.Policy()) << "the old policy stays";
  rig.Capture(2);  // dropped

  const std::string path = Out("retry.wmv");
  profile = Profile(path);
  rig.dump->SetProfile(&profile);
  ASSERT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_SEND)) << "the same call tries again";
  rig.Capture(10);
  ASSERT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_BLOCK));
  EXPECT_TRUE(wmtest::ProbeFile(path).ok);
}

TEST(KVWMVDump, BadProfileSizesFailTheStartAndKeepEarlierFiles) {
  Rig rig;
  const std::string good = Out("good.wmv");
  auto profile = Profile(good);
  rig.dump->SetProfile(&profile);
  ASSERT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_SEND));
  rig.Capture(10);
  ASSERT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_BLOCK));

  struct Case {
    int width, height;
    DWORD frameRate;
  };
  for (const Case c : {Case{321, 240, 30}, Case{0, 240, 30}, Case{-640, 480, 30}, Case{320, 240, 0}}) {
    const std::string bad = Out("bad.wmv");
    profile = Profile(bad, c.width, c.height);
    profile.dwVFrameRate = c.frameRate;
    rig.dump->SetProfile(&profile);
    EXPECT_EQ(E_FAIL, rig.dump->SetDeliveryPolicy(KWMD_SEND))
        << c.width << "x" << c.height << "@" << c.frameRate;
    EXPECT_EQ(KWMD_BLOCK, rig.Policy());
    EXPECT_FALSE(fs::exists(bad));
  }
  const auto p = wmtest::ProbeFile(good);
  ASSERT_TRUE(p.ok) << p.errors;
  EXPECT_GT(p.Video()->frames, 20);
}

TEST(KVWMVDump, UnknownPolicyIsStoredAndDropsSamples) {
  Rig rig;
  EXPECT_EQ(S_OK, rig.dump->SetDeliveryPolicy(7));
  EXPECT_EQ(7u, rig.Policy());
  EXPECT_NE(KWMD_RUNNING, rig.State());
}

// Both segments land in the one file, the second after the first: each drops the frames before
// its own base (frames 0-3 before 10.1 s, frames 16-18 before 10.6 s).
TEST(KVWMVDump, OuterStopAndRunHaltAndResumeTheRecording) {
  struct Case {
    const char* name;
    HRESULT (*outer)(IGraphBuilder*);
    DWORD state;  // of the filter in between
  };
  for (const Case& c : {Case{"stop", StopGraph, KWMD_HALTED}, Case{"pause", PauseGraph, KWMD_PAUSED}}) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.indexedFrames = true;
    const std::string path = Out(std::string("resume-") + c.name + ".wmv");
    ASSERT_EQ(S_OK, rig.Start(path));
    rig.Capture(5);  // frames 0-15
    ASSERT_EQ(S_OK, c.outer(rig.graph));
    EXPECT_EQ(c.state, rig.State());
    ASSERT_EQ(S_OK, RunGraph(rig.graph));
    EXPECT_EQ(KWMD_RUNNING, rig.State());
    rig.Capture(5);  // frames 16-30
    ASSERT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_BLOCK));
    const auto p = wmtest::ProbeFile(path);
    ASSERT_TRUE(p.ok) << p.errors;
    std::vector<int> want;
    for (int i = 4; i <= 15; ++i) want.push_back(i);
    for (int i = 19; i <= 30; ++i) want.push_back(i);
    EXPECT_EQ(want, wmtest::DecodedFrameIndexes(path, 320, 240));
    EXPECT_NEAR(0.96, p.duration, 0.05) << "two segments of 0.4 s";
  }
}

// However the recording's inner graph stands when the recording is ended, the file is finished
// before the call returns, and a preview that follows leaves it alone.
TEST(KVWMVDump, BlockFinishesTheFileInEveryState) {
  struct Case {
    const char* name;
    HRESULT (*outer)(IGraphBuilder*);  // what the outer graph does before the block
  };
  const Case cases[] = {
      {"running", nullptr},
      {"paused", PauseGraph},
      {"halted", StopGraph},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    const std::string path = Out(std::string("block-") + c.name + ".wmv");
    ASSERT_EQ(S_OK, rig.Start(path));
    rig.Capture(15);
    if (c.outer) {
      ASSERT_EQ(S_OK, c.outer(rig.graph));
    }
    ASSERT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_BLOCK));
    EXPECT_EQ(KWMD_STOPPED, rig.State());
    ExpectFrames(path, 42);
    const auto size = fs::file_size(path);

    ASSERT_EQ(S_OK, StopGraph(rig.graph));  // a new preview
    ASSERT_EQ(S_OK, RunGraph(rig.graph));
    rig.Capture(5);
    EXPECT_EQ(size, fs::file_size(path));
    ExpectFrames(path, 42);
  }
}

// A switch of policy while the outer graph is stopped finishes the first file and starts the
// second in a graph built once.
TEST(KVWMVDump, PolicyChangeWhileHaltedStartsTheNextFile) {
  Rig rig;
  const std::string first = Out("halted-1.wmv"), second = Out("halted-2.wmv");
  ASSERT_EQ(S_OK, rig.Start(first));
  rig.Capture(15);
  ASSERT_EQ(S_OK, StopGraph(rig.graph));
  rig.dump->SetInterval(0);
  ASSERT_EQ(S_OK, rig.Start(second, KWMD_INTERVAL_SEND));
  EXPECT_EQ(KWMD_INTERVAL_SEND, rig.Policy());
  ExpectFrames(first, 42);

  ASSERT_EQ(S_OK, RunGraph(rig.graph));
  EXPECT_EQ(KWMD_RUNNING, rig.State());
  rig.Frames(10);
  ASSERT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_BLOCK));
  ExpectFrames(second, 10);
}

// A live microphone's first buffer starts before the first frame that is kept: the file starts
// with the part of it from that frame on.
TEST(KVWMVDump, RecordingStartsWithSound) {
  Rig rig;
  rig.soundAfterFrames = true;
  const std::string path = Out("sound-first.wmv");
  ASSERT_EQ(S_OK, rig.Start(path));
  rig.Capture(15);
  ASSERT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_BLOCK));
  const auto p = wmtest::ProbeFile(path);
  ASSERT_TRUE(p.ok) << p.errors;
  ASSERT_TRUE(p.Video() && p.Audio());
  // The first audio packet also carries the encoder's delay of one frame (2,048 samples).
  EXPECT_NEAR(p.Video()->startTime - p.Audio()->startTime, 2048.0 / 44100, 0.002);
  EXPECT_NEAR(p.Video()->duration, p.Audio()->duration, 0.05);
}

// The stop comes while the microphone fills its buffer for the last frames: the sound it delivers
// after the stop still reaches the file, up to the last picture.
TEST(KVWMVDump, BlockTakesTheSoundOfTheLastPictures) {
  Rig rig;
  rig.soundAfterFrames = true;
  const std::string path = Out("sound-last.wmv");
  ASSERT_EQ(S_OK, rig.Start(path));
  rig.Capture(15);
  const REFERENCE_TIME slot = rig.now;
  for (; rig.pushedFrames * kFrame < (slot - 10 * 10000000LL) + kAudioBuffer; ++rig.pushedFrames) rig.PushFrame();
  std::atomic<bool> stopping{false};
  std::thread stop([&] {
    stopping = true;
    EXPECT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_BLOCK));
  });
  while (!stopping) std::this_thread::yield();
  rig.Sound(slot);
  stop.join();
  const auto p = wmtest::ProbeFile(path);
  ASSERT_TRUE(p.ok) << p.errors;
  ASSERT_TRUE(p.Video() && p.Audio());
  const wmtest::PacketEnds ends = wmtest::LastPacketEnds(path);
  EXPECT_GE(ends.audio, ends.video - ends.audioPacket) << "the sound stops before the picture";
}

// Pictures that come while the recording ends, before the writer takes the last sound and after,
// are not passed to it: it would refuse them. Every picture passed is in the file.
TEST(KVWMVDump, EveryPicturePassedIsInTheFile) {
  SetMachineDword(u"SOFTWARE\\Korvane\\Common\\KVWMVDump", u"DumpMsg", 1);
  std::atomic<int> passed{0};
  std::atomic<bool> ending{false};
  tx::SetDebugSink([&](std::u16string_view text) {
    if (text.find(u"] 0 Deliver : StartPTS") != std::u16string_view::npos) ++passed;
    if (text.find(u"before StopGraph") != std::u16string_view::npos) ending = true;
  });
  struct SinkReset {
    ~SinkReset() { tx::SetDebugSink({}); }
  } sinkReset;
  Rig rig;
  rig.soundAfterFrames = true;
  rig.indexedFrames = true;
  const std::string path = Out("passed.wmv");
  ASSERT_EQ(S_OK, rig.Start(path));
  rig.Capture(15);
  const REFERENCE_TIME slot = rig.now;
  for (; rig.pushedFrames * kFrame < (slot - 10 * 10000000LL) + kAudioBuffer; ++rig.pushedFrames) rig.PushFrame();
  std::thread stop([&] { EXPECT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_BLOCK)); });
  ASSERT_TRUE(txtest::WaitFor([&] { return ending.load(); }, std::chrono::seconds(30)));
  rig.PushFrame();
  ++rig.pushedFrames;
  rig.Sound(slot);
  rig.PushFrame();
  stop.join();
  const auto p = wmtest::ProbeFile(path);
  ASSERT_TRUE(p.ok) << p.errors;
  ASSERT_TRUE(p.Video() && p.Audio());
  EXPECT_EQ(passed, p.Video()->frames) << "pictures passed to the writer and refused";
  // The frames from the common start (10.1 s) to the stop, in order: 4 to 48.
  const std::vector<int> indexes = wmtest::DecodedFrameIndexes(path, 320, 240);
  ASSERT_EQ(indexes.size(), 45u);
  for (size_t i = 0; i < indexes.size(); ++i) EXPECT_EQ(static_cast<int>(i) + 4, indexes[i]);
}

TEST(KVWMVDump, DestroyingWhileRecordingFinishesTheFile) {
  const std::string path = Out("destroyed.wmv");
  {
    Rig rig;
    auto profile = Profile(path);
    rig.dump->SetProfile(&profile);
    ASSERT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_SEND));
    rig.Capture(10);
  }
  const auto p = wmtest::ProbeFile(path);
  ASSERT_TRUE(p.ok) << p.errors;
  EXPECT_GT(p.Video()->frames, 20);
}

TEST(KVWMVDump, InterfaceAnswersAsTheRecordsSay) {
  HRESULT hr = S_OK;
  CComPtr<IKVWMVDump> dump;
  KVWMVDump::CreateInstance(nullptr, &hr)
      ->NonDelegatingQueryInterface(IID_IKVWMVDump, reinterpret_cast<void**>(&dump));
  ASSERT_TRUE(dump);
  KVWMVDumpProfile p{};
  EXPECT_EQ(E_INVALIDARG, dump->GetProfile(nullptr));
  EXPECT_EQ(E_POINTER, dump->SetProfile(nullptr));
  ASSERT_EQ(S_OK, dump->GetProfile(&p));
  EXPECT_EQ(u"/test.wmv", std::u16string(p.wszOutputFileName));
  EXPECT_EQ(640, p.nOutputWidth);
  EXPECT_EQ(480, p.nOutputHeight);
  EXPECT_EQ(694000u, p.dwVBitrate);
  EXPECT_EQ(192240u, p.dwABitrate);
  EXPECT_EQ(44100u, p.dwASampleRate);

  // A name that fills the field without a terminator is cut, not read past.
  for (auto& c : p.wszOutputFileName) c = u'a';
  ASSERT_EQ(S_OK, dump->SetProfile(&p));
  KVWMVDumpProfile back{};
  dump->GetProfile(&back);
  EXPECT_EQ(259u, std::u16string(back.wszOutputFileName).size());

  CComQIPtr<IBaseFilter> filter(dump.Get());
  IPin* pin = nullptr;
  EXPECT_EQ(S_OK, filter->FindPin(u"Video", &pin));
  pin->Release();
  EXPECT_EQ(S_OK, filter->FindPin(u"Audio", &pin));
  pin->Release();
  CComQIPtr<ISpecifyPropertyPages> pages(dump.Get());
  CAUUID uuids{};
  ASSERT_EQ(S_OK, pages->GetPages(&uuids));
  ASSERT_EQ(1u, uuids.cElems);
  EXPECT_EQ(CLSID_KVWMVDumpPropertyPage, uuids.pElems[0]);
  CoTaskMemFree(uuids.pElems);
}

// The inner graph's sources name their pins capture pins, and only that.
TEST(KVWMVDump, DummySourcePinsAreCapturePins) {
  HRESULT hr = S_OK;
  CComPtr<IBaseFilter> src(new KVWMVDummySrc(nullptr, &hr, FALSE));
  ASSERT_EQ(S_OK, hr);
  IPin* pin = nullptr;
  ASSERT_EQ(S_OK, src->FindPin(u"1", &pin));
  CComQIPtr<IKsPropertySet> props(pin);
  pin->Release();
  ASSERT_TRUE(props);

  GUID category = GUID_NULL;
  DWORD cb = 0;
  EXPECT_EQ(S_OK, props->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof category, &cb));
  EXPECT_EQ(PIN_CATEGORY_CAPTURE, category);
  EXPECT_EQ(sizeof(GUID), cb);
  cb = 0;
  EXPECT_EQ(S_OK, props->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, nullptr, 0, &cb));
  EXPECT_EQ(sizeof(GUID), cb) << "the size alone";
  EXPECT_EQ(E_UNEXPECTED, props->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, 15, &cb));
  DWORD support = 0;
  EXPECT_EQ(S_OK, props->QuerySupported(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, &support));
  EXPECT_EQ(KSPROPERTY_SUPPORT_GET, support);
  EXPECT_EQ(E_NOTIMPL, props->Set(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof category));

  const struct {
    const GUID* set;
    DWORD id;
    HRESULT want;
  } others[] = {{&PIN_CATEGORY_CAPTURE, AMPROPERTY_PIN_CATEGORY, E_PROP_SET_UNSUPPORTED},
                {&AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY + 1, E_PROP_ID_UNSUPPORTED}};
  for (const auto& o : others) {
    EXPECT_EQ(o.want, props->Get(*o.set, o.id, nullptr, 0, &category, sizeof category, &cb));
    EXPECT_EQ(o.want, props->QuerySupported(*o.set, o.id, &support));
  }
}

TEST(KVWMVDump, LogIsWrittenOnlyWithDumpMsg) {
  SetMachineDword(u"SOFTWARE\\Korvane\\Common\\KVWMVDump", u"DumpMsg", 1);
  std::u16string captured;
  tx::SetDebugSink([&](std::u16string_view text) { captured += text; });
  KVWMVDump::Log(u"value %d of %s", 7, u"seven");
  tx::SetDebugSink({});
  EXPECT_NE(std::u16string::npos, captured.find(u"[KVWMVDump] value 7 of seven\n")) << tx::ToUtf8(captured);
}

TEST(KVWMVDump, LogIsOffWithoutTheKey) {
  std::u16string captured;
  tx::SetDebugSink([&](std::u16string_view text) { captured += text; });
  KVWMVDump::Log(u"quiet");
  tx::SetDebugSink({});
  EXPECT_TRUE(captured.empty());
}

// MaxKeyFrameSpacing is read for the host program (this test executable) and reaches the
// profile as the key-frame spacing: 0 and a missing value mean the default of 10 s.
TEST(KVWMVDump, KeyFrameSpacingComesFromTheHostsKey) {
  struct Case {
    bool set;
    DWORD value;
    const char* want;
  };
  SetMachineDword(u"SoftWare\\Korvane\\Common\\KVWMVDump", u"DumpMsg", 1);
  const std::u16string host = tx::FromUtf8(txtest::SelfPath().stem().string());
  for (const Case c : {Case{false, 0, "= 10"}, Case{true, 0, "= 10"}, Case{true, 3, "= 3"}}) {
    if (c.set)
      SetMachineDword(u"SoftWare\\Korvane\\Common\\KVWMVDump\\" + host, u"MaxKeyFrameSpacing", c.value);
    Rig rig(false);
    auto profile = Profile(Out("keys.wmv"));
    rig.dump->SetProfile(&profile);
    std::u16string captured;
    tx::SetDebugSink([&](std::u16string_view text) { captured += text; });
    ASSERT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_SEND));
    tx::SetDebugSink({});
    const std::string log = tx::ToUtf8(captured);
    EXPECT_NE(std::string::npos, log.find(std::string("vp.dwSecPerKey ") + c.want)) << log;
    rig.dump->SetDeliveryPolicy(KWMD_BLOCK);
  }
}

TEST(KVWMVDump, StateFollowsTheOuterGraph) {
  Rig rig;  // running, blocking: the outer Pause paused the empty inner graph, Run left it
  EXPECT_EQ(KWMD_PAUSED, rig.State());
  ASSERT_EQ(S_OK, StopGraph(rig.graph));
  EXPECT_EQ(KWMD_HALTED, rig.State());
  ASSERT_EQ(S_OK, RunGraph(rig.graph));
  EXPECT_EQ(KWMD_PAUSED, rig.State());
  IPin* pin = nullptr;
  CComQIPtr<IBaseFilter> filter(rig.dump.Get());
  EXPECT_EQ(2, static_cast<KVWMVDump*>(static_cast<IKVWMVDump*>(rig.dump.Get()))->GetPinCount());
  EXPECT_HR_FAILED(filter->FindPin(u"Input", &pin));
}

// Video first: frames of 1/30 s from 10.000 s, and the first audio (10.050 to 10.150) when the
// last video end is 10.100, so the base is 10.050 + 0.100; frames 0 to 4 start before it.
TEST(KVWMVDump, VideoFirstTakesTheBaseOneAudioBufferOn) {
  Rig rig;
  const std::string path = Out("video-first.wmv");
  auto profile = Profile(path);
  rig.dump->SetProfile(&profile);
  ASSERT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_SEND));
  rig.Frames(3);
  rig.now = 10 * 10000000LL + 500000;
  rig.Capture(15);  // frames up to the one starting before 11.55 s: 47 in all
  ASSERT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_BLOCK));
  const auto p = wmtest::ProbeFile(path);
  ASSERT_TRUE(p.ok) << p.errors;
  EXPECT_EQ(47, rig.pushedFrames);
  EXPECT_EQ(42, p.Video()->frames);
}

TEST(KVWMVDump, AudioThatNeverComesWritesNothing) {
  Rig rig;
  const std::string path = Out("silent.wmv");
  auto profile = Profile(path);
  rig.dump->SetProfile(&profile);
  ASSERT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_SEND));
  rig.Frames(30);
  ASSERT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_BLOCK));
  const auto p = wmtest::ProbeFile(path);
  ASSERT_TRUE(p.ok) << p.errors;
  EXPECT_EQ(0, p.Video()->frames);
}

namespace {

int g_firstSampleMessages = 0;
LRESULT CountingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KVWMVDUMP_FIRSTSAMPLE) ++g_firstSampleMessages;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A message-only window that counts the first-sample messages it is sent.
struct NotifySink {
  HWND hwnd = nullptr;
  NotifySink() {
    static const ATOM atom = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = CountingProc;
      wc.lpszClassName = u"KVWMVDumpTestSink";
      return RegisterClassW(&wc);
    }();
    EXPECT_NE(0, atom);
    hwnd =
        CreateWindowExW(0, u"KVWMVDumpTestSink", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    EXPECT_TRUE(hwnd);
    g_firstSampleMessages = 0;
  }
  ~NotifySink() { DestroyWindow(hwnd); }
  // The messages that arrived so far.
  int Count() const {
    MSG msg;
    while (PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    return g_firstSampleMessages;
  }
};

}  // namespace

TEST(KVWMVDump, FirstSampleIsPostedOncePerStartOfDelivery) {
  NotifySink sink;
  Rig rig;
  ASSERT_EQ(S_OK, rig.dump->SetNotifyWindow(sink.hwnd));
  auto profile = Profile(Out("first.wmv"));
  rig.dump->SetProfile(&profile);
  ASSERT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_SEND));
  rig.Frames(3);
  EXPECT_EQ(0, sink.Count()) << "video alone is not yet the first sample of both";
  rig.Capture(5);
  EXPECT_EQ(1, sink.Count());
  rig.Capture(5);
  EXPECT_EQ(1, sink.Count());
  rig.dump->SetDeliveryPolicy(KWMD_BLOCK);
  profile = Profile(Out("second.wmv"));
  rig.dump->SetProfile(&profile);
  ASSERT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_INTERVAL_SEND));
  rig.Frames(1);
  EXPECT_EQ(2, sink.Count()) << "interval delivery waits for no audio";
  rig.dump->SetDeliveryPolicy(KWMD_BLOCK);
}

namespace {

// The capture device of the category with that name, bound as its filter.
CComPtr<IBaseFilter> Device(REFCLSID category, const std::u16string& name) {
  CComPtr<ICreateDevEnum> devices;
  CComPtr<IEnumMoniker> monikers;
  CComPtr<IBaseFilter> filter;
  if (FAILED(devices.CoCreateInstance(CLSID_SystemDeviceEnum)) ||
      devices->CreateClassEnumerator(category, &monikers, 0) != S_OK)
    return filter;
  IMoniker* m = nullptr;
  while (!filter && monikers->Next(1, &m, nullptr) == S_OK) {
    CComPtr<IMoniker> moniker;
    moniker.Attach(m);
    CComPtr<IPropertyBag> bag;
    VARIANT v;
    VariantInit(&v);
    if (SUCCEEDED(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag))) &&
        bag->Read(u"FriendlyName", &v, nullptr) == S_OK &&
        name == std::u16string(v.bstrVal, SysStringLen(v.bstrVal)))
      m->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    VariantClear(&v);
  }
  return filter;
}

}  // namespace

// A live recording from the synthetic camera and microphone, interrupted by an outer Stop and
// Run: both parts are in the one file, and it starts with sound.
TEST(KVWMVDump, LiveRecordingGoesOnAfterAnOuterStopAndStartsWithSound) {
  setenv("TX_SYNTHETIC_CAMERAS", "Cam,formats=RGB24:320x240", 1);
  setenv("TX_SYNTHETIC_MICROPHONES", "Mic", 1);
  SetMachineDword(u"SOFTWARE\\Korvane\\Common\\KVWMVDump", u"DumpMsg", 1);
  std::atomic<int> frames{0};  // passed into the inner graph
  std::atomic<bool> resumed{false};
  std::atomic<REFERENCE_TIME> firstResumed{-1};  // camera time of the first frame passed then
  tx::SetDebugSink([&](std::u16string_view text) {
    if (text.find(u"] 0 Deliver : StartPTS") != std::u16string_view::npos) ++frames;
    const std::u16string_view passed = u"] 0 TransferSample : StartPTS = ";
    const size_t at = text.find(passed);
    if (resumed && firstResumed < 0 && at != std::u16string_view::npos)
      firstResumed = std::stoll(tx::ToUtf8(text.substr(at + passed.size(), 20)));
  });
  struct SinkReset {
    ~SinkReset() { tx::SetDebugSink({}); }
  } sinkReset;
  auto waitFrames = [&](int count) {
    const auto end = tx::Clock::Now() + std::chrono::seconds(30);
    while (frames < count && tx::Clock::Now() < end) tx::Clock::SleepFor(std::chrono::milliseconds(5));
    return frames >= count;
  };
  const std::string path = Out("live.wmv");
  {
    CComPtr<IGraphBuilder> graph;
    ASSERT_EQ(S_OK, graph.CoCreateInstance(CLSID_FilterGraph));
    HRESULT hr = S_OK;
    CComPtr<IKVWMVDump> dump;
    KVWMVDump::CreateInstance(nullptr, &hr)
        ->NonDelegatingQueryInterface(IID_IKVWMVDump, reinterpret_cast<void**>(&dump));
    CComQIPtr<IBaseFilter> dumpFilter(dump.Get());
    CComPtr<IBaseFilter> camera = Device(CLSID_VideoInputDeviceCategory, u"Cam");
    CComPtr<IBaseFilter> microphone = Device(CLSID_AudioInputDeviceCategory, u"Mic");
    ASSERT_TRUE(camera && microphone);
    ASSERT_EQ(S_OK, graph->AddFilter(dumpFilter, kDumpName));
    ASSERT_EQ(S_OK, graph->AddFilter(camera, u"Camera"));
    ASSERT_EQ(S_OK, graph->AddFilter(microphone, u"Microphone"));
    ASSERT_EQ(S_OK,
              ConnectFilterPinsByName(graph, u"Camera", u"Capture", kDumpName, u"Video", TRUE, nullptr));
    ASSERT_EQ(S_OK,
              ConnectFilterPinsByName(graph, u"Microphone", u"Capture", kDumpName, u"Audio", TRUE, nullptr));
    ASSERT_EQ(S_OK, RunGraph(graph));
    auto profile = Profile(path);
    dump->SetProfile(&profile);
    ASSERT_EQ(S_OK, dump->SetDeliveryPolicy(KWMD_SEND));
    ASSERT_TRUE(waitFrames(15));
    ASSERT_EQ(S_OK, StopGraph(graph));
    const int first = frames;
    resumed = true;
    ASSERT_EQ(S_OK, RunGraph(graph));
    ASSERT_TRUE(waitFrames(first + 15));
    // Stream time starts at 0 again, for the sound as for the frames: the first buffer of sound
    // and the frames before its end are dropped, no more.
    EXPECT_LT(firstResumed, 3000000);
    ASSERT_EQ(S_OK, dump->SetDeliveryPolicy(KWMD_BLOCK));
    StopGraph(graph);
    ClearGraph(graph);
  }
  const auto p = wmtest::ProbeFile(path);
  ASSERT_TRUE(p.ok) << p.errors;
  ASSERT_TRUE(p.Video() && p.Audio());
  EXPECT_GE(p.Video()->frames, 30) << "both parts";
  // The first audio packet also carries the encoder's delay of one frame (2,048 samples).
  EXPECT_NEAR(p.Video()->startTime - p.Audio()->startTime, 2048.0 / 44100, 0.002);
}

// The two pins' first samples pass at the same moment on two streaming threads, round after
// round; each start of delivery posts the message once. The samples are short so that the writer
// hands them back at once and the threads reach the delivered flags together.
TEST(KVWMVDump, FirstSampleIsPostedOnceWhenBothPinsDeliverAtOnce) {
  NotifySink sink;
  Rig rig;
  ASSERT_EQ(S_OK, rig.dump->SetNotifyWindow(sink.hwnd));
  const std::vector<unsigned char> frame(16), sound(4);
  const REFERENCE_TIME t0 = 10 * 10000000LL;
  constexpr int kRounds = 200;
  for (int round = 0; round < kRounds; ++round) {
    ASSERT_EQ(S_OK, rig.Start(Out("race.wmv")));
    // The base: the end of the first sound, which came before the first frame.
    rig.microphone->Stream()->Push(sound, t0, t0 + kAudioBuffer);
    rig.camera->Stream()->Push(frame, t0, t0 + kFrame);
    std::atomic<int> ready{0};
    auto deliver = [&](wmtest::PushSource* source, REFERENCE_TIME length) {
      ready.fetch_add(1);
      while (ready.load() < 2) {
      }
      source->Stream()->Push(source == rig.camera ? frame : sound, t0 + kAudioBuffer,
                             t0 + kAudioBuffer + length);
    };
    std::thread video(deliver, rig.camera, kFrame);
    std::thread audio(deliver, rig.microphone, kAudioBuffer);
    video.join();
    audio.join();
    ASSERT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_BLOCK));
    ASSERT_EQ(round + 1, sink.Count()) << "round " << round;
  }
}

// The module as a program loads it: registered, then created through its class id.
TEST(KVWMVDump, ModuleRegistersAndCreatesTheFilter) {
  HMODULE module = LoadLibraryW(tx::FromUtf8(KVWMVDUMP_MODULE).c_str());
  ASSERT_TRUE(module);
  using Entry = HRESULT (*)();
  auto reg = reinterpret_cast<Entry>(GetProcAddress(module, "DllRegisterServer"));
  auto unreg = reinterpret_cast<Entry>(GetProcAddress(module, "DllUnregisterServer"));
  ASSERT_TRUE(reg && unreg && GetProcAddress(module, "DllGetClassObject") &&
              GetProcAddress(module, "DllMain"));
  ASSERT_EQ(S_OK, reg());
  CComPtr<IKVWMVDump> dump;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_KVWMVDump, nullptr, CLSCTX_INPROC_SERVER, IID_IKVWMVDump,
                                   reinterpret_cast<void**>(&dump)));
  DWORD policy = 99;
  dump->GetDeliveryPolicy(&policy);
  EXPECT_EQ(KWMD_BLOCK, policy);
  // The page the filter names is a registered class of the module.
  CComPtr<ISpecifyPropertyPages> specify;
  ASSERT_EQ(S_OK, dump->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&specify)));
  CAUUID pages{};
  ASSERT_EQ(S_OK, specify->GetPages(&pages));
  ASSERT_EQ(1u, pages.cElems);
  CComPtr<IPropertyPage> page;
  EXPECT_EQ(S_OK, CoCreateInstance(pages.pElems[0], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                   reinterpret_cast<void**>(&page)));
  CoTaskMemFree(pages.pElems);
  if (page) {
    PROPPAGEINFO info{};
    EXPECT_EQ(S_OK, page->GetPageInfo(&info));
    EXPECT_EQ(u"Korvane WMV Dumper Property Page", std::u16string(info.pszTitle ? info.pszTitle : u""));
    CoTaskMemFree(info.pszTitle);
  }
  page.Release();
  specify.Release();
  // Opened as a graph tool opens it, the module's page shows the writer's video format.
  txtest::ShownPage shown = txtest::OpenPagesAndRead(dump, 1005);
  EXPECT_EQ(S_OK, shown.frame);
  EXPECT_TRUE(shown.found);
  EXPECT_EQ(u"WMV", shown.text);
  dump.Release();
  ASSERT_EQ(S_OK, unreg());
  EXPECT_EQ(u"", tx::com::RegisteredServerPath(CLSID_KVWMVDump));
  EXPECT_EQ(u"", tx::com::RegisteredServerPath(CLSID_KVWMVDumpPropertyPage));
}

// The pool is sized by the first sample passed; a later, longer one does not fit and is dropped.
TEST(KVWMVDump, SamplesLongerThanThePoolAreDropped) {
  Rig rig(false);
  const std::string path = Out("short-first.wmv");
  auto profile = Profile(path);
  rig.dump->SetProfile(&profile);
  rig.dump->SetRecordFlags(KVWMVDUMP_RECFLAG_VIDEOONLY);
  ASSERT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_SEND));
  auto frame = wmtest::TestFrameRgb24(320, 240, 0);
  std::vector<unsigned char> half(frame.begin(), frame.begin() + frame.size() / 2);
  EXPECT_EQ(S_OK, rig.camera->Stream()->Push(half, 10 * 10000000LL, 10 * 10000000LL + kFrame));
  for (int i = 1; i < 10; ++i)
    EXPECT_EQ(S_OK, rig.camera->Stream()->Push(frame, 10 * 10000000LL + i * kFrame,
                                               10 * 10000000LL + (i + 1) * kFrame));
  ASSERT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_BLOCK));
  const auto p = wmtest::ProbeFile(path);
  ASSERT_TRUE(p.ok) << p.errors;
  EXPECT_EQ(0, p.Video()->frames) << "the short frame is refused by the writer, the rest by the pool";
}

TEST(KVWMVDump, ExposeGraphZeroKeepsTheInnerGraphOutOfTheObjectTable) {
  SetMachineDword(u"SoftWare\\Korvane\\Common\\KVWMVDump", u"DumpMsg", 1);
  for (const bool exposed : {true, false}) {
    if (!exposed) SetMachineDword(u"SoftWare\\Korvane\\Common\\KVWMVDump", u"ExposeGraph", 0);
    std::u16string captured;
    tx::SetDebugSink([&](std::u16string_view text) { captured += text; });
    {
      HRESULT hr = S_OK;
      CComPtr<IKVWMVDump> dump;
      KVWMVDump::CreateInstance(nullptr, &hr)
          ->NonDelegatingQueryInterface(IID_IKVWMVDump, reinterpret_cast<void**>(&dump));
    }
    tx::SetDebugSink({});
    EXPECT_EQ(exposed, captured.find(u"AddGraphToRot return 0x0") != std::u16string::npos) << exposed;
  }
}

// A file size limit fails the writes as a full disk would; recording goes on being accepted, and
// the file that ends it is cut back to what was written whole.
TEST(KVWMVDump, AFullDiskMidRecordingLeavesAPlayableFile) {
  signal(SIGXFSZ, SIG_IGN);
  Rig rig;
  const std::string path = Out("full.wmv");
  auto profile = Profile(path);
  profile.dwVBitrate = 2000000;
  rig.dump->SetProfile(&profile);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit limit = old;
  limit.rlim_cur = 150 * 1000;
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limit));
  ASSERT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_SEND));
  rig.Capture(20);
  EXPECT_EQ(S_OK, rig.dump->SetDeliveryPolicy(KWMD_BLOCK));
  setrlimit(RLIMIT_FSIZE, &old);

  EXPECT_LE(fs::file_size(path), 150u * 1000);
  const auto p = wmtest::ProbeFile(path);
  ASSERT_TRUE(p.ok) << p.errors;
  ASSERT_TRUE(p.Video() && p.Audio());
  EXPECT_GT(p.Video()->frames, 0);
  EXPECT_LT(p.Video()->frames, 62) << "not everything fitted";
}
