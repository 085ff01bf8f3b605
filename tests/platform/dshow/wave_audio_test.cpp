// The silent-wave chain (Async File Source, Wave Parser, ACM Wrapper) over real wave files, and the
// DSound Audio Renderer playing what it gives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dshow/video_window.h"
#include "tests/platform/dshow/graph_helpers.h"
#include "tests/support/hresult.h"
#include "tests/support/sandbox.h"

namespace {

void Put32(std::string* s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Put16(std::string* s, uint16_t v) {
  s->push_back(static_cast<char>(v & 0xFF));
  s->push_back(static_cast<char>(v >> 8));
}

// A RIFF WAVE file of 16-bit PCM whose samples count up from 0.
std::string WaveFile(int rate, int channels, int frames, uint16_t tag = 1) {
  std::string fmt, data;
  Put16(&fmt, tag);
  Put16(&fmt, static_cast<uint16_t>(channels));
  Put32(&fmt, static_cast<uint32_t>(rate));
  Put32(&fmt, static_cast<uint32_t>(rate * channels * 2));
  Put16(&fmt, static_cast<uint16_t>(channels * 2));
  Put16(&fmt, 16);
  for (int i = 0; i < frames * channels; ++i) Put16(&data, static_cast<uint16_t>(i));
  std::string file = "RIFF";
  Put32(&file, static_cast<uint32_t>(4 + 8 + fmt.size() + 8 + data.size()));
  file += "WAVEfmt ";
  Put32(&file, static_cast<uint32_t>(fmt.size()));
  file += fmt + "data";
  Put32(&file, static_cast<uint32_t>(data.size()));
  return file + data;
}

class WaveChain {
 public:
  explicit WaveChain(const std::string& bytes, const char* name = "sound.wav") {
    path = txtest::SandboxDir() / name;
    txtest::WriteFile(path, bytes);
    EXPECT_EQ(S_OK, graph.CoCreateInstance(CLSID_FilterGraph));
    source = Create(CLSID_AsyncReader);
    parser = Create(CLSID_WAVEParser);
    acm = Create(CLSID_ACMWrapper);
    graph->AddFilter(source, u"Async File Source");
    graph->AddFilter(parser, u"Wave Parser");
    graph->AddFilter(acm, u"Audio Capture Source");
  }
  HRESULT Load() {
    CComQIPtr<IFileSourceFilter> file(source.Get());
    return file ? file->Load(tx::FromUtf8(path.string()).c_str(), nullptr) : E_NOINTERFACE;
  }
  HRESULT ConnectParser() { return graph->ConnectDirect(PinOf(source, u"Output"), FirstPin(parser, PINDIR_INPUT), nullptr); }
  static CComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION want) {
    CComPtr<IEnumPins> pins;
    filter->EnumPins(&pins);
    CComPtr<IPin> pin;
    while (pins && pins->Next(1, &pin, nullptr) == S_OK) {
      PIN_DIRECTION dir;
      pin->QueryDirection(&dir);
      if (dir == want) return pin;
      pin.Release();
    }
    return nullptr;
  }

  std::filesystem::path path;
  CComPtr<IGraphBuilder> graph;
  CComPtr<IBaseFilter> source, parser, acm;
};

TEST(WaveAudio, TheChainDeliversTheFilesSoundAndStartsAgainAtItsEnd) {
  // 0.15 s at 8 kHz stereo: the second tenth of a second runs past the end into the start.
  WaveChain chain(WaveFile(8000, 2, 1200));
  ASSERT_EQ(S_OK, chain.Load());
  ASSERT_EQ(S_OK, chain.ConnectParser());
  ASSERT_EQ(S_OK, chain.graph->ConnectDirect(WaveChain::FirstPin(chain.parser, PINDIR_OUTPUT),
                                             WaveChain::FirstPin(chain.acm, PINDIR_INPUT), nullptr));
  CCheckSink* sink = nullptr;
  CComPtr<IBaseFilter> sinkFilter = CCheckSink::Make(MEDIASUBTYPE_PCM, &sink);
  chain.graph->AddFilter(sinkFilter, u"Sink");
  ASSERT_EQ(S_OK, chain.graph->ConnectDirect(WaveChain::FirstPin(chain.acm, PINDIR_OUTPUT),
                                             WaveChain::FirstPin(sinkFilter, PINDIR_INPUT), nullptr));
  AM_MEDIA_TYPE mt = {};
  ASSERT_EQ(S_OK, WaveChain::FirstPin(sinkFilter, PINDIR_INPUT)->ConnectionMediaType(&mt));
  ASSERT_GE(mt.cbFormat, sizeof(WAVEFORMATEX));
  const auto* w = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
  EXPECT_EQ(8000u, w->nSamplesPerSec);
  EXPECT_EQ(2, w->nChannels);
  EXPECT_EQ(16, w->wBitsPerSample);
  FreeMediaType(mt);

  CComQIPtr<IMediaControl> control(chain.graph.Get());
  ASSERT_HR_OK(control->Run());
  ASSERT_TRUE(WaitUntil([&] { return sink->rendered >= 2; }));
  control->Stop();
  // The second buffer: frames 800 to 1199, then frames 0 to 399 again.
  const std::vector<BYTE> last = sink->Last();
  ASSERT_EQ(800u * 4, last.size());
  auto sampleAt = [&](size_t i) { return static_cast<uint16_t>(last[i * 2] | (last[i * 2 + 1] << 8)); };
  EXPECT_EQ(1600, sampleAt(0));
  EXPECT_EQ(2399, sampleAt(799));
  EXPECT_EQ(0, sampleAt(800));
}

TEST(WaveAudio, AMissingOrMalformedFileIsRefused) {
  {
    WaveChain chain(WaveFile(8000, 1, 800));
    std::filesystem::remove(chain.path);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), chain.Load());
  }
  const std::string good = WaveFile(8000, 1, 800);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"not RIFF", "RIFX" + good.substr(4)},
      {"not WAVE", good.substr(0, 8) + "AVI " + good.substr(12)},
      {"float samples", WaveFile(8000, 1, 800, 3)},
      {"data past the end", good.substr(0, good.size() - 10)},
      {"no data chunk", good.substr(0, 36)},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WaveChain chain(c.bytes, "bad.wav");
    ASSERT_EQ(S_OK, chain.Load());
    EXPECT_EQ(static_cast<HRESULT>(0x8004022FL), chain.ConnectParser());
  }
}

TEST(WaveAudio, TheDSoundRendererPlaysPcmToTimeAndStops) {
  WaveChain chain(WaveFile(22050, 1, 22050));
  CComPtr<IBaseFilter> renderer = Create(CLSID_DSoundRender);
  chain.graph->AddFilter(renderer, u"DSound Audio Renderer");
  ASSERT_EQ(S_OK, chain.Load());
  ASSERT_EQ(S_OK, chain.ConnectParser());
  ASSERT_EQ(S_OK, chain.graph->ConnectDirect(WaveChain::FirstPin(chain.parser, PINDIR_OUTPUT),
                                             WaveChain::FirstPin(chain.acm, PINDIR_INPUT), nullptr));
  ASSERT_EQ(S_OK, chain.graph->ConnectDirect(WaveChain::FirstPin(chain.acm, PINDIR_OUTPUT),
                                             WaveChain::FirstPin(renderer, PINDIR_INPUT), nullptr));
  CComQIPtr<IMediaControl> control(chain.graph.Get());
  ASSERT_HR_OK(control->Run());
  OAFilterState state = State_Stopped;
  EXPECT_EQ(S_OK, control->GetState(5000, &state));
  EXPECT_EQ(State_Running, state);
  tx::Clock::SleepFor(std::chrono::milliseconds(300));
  EXPECT_EQ(S_OK, control->Stop());

  // It takes PCM only.
  CComPtr<IPin> in = WaveChain::FirstPin(renderer, PINDIR_INPUT);
  CMediaType floatType;
  floatType.SetType(&MEDIATYPE_Audio);
  floatType.SetSubtype(&MEDIASUBTYPE_PCM);
  floatType.SetFormatType(&FORMAT_WaveFormatEx);
  auto* w = reinterpret_cast<WAVEFORMATEX*>(floatType.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  *w = WAVEFORMATEX{3, 1, 22050, 88200, 4, 32, 0};
  EXPECT_NE(S_OK, in->QueryAccept(&floatType));
}

}  // namespace
