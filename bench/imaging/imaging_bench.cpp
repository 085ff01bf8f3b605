// Each kernel beside its libyuv counterpart on the same frames (compare the pairs' times); the
// 24- to 32-bit conversion, the YUY2 mirror and a quality-87 JPEG save also in turns with libyuv's
// and with libjpeg-turbo's TurboJPEG API writing the same file, their ratios printed.
#include <benchmark/benchmark.h>
#include <libyuv.h>
#include <stdlib.h>
#include <time.h>
#include <turbojpeg.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "KVWebCameraSource/CKVBilinearScaler.h"
#include "KVWebCameraSource/CKVImageScaler.h"
#include "KVWebCameraSource/KVPixelKernels.h"
#include "platform/gdi/gdiplus.h"

namespace {

struct Frame {
  int w, h;
};
// Both widths are multiples of four, so a 24-bit row needs no padding and Pair's buffers of bytes
// per pixel times w times h hold whole rows. A width of 641 would pad each row by one byte, 480
// bytes over a 480-row frame, which is more than the 64 spare bytes cover.
const Frame kFrames[] = {{640, 480}, {1280, 720}};

// The fixed seed gives the same bytes on every call, so both sides of a comparison start from
// identical frames. Each byte is the low eight bits of one generator step.
std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  std::mt19937 rng(seed);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// Rounds a row of three-byte pixels up to a multiple of four: a width of 5 gives 15 bytes, 15 + 3
// = 18, and clearing the low two bits leaves 16. A width of 640 stays at 1920.
int Stride24(int w) {
  return (3 * w + 3) & ~3;
}

using Kernel = std::function<void(int w, int h, uint8_t* a, uint8_t* b)>;

// Registers four benchmarks per call, two frame sizes for each of the two kernels, named like
// "RGB24ToRGB32/640x480/ours". bytesA and bytesB are bytes per pixel of the buffers a and b.
// Kernels that work in place take b and leave a alone.
void Pair(const std::string& name, size_t bytesA, size_t bytesB, Kernel ours, Kernel reference) {
  for (const Frame& f : kFrames) {
    std::string size = "/" + std::to_string(f.w) + "x" + std::to_string(f.h);
    for (auto [who, fn] : {std::pair{"ours", ours}, std::pair{"libyuv", reference}}) {
      // The body runs long after this function has returned, so everything it uses is captured by
      // copy, the frame behind the reference f included. fn is a structured binding and is copied
      // through an initializer of its own.
      benchmark::RegisterBenchmark((name + size + "/" + who).c_str(), [=, fn = fn](benchmark::State& state) {
        // The buffers are filled once, outside the timed loop. An in-place kernel therefore meets
        // its own previous output from the second iteration on, not fresh noise.
        auto a = Noise(bytesA * f.w * f.h + 64, 1);
        auto b = Noise(bytesB * f.w * f.h + 64, 2);
        for (auto _ : state) {
          fn(f.w, f.h, a.data(), b.data());
          // Together these two make the compiler treat the output as read, so it can't drop the
          // writes of a kernel whose result nothing else uses.
          benchmark::DoNotOptimize(b.data());
          benchmark::ClobberMemory();
        }
      })->Unit(benchmark::kMicrosecond);
    }
  }
}

void RegisterKernels() {
  Pair(
      "RGB24ToRGB32", 3, 4,
      [](int w, int h, uint8_t* a, uint8_t* b) { ConvertRGB24ToRGB32(w, h, Stride24(w), a, 4 * w, b, 255); },
      [](int w, int h, uint8_t* a, uint8_t* b) { libyuv::RGB24ToARGB(a, Stride24(w), b, 4 * w, w, h); });
  Pair(
      "RGB32ToRGB24", 4, 3,
      [](int w, int h, uint8_t* a, uint8_t* b) { ConvertRGB32ToRGB24(w, h, 4 * w, a, Stride24(w), b); },
      [](int w, int h, uint8_t* a, uint8_t* b) { libyuv::ARGBToRGB24(a, 4 * w, b, Stride24(w), w, h); });
  Pair(
      "YUY2ToRGB32", 2, 4,
      [](int w, int h, uint8_t* a, uint8_t* b) { ConvertYUY2ToRGB32(w, h, 2 * w, a, 4 * w, b); },
      [](int w, int h, uint8_t* a, uint8_t* b) { libyuv::YUY2ToARGB(a, 2 * w, b, 4 * w, w, h); });
  // b is both background and destination on libyuv's side, so each iteration blends a over the
  // result of the one before. Our kernel takes its two buffers in the opposite order, b first.
  Pair(
      "BlendARGBOverRGB32", 4, 4,
      [](int w, int h, uint8_t* a, uint8_t* b) { BlendARGBOverRGB32(b, a, w, h, 4 * w, 4 * w); },
      [](int w, int h, uint8_t* a, uint8_t* b) { libyuv::ARGBBlend(a, 4 * w, b, 4 * w, b, 4 * w, w, h); });
  Pair(
      "Saturation32", 4, 4,
      [](int w, int h, uint8_t* a, uint8_t* b) { ApplySaturation32(b, 0, h, 4 * w, 180); },
      [](int w, int h, uint8_t* a, uint8_t* b) {
        // libyuv reads these coefficients in 64ths, so the last row, 0 0 0 64, carries alpha
        // through unchanged.
        static const int8_t m[16] = {90, 23, 7, 0, 46, 108, 46, 0, 7, 23, 90, 0, 0, 0, 0, 64};
        libyuv::ARGBColorMatrix(b, 4 * w, b, 4 * w, m, w, h);
      });
  // A negative height makes libyuv write the rows bottom up. Its side is thus a flipping copy from
  // a to b, while ours rearranges b within itself.
  Pair(
      "FlipRows32", 4, 4, [](int w, int h, uint8_t* a, uint8_t* b) { FlipRowsInPlace(h, 4 * w, b); },
      [](int w, int h, uint8_t* a, uint8_t* b) { libyuv::ARGBCopy(a, 4 * w, b, 4 * w, w, -h); });
  Pair(
      "Mirror32", 4, 4, [](int w, int h, uint8_t* a, uint8_t* b) { MirrorRows32(w, h, b); },
      [](int w, int h, uint8_t* a, uint8_t* b) { libyuv::ARGBMirror(a, 4 * w, b, 4 * w, w, h); });
  Pair(
      "Mirror24", 3, 3, [](int w, int h, uint8_t* a, uint8_t* b) { MirrorRows24(w, h, b); },
      [](int w, int h, uint8_t* a, uint8_t* b) {
        libyuv::RGB24Mirror(a, Stride24(w), b, Stride24(w), w, h);
      });
  // libyuv has no 4:2:2 mirror; its 32-bit mirror moves the same four-byte groups.
  Pair(
      "MirrorYUY2", 2, 2, [](int w, int h, uint8_t* a, uint8_t* b) { MirrorRowsYUY2(w, h, b); },
      [](int w, int h, uint8_t* a, uint8_t* b) { libyuv::ARGBMirror(a, 2 * w, b, 2 * w, w / 2, h); });
  // A 640-pixel YUY2 row is 1280 bytes, passed to libyuv as 320 four-byte pixels, hence w / 2.
  // libyuv moves each group whole and doesn't swap the two luma samples inside it.
  Pair(
      "TurnYUY2By180", 2, 2, [](int w, int h, uint8_t* a, uint8_t* b) { TurnYUY2By180(w, h, 2 * w, b); },
      [](int w, int h, uint8_t* a, uint8_t* b) {
        libyuv::ARGBRotate(a, 2 * w, b, 2 * w, w / 2, h, libyuv::kRotate180);
      });
  Pair(
      "Fill32", 4, 4, [](int w, int h, uint8_t* a, uint8_t* b) { FillRGB32(b, w, h, 4 * w, 0xFF102030); },
      [](int w, int h, uint8_t* a, uint8_t* b) { libyuv::ARGBRect(b, 4 * w, 0, 0, w, h, 0xFF102030); });
}

// Scalers: a frame to the other size, both ways.
void RegisterScalers() {
  // The first job doubles the width but stretches the height by 1.5, the second undoes that, and
  // the third halves both sides.
  struct Job {
    Frame from, to;
  } jobs[] = {{{640, 480}, {1280, 720}}, {{1280, 720}, {640, 480}}, {{640, 480}, {320, 240}}};
  for (const Job& j : jobs) {
    std::string size = "/" + std::to_string(j.from.w) + "x" + std::to_string(j.from.h) + "to" +
                       std::to_string(j.to.w) + "x" + std::to_string(j.to.h);
    // j is captured by value because the jobs array is gone by the time the benchmark runs.
    benchmark::RegisterBenchmark(("BilinearScale32" + size + "/ours").c_str(), [j](benchmark::State& state) {
      auto a = Noise(4u * j.from.w * j.from.h, 1);
      std::vector<uint8_t> b(4u * j.to.w * j.to.h);
      // Built once before the loop, so the timing covers the Scale calls and not the scaler's
      // construction.
      CKVBilinearScaler s;
      for (auto _ : state) {
        s.Scale(a.data(), 0, 0, j.from.w, j.from.h, 4 * j.from.w, b.data(), 0, 0, j.to.w, j.to.h, 4 * j.to.w);
        benchmark::DoNotOptimize(b.data());
      }
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BilinearScale32" + size + "/libyuv").c_str(),
                                 [j](benchmark::State& state) {
                                   auto a = Noise(4u * j.from.w * j.from.h, 1);
                                   std::vector<uint8_t> b(4u * j.to.w * j.to.h);
                                   for (auto _ : state) {
                                     libyuv::ARGBScale(a.data(), 4 * j.from.w, j.from.w, j.from.h, b.data(),
                                                       4 * j.to.w, j.to.w, j.to.h, libyuv::kFilterBilinear);
                                     benchmark::DoNotOptimize(b.data());
                                   }
                                 })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("ImageScale24" + size + "/ours").c_str(), [j](benchmark::State& state) {
      auto a = Noise(static_cast<size_t>(Stride24(j.from.w)) * j.from.h, 1);
      std::vector<uint8_t> b(static_cast<size_t>(Stride24(j.to.w)) * j.to.h);
      CKVImageScaler s;
      for (auto _ : state) {
        s.Scale(a.data(), j.from.w, j.from.h, 3, Stride24(j.from.w), b.data(), j.to.w, j.to.h, 3,
                Stride24(j.to.w));
        benchmark::DoNotOptimize(b.data());
      }
    })->Unit(benchmark::kMicrosecond);
    // libyuv's side takes three passes: widen to 32 bits, scale, narrow back to 24. All three are
    // timed, but the two intermediate frames are allocated beforehand, so no allocation is
    // counted.
    benchmark::RegisterBenchmark(("ImageScale24" + size + "/libyuv").c_str(), [j](benchmark::State& state) {
      auto a = Noise(static_cast<size_t>(Stride24(j.from.w)) * j.from.h, 1);
      std::vector<uint8_t> wide(4u * j.from.w * j.from.h), scaled(4u * j.to.w * j.to.h);
      std::vector<uint8_t> b(static_cast<size_t>(Stride24(j.to.w)) * j.to.h);
      for (auto _ : state) {
        libyuv::RGB24ToARGB(a.data(), Stride24(j.from.w), wide.data(), 4 * j.from.w, j.from.w, j.from.h);
        libyuv::ARGBScale(wide.data(), 4 * j.from.w, j.from.w, j.from.h, scaled.data(), 4 * j.to.w, j.to.w,
                          j.to.h, libyuv::kFilterBilinear);
        libyuv::ARGBToRGB24(scaled.data(), 4 * j.to.w, b.data(), Stride24(j.to.w), j.to.w, j.to.h);
        benchmark::DoNotOptimize(b.data());
      }
    })->Unit(benchmark::kMicrosecond);
  }
}

// A camera-like picture: smooth gradients with a little noise, as JPEG sees in practice.
std::vector<uint8_t> Picture(int w, int h) {
  std::vector<uint8_t> p(static_cast<size_t>(Stride24(w)) * h);
  std::mt19937 rng(3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Pixels are three bytes in blue, green, red order, which is what TurboSave tells TurboJPEG
      // with TJPF_BGR.
      uint8_t* q = &p[static_cast<size_t>(y) * Stride24(w) + 3 * x];
      // Blue rises from left to right and green from top to bottom, each with 0 to 7 of noise. The
      // sum wraps at 256 instead of clamping: at x = 639 of 640 the gradient is 254, and noise of
      // 7 gives 261, stored as 5. Red stays at 133 or less and never wraps.
      q[0] = static_cast<uint8_t>((x * 255 / w + rng() % 8) & 0xFF);
      q[1] = static_cast<uint8_t>((y * 255 / h + rng() % 8) & 0xFF);
      q[2] = static_cast<uint8_t>(((x + y) * 127 / (w + h) + rng() % 8) & 0xFF);
    }
  return p;
}

// TurboJPEG's save, then the same durable write as ours: a temporary file, synced, then renamed
// over the name.
void TurboSave(tjhandle tj, std::vector<uint8_t>& pixels, const Frame& f, const std::string& path) {
  // A null pointer with size 0 asks TurboJPEG to allocate the output itself, so the buffer has to
  // go back through tjFree and not free.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, pixels.data(), f.w, Stride24(f.w), f.h, TJPF_BGR, &out, &size, TJSAMP_420, 87, 0);
  // mkstemp overwrites the six X's in this string with the name it picked, which the rename below
  // then reads. The file sits beside its target because rename can't cross file systems.
  std::string temporary = path + ".XXXXXX";
  FILE* file = fdopen(mkstemp(temporary.data()), "w+b");
  std::fwrite(out, 1, size, file);
  // fsync only covers what the kernel already has, so the stdio buffer must be flushed first.
  // Renaming comes last, so that the final name never points at data that has not been synced.
  std::fflush(file);
  fsync(fileno(file));
  std::fclose(file);
  std::rename(temporary.c_str(), path.c_str());
  tjFree(out);
}

// A kernel and libyuv's counterpart in turns, rounds of each on the same frames, so that both meet
// the same load and the same caches; the ratio is printed as "x_libyuv".
void InTurns(const std::string& name, size_t bytesA, size_t bytesB, Kernel ours, Kernel reference) {
  using Clock = std::chrono::steady_clock;
  for (const Frame& f : kFrames) {
    std::string size = "/" + std::to_string(f.w) + "x" + std::to_string(f.h);
    benchmark::RegisterBenchmark((name + "AgainstLibyuv" + size).c_str(), [=](benchmark::State& state) {
      // Sixteen calls between clock readings keep the cost of reading the clock small beside the
      // work measured.
      constexpr int kRound = 16;
      auto a = Noise(bytesA * f.w * f.h + 64, 1);
      auto b = Noise(bytesB * f.w * f.h + 64, 2);
      double oursUs = 0, anchorUs = 0;
      for (auto _ : state) {
        auto start = Clock::now();
        for (int i = 0; i < kRound; ++i) {
          ours(f.w, f.h, a.data(), b.data());
          benchmark::ClobberMemory();
        }
        auto middle = Clock::now();
        for (int i = 0; i < kRound; ++i) {
          reference(f.w, f.h, a.data(), b.data());
          benchmark::ClobberMemory();
        }
        auto end = Clock::now();
        oursUs += std::chrono::duration<double, std::micro>(middle - start).count();
        anchorUs += std::chrono::duration<double, std::micro>(end - middle).count();
      }
      // One iteration runs 16 calls of each side, so the counters are divided down to a single
      // call, while the benchmark's own reported time covers all 32. With 120 us for ours and 100
      // us for libyuv, x_libyuv is 1.2; below 1 means ours is faster.
      const double n = static_cast<double>(state.iterations()) * kRound;
      state.counters["ours_us"] = oursUs / n;
      state.counters["libyuv_us"] = anchorUs / n;
      state.counters["x_libyuv"] = oursUs / anchorUs;
    })->Unit(benchmark::kMicrosecond);
  }
}

void RegisterInTurns() {
  InTurns(
      "RGB24ToRGB32", 3, 4,
      [](int w, int h, uint8_t* a, uint8_t* b) { ConvertRGB24ToRGB32(w, h, Stride24(w), a, 4 * w, b, 255); },
      [](int w, int h, uint8_t* a, uint8_t* b) { libyuv::RGB24ToARGB(a, Stride24(w), b, 4 * w, w, h); });
  // Ours mirrors in place, libyuv's 32-bit mirror from one frame into another.
  InTurns(
      "MirrorYUY2", 2, 2, [](int w, int h, uint8_t*, uint8_t* b) { MirrorRowsYUY2(w, h, b); },
      [](int w, int h, uint8_t* a, uint8_t* b) { libyuv::ARGBMirror(a, 2 * w, b, 2 * w, w / 2, h); });
}

// Counts only the calling thread's processor time: time spent blocked on the disk is left out, and
// so is work done on other threads.
double ThreadCpuMs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Our save and TurboJPEG's followed by the same durable write, in turns; the CPU they take is
// compared ("x_turbojpeg"), since the wall time follows the disk's fsync.
void RegisterJpegInTurns() {
  const Frame sizes[] = {{640, 480}, {1920, 1080}};
  // Static, so the benchmark bodies can use it without capturing it after this function has
  // returned. The directory is created at registration, even when a filter later leaves these
  // benchmarks out.
  static const std::string dir = (std::filesystem::temp_directory_path() / "imaging_bench").string();
  std::filesystem::create_directories(dir);
  for (const Frame& f : sizes) {
    std::string size = "/" + std::to_string(f.w) + "x" + std::to_string(f.h);
    benchmark::RegisterBenchmark(("JpegSaveQ87AgainstTurboJpeg" + size).c_str(), [f](benchmark::State& state) {
      auto pixels = Picture(f.w, f.h);
      // A GDI+ bitmap built over a caller's scan lines uses them in place, so pixels is declared
      // first and outlives it. TurboSave compresses the same buffer.
      Gdiplus::Bitmap bitmap(f.w, f.h, Stride24(f.w), Gdiplus::PixelFormat24bppRGB, pixels.data());
      // The class identifier of GDI+'s JPEG encoder; Save chooses the format by it and not by the
      // file's extension.
      CLSID jpeg{0x557CF401, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
      // The parameter block holds only a pointer to this value, so it must live through every
      // Save. It has to match the 87 in TurboSave for the ratio to mean anything.
      ULONG quality = 87;
      Gdiplus::EncoderParameters params{
          1, {{Gdiplus::EncoderQuality, 1, Gdiplus::EncoderParameterValueTypeLong, &quality}}};
      std::u16string ourPath = tx::FromUtf8(dir + "/turns-ours.jpg");
      std::string turboPath = dir + "/turns-turbo.jpg";
      tjhandle tj = tjInitCompress();
      double ours = 0, anchor = 0;
      for (auto _ : state) {
        const double start = ThreadCpuMs();
        if (bitmap.Save(ourPath.c_str(), &jpeg, &params) != Gdiplus::Ok) state.SkipWithError("save failed");
        const double middle = ThreadCpuMs();
        TurboSave(tj, pixels, f, turboPath);
        const double end = ThreadCpuMs();
        ours += middle - start;
        anchor += end - middle;
      }
      tjDestroy(tj);
      const double n = static_cast<double>(state.iterations());
      state.counters["ours_cpu_ms"] = ours / n;
      state.counters["turbojpeg_cpu_ms"] = anchor / n;
      state.counters["x_turbojpeg"] = ours / anchor;
    })->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

// Registration comes before RunSpecifiedBenchmarks, which applies the command line's filter to
// whatever is registered by then.
int main(int argc, char** argv) {
  RegisterKernels();
  RegisterScalers();
  RegisterInTurns();
  RegisterJpegInTurns();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
