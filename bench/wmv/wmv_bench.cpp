// Encoding 300 frames of 640x480 with 10 s of stereo sound to WMV2/WMA2 in ASF: our writer against
// the ffmpeg command-line tool fed the same raw frames and samples, in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Interfaces/IKVWMVDump.h"
#include "KVFxRec/GraphUtility.h"
#include "KVWMVDump/KVWMVDump.h"
#include "platform/base/wstr.h"
#include "platform/com/com_ptr.h"
#include "platform/wm/asf_file_writer.h"
#include "platform/wm/codecs.h"
#include "tests/platform/wm/push_source.h"

namespace {

// The 300 frames cycle through 30 pictures of 921,600 bytes each, which holds about 28 MB in
// memory instead of 276 MB.
constexpr int kWidth = 640, kHeight = 480, kFrames = 300, kDistinct = 30;
// Times are in units of 100 ns, so this is one thirtieth of a second, rounded down.
constexpr REFERENCE_TIME kFrame = 333333;
constexpr int kRate = 44100, kChannels = 2, kAudioChunk = 4410;  // 100 ms

// Bottom-up BGR24 frames, rows of 1920 bytes (already a multiple of 4).
const std::vector<std::vector<unsigned char>>& Frames() {
  static const auto frames = [] {
    std::vector<std::vector<unsigned char>> f(kDistinct, std::vector<unsigned char>(kWidth * 3 * kHeight));
    for (int i = 0; i < kDistinct; ++i)
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          unsigned char* p = &f[i][(y * kWidth + x) * 3];
          // The casts wrap at 256, so x = 300 in picture 0 gives 44. From one picture to the next
          // the blue ramp moves 4 columns and the green one 2 rows, which gives the encoder
          // motion, while the XOR adds fine detail.
          p[0] = static_cast<unsigned char>(x + 4 * i);
          p[1] = static_cast<unsigned char>(y + 2 * i);
          p[2] = static_cast<unsigned char>((x ^ y) + i);
        }
    return f;
  }();
  return frames;
}

// A 440 Hz tone, the same in both channels, stored interleaved: 300 * 44100 / 30 = 441,000 samples
// per channel, which is 10 s and exactly 100 chunks of kAudioChunk.
const std::vector<int16_t>& Pcm() {
  static const auto pcm = [] {
    std::vector<int16_t> s(static_cast<size_t>(kFrames) * kRate / 30 * kChannels);
    for (size_t i = 0; i < s.size() / kChannels; ++i)
      for (int c = 0; c < kChannels; ++c)
        s[i * kChannels + c] =
            static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / kRate));
    return s;
  }();
  return pcm;
}

// The process id in the name keeps runs going on at the same time from writing to each other's
// files.
std::string TempPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir ? dir : "/tmp") + "/wmv_bench_" + std::to_string(getpid()) + "_" + name;
}

// Drives the writer directly, with no filter graph. Opening and closing lie inside the loop, so
// the cost of starting and finishing the file counts too.
void BM_AsfFileWriter(benchmark::State& state) {
  const auto& frames = Frames();
  const auto& pcm = Pcm();
  const std::string out = TempPath("writer.wmv");
  for (auto _ : state) {
    tx::wm::AsfFileWriter w;
    tx::wm::VideoStream v;
    v.source = {tx::wm::PixelFormat::RGB24, kWidth, kHeight, false};
    v.target = {MAKEFOURCC('W', 'M', 'V', '2'), kWidth, kHeight, 694000, kFrame, 0, 100000000};
    tx::wm::AudioStream a;
    a.source = {kRate, kChannels, 16};
    a.target = {WAVE_FORMAT_WMAUDIO2, kRate, kChannels, 192240};
    if (FAILED(w.Open(out, v, a))) state.SkipWithError("open failed");
    size_t sample = 0;
    for (int i = 0; i < kFrames; ++i) {
      const REFERENCE_TIME t = i * kFrame;
      // Sends every chunk that starts no later than this frame, which keeps sound and picture
      // interleaved by time. Here sample counts per channel: chunk 0 goes with frame 0, while
      // chunk 1 starts at 1,000,000 and so waits for frame 4 (1,333,332), as frame 3 is at
      // 999,999. The last chunk starts at 99,000,000, before the last frame, so all the sound is
      // sent.
      while (static_cast<REFERENCE_TIME>(sample) * 10000000 / kRate <= t && sample * kChannels < pcm.size()) {
        w.WriteAudio(reinterpret_cast<const BYTE*>(&pcm[sample * kChannels]), kAudioChunk * kChannels * 2,
                     static_cast<REFERENCE_TIME>(sample) * 10000000 / kRate);
        sample += kAudioChunk;
      }
      w.WriteVideo(frames[i % kDistinct].data(), frames[i % kDistinct].size(), t);
    }
    w.Close();
  }
  unlink(out.c_str());
  state.SetItemsProcessed(state.iterations() * kFrames);
}

// The whole recording path: a camera and a microphone into KVWMVDump's pins, its pools, the inner
// graph and the WM ASF Writer.
void BM_KVWMVDump(benchmark::State& state) {
  const auto& frames = Frames();
  const auto& pcm = Pcm();
  const std::string out = TempPath("dump.wmv");
  for (auto _ : state) {
    CComPtr<IGraphBuilder> graph;
    graph.CoCreateInstance(CLSID_FilterGraph);
    HRESULT hr = S_OK;
    CComPtr<IKVWMVDump> dump;
    // A new object starts without a reference, as is usual for DirectShow base classes; this query
    // takes the first one, and dump then owns the object.
    KVWMVDump::CreateInstance(nullptr, &hr)
        ->NonDelegatingQueryInterface(IID_IKVWMVDump, reinterpret_cast<void**>(&dump));
    CComQIPtr<IBaseFilter> filter(dump.Get());
    auto* camera = wmtest::PushSource::Video(kWidth, kHeight);
    auto* microphone = wmtest::PushSource::Audio(kRate, kChannels);
    graph->AddFilter(filter, u"Writer");
    graph->AddFilter(camera->Filter(), u"Camera");
    graph->AddFilter(microphone->Filter(), u"Microphone");
    ConnectFilterPinsByName(graph, u"Camera", nullptr, u"Writer", u"Video", TRUE, nullptr);
    ConnectFilterPinsByName(graph, u"Microphone", nullptr, u"Writer", u"Audio", TRUE, nullptr);
    // The graph is already running when the profile is set and the policy switched to sending. The
    // profile has to come first, since the switch is what starts the recording.
    RunGraph(graph);
    KVWMVDumpProfile profile{};
    lstrcpynW(profile.wszOutputFileName, tx::FromUtf8(out).c_str(), 260);
    profile.dwProfileKind = profile.dwProfileFlag = 1;
    profile.nOutputWidth = kWidth;
    profile.nOutputHeight = kHeight;
    profile.dwVBitrate = 694000;
    profile.dwVFrameRate = 30;
    profile.dwABitrate = 192240;
    profile.dwASampleRate = kRate;
    profile.dwAChannels = kChannels;
    dump->SetProfile(&profile);
    if (FAILED(dump->SetDeliveryPolicy(KWMD_SEND))) state.SkipWithError("recording did not start");
    size_t sample = 0;
    // Push takes a whole vector, so each piece of sound is copied into this one: 4410 * 2 * 2 =
    // 17,640 bytes, matching the 1,000,000 units between its start and stop times.
    std::vector<unsigned char> chunk(kAudioChunk * kChannels * 2);
    for (int i = 0; i < kFrames; ++i) {
      const REFERENCE_TIME t = i * kFrame;
      while (static_cast<REFERENCE_TIME>(sample) * 10000000 / kRate <= t && sample * kChannels < pcm.size()) {
        std::memcpy(chunk.data(), &pcm[sample * kChannels], chunk.size());
        const REFERENCE_TIME a = static_cast<REFERENCE_TIME>(sample) * 10000000 / kRate;
        microphone->Stream()->Push(chunk, a, a + 1000000);
        sample += kAudioChunk;
      }
      camera->Stream()->Push(frames[i % kDistinct], t, t + kFrame);
    }
    // Teardown mirrors the start: sending ends while the graph still runs, then the graph is
    // stopped and emptied. The camera and microphone are raw pointers, so they are released by
    // hand, after the graph.
    dump->SetDeliveryPolicy(KWMD_BLOCK);
    StopGraph(graph);
    ClearGraph(graph);
    filter.Release();
    dump.Release();
    graph.Release();
    camera->Release();
    microphone->Release();
  }
  unlink(out.c_str());
  state.SetItemsProcessed(state.iterations() * kFrames);
}

// The pictures go through the tool's standard input, which can carry just one of the two streams,
// so the sound is put in a file before the timing starts.
void BM_FfmpegCli(benchmark::State& state) {
  const auto& frames = Frames();
  const auto& pcm = Pcm();
  const std::string audio = TempPath("audio.raw"), out = TempPath("cli.wmv");
  FILE* f = std::fopen(audio.c_str(), "wb");
  std::fwrite(pcm.data(), sizeof(int16_t), pcm.size(), f);
  std::fclose(f);
  // The same work: bottom-up BGR24 in (hence vflip), WMV2 at 694 kbit/s, key frames every 10 s,
  // WMA2 at 192 kbit/s.
  const std::string command =
      "ffmpeg -v error -y -f rawvideo -pix_fmt bgr24 -s 640x480 -r 30 -i pipe:0 -f s16le -ar 44100 -ac 2 "
      "-i " +
      audio + " -vf vflip -c:v wmv2 -b:v 694k -g 300 -c:a wmav2 -b:a 192240 -f asf " + out;
  // Each iteration starts a new process, so the tool's start-up is part of its time.
  for (auto _ : state) {
    FILE* p = popen(command.c_str(), "w");
    if (!p) state.SkipWithError("ffmpeg did not start");
    // These writes block while the pipe is full, so the tool's reading sets the pace.
    for (int i = 0; i < kFrames; ++i)
      std::fwrite(frames[i % kDistinct].data(), 1, frames[i % kDistinct].size(), p);
    // Waits for the tool to finish the file, without which the end of the encoding would go
    // unmeasured, and yields its exit status.
    if (pclose(p) != 0) state.SkipWithError("ffmpeg failed");
  }
  unlink(audio.c_str());
  unlink(out.c_str());
  state.SetItemsProcessed(state.iterations() * kFrames);
}

}  // namespace

// The count is fixed at three because one iteration already encodes 10 s of material. Wall time
// takes in work done on other threads and in the ffmpeg process.
BENCHMARK(BM_AsfFileWriter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_KVWMVDump)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FfmpegCli)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_MAIN();
