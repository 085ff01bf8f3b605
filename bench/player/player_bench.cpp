// The player component playing a 10 s 640x480 WMV2/WMA2 recording at a rate that leaves the
// decoding as the only limit (no window, no sink), beside "ffmpeg -f null" decoding the same file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Interfaces/IKVPlayerEngine.h"
#include "platform/base/base.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

namespace {

namespace fs = std::filesystem;

// The clip is encoded once, on the first call, and later calls return the same path. An empty
// string means that the folder could not be made or ffmpeg failed, so callers test for it. Both
// benchmarks call this before their loops, which keeps the encoding out of the measured time.
const std::string& Recording() {
  static const std::string s_path = [] {
    std::string folder = (fs::temp_directory_path() / "playerbench.XXXXXX").string();
    if (!mkdtemp(folder.data())) return std::string();
    std::string path = folder + "/Capture_1_1.wmv";
    std::string make =
        "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=640x480:rate=30 -f lavfi -i "
        "sine=sample_rate=44100 -t 10 -c:v wmv2 -b:v 1500k -c:a wmav2 -f asf '" +
        path + "'";
    return std::system(make.c_str()) == 0 ? path : std::string();
  }();
  return s_path;
}

// Goes from the library's DllGetClassObject through the class factory to the player. The result is
// null when the library, its export or the class object cannot be had; otherwise the caller owns
// the reference and must release it.
IKVPlayerEngine* CreatePlayer() {
  static HMODULE s_module = LoadLibraryW(tx::FromUtf8(TX_KVPLAYER_LIBRARY).c_str());
  using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
  auto get =
      s_module ? reinterpret_cast<GetClassObject>(GetProcAddress(s_module, "DllGetClassObject")) : nullptr;
  IClassFactory* factory = nullptr;
  if (!get || FAILED(get(CLSID_PlayerEngine, IID_IClassFactory, reinterpret_cast<void**>(&factory))))
    return nullptr;
  void* player = nullptr;
  factory->CreateInstance(nullptr, IID_PlayerEngine, &player);
  factory->Release();
  return static_cast<IKVPlayerEngine*>(player);
}

LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A hidden window that the end of playback is posted to; nothing is presented while hidden.
HWND EndWindow() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = u"TxPlayerBench";
  RegisterClassExW(&wc);
  return CreateWindowExW(0, u"TxPlayerBench", u"", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                         nullptr);
}

// Polls the calling thread's queue for at most 60000 waits of up to 100 ms each, so about 100
// minutes if nothing arrives; each wake-up by a message uses up one wait early. Messages are taken
// off the queue and never dispatched, and an end message counts only if it is for this window.
bool WaitForEnd(HWND hwnd) {
  MSG msg;
  for (int i = 0; i < 60000; ++i) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_PLAYER_ENDED && msg.hwnd == hwnd) return true;
    }
  }
  return false;
}

void BM_PlayerEngine(benchmark::State& state) {
  IKVPlayerEngine* player = CreatePlayer();
  if (!player || Recording().empty()) {
    state.SkipWithError("no player or no recording");
    return;
  }
  std::u16string path = tx::FromUtf8(Recording());
  HWND hwnd = EndWindow();
  for (auto _ : state) {
    player->Open(path.c_str(), 0, 0, 0, 0, 0);
    player->SetVideoRect(hwnd, 0, 0, 640, 480);
    player->ShowPicture(FALSE);
    // At 1000 times normal speed the 10 s recording is due in 10 ms.
    player->Play(1000.0f);
    if (!WaitForEnd(hwnd)) state.SkipWithError("no end of playback");
    player->Close();
  }
  DestroyWindow(hwnd);
  player->Release();
}

void BM_FfmpegNull(benchmark::State& state) {
  if (Recording().empty()) {
    state.SkipWithError("no recording");
    return;
  }
  // One decoding thread and the null output leave the tool with little beyond the decoding to do.
  std::string command = "ffmpeg -loglevel error -threads 1 -i '" + Recording() + "' -f null -";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
  }
}

// Wall time is needed in both: the player's caller mostly sleeps in WaitForEnd, and ffmpeg works
// in a child process, so this thread's CPU time would miss the decoding.
BENCHMARK(BM_PlayerEngine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfmpegNull)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
