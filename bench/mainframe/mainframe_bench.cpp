// The main window against its references, over one synthetic camera, headless. Start: from the
// window's creation (as the program makes it after its checks) to the first camera frame in its
// preview window, against the video-chat stand-in's process from its start to its first frame.
// Drawing: in IM mode, a pen stroke on the draw dialog from its last move to the frame that shows
// it, against the channel's request round trip. Idle: the CPU time per second of the main window
// previewing with nothing else to do, against the bare preview graph of the engine drawing into a
// plain window.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Interfaces/IKVFxRec.h"
#include "Program/CFreeHandDrawDlg.h"
#include "Program/CIMMode.h"
#include "Program/CMainFrame.h"
#include "Program/CVideoEffect.h"
#include "Program/CVideoEffectClient.h"
#include "Program/Resource.h"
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

// IM mode, the video-chat stand-in holding the virtual camera: the main window with its draw
// dialog open on the picture the chat receives.
struct IMDrawing {
  IMDrawing() {
    call = fs::temp_directory_path() / ("drawbench-" + std::to_string(getpid()));
    fs::create_directories(call);
    std::vector<std::string> args{(kBin / "TXVideoChat").string(), "--device", "TX web camera filter", "--size",
                                  "320x240", "--frames", "100000000", "--timeout", "600000", "--grab",
                                  call.string()};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&chat, argv[0], &actions, nullptr, argv.data(), environ) != 0) chat = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (chat < 0 || !Until([&] { return CMainFrame::IsIMMode(window.frame->GetCurMode()) && !window.frame->IsSwitching(); }))
      return;
    window.frame->SendMessage(WM_COMMAND, MAKELONG(IDC_BUTTON_FREE_HAND_DRAW, BN_CLICKED), 0);
    dialog = window.frame->GetFreeHandDrawDlg();
    // Ready once the exported frames show in it.
    ready = dialog && Until([&] { return Shown(0.5, 0.5) != 0; });
  }
  ~IMDrawing() {
    if (chat > 0) {
      std::ofstream(call / "stop").put('\n');
      int status = 0;
      waitpid(chat, &status, 0);
    }
    std::error_code error;
    fs::remove_all(call, error);
  }
  template <class Done>
  static bool Until(Done done) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (Clock::now() > deadline) return false;
      tx::RunMessagesFor(1);
    }
    return true;
  }
  // The dialog's picture at a point of its preview, in fractions.
  uint32_t Shown(double x, double y) const {
    const tx::RenderedWindow render = tx::RenderWindow(dialog->GetSafeHwnd());
    const CRect& rc = dialog->GetPreviewRect();
    return render.width > 0 ? render.At(rc.left + static_cast<int>(x * rc.Width()), rc.top + static_cast<int>(y * rc.Height())) & 0xFFFFFF
                            : 0;
  }
  bool RedAt(double x, double y) const {
    const uint32_t p = Shown(x, y);
    return ((p >> 16) & 0xFF) > 170 && ((p >> 8) & 0xFF) < 90 && (p & 0xFF) < 90;
  }
  POINT Screen(double x, double y) const {
    const CRect& rc = dialog->GetPreviewRect();
    POINT pt = {rc.left + static_cast<LONG>(x * rc.Width()), rc.top + static_cast<LONG>(y * rc.Height())};
    ::ClientToScreen(dialog->GetSafeHwnd(), &pt);
    return pt;
  }
  bool Drained() const { return !window.frame->GetIMMode()->GetVideoEffect()->GetClient()->HasPending(); }

  MainWindow window;
  fs::path call;
  pid_t chat = -1;
  CFreeHandDrawDlg* dialog = nullptr;
  bool ready = false;
};

// A pen stroke of 200 moves across the dialog's preview: from its last move to the first frame
// in which the dialog shows the stroke's end.
void BM_IMDrawStrokeToShownFrame(benchmark::State& state) {
  if (!MakeSandbox()) return state.SkipWithError("no sandbox");
  IMDrawing im;
  if (!im.ready) return state.SkipWithError("no IM mode with the draw dialog");
  int nRow = 0;
  for (auto _ : state) {
    const double y = 0.15 + 0.07 * (nRow++ % 10);
    im.window.frame->SendMessage(0xC4A);
    if (!im.Until([&] { return im.Drained() && !im.RedAt(0.9, y); })) return state.SkipWithError("not cleared");
    tx::InjectMouse(WM_LBUTTONDOWN, im.Screen(0.1, y));
    tx::RunUntilIdle();
    for (int i = 1; i <= 200; ++i) {
      tx::InjectMouse(WM_MOUSEMOVE, im.Screen(0.1 + 0.8 * i / 200.0, y));
      tx::RunUntilIdle();
    }
    const auto last = Clock::now();
    tx::InjectMouse(WM_LBUTTONUP, im.Screen(0.9, y));
    if (!im.Until([&] { return im.RedAt(0.9, y); })) return state.SkipWithError("the stroke never showed");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - last).count());
  }
}

// The reference: one request's hand-shake with the filter on the same channel, timed from its
// queuing to the writer taking the request behind it (which waits for the first to be processed).
void BM_IMChannelRequestRoundTrip(benchmark::State& state) {
  if (!MakeSandbox()) return state.SkipWithError("no sandbox");
  IMDrawing im;
  if (!im.ready) return state.SkipWithError("no IM mode with the draw dialog");
  CIMMode* pMode = im.window.frame->GetIMMode();
  for (auto _ : state) {
    if (!im.Until([&] { return im.Drained(); })) return state.SkipWithError("the queue never drained");
    const auto start = Clock::now();
    pMode->SetPenWidth(14.0f);
    pMode->SetPenWidth(14.0f);
    while (!im.Drained()) std::this_thread::yield();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}

BENCHMARK(BM_IMDrawStrokeToShownFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_IMChannelRequestRoundTrip)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);
BENCHMARK(BM_MainWindowToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_VideoChatToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_MainWindowIdleCpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_BarePreviewGraphIdleCpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
