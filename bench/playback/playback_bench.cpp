// The playback dialog against its reference, headless: the CPU time per second of video of the
// large dialog playing a 640x480 WMV2/WMA2 recording in real time (decoding, fitting each picture
// into the preview, the timer's time texts and slider), against ffmpeg decoding the same file to
// its null muxer.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Program/CFileItem.h"
#include "Program/CPlaybackDlg.h"
#include "Program/Common/SkinPath.h"
#include "Program/IFileBrowserView.h"
#include "outside/UILayoutMgr/UILayoutMgr.h"
#include "platform/base/resource.h"
#include "platform/base/wstr.h"
#include "platform/com/com.h"
#include "platform/kernel/module.h"
#include "platform/user/testing.h"

namespace {

namespace fs = std::filesystem;

// Both the length given to ffmpeg for the recording and the divisor of both results, so the two
// stay comparable when it changes.
constexpr int kVideoSeconds = 5;
const fs::path kBin = TX_PROGRAM_BUILD_DIR_DEFAULT;

// With RUSAGE_SELF this covers all threads of the benchmark; with RUSAGE_CHILDREN only child
// processes that have ended and been waited for.
double CpuSeconds(int who) {
  rusage u = {};
  getrusage(who, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A private registry, home and temporary folder with the player registered in it, the program
// folder of the build, the fake mixer, and the recording.
const std::string& Recording() {
  // Runs once for both benchmarks: a failure is kept as an empty path, which each of them checks
  // for, and is not tried again. The environment is set before the modules are loaded, so that
  // they find the private folders from their first call.
  static const std::string s_path = [] {
    std::string templ = (fs::temp_directory_path() / "playbackbench.XXXXXX").string();
    if (!mkdtemp(templ.data())) return std::string();
    const fs::path dir = templ;
    for (const char* sub : {"home", "tmp", "registry"}) fs::create_directories(dir / sub);
    setenv("HOME", (dir / "home").c_str(), 1);
    setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir / "tmp").c_str(), 1);
    setenv("TX_REGISTRY_DIR", (dir / "registry").c_str(), 1);
    setenv("TX_PROGRAM_DIR", kBin.c_str(), 1);
    setenv("TX_DISPLAY_BACKEND", "headless", 1);
    setenv("TX_SCREEN_SIZE", "1280x1024", 1);
    setenv("TX_AUDIO_MIXER", "fake", 1);
    HMODULE player = LoadLibraryW(tx::FromUtf8((kBin / "KVPlayer.so").string()).c_str());
    auto reg = player ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(player, "DllRegisterServer")) : nullptr;
    HMODULE resources = LoadLibraryW(tx::FromUtf8((kBin / "MWRc.so").string()).c_str());
    if (!reg || FAILED(reg()) || !resources || FAILED(CoInitialize(nullptr))) return std::string();
    AfxSetResourceHandle(resources);
    std::string path = (dir / "Capture_1_1.wmv").string();
    // Made from ffmpeg's own test picture and tone, so no media file is needed: 5 s at 30 frames/s
    // give 150 pictures.
    std::string make = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=640x480:rate=30 -f lavfi -i "
                       "sine=sample_rate=44100 -t " +
                       std::to_string(kVideoSeconds) + " -c:v wmv2 -b:v 1500k -c:a wmav2 -f asf '" + path + "'";
    return std::system(make.c_str()) == 0 ? path : std::string();
  }();
  return s_path;
}

// A file list of one entry, any other index giving null. It owns the item whose pointer it hands
// out, so it has to outlive the dialog. Deleting does nothing, which keeps the recording for the
// other benchmark.
class COneFileBrowser : public IFileBrowserView {
 public:
  explicit COneFileBrowser(const std::string& path) : m_item(tx::FromUtf8(path).c_str()) {}
  CThumbItem* GetItem(int nIndex) override { return nIndex == 0 ? &m_item : nullptr; }
  const CThumbItem* GetItem(int nIndex) const override { return nIndex == 0 ? &m_item : nullptr; }
  int GetItemCount() const override { return 1; }
  void DeleteFile(LPCWSTR) override {}
  CFileItem m_item;
};

void BM_PlaybackDialogCpu(benchmark::State& state) {
  if (Recording().empty()) {
    state.SkipWithError("no player or no recording");
    return;
  }
  WCHAR folder[MAX_PATH] = {}, skin[MAX_PATH] = {};
  GetSkinLayoutFolder(folder);
  GetSkinFolder(skin);
  CRect rect(0, 0, 1250, 960);
  // Declared before the frame layout, which receives its view tag, and so destroyed after it.
  CUILayoutMgr style(folder, (CString(skin) + u"DefaultStyle.xml").GetString(), nullptr, &rect);
  CUILayoutMgr frame(folder, (CString(skin) + u"skin_MainFrame.xml").GetString(), style.GetViewTag(), &rect);
  COneFileBrowser browser(Recording());
  double dCpuPerSecond = 0;
  for (auto _ : state) {
    CPlaybackDlg dlg(nullptr, &frame, &browser, browser.GetItem(0), 0, TRUE);
    if (!dlg.Create(IDD_PLAYBACK, nullptr)) {
      state.SkipWithError("no dialog");
      return;
    }
    dlg.ShowWindow(SW_SHOW);
    tx::RunUntilIdle();
    // Read only after the dialog is created and its first messages have run, which keeps the cost
    // of opening it out of the result.
    const double dBefore = CpuSeconds(RUSAGE_SELF);
    // At most 1000 turns of 20 ms, about 20 s for a 5 s recording, so a playback that hangs still
    // ends the loop.
    for (int i = 0; i < 1000 && dlg.GetPlayState() == CPlaybackDlg::PLAY_STATE_PLAYING; ++i) tx::RunMessagesFor(20);
    // Divided by the video's length, not the time elapsed: 0.5 s of CPU time over 5 s of video
    // gives 0.1.
    dCpuPerSecond = (CpuSeconds(RUSAGE_SELF) - dBefore) / kVideoSeconds;
    // Tells a finished playback from a loop that ran out of turns. There is no return here, so the
    // window is still destroyed below.
    if (dlg.GetPlayState() != CPlaybackDlg::PLAY_STATE_STOPPED) state.SkipWithError("no end of playback");
    dlg.DestroyWindow();
  }
  state.counters["cpu_s_per_video_s"] = dCpuPerSecond;
}

void BM_FfmpegNullCpu(benchmark::State& state) {
  if (Recording().empty()) {
    state.SkipWithError("no recording");
    return;
  }
  // One thread, and the decoded output is discarded. Nothing paces it to real time, which does not
  // matter as CPU time is compared per second of video.
  std::string command = "ffmpeg -loglevel error -threads 1 -i '" + Recording() + "' -f null -";
  double dCpuPerSecond = 0;
  for (auto _ : state) {
    // The children's total already holds the ffmpeg run that made the recording; taking the
    // difference leaves that out.
    const double dBefore = CpuSeconds(RUSAGE_CHILDREN);
    if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    dCpuPerSecond = (CpuSeconds(RUSAGE_CHILDREN) - dBefore) / kVideoSeconds;
  }
  state.counters["cpu_s_per_video_s"] = dCpuPerSecond;
}

// A single iteration, as the counter keeps the last run's value and not a mean.
BENCHMARK(BM_PlaybackDialogCpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FfmpegNullCpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
