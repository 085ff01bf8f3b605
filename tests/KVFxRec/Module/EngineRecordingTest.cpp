// The engine's graphs end to end, as a client drives them: the registered modules over a synthetic
// camera and microphone, the picture in a window of the test's own, and the recordings read back
// with ffprobe.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Interfaces/IKVFxRec.h"
#include "Interfaces/IKVFxRecProxies.h"
#include "Interfaces/KVWMVDumpProfile.h"
#include "platform/base/debug.h"
#include "platform/base/wstr.h"
#include "platform/com/com_ptr.h"
#include "platform/dshow/devices.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/disk.h"
#include "platform/registry/registry.h"
#include "platform/user/testing.h"
#include "platform/user/user.h"
#include "tests/KVFxRec/Engine/EngineClient.h"
#include "tests/platform/wm/probe.h"
#include "tests/support/child_process.h"
#include "tests/support/hresult.h"
#include "tests/support/message_pump.h"
#include "tests/support/sandbox.h"
#include "tests/support/volume_space.h"
#include "tests/support/xvfb.h"

namespace fs = std::filesystem;

namespace {

struct NotifyMessage {
  UINT uMsg;
  std::u16string strText;  // the string wParam points to, for the messages that carry one
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<NotifyMessage> g_notified;

LRESULT NotifyProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_KVFXREC_DEVICECHANGE || uMsg == WM_KVFXREC_FILESPLIT)
    g_notified.push_back({uMsg, reinterpret_cast<const WCHAR*>(wParam), wParam, lParam});
  else if (uMsg == WM_KVFXREC_LOWDISKSPACE || uMsg == WM_KVFXREC_RECORDFAILED)
    g_notified.push_back({uMsg, u"", wParam, lParam});
  return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

using kvtest::TestProfile;

class EngineRecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Noise below the frame number, so that a recording reaches a split size in a few seconds.
    setenv("TX_SYNTHETIC_CAMERAS", "Synthetic Camera,noise=1", 1);
    setenv("TX_SYNTHETIC_MICROPHONES", "1", 1);
    ASSERT_TRUE(
        kvtest::RegisterModules({"KVWebCameraSource.so", "KVWMVDump.so", "KVFxRec.so", "KVFrameProcessor.so",
                                 "KVTrackFilter.so", "KVVideoRegulator.so", "KVEVRWindow.so"}));
    // The engine's trace, shown when a test fails.
    HKEY hKey = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Korvane\\Common\\KVFxRec", 0,
                                             nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr));
    const DWORD dwOn = 1;
    RegSetValueExW(hKey, u"DumpMsg", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwOn), sizeof dwOn);
    RegCloseKey(hKey);
    tx::SetDebugSink([this](std::u16string_view text) {
      std::lock_guard<std::mutex> lock(m_traceLock);
      m_trace += tx::ToUtf8(std::u16string(text));
    });
    ASSERT_HR_OK(CoInitialize(nullptr));
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_KVFxRec, nullptr, CLSCTX_INPROC_SERVER, IID_IKVFxRec,
                                     reinterpret_cast<void**>(&m_pRec)));
    ASSERT_EQ(S_OK, m_pRec->Initialize());

    WNDCLASSW wc = {};
    wc.lpfnWndProc = NotifyProc;
    wc.lpszClassName = u"EngineRecordingTestWindow";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    RegisterClassW(&wc);
    m_hWnd = CreateWindowExW(0, wc.lpszClassName, u"Preview", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_TRUE(m_hWnd);
    g_notified.clear();
    ASSERT_EQ(S_OK, m_pRec->SetNotifyWindow(m_hWnd));
    ASSERT_EQ(S_OK, m_pRec->SetVideoWindow(m_hWnd));
    ASSERT_EQ(S_OK, m_pRec->SetVideoWindowPosition(0, 0, 320, 240));
    m_dir = txtest::MakeDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override {
    if (m_pRec) {
      m_pRec->Uninitialize();
      m_pRec.Release();
    }
    if (m_hWnd) DestroyWindow(m_hWnd);
    CoUninitialize();
    txtest::RestoreFreeSpace();
    tx::SetDebugSink(nullptr);
    if (HasFailure()) std::fprintf(stderr, "%s", m_trace.c_str());
  }

  void ChooseMicrophone() { ASSERT_TRUE(kvtest::ChooseMicrophone(m_pRec.Get())); }
  void ChooseSize(int nWidth, int nHeight) { ASSERT_TRUE(kvtest::ChooseSize(m_pRec.Get(), nWidth, nHeight)); }

  static bool PumpUntil(const std::function<bool()>& condition, DWORD dwLimit) {
    return txtest::PumpMessagesUntil(condition, dwLimit);
  }

  int Count(UINT uMsg) const {
    int n = 0;
    for (const NotifyMessage& m : g_notified) n += m.uMsg == uMsg;
    return n;
  }

  // Whether the window shows a picture of more than one colour.
  bool ShowsPicture() {
    const tx::RenderedWindow r = tx::RenderWindow(m_hWnd);
    if (r.pixels.empty()) return false;
    for (uint32_t px : r.pixels)
      if (px != r.pixels[0]) return true;
    return false;
  }

  void UseFastProfile(const fs::path& dir);
  void StartFastRecording(const fs::path& dir, bool bDirect);
  void StopRecording(bool bDirect);
  // The engine stopped a recording that could write no more and told the client with hr.
  // The recording stopped and told one of these results.
  void ExpectFailedRecording(bool bDirect, std::initializer_list<HRESULT> told);

  CComPtr<IKVFxRec> m_pRec;
  std::mutex m_traceLock;
  std::string m_trace;
  HWND m_hWnd = nullptr;
  fs::path m_dir;
};

// Checks the ASF file: WMV2 at the size, WMA2 at the rate and channels when asked, the duration
// within half a second and one frame per frame time of it.
// The wall time from a recording's start call to its stop call. A loaded machine stretches what the
// test asked for, so the file's length is bounded by what it was really given.
class RecordingSpan {
 public:
  RecordingSpan() : m_start(std::chrono::steady_clock::now()) {}
  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
  }

 private:
  std::chrono::steady_clock::time_point m_start;
};

// dSeconds is what the test ran the recording for, dSpan what it was given from start to stop.
void ExpectRecording(const fs::path& path, int nWidth, int nHeight, bool bAudio, double dSeconds,
                     double dSpan, int nFps) {
  const wmtest::Probe p = wmtest::ProbeFile(path.string());
  ASSERT_TRUE(p.ok) << path << ": " << p.errors;
  EXPECT_EQ("asf", p.formatName);
  ASSERT_TRUE(p.Video()) << path;
  EXPECT_EQ("wmv2", p.Video()->codecName);
  EXPECT_EQ(nWidth, p.Video()->width);
  EXPECT_EQ(nHeight, p.Video()->height);
  if (bAudio) {
    ASSERT_TRUE(p.Audio()) << path;
    EXPECT_EQ("wmav2", p.Audio()->codecName);
    EXPECT_EQ(22050, p.Audio()->sampleRate);
    EXPECT_EQ(1, p.Audio()->channels);
    // What was said while the last picture was taken is in the file.
    const wmtest::PacketEnds ends = wmtest::LastPacketEnds(path.string());
    EXPECT_GE(ends.audio, ends.video - ends.audioPacket) << path << ": the sound stops before the picture";
  } else {
    EXPECT_FALSE(p.Audio()) << path;
  }
  EXPECT_GE(p.duration, dSeconds - 0.75) << path << ": the camera's first frame may come a little late";
  EXPECT_LE(p.duration, dSpan + 0.25) << path << ": no longer than the recording was given";
  const double dFrames = static_cast<double>(p.Video()->frames);
  EXPECT_LE(dFrames, p.duration * nFps + nFps * 0.3 + 2) << path << ": no frame made up";
  EXPECT_GE(dFrames, p.duration * nFps * 0.5 - 2) << path << ": a loaded camera drops some frames, not most";
}

}  // namespace

TEST_F(EngineRecordingTest, PurePreviewShowsTheCameraInTheWindowWithEachRenderer) {
  ChooseSize(320, 240);
  for (int nType = 0; nType < 4; ++nType) {
    SCOPED_TRACE(nType);
    ASSERT_EQ(S_OK, m_pRec->SetVideoRenderer(nType));
    ASSERT_HR_OK(m_pRec->StartPreview(0));
    int nStatus = -1, nMode = -1;
    m_pRec->GetCurrentState(&nStatus);
    m_pRec->GetCurrentMode(&nMode);
    EXPECT_EQ(1, nStatus);
    EXPECT_EQ(1, nMode);
    ASSERT_TRUE(PumpUntil([&] { return ShowsPicture(); }, 10000)) << "no picture in the window";
    // The frames are numbered: the picture changes from one to the next.
    const tx::RenderedWindow first = tx::RenderWindow(m_hWnd);
    EXPECT_TRUE(PumpUntil([&] { return tx::RenderWindow(m_hWnd).pixels != first.pixels; }, 5000));
    EXPECT_EQ(S_FALSE, m_pRec->StartPreview(0));
    EXPECT_EQ(S_OK, m_pRec->StopPreview());
    EXPECT_FALSE(ShowsPicture()) << "the picture goes with the renderer";
    EXPECT_EQ(S_FALSE, m_pRec->StopPreview());
  }
}

TEST(EngineDesktopTest, APreviewWindowOnTheDesktopShowsTheCameraPicture) {
  if (!txtest::Installed("Xvfb") || !txtest::Installed("xwd")) GTEST_SKIP() << "Xvfb or xwd is not installed";
  txtest::Xvfb server;
  ASSERT_TRUE(server.Start());
  pid_t child = txtest::StartChild("EngineRecordingTest", "PreviewOnTheDesktop", txtest::DesktopEnv(server));
  EXPECT_EQ(0, txtest::WaitChild(child, 120000));
}

TEST_F(EngineRecordingTest, DISABLED_PreviewOnTheDesktop) {
  ChooseSize(320, 240);
  ASSERT_EQ(S_OK, m_pRec->StartPreview(0));
  ASSERT_TRUE(PumpUntil([&] { return ShowsPicture(); }, 20000)) << "no picture in the window";
  EXPECT_STREQ("gtk", tx::DisplayBackendName());
  // A paused graph holds its last picture, so the screen and the render can be compared.
  ASSERT_HR_OK(m_pRec->PauseGraph());
  const std::string file = (txtest::SandboxDir() / "preview.xwd").string();
  RECT frame;
  GetWindowRect(m_hWnd, &frame);
  int nBad = -1;
  // The display thread presents within a few frames; a loaded machine may take longer.
  for (int nAttempt = 0; nAttempt < 100 && nBad != 0; ++nAttempt) {
    tx::RunMessagesFor(50);
    const tx::RenderedWindow render = tx::RenderWindow(m_hWnd);
    txtest::Screenshot shot;
    ASSERT_TRUE(txtest::TakeScreenshot(file, &shot));
    nBad = txtest::Differences(shot, render, frame.left, frame.top);
  }
  if (const char* szKeep = std::getenv("TX_KEEP_SCREENSHOT"))
    fs::copy_file(file, szKeep, fs::copy_options::overwrite_existing);
  EXPECT_EQ(0, nBad);
  EXPECT_TRUE(ShowsPicture());
  EXPECT_EQ(S_OK, m_pRec->StopPreview());
}

TEST_F(EngineRecordingTest, SeamlessRecordingWithSoundWritesTheProfilesStreams) {
  ChooseMicrophone();
  ChooseSize(320, 240);
  ASSERT_EQ(S_OK, m_pRec->StartSeamlessPreview(0));
  ASSERT_TRUE(PumpUntil([&] { return ShowsPicture(); }, 10000)) << "no picture in the window";
  const fs::path clip = m_dir / "clip.wmv";
  KVWMVDumpProfile profile = TestProfile(clip, 320, 240);
  ASSERT_EQ(S_OK, m_pRec->SetProfile(&profile));
  const RecordingSpan span;
  ASSERT_EQ(S_OK, m_pRec->StartSeamlessRecord(0));
  int nStatus = -1, nMode = -1;
  m_pRec->GetCurrentState(&nStatus);
  m_pRec->GetCurrentMode(&nMode);
  EXPECT_EQ(2, nStatus);
  EXPECT_EQ(2, nMode);
  tx::RunMessagesFor(2000);
  ASSERT_EQ(S_OK, m_pRec->StopSeamlessRecord());
  const double dSpan = span.Seconds();
  m_pRec->GetCurrentState(&nStatus);
  EXPECT_EQ(1, nStatus) << "preview goes on";
  ASSERT_EQ(S_OK, m_pRec->StopPreview());
  ExpectRecording(clip, 320, 240, true, 2.0, dSpan, 15);
}

TEST_F(EngineRecordingTest, IntervalRecordingKeepsOneFramePerInterval) {
  ChooseMicrophone();
  ChooseSize(320, 240);
  ASSERT_EQ(S_OK, m_pRec->StartSeamlessPreview(0));
  const fs::path clip = m_dir / "interval.wmv";
  KVWMVDumpProfile profile = TestProfile(clip, 176, 144);
  ASSERT_EQ(S_OK, m_pRec->SetProfile(&profile));
  ASSERT_EQ(S_OK, m_pRec->SetInterval(2500000));
  LONGLONG llInterval = 0;
  ASSERT_EQ(S_OK, m_pRec->GetInterval(&llInterval));
  EXPECT_EQ(2500000, llInterval);
  ASSERT_EQ(S_OK, m_pRec->StartIntervalRecord(0));
  int nMode = -1;
  m_pRec->GetCurrentMode(&nMode);
  EXPECT_EQ(3, nMode);
  tx::RunMessagesFor(2000);
  ASSERT_EQ(S_OK, m_pRec->StopIntervalRecord());
  m_pRec->GetCurrentMode(&nMode);
  EXPECT_EQ(2, nMode) << "back to seamless preview";
  ASSERT_EQ(S_OK, m_pRec->StopPreview());

  const wmtest::Probe p = wmtest::ProbeFile(clip.string());
  ASSERT_TRUE(p.ok) << p.errors;
  EXPECT_EQ("asf", p.formatName);
  ASSERT_EQ(1u, p.streams.size()) << "an interval recording has no sound";
  EXPECT_EQ("wmv2", p.Video()->codecName);
  EXPECT_EQ(176, p.Video()->width);
  EXPECT_EQ(144, p.Video()->height);
  // Two seconds at one frame per quarter second, played back at the capture rate.
  EXPECT_NEAR(8, p.Video()->frames, 2);
  EXPECT_LT(p.duration, 1.0);
}

TEST_F(EngineRecordingTest, DirectRecordingWritesItsOwnWriterAndShowsThePicture) {
  ChooseMicrophone();
  ChooseSize(320, 240);
  const fs::path clip = m_dir / "direct.wmv";
  KVWMVDumpProfile profile = TestProfile(clip, 320, 240);
  ASSERT_EQ(S_OK, m_pRec->SetProfile(&profile));
  const RecordingSpan span;
  ASSERT_EQ(S_OK, m_pRec->StartRecord(1));
  int nStatus = -1, nMode = -1;
  m_pRec->GetCurrentState(&nStatus);
  m_pRec->GetCurrentMode(&nMode);
  EXPECT_EQ(2, nStatus);
  EXPECT_EQ(1, nMode);
  EXPECT_EQ(E_UNEXPECTED, m_pRec->StartPreview(0));
  ASSERT_TRUE(PumpUntil([&] { return ShowsPicture(); }, 10000)) << "no picture in the window";
  tx::RunMessagesFor(2000);
  ASSERT_EQ(S_OK, m_pRec->StopRecord());
  const double dSpan = span.Seconds();
  m_pRec->GetCurrentState(&nStatus);
  EXPECT_EQ(0, nStatus);
  ExpectRecording(clip, 320, 240, true, 2.0, dSpan, 15);
}

// StopRecord on a seamless recording ends preview too, and the recording with it: the file is
// finished, the next preview writes nothing into it, and the next recording goes to its own file.
TEST_F(EngineRecordingTest, StopRecordEndsASeamlessRecordingAndItsPreview) {
  ChooseMicrophone();
  ChooseSize(320, 240);
  const fs::path first = m_dir / "first.wmv";
  KVWMVDumpProfile profile = TestProfile(first, 320, 240);
  ASSERT_EQ(S_OK, m_pRec->SetProfile(&profile));
  ASSERT_EQ(S_OK, m_pRec->StartSeamlessPreview(0));
  ASSERT_EQ(S_OK, m_pRec->StartSeamlessRecord(0));
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(first) && fs::file_size(first) > 0; }, 20000));
  tx::RunMessagesFor(1000);
  ASSERT_EQ(S_OK, m_pRec->StopRecord());
  int nStatus = -1;
  m_pRec->GetCurrentState(&nStatus);
  EXPECT_EQ(0, nStatus);
  const uintmax_t nFinished = fs::file_size(first);
  EXPECT_TRUE(wmtest::ProbeFile(first.string()).ok) << "finished by the stop";

  ASSERT_EQ(S_OK, m_pRec->StartSeamlessPreview(0));
  tx::RunMessagesFor(1000);
  EXPECT_EQ(nFinished, fs::file_size(first)) << "the next preview writes into the finished file";
  const fs::path second = m_dir / "second.wmv";
  profile = TestProfile(second, 320, 240);
  ASSERT_EQ(S_OK, m_pRec->SetProfile(&profile));
  ASSERT_EQ(S_OK, m_pRec->StartSeamlessRecord(0));
  tx::RunMessagesFor(1500);
  ASSERT_EQ(S_OK, m_pRec->StopSeamlessRecord());
  ASSERT_EQ(S_OK, m_pRec->StopPreview());
  EXPECT_EQ(nFinished, fs::file_size(first));
  const wmtest::Probe p = wmtest::ProbeFile(second.string());
  ASSERT_TRUE(p.ok) << "the second recording has its own file: " << p.errors;
  EXPECT_GT(p.duration, 0.5);
}

TEST_F(EngineRecordingTest, DirectRecordingOfVideoOnlyHasNoSound) {
  ChooseMicrophone();
  ChooseSize(320, 240);
  const fs::path clip = m_dir / "video-only.wmv";
  KVWMVDumpProfile profile = TestProfile(clip, 176, 144);
  ASSERT_EQ(S_OK, m_pRec->SetProfile(&profile));
  const RecordingSpan span;
  ASSERT_EQ(S_OK, m_pRec->StartRecord(2));
  tx::RunMessagesFor(1500);
  ASSERT_EQ(S_OK, m_pRec->StopRecord());
  ExpectRecording(clip, 176, 144, false, 1.5, span.Seconds(), 15);
}

// With the microphone, 640 x 480 at a bit rate that fills megabytes a second, to clip.wmv in the
// folder.
void EngineRecordingTest::UseFastProfile(const fs::path& dir) {
  ChooseMicrophone();
  ChooseSize(640, 480);
  KVWMVDumpProfile profile = TestProfile(dir / "clip.wmv", 640, 480);
  profile.dwVBitrate = 40000000;
  profile.dwVFrameRate = 30;
  ASSERT_EQ(S_OK, m_pRec->SetProfile(&profile));
}

void EngineRecordingTest::StartFastRecording(const fs::path& dir, bool bDirect) {
  UseFastProfile(dir);
  if (bDirect) {
    ASSERT_EQ(S_OK, m_pRec->StartRecord(0));
  } else {
    ASSERT_EQ(S_OK, m_pRec->StartSeamlessPreview(0));
    ASSERT_EQ(S_OK, m_pRec->StartSeamlessRecord(0));
  }
}

void EngineRecordingTest::ExpectFailedRecording(bool bDirect, std::initializer_list<HRESULT> told) {
  ASSERT_TRUE(PumpUntil([&] { return Count(WM_KVFXREC_RECORDFAILED) > 0; }, 30000))
      << "the failure was not told";
  EXPECT_EQ(1, Count(WM_KVFXREC_RECORDFAILED));
  for (const NotifyMessage& m : g_notified) {
    if (m.uMsg == WM_KVFXREC_RECORDFAILED) {
      EXPECT_TRUE(std::any_of(told.begin(), told.end(),
                              [&](HRESULT hr) { return static_cast<WPARAM>(hr) == m.wParam; }))
          << "told 0x" << std::hex << m.wParam;
    }
  }
  int nStatus = -1;
  m_pRec->GetCurrentState(&nStatus);
  EXPECT_EQ(bDirect ? 0 : 1, nStatus) << "stopped; seamless preview goes on";
  // The client's stop finds the recording stopped already.
  if (bDirect) {
    EXPECT_EQ(S_FALSE, m_pRec->StopRecord());
  } else {
    EXPECT_EQ(S_FALSE, m_pRec->StopSeamlessRecord());
    EXPECT_EQ(S_OK, m_pRec->StopPreview());
  }
}

void EngineRecordingTest::StopRecording(bool bDirect) {
  if (bDirect) {
    EXPECT_EQ(S_OK, m_pRec->StopRecord());
  } else {
    EXPECT_EQ(S_OK, m_pRec->StopSeamlessRecord());
    EXPECT_EQ(S_OK, m_pRec->StopPreview());
  }
  int nStatus = -1;
  m_pRec->GetCurrentState(&nStatus);
  EXPECT_EQ(0, nStatus);
}

TEST_F(EngineRecordingTest, ARecordingSplitsToTheNextFreeNumberedFile) {
  struct Case {
    bool bDirect;
    bool bClip0Exists;
    const char* szNext;
    bool bLongFolder;  // clip.wmv takes all 259 characters a name may have
  };
  for (const Case& c : {Case{false, false, "clip0.wmv", false}, Case{true, true, "clip1.wmv", false},
                        Case{false, false, "cli0.wmv", true}}) {
    SCOPED_TRACE(std::string(c.bDirect ? "direct" : "seamless") + (c.bLongFolder ? ", long folder" : ""));
    std::string strFolder = std::string("split-") + (c.bDirect ? "direct" : "seamless");
    if (c.bLongFolder) {
      strFolder = "split-long/";
      strFolder += std::string(259 - (txtest::SandboxDir() / strFolder).string().size() - 9, 'f');
    }
    const fs::path dir = txtest::MakeDir(strFolder);
    if (c.bLongFolder) {
      ASSERT_EQ(259u, (dir / "clip.wmv").string().size());
    }
    if (c.bClip0Exists) txtest::WriteFile(dir / "clip0.wmv", "taken");
    g_notified.clear();
    UseFastProfile(dir);
    EXPECT_EQ(E_INVALIDARG, m_pRec->SetSplitSize(9999999));
    ASSERT_EQ(S_OK, m_pRec->SetSplitSize(10000000));
    // The files' lengths add up to no more than the span from the record call to the stop's
    // return, and to no less than the span between those calls' returns, less what a split and a
    // late first frame may take (a sanitizer build builds and switches graphs slowly).
    std::optional<RecordingSpan> outer;
    if (c.bDirect) {
      outer.emplace();
      ASSERT_EQ(S_OK, m_pRec->StartRecord(0));
    } else {
      ASSERT_EQ(S_OK, m_pRec->StartSeamlessPreview(0));
      outer.emplace();
      ASSERT_EQ(S_OK, m_pRec->StartSeamlessRecord(0));
    }
    const RecordingSpan inner;
    ASSERT_TRUE(PumpUntil([&] { return Count(WM_KVFXREC_FILESPLIT) > 0; }, 60000)) << "no split";
    ASSERT_EQ(1, Count(WM_KVFXREC_FILESPLIT));
    EXPECT_EQ(tx::FromUtf8((dir / c.szNext).string()), g_notified.back().strText);
    tx::RunMessagesFor(1500);
    const double dInner = inner.Seconds();
    if (c.bDirect) {
      ASSERT_EQ(S_OK, m_pRec->StopRecord());
    } else {
      ASSERT_EQ(S_OK, m_pRec->StopSeamlessRecord());
    }
    const double dOuter = outer->Seconds();
    if (!c.bDirect) {
      ASSERT_EQ(S_OK, m_pRec->StopPreview());
    }
    EXPECT_EQ(1, Count(WM_KVFXREC_FILESPLIT)) << "the second file is far from the split size";

    EXPECT_GE(fs::file_size(dir / "clip.wmv"), 8951424u);
    if (c.bClip0Exists) {
      EXPECT_EQ("taken", txtest::ReadFile(dir / "clip0.wmv"));
    }
    const wmtest::Probe first = wmtest::ProbeFile((dir / "clip.wmv").string());
    const wmtest::Probe second = wmtest::ProbeFile((dir / c.szNext).string());
    ASSERT_TRUE(first.ok) << first.errors;
    ASSERT_TRUE(second.ok) << second.errors;
    for (const wmtest::Probe* p : {&first, &second}) {
      EXPECT_EQ("asf", p->formatName);
      ASSERT_TRUE(p->Video() && p->Audio());
      EXPECT_EQ(640, p->Video()->width);
    }
    EXPECT_GT(second.duration, 0.5);
    EXPECT_LE(first.duration + second.duration, dOuter + 0.5);
    EXPECT_GE(first.duration + second.duration, dInner - 1.5);
  }
}

// The writer refuses the next part of a split (here a size no encoder takes, given for the next
// file): the part written is finished, and the recording stops and says so rather than go on
// writing nothing.
TEST_F(EngineRecordingTest, ASplitWhoseNextPartIsRefusedStopsTheRecordingAndSaysSo) {
  const fs::path dir = txtest::MakeDir("split-refused");
  ASSERT_EQ(S_OK, m_pRec->SetSplitSize(10000000));
  StartFastRecording(dir, false);
  KVWMVDumpProfile profile = TestProfile(dir / "clip.wmv", 641, 480);
  profile.dwVBitrate = 40000000;
  ASSERT_EQ(S_OK, m_pRec->SetProfile(&profile));
  ExpectFailedRecording(false, {E_FAIL});
  EXPECT_EQ(0, Count(WM_KVFXREC_FILESPLIT));
  EXPECT_FALSE(fs::exists(dir / "clip0.wmv"));
  const wmtest::Probe p = wmtest::ProbeFile((dir / "clip.wmv").string());
  ASSERT_TRUE(p.ok) << p.errors;
  EXPECT_GE(fs::file_size(dir / "clip.wmv"), 8951424u);
}

// The guard counts what the user may still write, never the blocks held back for root.
TEST_F(EngineRecordingTest, TheLowDiskMessageComesOncePerRecording) {
  ChooseMicrophone();
  ChooseSize(320, 240);
  const fs::path clip = m_dir / "low.wmv";
  KVWMVDumpProfile profile = TestProfile(clip, 320, 240);
  ASSERT_EQ(S_OK, m_pRec->SetProfile(&profile));
  ASSERT_EQ(E_INVALIDARG, m_pRec->SetBoundarySize(-1));
  ASSERT_EQ(S_OK, m_pRec->StartSeamlessPreview(0));
  constexpr LONGLONG kBoundary = 104857600;
  ASSERT_EQ(S_OK, m_pRec->SetBoundarySize(kBoundary));
  txtest::SetUserFreeSpace(kBoundary);
  ASSERT_EQ(S_OK, m_pRec->StartSeamlessRecord(0));
  tx::RunMessagesFor(1200);
  ASSERT_EQ(S_OK, m_pRec->StopSeamlessRecord());
  EXPECT_EQ(0, Count(WM_KVFXREC_LOWDISKSPACE)) << "the boundary itself is enough";
  txtest::SetUserFreeSpace(kBoundary - 1);
  for (int nRecording = 1; nRecording <= 2; ++nRecording) {
    ASSERT_EQ(S_OK, m_pRec->StartSeamlessRecord(0));
    ASSERT_TRUE(PumpUntil([&] { return Count(WM_KVFXREC_LOWDISKSPACE) == nRecording; }, 5000));
    EXPECT_EQ(g_notified.back().wParam, static_cast<WPARAM>(kBoundary - 1)) << "the bytes free to the user";
    tx::RunMessagesFor(1200);
    EXPECT_EQ(nRecording, Count(WM_KVFXREC_LOWDISKSPACE)) << "once per recording";
    ASSERT_EQ(S_OK, m_pRec->StopSeamlessRecord());
  }
  // A boundary of 0 never warns.
  ASSERT_EQ(S_OK, m_pRec->SetBoundarySize(0));
  ASSERT_EQ(S_OK, m_pRec->StartSeamlessRecord(0));
  tx::RunMessagesFor(1200);
  ASSERT_EQ(S_OK, m_pRec->StopSeamlessRecord());
  EXPECT_EQ(2, Count(WM_KVFXREC_LOWDISKSPACE));
  ASSERT_EQ(S_OK, m_pRec->StopPreview());
  txtest::RestoreFreeSpace();
  EXPECT_TRUE(wmtest::ProbeFile(clip.string()).ok);
}

TEST_F(EngineRecordingTest, ARecordingIntoAMissingFolderFailsAndLeavesTheStateAsItWas) {
  ChooseMicrophone();
  ChooseSize(320, 240);
  KVWMVDumpProfile profile = TestProfile(m_dir / "missing" / "clip.wmv", 320, 240);
  ASSERT_EQ(S_OK, m_pRec->SetProfile(&profile));
  int nStatus = -1, nMode = -1;
  EXPECT_HR_FAILED(m_pRec->StartRecord(1));
  m_pRec->GetCurrentState(&nStatus);
  EXPECT_EQ(0, nStatus);
  // The graph was emptied: a preview starts on it.
  ASSERT_EQ(S_OK, m_pRec->StartSeamlessPreview(0));
  EXPECT_HR_FAILED(m_pRec->StartSeamlessRecord(0));
  m_pRec->GetCurrentState(&nStatus);
  m_pRec->GetCurrentMode(&nMode);
  EXPECT_EQ(1, nStatus);
  EXPECT_EQ(2, nMode);
  EXPECT_TRUE(PumpUntil([&] { return ShowsPicture(); }, 10000)) << "preview goes on";
  EXPECT_EQ(S_OK, m_pRec->StopPreview());
  EXPECT_FALSE(fs::exists(m_dir / "missing"));
}

TEST_F(EngineRecordingTest, CaptureDeviceArrivalAndRemovalReachTheClientWithTheLowerCasePath) {
  struct Case {
    WPARAM event;
    GUID interfaceClass;
    bool bNotified;
  };
  const std::u16string strPath =
      u"\\\\?\\USB#VID_05C8&PID_010C&MI_00#7&2B1C&0&0000#{65E8773D-8F56-11D0-A3B9-00A0C9223196}";
  const std::u16string strLower =
      u"\\\\?\\usb#vid_05c8&pid_010c&mi_00#7&2b1c&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}";
  for (const Case& c :
       {Case{DBT_DEVICEARRIVAL, KSCATEGORY_CAPTURE, true},
        Case{DBT_DEVICEREMOVECOMPLETE, KSCATEGORY_CAPTURE, true},
        Case{DBT_DEVICEARRIVAL, KSCATEGORY_AUDIO, false}, Case{0x8006, KSCATEGORY_CAPTURE, false}}) {
    g_notified.clear();
    tx::BroadcastDeviceChange(c.event, c.interfaceClass, strPath);
    ASSERT_EQ(c.bNotified ? 1 : 0, Count(WM_KVFXREC_DEVICECHANGE)) << std::hex << c.event;
    if (!c.bNotified) continue;
    EXPECT_EQ(strLower, g_notified[0].strText);
    EXPECT_EQ(static_cast<LPARAM>(c.event), g_notified[0].lParam);
  }
}

TEST_F(EngineRecordingTest, ACameraUnpluggedWhileRecordingIsReportedAndTheRecordingStopsCleanly) {
  ChooseMicrophone();
  ChooseSize(320, 240);
  // A camera plugged in now is announced, and the virtual camera opens it.
  g_notified.clear();
  tx::dshow::SyntheticCamera camera;
  camera.name = u"Hot Camera";
  const std::u16string strPath = tx::dshow::PlugSyntheticCamera(camera);
  ASSERT_EQ(1, Count(WM_KVFXREC_DEVICECHANGE));
  std::u16string strLower = strPath;
  for (char16_t& ch : strLower)
    if (ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch - u'A' + u'a');
  EXPECT_EQ(strLower, g_notified[0].strText);
  EXPECT_EQ(static_cast<LPARAM>(DBT_DEVICEARRIVAL), g_notified[0].lParam);

  CComQIPtr<IKVFxRecWebCameraProperty> pProperty(m_pRec.Get());
  ASSERT_TRUE(pProperty);
  ASSERT_EQ(S_OK, pProperty->EnumVideoDevice());
  int nCurrent = -1;
  ASSERT_EQ(S_OK, pProperty->GetNowSelectedVideoDevice(&nCurrent));
  WCHAR szName[260] = {}, szPath[260] = {};
  ASSERT_EQ(S_OK, pProperty->GetVideoDeviceNameAndPath(nCurrent, szName, szPath));

  const fs::path clip = m_dir / "unplugged.wmv";
  KVWMVDumpProfile profile = TestProfile(clip, 320, 240);
  ASSERT_EQ(S_OK, m_pRec->SetProfile(&profile));
  ASSERT_EQ(S_OK, m_pRec->StartSeamlessPreview(0));
  ASSERT_EQ(S_OK, m_pRec->StartSeamlessRecord(0));
  tx::RunMessagesFor(1000);
  g_notified.clear();
  ASSERT_TRUE(tx::dshow::UnplugSyntheticDevice(szPath)) << tx::ToUtf8(szPath);
  ASSERT_TRUE(PumpUntil([&] { return Count(WM_KVFXREC_DEVICECHANGE) > 0; }, 5000));
  EXPECT_EQ(static_cast<LPARAM>(DBT_DEVICEREMOVECOMPLETE), g_notified[0].lParam);
  int nStatus = -1;
  m_pRec->GetCurrentState(&nStatus);
  EXPECT_EQ(2, nStatus) << "the client decides what to stop";
  tx::RunMessagesFor(500);
  ASSERT_EQ(S_OK, m_pRec->StopSeamlessRecord());
  ASSERT_EQ(S_OK, m_pRec->StopPreview());
  const wmtest::Probe p = wmtest::ProbeFile(clip.string());
  ASSERT_TRUE(p.ok) << p.errors;
  EXPECT_GT(p.duration, 0.5);
}

namespace {

// Two seconds of 16-bit mono silence at 22,050 Hz.
std::string SilentWave() {
  const uint32_t nData = 22050 * 2 * 2;
  std::string s = "RIFF";
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto put16 = [&](uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
  };
  put32(36 + nData);
  s += "WAVEfmt ";
  put32(16);
  put16(1);
  put16(1);
  put32(22050);
  put32(44100);
  put16(2);
  put16(16);
  s += "data";
  put32(nData);
  return s + std::string(nData, '\0');
}

}  // namespace

TEST_F(EngineRecordingTest, WithoutAMicrophoneTheSilentWaveStandsInAndItsAbsenceFailsTheStart) {
  ChooseSize(320, 240);
  // No such file yet: the monitor cannot start, and the graph is empty again.
  EXPECT_EQ(E_INVALIDARG, m_pRec->SetSilentWavPath(tx::FromUtf8((m_dir / "Silent.wav").string()).c_str()));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), m_pRec->StartPreview(1));
  int nStatus = -1;
  m_pRec->GetCurrentState(&nStatus);
  EXPECT_EQ(0, nStatus);

  txtest::WriteFile(m_dir / "Silent.wav", SilentWave());
  ASSERT_EQ(S_OK, m_pRec->SetSilentWavPath(tx::FromUtf8((m_dir / "Silent.wav").string()).c_str()));
  ASSERT_EQ(S_OK, m_pRec->StartPreview(1)) << "the silent wave plays through the audio renderer";
  ASSERT_TRUE(PumpUntil([&] { return ShowsPicture(); }, 10000));
  ASSERT_EQ(S_OK, m_pRec->StopPreview());

  // A direct recording with sound takes the silence for its sound, past the file's length.
  const fs::path clip = m_dir / "silent.wmv";
  KVWMVDumpProfile profile = TestProfile(clip, 320, 240);
  ASSERT_EQ(S_OK, m_pRec->SetProfile(&profile));
  const RecordingSpan span;
  ASSERT_EQ(S_OK, m_pRec->StartRecord(0));
  tx::RunMessagesFor(2500);
  ASSERT_EQ(S_OK, m_pRec->StopRecord());
  ExpectRecording(clip, 320, 240, true, 2.5, span.Seconds(), 15);
}

TEST_F(EngineRecordingTest, TheAudioMonitorPlaysTheMicrophoneWhileItIsRecorded) {
  ChooseMicrophone();
  ChooseSize(320, 240);
  struct Case {
    bool bDirect;
    DWORD dwFlags;
  };
  for (const Case& c : {Case{false, 1}, Case{true, 1 | 4}}) {
    SCOPED_TRACE(c.bDirect ? "direct" : "seamless");
    const fs::path clip = m_dir / (c.bDirect ? "direct-monitor.wmv" : "seamless-monitor.wmv");
    KVWMVDumpProfile profile = TestProfile(clip, 320, 240);
    ASSERT_EQ(S_OK, m_pRec->SetProfile(&profile));
    if (c.bDirect) {
      ASSERT_EQ(S_OK, m_pRec->StartRecord(c.dwFlags));
    } else {
      ASSERT_EQ(S_OK, m_pRec->StartSeamlessPreview(c.dwFlags));
      ASSERT_EQ(S_OK, m_pRec->StartSeamlessRecord(0));
    }
    ASSERT_TRUE(PumpUntil([&] { return ShowsPicture(); }, 10000));
    tx::RunMessagesFor(1500);
    if (c.bDirect) {
      ASSERT_EQ(S_OK, m_pRec->StopRecord());
    } else {
      ASSERT_EQ(S_OK, m_pRec->StopSeamlessRecord());
      ASSERT_EQ(S_OK, m_pRec->StopPreview());
    }
    const wmtest::Probe p = wmtest::ProbeFile(clip.string());
    ASSERT_TRUE(p.ok) << p.errors;
    EXPECT_TRUE(p.Video() && p.Audio());
  }
}

namespace {

// A folder of its own small file system, as long as the object lives: a tmpfs, where this process
// may mount one.
class SmallDisk {
 public:
  SmallDisk(const fs::path& dir, unsigned long ulBytes) : m_dir(dir) {
    const std::string options = "size=" + std::to_string(ulBytes);
    m_bMounted = mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (m_bMounted) umount2(m_dir.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool Mounted() const { return m_bMounted; }
  // Leaves this much room beside what is written already, as if another program took the rest.
  bool LeaveRoom(unsigned long long ullBytes) const {
    struct statvfs v {};
    if (statvfs(m_dir.c_str(), &v) != 0) return false;
    const unsigned long long ullUsed = static_cast<unsigned long long>(v.f_blocks - v.f_bfree) * v.f_frsize;
    const std::string options = "size=" + std::to_string(ullUsed + ullBytes);
    return mount("tmpfs", m_dir.c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  unsigned long long Free() const {
    struct statvfs v {};
    return statvfs(m_dir.c_str(), &v) == 0 ? static_cast<unsigned long long>(v.f_bfree) * v.f_frsize : 0;
  }

 private:
  fs::path m_dir;
  bool m_bMounted = false;
};

// Every file this process writes stops at the limit as on a full disk, as long as the object lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    m_oldHandler = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_old);
    rlimit limit = m_old;
    limit.rlim_cur = bytes;
    m_bSet = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    signal(SIGXFSZ, m_oldHandler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool Set() const { return m_bSet; }

 private:
  rlimit m_old{};
  sighandler_t m_oldHandler = SIG_DFL;
  bool m_bSet = false;
};

uintmax_t SizeOf(const fs::path& path) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

}  // namespace

TEST_F(EngineRecordingTest, ADiskThatFillsWarnsOnceAndLeavesEveryFilePlayable) {
  for (const bool bDirect : {false, true}) {
    SCOPED_TRACE(bDirect ? "direct" : "seamless");
    const fs::path dir = txtest::MakeDir(bDirect ? "full-direct" : "full-seamless");
    // Room for the first file whatever its split's tick is late by on a loaded machine; the disk
    // fills in the second file.
    const SmallDisk disk(dir, 64u << 20);
    if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
    g_notified.clear();
    ASSERT_EQ(S_OK, m_pRec->SetSplitSize(10000000));
    constexpr unsigned long kBoundary = 16u << 20;
    ASSERT_EQ(S_OK, m_pRec->SetBoundarySize(kBoundary));
    StartFastRecording(dir, bDirect);
    ASSERT_TRUE(PumpUntil([&] { return Count(WM_KVFXREC_FILESPLIT) > 0; }, 60000)) << "the file never split";
    ASSERT_EQ(S_OK, m_pRec->SetSplitSize(1LL << 40)) << "the second file splits no more";
    ASSERT_EQ(0, Count(WM_KVFXREC_LOWDISKSPACE)) << "the disk had room";
    // Many ticks of writing below the boundary before the disk is full, so that a late tick still
    // finds the space low before a write finds none.
    ASSERT_TRUE(disk.LeaveRoom(kBoundary + (8u << 20))) << std::strerror(errno);
    ASSERT_TRUE(PumpUntil([&] { return disk.Free() < (256u << 10); }, 60000)) << "the disk never filled";
    // The recording stops once a write finds the disk full, and says so.
    ExpectFailedRecording(bDirect, {HRESULT_FROM_WIN32(112)});
    EXPECT_EQ(1, Count(WM_KVFXREC_LOWDISKSPACE)) << "once per recording";
    EXPECT_EQ(1, Count(WM_KVFXREC_FILESPLIT));
    for (const char* szName : {"clip.wmv", "clip0.wmv"}) {
      const wmtest::Probe p = wmtest::ProbeFile((dir / szName).string());
      ASSERT_TRUE(p.ok) << szName << ": " << p.errors;
      EXPECT_EQ("asf", p.formatName);
      ASSERT_TRUE(p.Video()) << szName;
      EXPECT_GT(p.Video()->frames, 2) << szName;
      EXPECT_GT(p.duration, 0.1) << szName;
    }
  }
}

TEST_F(EngineRecordingTest, AWriteThatFailsPartWayLeavesAPlayableFileAndARecordingThatStops) {
  for (const bool bDirect : {false, true}) {
    SCOPED_TRACE(bDirect ? "direct" : "seamless");
    const fs::path dir = txtest::MakeDir(bDirect ? "limit-direct" : "limit-seamless");
    g_notified.clear();
    const fs::path clip = dir / "clip.wmv";
    constexpr uintmax_t kLimit = 3u << 20;
    double dFilledSeconds = 0;
    {
      const FileSizeLimit limit(kLimit);
      ASSERT_TRUE(limit.Set());
      const auto start = std::chrono::steady_clock::now();
      StartFastRecording(dir, bDirect);
      ASSERT_TRUE(PumpUntil([&] { return SizeOf(clip) > kLimit - (256u << 10); }, 60000)) << SizeOf(clip);
      dFilledSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      ExpectFailedRecording(bDirect, {HRESULT_FROM_WIN32(112)});
    }
    EXPECT_LE(SizeOf(clip), kLimit);
    const wmtest::Probe p = wmtest::ProbeFile(clip.string());
    ASSERT_TRUE(p.ok) << p.errors;
    EXPECT_EQ("asf", p.formatName);
    ASSERT_TRUE(p.Video() && p.Audio());
    EXPECT_GT(p.Video()->frames, 5);
    // The header tells the length of what is there, not of the whole recording: nothing was written
    // after the limit was reached, 1.5 s before the stop. A loaded machine drops frames, so the
    // frames give only a lower bound.
    EXPECT_LE(p.duration, dFilledSeconds + 0.75) << "filled after " << dFilledSeconds << " s";
    EXPECT_GE(p.duration, p.Video()->frames / 30.0 - 0.75);
  }
}

namespace {

// Makes a folder read-only for as long as the object lives, by its mode or, for a user whom modes
// do not stop, by a read-only view of it mounted over it. Files opened before stay writable.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const fs::path& dir) : m_dir(dir) {
    chmod(dir.c_str(), 0555);
    if (access(dir.c_str(), W_OK) != 0) return;
    if (mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) return;
    m_bMounted = true;
    mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr);
  }
  ~ReadOnlyFolder() {
    if (m_bMounted) umount2(m_dir.c_str(), MNT_DETACH);
    chmod(m_dir.c_str(), 0755);
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
  bool ReadOnly() const { return access(m_dir.c_str(), W_OK) != 0; }

 private:
  fs::path m_dir;
  bool m_bMounted = false;
};

}  // namespace

TEST_F(EngineRecordingTest, ASplitWhoseNextFileCannotBeCreatedGoesOnInTheOldFile) {
  for (const bool bDirect : {false, true}) {
    SCOPED_TRACE(bDirect ? "direct" : "seamless");
    const fs::path dir = txtest::MakeDir(bDirect ? "readonly-direct" : "readonly-seamless");
    const fs::path clip = dir / "clip.wmv";
    g_notified.clear();
    ASSERT_EQ(S_OK, m_pRec->SetSplitSize(10000000));
    const RecordingSpan outer;
    StartFastRecording(dir, bDirect);
    const RecordingSpan inner;
    ASSERT_TRUE(PumpUntil([&] { return SizeOf(clip) > 0; }, 20000));
    {
      const ReadOnlyFolder readOnly(dir);
      if (!readOnly.ReadOnly()) {
        StopRecording(bDirect);
        GTEST_SKIP() << "the folder cannot be made read-only here";
      }
      {
        std::lock_guard<std::mutex> lock(m_traceLock);
        m_trace.clear();
      }
      ASSERT_TRUE(PumpUntil(
          [&] {
            std::lock_guard<std::mutex> lock(m_traceLock);
            return m_trace.find("Failed with code") != std::string::npos;
          },
          60000))
          << "no split was tried";
      const uintmax_t atFailure = SizeOf(clip);
      tx::RunMessagesFor(1500);
      EXPECT_EQ(0, Count(WM_KVFXREC_FILESPLIT));
      EXPECT_GT(SizeOf(clip), atFailure + (1u << 20)) << "the recording goes on in the old file";
      int nStatus = -1;
      m_pRec->GetCurrentState(&nStatus);
      EXPECT_EQ(2, nStatus);
      const double dInner = inner.Seconds();
      StopRecording(bDirect);
      const double dOuter = outer.Seconds();
      EXPECT_FALSE(fs::exists(dir / "clip0.wmv"));
      const wmtest::Probe p = wmtest::ProbeFile(clip.string());
      ASSERT_TRUE(p.ok) << p.errors;
      ASSERT_TRUE(p.Video() && p.Audio());
      EXPECT_GE(p.duration, dInner - 1.5) << "the whole recording is in the one file";
      EXPECT_LE(p.duration, dOuter + 0.5);
    }
  }
}
