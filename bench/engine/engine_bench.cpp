// The capture engine's cost. A 30-second seamless recording at 640x480 with sound through the
// registered engine over a synthetic camera and microphone, against the ffmpeg command-line tool
// encoding the same frames and sound to the same codecs, both as CPU time per recorded second; and
// the preview path (a frame into the video renderer and onto its window) per frame, against a
// plain copy of the frame.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Interfaces/IKVFxRec.h"
#include "Interfaces/KVWMVDumpProfile.h"
#include "platform/base/wstr.h"
#include "platform/com/com_ptr.h"
#include "platform/dshow/device_list.h"
#include "platform/dshow/formats.h"
#include "platform/dshow/video_window.h"
#include "platform/kernel/module.h"
#include "platform/user/testing.h"
#include "platform/user/user.h"
#include "tests/platform/wm/push_source.h"

namespace {

namespace fs = std::filesystem;

// The picture, sound and length that both recordings share. The ffmpeg command line and the
// synthetic camera's setting spell the same size and rates out as text, so a change here has to be
// made there too.
constexpr int kWidth = 640, kHeight = 480, kFps = 30, kSeconds = 30;
constexpr int kRate = 44100, kChannels = 2;

// Set by MakeSandbox, holds the output of both recording benchmarks, and is removed whole by main
// at the end.
fs::path g_dir;

// A private registry, home and output folder, the modules registered in it, and one synthetic
// camera and microphone.
bool MakeSandbox() {
  // mkdtemp writes the folder's real name over the six X's in place, so the template has to be a
  // writable string.
  std::string templ = (fs::temp_directory_path() / "enginebench.XXXXXX").string();
  if (!mkdtemp(templ.data())) return false;
  g_dir = templ;
  for (const char* sub : {"home", "tmp", "registry", "out"}) fs::create_directories(g_dir / sub);
  // The environment is set before the first module is loaded, so that registration and every
  // benchmark after it run against the sandbox's folders and devices.
  setenv("HOME", (g_dir / "home").c_str(), 1);
  setenv("TMPDIR", (g_dir / "tmp").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (g_dir / "tmp").c_str(), 1);
  setenv("TX_REGISTRY_DIR", (g_dir / "registry").c_str(), 1);
  setenv("TX_SYNTHETIC_CAMERAS", "Bench Camera,formats=RGB24:640x480", 1);
  setenv("TX_SYNTHETIC_MICROPHONES", "1", 1);
  // The last argument 0 keeps a backend the caller has already set; headless is only the default.
  setenv("TX_DISPLAY_BACKEND", "headless", 0);
  const fs::path bin = TX_PROGRAM_BUILD_DIR_DEFAULT;
  for (const char* name : {"KVWebCameraSource.so", "KVWMVDump.so", "KVFxRec.so", "KVFrameProcessor.so",
                           "KVTrackFilter.so", "KVVideoRegulator.so"}) {
    // The modules are not unloaded again: they stay in the process for the benchmarks. The first
    // one that does not load, has no DllRegisterServer or fails in it ends the setup with false.
    HMODULE module = LoadLibraryW(tx::FromUtf8((bin / name).string()).c_str());
    auto reg = module ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer")) : nullptr;
    if (!reg || FAILED(reg())) return false;
  }
  return SUCCEEDED(CoInitialize(nullptr));
}

// User plus system time, in seconds: 2 s 300000 us of user and 1 s 900000 us of system time give 3
// + 1.2 = 4.2. RUSAGE_SELF covers all threads of this process, RUSAGE_CHILDREN only children that
// have ended and been waited for.
double CpuSeconds(int who) {
  rusage u = {};
  getrusage(who, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

KVWMVDumpProfile Profile(const fs::path& path) {
  KVWMVDumpProfile p{};
  // Copies at most 259 characters and the terminator; a longer path would be cut short.
  lstrcpynW(p.wszOutputFileName, tx::FromUtf8(path.string()).c_str(), 260);
  p.dwProfileKind = p.dwProfileFlag = 1;
  p.nOutputWidth = kWidth;
  p.nOutputHeight = kHeight;
  // Both bit rates reappear in the ffmpeg command as 694k and 192240, so that the two encoders aim
  // at the same output.
  p.dwVBitrate = 694000;
  p.dwVFrameRate = kFps;
  p.dwABitrate = 192240;
  p.dwASampleRate = kRate;
  p.dwAChannels = kChannels;
  return p;
}

void BM_EngineSeamlessRecording(benchmark::State& state) {
  CComPtr<IKVFxRec> rec;
  if (FAILED(CoCreateInstance(CLSID_KVFxRec, nullptr, CLSCTX_INPROC_SERVER, IID_IKVFxRec,
                              reinterpret_cast<void**>(&rec))) ||
      FAILED(rec->Initialize())) {
    state.SkipWithError("no engine");
    return;
  }
  // Devices are enumerated before one is chosen by its index.
  rec->EnumAudioDevice();
  rec->SetCurrentAudioDevice(0);
  rec->EnumVideoCap();
  // The one capture size is 640x480; the hidden preview renders as a window would.
  rec->SetVideoCap(0);
  double perSecond = 0;
  for (auto _ : state) {
    const fs::path out = g_dir / "out" / "engine.wmv";
    KVWMVDumpProfile profile = Profile(out);
    rec->SetProfile(&profile);
    if (FAILED(rec->StartSeamlessPreview(0))) state.SkipWithError("preview did not start");
    // A second of running preview passes before the first reading, which keeps the cost of
    // starting the preview out of the figure. Messages are pumped rather than the thread put to
    // sleep, so that windows and timers of this thread go on working.
    tx::RunMessagesFor(1000);
    const double before = CpuSeconds(RUSAGE_SELF);
    if (FAILED(rec->StartSeamlessRecord(0))) state.SkipWithError("recording did not start");
    tx::RunMessagesFor(kSeconds * 1000);
    // The recording is stopped before the second reading, so the work done inside the stop call
    // counts as part of the recording. The preview is stopped after it and does not count.
    rec->StopSeamlessRecord();
    // Divided by the nominal length: 6 s of CPU time over a 30-second recording gives 0.2. The
    // preview that runs during the recording is included.
    perSecond = (CpuSeconds(RUSAGE_SELF) - before) / kSeconds;
    rec->StopPreview();
    fs::remove(out);
  }
  rec->Uninitialize();
  state.counters["cpu_s_per_recorded_s"] = perSecond;
}

void BM_FfmpegCli(benchmark::State& state) {
  const fs::path out = g_dir / "out" / "cli.wmv", audio = g_dir / "out" / "audio.raw";
  {
    // The synthetic microphone's 440 Hz tone.
    std::vector<int16_t> pcm(static_cast<size_t>(kRate) * kSeconds * kChannels);
    // Samples are interleaved: time step i of channel c lies at i * 2 + c, and both channels get
    // the same value. The whole buffer is 44100 * 30 * 2 = 2,646,000 samples.
    for (size_t i = 0; i < pcm.size() / kChannels; ++i)
      for (int c = 0; c < kChannels; ++c)
        pcm[i * kChannels + c] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / kRate));
    // ffmpeg reads the sound from a file because its standard input already carries the frames.
    // The file is written before the loop and so is not measured.
    FILE* f = std::fopen(audio.c_str(), "wb");
    std::fwrite(pcm.data(), sizeof(int16_t), pcm.size(), f);
    std::fclose(f);
  }
  // The camera's frames: bottom-up BGR24 (hence vflip), WMV2 and WMA2 at the profile's rates.
  const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt bgr24 -s 640x480 -r 30 -i pipe:0 -f s16le "
                              "-ar 44100 -ac 2 -i " +
                              audio.string() + " -vf vflip -c:v wmv2 -b:v 694k -g 300 -c:a wmav2 -b:a 192240 -f asf " +
                              out.string();
  const tx::dshow::SyntheticFormat format{MEDIASUBTYPE_RGB24, kWidth, kHeight};
  std::vector<BYTE> frame(static_cast<size_t>(tx::dshow::FrameBytes(format)));
  double perSecond = 0;
  for (auto _ : state) {
    // Earlier children are already in this total, so only the difference belongs to this run.
    const double before = CpuSeconds(RUSAGE_CHILDREN);
    FILE* p = popen(command.c_str(), "w");
    if (!p) state.SkipWithError("ffmpeg did not start");
    // 30 * 30 = 900 frames. A write blocks while the pipe is full, so ffmpeg sets the pace.
    // Drawing the frames is this process's own work and does not enter the children's time.
    for (int i = 0; i < kFps * kSeconds; ++i) {
      const LONG n = tx::dshow::DrawSyntheticFrame(format, i, frame.data(), static_cast<LONG>(frame.size()));
      std::fwrite(frame.data(), 1, static_cast<size_t>(n), p);
    }
    // Closing the pipe tells ffmpeg that the video has ended, and pclose then waits for it to
    // exit. The second reading has to come after this, since a child's time is added only once it
    // has been waited for.
    if (pclose(p) != 0) state.SkipWithError("ffmpeg failed");
    perSecond = (CpuSeconds(RUSAGE_CHILDREN) - before) / kSeconds;
  }
  // The sound file serves every pass, so it goes only after the loop.
  fs::remove(audio);
  fs::remove(out);
  state.counters["cpu_s_per_recorded_s"] = perSecond;
}

// A frame of the camera pushed into the default renderer, converted and put onto its window.
void BM_PreviewFrame(benchmark::State& state) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"EngineBenchWindow";
  RegisterClassW(&wc);
  HWND window =
      CreateWindowExW(0, wc.lpszClassName, u"", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr, nullptr,
                      nullptr, nullptr);
  CComPtr<IGraphBuilder> graph;
  graph.CoCreateInstance(CLSID_FilterGraph);
  CComPtr<IBaseFilter> renderer;
  renderer.CoCreateInstance(CLSID_VideoMixingRenderer);
  // Held by a plain pointer, so each way out of the function after this has to call Release
  // itself.
  auto* camera = wmtest::PushSource::Video(kWidth, kHeight);
  graph->AddFilter(camera->Filter(), u"Camera");
  graph->AddFilter(renderer, u"Video Renderer");
  // Answers a null pointer when the filter has no pin or cannot list them; the check before
  // ConnectDirect catches that.
  auto firstPin = [](IBaseFilter* filter) {
    CComPtr<IEnumPins> pins;
    CComPtr<IPin> pin;
    if (SUCCEEDED(filter->EnumPins(&pins))) pins->Next(1, &pin, nullptr);
    return pin;
  };
  CComPtr<IPin> out = firstPin(camera->Filter()), in = firstPin(renderer);
  if (!out || !in || FAILED(graph->ConnectDirect(out, in, nullptr))) {
    state.SkipWithError("no connection");
    camera->Release();
    return;
  }
  CComQIPtr<IVideoWindow> video(renderer.Get());
  video->put_Owner(reinterpret_cast<OAHWND>(window));
  video->put_Width(kWidth);
  video->put_Height(kHeight);
  video->put_Visible(-1);
  // Without a clock every frame renders as it comes.
  CComQIPtr<IMediaFilter> media(graph.Get());
  media->SetSyncSource(nullptr);
  CComQIPtr<IMediaControl> control(graph.Get());
  control->Run();
  const tx::dshow::SyntheticFormat format{MEDIASUBTYPE_RGB24, kWidth, kHeight};
  std::vector<unsigned char> frame(static_cast<size_t>(tx::dshow::FrameBytes(format)));
  // Drawn once, outside the loop, so that the loop measures the push and not the drawing.
  tx::dshow::DrawSyntheticFrame(format, 1, frame.data(), static_cast<LONG>(frame.size()));
  REFERENCE_TIME t = 0;
  for (auto _ : state) {
    // Times are in units of 100 ns: 333333 is a thirtieth of a second. Each frame starts where the
    // one before it ended.
    camera->Stream()->Push(frame, t, t + 333333);
    t += 333333;
  }
  // The graph is stopped before its window is destroyed, so that no frame is on its way to a
  // window that is gone.
  control->Stop();
  graph.Release();
  camera->Release();
  DestroyWindow(window);
  state.SetItemsProcessed(state.iterations());
}

// The yardstick for BM_PreviewFrame: the same drawn frame, copied once per pass. DoNotOptimize
// keeps the compiler from dropping a copy that nothing reads.
void BM_PlainCopy(benchmark::State& state) {
  const tx::dshow::SyntheticFormat format{MEDIASUBTYPE_RGB24, kWidth, kHeight};
  std::vector<unsigned char> frame(static_cast<size_t>(tx::dshow::FrameBytes(format)));
  std::vector<unsigned char> copy(frame.size());
  tx::dshow::DrawSyntheticFrame(format, 1, frame.data(), static_cast<LONG>(frame.size()));
  for (auto _ : state) {
    std::memcpy(copy.data(), frame.data(), frame.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

// One pass already takes over half a minute, so the library is kept from choosing a count of its
// own. The figure to read is the CPU counter, not the elapsed time.
BENCHMARK(BM_EngineSeamlessRecording)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FfmpegCli)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PreviewFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMicrosecond);

// Written out instead of BENCHMARK_MAIN because the sandbox has to exist before any benchmark
// runs.
int main(int argc, char** argv) {
  if (!MakeSandbox()) {
    std::fprintf(stderr, "the modules could not be registered\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // With an error code given, a folder that cannot be removed raises no exception and leaves the
  // exit code at 0.
  fs::remove_all(g_dir, ec);
  return 0;
}
