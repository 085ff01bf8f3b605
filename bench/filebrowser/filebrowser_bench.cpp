// The recorded-file browser on a capture folder of 2,000 snapshots and recordings: the whole list
// loaded by its loader thread and the first screenful's thumbnails made, beside "ls -l" of the
// folder and ffmpeg decoding those pictures to 80 x 60 in the same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Program/CRecordedFileBrowser.h"
#include "platform/base/wstr.h"
#include "platform/com/com.h"
#include "platform/kernel/kernel.h"
#include "platform/user/testing.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 2000;
constexpr int kScreenful = 12;
const fs::path kBin = TX_PROGRAM_BUILD_DIR_DEFAULT;

// A private registry, home and temporary folder, the player and media-information components
// registered in it, and the capture folder: every tenth file a recording, the others snapshots.
const fs::path& CaptureFolder() {
  static const fs::path s_folder = []() -> fs::path {
    std::string templ = (fs::temp_directory_path() / "filebrowserbench.XXXXXX").string();
    if (!mkdtemp(templ.data())) return {};
    const fs::path dir = templ;
    for (const char* sub : {"home", "tmp", "registry", "captures"}) fs::create_directories(dir / sub);
    setenv("HOME", (dir / "home").c_str(), 1);
    setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    setenv("TX_REGISTRY_DIR", (dir / "registry").c_str(), 1);
    setenv("TX_PROGRAM_DIR", kBin.c_str(), 1);
    for (const char* name : {"KVPlayer.so", "KVMediaInfo.so"}) {
      HMODULE module = LoadLibraryW(tx::FromUtf8((kBin / name).string()).c_str());
      auto reg = module ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer")) : nullptr;
      if (!reg || FAILED(reg())) return {};
    }
    CoInitialize(nullptr);
    const std::string source = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=640x480:rate=15 ";
    const fs::path photo = dir / "photo.jpg", video = dir / "video.wmv";
    if (std::system((source + "-frames:v 1 '" + photo.string() + "'").c_str()) != 0 ||
        std::system((source + "-t 1 -c:v wmv2 -f asf '" + video.string() + "'").c_str()) != 0)
      return {};
    for (int i = 0; i < kFiles; ++i) {
      const bool bVideo = i % 10 == 0;
      const fs::path name = dir / "captures" /
                            ((bVideo ? "Capture_20260101_" : "Snapshot_20260101_") + std::to_string(i) +
                             (bVideo ? ".wmv" : ".jpg"));
      fs::copy_file(bVideo ? video : photo, name);
    }
    return dir / "captures";
  }();
  return s_folder;
}

// Each run takes the next screenful, so that no thumbnail comes from those an earlier run stored.
int g_nFirst = 0;

void BrowserListsAndShowsTheFirstScreenful(benchmark::State& state) {
  if (CaptureFolder().empty()) return state.SkipWithError("the capture folder could not be made");
  for (auto _ : state) {
    CRecordedFileBrowser browser;
    browser.StartLoader(tx::FromUtf8(CaptureFolder().string()).c_str(), FILE_KIND_VIDEO | FILE_KIND_PHOTO);
    while (browser.IsLoaderRunning()) tx::RunMessagesFor(1);
    if (browser.GetItemCount() != kFiles) return state.SkipWithError("not every file was listed");
    for (int i = 0; i < kScreenful; ++i) benchmark::DoNotOptimize(browser.GetItem((g_nFirst + i) % kFiles)->GetThumbnail());
    g_nFirst += kScreenful;
  }
}
BENCHMARK(BrowserListsAndShowsTheFirstScreenful)->Unit(benchmark::kMillisecond)->Iterations(20);

void LsAndFfmpegThumbnails(benchmark::State& state) {
  if (CaptureFolder().empty()) return state.SkipWithError("the capture folder could not be made");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(CaptureFolder())) names.push_back(entry.path().string());
  int nFirst = 0;
  for (auto _ : state) {
    std::string command = "ls -l '" + CaptureFolder().string() + "' > /dev/null && ffmpeg -loglevel error";
    for (int i = 0; i < kScreenful; ++i) command += " -i '" + names[(nFirst + i) % names.size()] + "'";
    for (int i = 0; i < kScreenful; ++i)
      command += " -map " + std::to_string(i) + ":v -frames:v 1 -vf scale=80:60 -f null -";
    nFirst += kScreenful;
    if (std::system(command.c_str()) != 0) return state.SkipWithError("ffmpeg failed");
  }
}
BENCHMARK(LsAndFfmpegThumbnails)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
