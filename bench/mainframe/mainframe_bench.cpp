// The main window against its references, over one synthetic camera, headless. Start: from the
// window's creation (as the program makes it after its checks) to the first camera frame in its
// preview window, against the video-chat stand-in's process from its start to its first frame.
// Drawing: in IM mode, a pen stroke on the draw dialog from its last move to the frame that shows
// it, against the channel's request round trip. Idle: the CPU time per second of the main window
// previewing with nothing else to do, against the bare preview graph of the engine drawing into a
// plain window; and on a desktop: the main program previewing on an X server of its own, its CPU
// and the server's, against a GStreamer pipeline showing a moving 640x480 YUY2 picture at 30
// frames/s on another ("x_gstreamer"), with the program's resident size at the end by what holds it
// ("rss_*_mb"). Desktop start: from the program's exec to its main window mapped on an X server,
// against a GTK 3 window of python3-gi's from its exec to its map, in turns ("x_pygobject").
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Interfaces/IKVFxRec.h"
#include "bench/mainframe/map_watch.h"
#include "Program/CFreeHandDrawDlg.h"
#include "Program/CIMMode.h"
#include "Program/CMainFrame.h"
#include "Program/CVideoEffect.h"
#include "Program/CVideoEffectClient.h"
#include "Program/Resource.h"
#include "Program/CStandAloneMode.h"
#include "Program/Common/RegSetting.h"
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

// Seconds from the window's creation to its first camera frame; negative when none came.
double MainWindowFirstFrameSeconds() {
  const auto start = Clock::now();
  MainWindow window;
  const HWND hPreview = window.Preview();
  // Until the preview starts, the window shows the logo.
  if (!hPreview || !UntilPictureChanges(hPreview, CentrePixel(hPreview))) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds of the stand-in's process, which ends once its first frame came: start, graph, frame
// and its end; negative when it failed.
double VideoChatFirstFrameSeconds() {
  const std::string program = (kBin / "TXVideoChat").string();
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
  if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Both in turns, the ratio printed as "x_videochat".
void BM_ToFirstFrameAgainstVideoChat(benchmark::State& state) {
  if (!MakeSandbox()) return state.SkipWithError("no sandbox");
  double ours = 0, anchor = 0;
  for (auto _ : state) {
    const double dOurs = MainWindowFirstFrameSeconds();
    if (dOurs < 0) return state.SkipWithError("no frame shown");
    const double dAnchor = VideoChatFirstFrameSeconds();
    if (dAnchor < 0) return state.SkipWithError("the stand-in failed");
    ours += dOurs;
    anchor += dAnchor;
    state.SetIterationTime(dOurs);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["main_ms"] = ours / n * 1000;
  state.counters["videochat_ms"] = anchor / n * 1000;
  state.counters["x_videochat"] = ours / anchor;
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
    if (chat < 0 ||
        !Until([&] { return IsIMMode(window.frame->GetCurMode()) && !window.frame->IsSwitching(); }))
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

// A process of the benchmark's: started with the environment given over the benchmark's own,
// ended at the end.
struct Child {
  Child() = default;
  Child(std::vector<std::string> args, const std::vector<std::pair<std::string, std::string>>& env) {
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
      const std::string var = *e;
      bool replaced = false;
      for (const auto& [name, value] : env) replaced = replaced || var.rfind(name + "=", 0) == 0;
      if (!replaced) vars.push_back(var);
    }
    for (const auto& [name, value] : env) vars.push_back(name + "=" + value);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  // Its user and system time so far, in seconds.
  double CpuSeconds() const {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t end = text.rfind(')');
    if (end == std::string::npos) return 0;
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    double ticks = 0;
    // The 14th and 15th fields; the first two lie before the name's end.
    for (int i = 3; i <= 15 && fields >> field; ++i)
      if (i >= 14) ticks += std::stod(field);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  pid_t pid = -1;
};

// An X server on a display of its own choosing.
struct XServer {
  XServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::vector<std::string> args{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                                  "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&server.pid, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) server.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (server.pid > 0 && poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display = ":" + number;
  }
  Child server;
  std::string display;
};

bool OnPath(const char* program) {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
    if (access((std::string(dir) + program).c_str(), X_OK) == 0) return true;
  return false;
}

// A process's resident size by what holds it, in MB, from its smaps: program, library and font
// files, the C library's main heap, anonymous mappings of a megabyte or more (other threads'
// heaps, large pictures and buffers), shared memory (the X server's images, camera frames,
// channels), and the rest (stacks, small mappings).
struct Resident {
  double total = 0, files = 0, heap = 0, large = 0, shared = 0, rest = 0;
};

Resident ResidentOf(pid_t pid) {
  Resident r;
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
  std::string line, name;
  size_t size_kb = 0;
  bool shared = false;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string first;
    fields >> first;
    if (first.find('-') != std::string::npos && first.back() != ':') {
      // A mapping's head: range, permissions, offset, device, inode, then its name.
      std::string perms, offset, device, inode;
      fields >> perms >> offset >> device >> inode;
      name.clear();
      std::getline(fields >> std::ws, name);
      shared = perms.size() > 3 && perms[3] == 's';
      size_kb = 0;
    } else if (first == "Size:") {
      fields >> size_kb;
    } else if (first == "Rss:") {
      double kb = 0;
      fields >> kb;
      const double mb = kb / 1024;
      r.total += mb;
      if (shared || name.rfind("/dev/shm", 0) == 0 || name.rfind("/memfd:", 0) == 0)
        r.shared += mb;
      else if (!name.empty() && name[0] == '/')
        r.files += mb;
      else if (name == "[heap]")
        r.heap += mb;
      else if (name.empty() && size_kb >= 1024)
        r.large += mb;
      else
        r.rest += mb;
    }
  }
  return r;
}

// CPU seconds per second of each process and its X server, over the same seconds, so that both
// see the same load of the machine.
std::pair<double, double> DesktopCpuPerSecond(const Child* first[2], const Child* second[2], int measureMs) {
  auto cpu = [](const Child* pair[2]) { return pair[0]->CpuSeconds() + pair[1]->CpuSeconds(); };
  const double before[2] = {cpu(first), cpu(second)};
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(measureMs));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return {(cpu(first) - before[0]) / seconds, (cpu(second) - before[1]) / seconds};
}

void BM_DesktopIdleAgainstGStreamer(benchmark::State& state) {
  if (!OnPath("Xvfb") || !OnPath("gst-launch-1.0"))
    return state.SkipWithError("Xvfb or gst-launch-1.0 (gstreamer1.0-tools, -plugins-base, -x) is not installed");
  if (!MakeSandbox()) return state.SkipWithError("no sandbox");
  // The program refuses to run beside another of its name: a copy under a name of its own.
  const fs::path program = fs::path(getenv("TMPDIR")) / ("TXVendaloWebcam-bench-" + std::to_string(getpid()));
  fs::copy_file(kBin / "TXVendaloWebcam", program, fs::copy_options::overwrite_existing);
  const fs::path trace = fs::path(getenv("TMPDIR")) / "program-trace.log";
  SetRegSettingDWORD(1, u"DumpMsg");
  double ours = 0, anchor = 0;
  for (auto _ : state) {
    XServer x, y;
    if (x.display.empty() || y.display.empty()) return state.SkipWithError("no X server");
    fs::remove(trace);
    Child main({program.string()}, {{"DISPLAY", x.display},
                                    {"TX_DISPLAY_BACKEND", "gtk"},
                                    {"TX_DEBUG_OUTPUT_FILE", trace.string()}});
    // Until the first mode is built.
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    bool ready = false;
    while (!ready && Clock::now() < deadline) {
      std::ifstream in(trace);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      ready = text.find("All UI update finish") != std::string::npos;
      if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ready) return state.SkipWithError("the program did not come up");
    Child pipeline({"gst-launch-1.0", "-q", "videotestsrc", "pattern=ball", "!",
                    "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1", "!", "videoconvert", "!",
                    "ximagesink"},
                   {{"DISPLAY", y.display}});
    // The preview's start and the pipeline's.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const Child* first[2] = {&main, &x.server};
    const Child* second[2] = {&pipeline, &y.server};
    const auto [a, b] = DesktopCpuPerSecond(first, second, 8000);
    ours += a;
    anchor += b;
    const Resident resident = ResidentOf(main.pid);
    state.counters["rss_mb"] = resident.total;
    state.counters["rss_files_mb"] = resident.files;
    state.counters["rss_heap_mb"] = resident.heap;
    state.counters["rss_large_mb"] = resident.large;
    state.counters["rss_shared_mb"] = resident.shared;
    state.counters["rss_rest_mb"] = resident.rest;
  }
  fs::remove(program);
  state.counters["cpu_s_per_s"] = ours / static_cast<double>(state.iterations());
  state.counters["gstreamer_cpu_s_per_s"] = anchor / static_cast<double>(state.iterations());
  state.counters["x_gstreamer"] = ours / anchor;
}

// Milliseconds from the spawn of a process on the watched display to the map of its first top-level
// window at least minWidth wide (the main window, not the splash before it); negative when none
// came in 30 s. The process is ended before it returns.
double MsToMappedWindow(MapWatch& watch, const std::vector<std::string>& args, int minWidth,
                        const std::vector<std::pair<std::string, std::string>>& env) {
  watch.Arm();
  const auto start = Clock::now();
  Child child(args, env);
  if (child.pid <= 0 || !watch.WaitForMap(minWidth, 30000)) return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_DesktopStartAgainstPyGObject(benchmark::State& state) {
  if (!OnPath("Xvfb") || !OnPath("python3") ||
      std::system("/usr/bin/python3 -c 'import gi; gi.require_version(\"Gtk\", \"3.0\")' >/dev/null 2>&1") != 0)
    return state.SkipWithError("Xvfb or python3-gi is not installed");
  if (!MakeSandbox()) return state.SkipWithError("no sandbox");
  XServer x;
  if (x.display.empty()) return state.SkipWithError("no X server");
  MapWatch watch(x.display);
  if (!watch.Connected()) return state.SkipWithError("the X server does not answer");
  const fs::path program = fs::path(getenv("TMPDIR")) / ("TXVendaloWebcam-start-" + std::to_string(getpid()));
  fs::copy_file(kBin / "TXVendaloWebcam", program, fs::copy_options::overwrite_existing);
  const std::vector<std::pair<std::string, std::string>> env{{"DISPLAY", x.display}, {"TX_DISPLAY_BACKEND", "gtk"}};
  const std::string window =
      "import gi\ngi.require_version('Gtk', '3.0')\nfrom gi.repository import Gtk\n"
      "w = Gtk.Window(title='Reference')\nw.set_default_size(640, 480)\nw.show_all()\nGtk.main()\n";
  double ours = 0, anchor = 0;
  for (auto _ : state) {
    const double dOurs = MsToMappedWindow(watch, {program.string()}, 1000, env);
    if (dOurs < 0) return state.SkipWithError("the main window did not show");
    const double dAnchor = MsToMappedWindow(watch, {"/usr/bin/python3", "-c", window}, 1, env);
    if (dAnchor < 0) return state.SkipWithError("the reference window did not show");
    ours += dOurs;
    anchor += dAnchor;
    state.SetIterationTime(dOurs / 1000);
  }
  fs::remove(program);
  const double n = static_cast<double>(state.iterations());
  state.counters["main_ms"] = ours / n;
  state.counters["pygobject_ms"] = anchor / n;
  state.counters["x_pygobject"] = ours / anchor;
}

BENCHMARK(BM_ToFirstFrameAgainstVideoChat)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_MainWindowIdleCpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_BarePreviewGraphIdleCpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DesktopStartAgainstPyGObject)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(12);
BENCHMARK(BM_DesktopIdleAgainstGStreamer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
