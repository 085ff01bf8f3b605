// Rendering every thumbnail of one effect room at 62x46 over a 640x480 camera frame, by the
// effect decoder, beside one full-size render of a single effect by the same effect runtime.
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Interfaces/IKVFxDec.h"
#include "outside/FxRuntime/effect.h"
#include "platform/base/base.h"
#include "platform/kernel/kernel.h"

namespace {

// Ends in a slash, so that a room or an effect's path is simply appended to it.
const std::string kEffects = std::string(TX_SOURCE_DIR_DEFAULT) + "/data/Effects/";

// An opaque gradient that is the same in every run, as 0xAARRGGBB: red grows to the right up to
// 213, green downwards up to 239, blue stays at 0x60. The pixel at x = 300, y = 100 has red 100
// and green 50, which makes 0xFF643260.
std::vector<uint32_t> Camera() {
  std::vector<uint32_t> pixels(640 * 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      pixels[static_cast<size_t>(y) * 640 + x] = 0xFF000000u | (x / 3) << 16 | (y / 2) << 8 | 0x60;
  return pixels;
}

// Callback for EnumEffects: the context is the address of the caller's int, which goes up by one
// with each call.
void Count(IKVFxEffectEntry*, LPVOID context) {
  ++*static_cast<int*>(context);
}

// Measures a decoder obtained through the library's exported create function. A library that does
// not load leaves the function pointer null, and both cases end in the same skip.
void BM_RoomThumbnails(benchmark::State& state, const char* room) {
  HMODULE module = LoadLibraryW(tx::FromUtf8(TX_FXDEC_LIBRARY).c_str());
  auto create =
      module ? reinterpret_cast<PFN_KVFxDecCreateInstance>(GetProcAddress(module, "KVFxDecCreateInstance"))
             : nullptr;
  void* object = nullptr;
  if (!create || FAILED(create(IID_IKVFxDec, &object))) {
    state.SkipWithError("no effect decoder");
    return;
  }
  auto* decoder = static_cast<IKVFxDec*>(object);
  int count = 0;
  decoder->EnumEffects(tx::FromUtf8(kEffects + room).c_str(), Count, &count, nullptr);
  // The thumbnail size is set before the first render, so the warm-up and the measured passes make
  // the same 62x46 pictures.
  KVFxIconStyle style = {u"SmallIM_Icon", 62, 46};
  decoder->SetIconStyle(&style);
  std::vector<uint32_t> camera = Camera();
  decoder->RenderThumbnails(640, 480, camera.data(), 0);  // the pictures are loaded at the first
  for (auto _ : state) decoder->RenderThumbnails(640, 480, camera.data(), 0);
  // One pass renders the whole room, so its time is read against this count: 500 us for 10 effects
  // is 50 us each.
  state.counters["effects"] = count;
  // The decoder's code lives in the library, so it is released before the library is let go.
  decoder->Release();
  FreeLibrary(module);
}

void BM_FullSizeEffect(benchmark::State& state, const char* effect) {
  std::optional<fx::LoadedEffect> loaded = fx::LoadEffect(kEffects + effect, 0);
  if (!loaded) {
    state.SkipWithError("no effect");
    return;
  }
  std::vector<uint32_t> camera = Camera();
  fx::Image image;
  for (auto _ : state) {
    // The camera frame is read anew in each pass, so that the effect starts from the same picture
    // and not from its own last result. The reading is part of the measured time; 640 * 4 is the
    // length of a row in bytes.
    fx::ReadPixels(camera.data(), 640, 480, 640 * 4, 2, image);
    fx::Apply(*loaded, image, 0);
    benchmark::DoNotOptimize(image.pixels.data());
  }
}

// Mean elapsed seconds for one frame, with the same read and apply steps as BM_FullSizeEffect. The
// count must not be zero, as it is the divisor.
double SecondsPerFrame(fx::LoadedEffect& effect, const std::vector<uint32_t>& camera, int frames) {
  fx::Image image;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) {
    fx::ReadPixels(camera.data(), 640, 480, 640 * 4, 2, image);
    fx::Apply(effect, image, 0);
    benchmark::DoNotOptimize(image.pixels.data());
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
}

// A colour effect at 640x480 beside the swirl in the same run: "x_swirl" is their ratio.
void BM_ColourEffect(benchmark::State& state, const char* effect) {
  std::optional<fx::LoadedEffect> colour = fx::LoadEffect(kEffects + effect, 0);
  std::optional<fx::LoadedEffect> swirl = fx::LoadEffect(kEffects + "Distortion/Swirl.fx", 0);
  if (!colour || !swirl) {
    state.SkipWithError("no effect");
    return;
  }
  std::vector<uint32_t> camera = Camera();
  double ours = 0, anchor = 0;
  for (auto _ : state) {
    // The two effects take turns, 20 frames each, so that a change in the machine's speed during
    // the run touches both and mostly drops out of the ratio.
    ours += SecondsPerFrame(*colour, camera, 20);
    anchor += SecondsPerFrame(*swirl, camera, 20);
  }
  state.counters["x_swirl"] = ours / anchor;
  // Each pass added one per-frame mean, so the sum is divided by the number of passes: 0.01 s over
  // 5 passes is 0.002 s, shown as 2000.
  state.counters["swirl_us"] = anchor / static_cast<double>(state.iterations()) * 1e6;
}

// The second argument only names the case in the report; the third is the room's folder below
// kEffects.
BENCHMARK_CAPTURE(BM_RoomThumbnails, Emotion, "Emotion")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RoomThumbnails, Frame, "Frame")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RoomThumbnails, General, "General")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RoomThumbnails, Distortion, "Distortion")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FullSizeEffect, Swirl, "Distortion/Swirl.fx")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FullSizeEffect, Sepia, "General/Sepia.fx")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FullSizeEffect, Frame, "Frame/Gold/Gold.fx")->Unit(benchmark::kMicrosecond);
// The time reported for these cases covers 40 frames a pass, 20 of them the swirl's; the cost of
// the effect itself is in x_swirl.
BENCHMARK_CAPTURE(BM_ColourEffect, BlackWhite, "General/BlackWhite.fx")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ColourEffect, Cool, "General/Cool.fx")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ColourEffect, Negative, "General/Negative.fx")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ColourEffect, NightVision, "General/NightVision.fx")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ColourEffect, PopArt, "General/PopArt.fx")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ColourEffect, Sepia, "General/Sepia.fx")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ColourEffect, Vintage, "General/Vintage.fx")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ColourEffect, Warm, "General/Warm.fx")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
