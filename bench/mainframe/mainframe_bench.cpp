// The main window against its references, over one synthetic camera, headless. Start: from the
// window's creation (as the program makes it after its checks) to the first camera frame in its
// preview window, against the video-chat stand-in's process from its start to its first frame.
// Idle: the CPU time per second of the main window previewing with nothing else to do, against
// the bare preview graph of the engine drawing into a plain window.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "Interfaces/IKVFxRec.h"
#include "Program/CMainFrame.h"
#include "Program/CStandAloneMode.h"
#include "Program/Common/SkinPath.h"
#include "Program/Component/CPreviewWnd.h"
#include "Program/Helper/ImageHelper.h"
#include "outside/UILayoutMgr/UILayoutMgr.h"
#include "platform/base/resource.h"
#include "platform/base/wstr.h"
#include "platform/com/com.h"
#include "platform/kernel/module.h"
#include "platform/user/controls_dialog.h"
#include "platform/user/testing.h"
#include "platform/user/window.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr DWORD kIdleMs = 3000;
const fs::path kBin = TX_PROGRAM_BUILD_DIR_DEFAULT;

// A private registry, home and temporary folder, the modules registered in it, one synthetic
// camera, the program folder of the build, and message boxes answered.
bool MakeSandbox() {
  static bool s_bReady = [] {
    std::string templ = (fs::temp_directory_path() / "mainframebench.XXXXXX").string();
    if (!mkdtemp(templ.data())) return false;
    const fs::path dir = templ;
    for (const char* sub : {"home", "tmp", "registry"}) fs::create_directories(dir / sub);
    setenv("HOME", (dir / "home").c_str(), 1);
    setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir / "tmp").c_str(), 1);
    setenv("TX_REGISTRY_DIR", (dir / "registry").c_str(), 1);
    setenv("TX_PROGRAM_DIR", kBin.c_str(), 1);
    setenv("TX_SYNTHETIC_CAMERAS", "1", 1);
    setenv("TX_DISPLAY_BACKEND", "headless", 1);
    setenv("TX_SCREEN_SIZE", "1280x1024", 1);
    for (const char* name : {"KVWebCameraSource.so", "KVWMVDump.so", "KVFxRec.so", "KVFrameProcessor.so",
                             "KVTrackFilter.so", "KVVideoRegulator.so", "KVEVRWindow.so"}) {
      HMODULE module = LoadLibraryW(tx::FromUtf8((kBin / name).string()).c_str());
      auto reg =
          module ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer")) : nullptr;
      if (!reg || FAILED(reg())) return false;
    }
    HMODULE resources = LoadLibraryW(tx::FromUtf8((kBin / "MWRc.so").string()).c_str());
    if (!resources) return false;
    AfxSetResourceHandle(resources);
    StartupGdiplus();
    tx::SetDialogScript([](const tx::DialogRequest&) {
      return std::optional<tx::DialogAnswer>(tx::DialogAnswer{IDOK, {}});
    });
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"TXVendaloWebcam";
    RegisterClassW(&wc);
    return SUCCEEDED(CoInitialize(nullptr));
  }();
  return s_bReady;
}

double CpuSeconds() {
  rusage u = {};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The main window as the program opens it, previewing.
struct MainWindow {
  MainWindow() {
    WCHAR szLayoutFolder[MAX_PATH] = {};
    WCHAR szSkinFolder[MAX_PATH] = {};
    GetSkinLayoutFolder(szLayoutFolder);
    GetSkinFolder(szSkinFolder);
    holder = std::make_unique<CUILayoutMgr>(
        szLayoutFolder, (CString(szSkinFolder) + u"DefaultStyle.xml").GetString(), nullptr, nullptr);
    frame = new CMainFrame;
    frame->SetLayoutHolder(holder.get());
    frame->CreateEx(0, u"TXVendaloWebcam", u"Lumisk Webcam", WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU, 0, 0,
                    CMainFrame::kLayoutWidth, CMainFrame::kLayoutHeight, nullptr, nullptr);
    frame->SwitchMode(CMainFrame::kModeStandAloneSmall, nullptr);
    frame->CenterWindow();
    frame->ShowWindowEx(SW_SHOW);
  }
  ~MainWindow() {
    frame->DestroyWindow();
    delete frame;
    CMainFrame::ReleaseModeRegions();
    tx::RunUntilIdle();
  }
  HWND Preview() const {
    CStandAloneMode* pMode = frame->GetStandAloneMode();
    return pMode && pMode->GetPreviewWindow() ? pMode->GetPreviewWindow()->GetSafeHwnd() : nullptr;
  }
  std::unique_ptr<CUILayoutMgr> holder;
  CMainFrame* frame = nullptr;
};

uint32_t CentrePixel(HWND hwnd) {
  const tx::RenderedWindow render = tx::RenderWindow(hwnd);
  return render.width > 0 ? render.At(render.width / 2, render.height / 2) : 0;
}

// Runs messages until the window's centre shows something else than it did, at most 30 s.
bool UntilPictureChanges(HWND hwnd, uint32_t before) {
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < deadline) {
    tx::RunMessagesFor(5);
    if (CentrePixel(hwnd) != before) return true;
  }
  return false;
}

void BM_MainWindowToFirstFrame(benchmark::State& state) {
  if (!MakeSandbox()) return state.SkipWithError("no sandbox");
  for (auto _ : state) {
    const auto start = Clock::now();
    MainWindow window;
    const HWND hPreview = window.Preview();
    if (!hPreview) return state.SkipWithError("no preview window");
    // Until the preview starts, the window shows the logo.
    if (!UntilPictureChanges(hPreview, CentrePixel(hPreview))) return state.SkipWithError("no frame shown");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}

void BM_VideoChatToFirstFrame(benchmark::State& state) {
  if (!MakeSandbox()) return state.SkipWithError("no sandbox");
  const std::string program = (kBin / "TXVideoChat").string();
  for (auto _ : state) {
    std::vector<std::string> args{program, "--device", "Synthetic Camera 1", "--frames", "1"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      return state.SkipWithError("the stand-in failed");
    }
    // Its process ends once the first frame came: start, graph, frame and its end.
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}

void BM_MainWindowIdleCpu(benchmark::State& state) {
  if (!MakeSandbox()) return state.SkipWithError("no sandbox");
  MainWindow window;
  const HWND hPreview = window.Preview();
  if (!hPreview || !UntilPictureChanges(hPreview, CentrePixel(hPreview)))
    return state.SkipWithError("no frame");
  double dCpuPerSecond = 0;
  for (auto _ : state) {
    const double dBefore = CpuSeconds();
    tx::RunMessagesFor(kIdleMs);
    dCpuPerSecond = (CpuSeconds() - dBefore) / (kIdleMs / 1000.0);
  }
  state.counters["cpu_s_per_s"] = dCpuPerSecond;
}

void BM_BarePreviewGraphIdleCpu(benchmark::State& state) {
  if (!MakeSandbox()) return state.SkipWithError("no sandbox");
  IKVFxRec* pRec = nullptr;
  if (FAILED(CoCreateInstance(CLSID_KVFxRec, nullptr, CLSCTX_INPROC_SERVER, IID_IKVFxRec,
                              reinterpret_cast<void**>(&pRec))) ||
      !pRec || FAILED(pRec->Initialize())) {
    return state.SkipWithError("no engine");
  }
  HWND hWindow = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 527, 395, nullptr, nullptr,
                                 nullptr, nullptr);
  pRec->EnumVideoCap();
  pRec->SetVideoCap(0);
  pRec->SetVideoWindow(hWindow);
  pRec->SetVideoWindowPosition(0, 0, 527, 395);
  pRec->SetVideoRenderer(2);
  double dCpuPerSecond = 0;
  if (SUCCEEDED(pRec->StartSeamlessPreview(0)) && UntilPictureChanges(hWindow, CentrePixel(hWindow))) {
    for (auto _ : state) {
      const double dBefore = CpuSeconds();
      tx::RunMessagesFor(kIdleMs);
      dCpuPerSecond = (CpuSeconds() - dBefore) / (kIdleMs / 1000.0);
    }
  } else {
    state.SkipWithError("no frame");
  }
  pRec->StopSeamlessPreview();
  pRec->Uninitialize();
  pRec->Release();
  DestroyWindow(hWindow);
  state.counters["cpu_s_per_s"] = dCpuPerSecond;
}

BENCHMARK(BM_MainWindowToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_VideoChatToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_MainWindowIdleCpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_BarePreviewGraphIdleCpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
