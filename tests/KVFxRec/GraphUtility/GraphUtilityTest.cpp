/*
 * Checks the filter-graph and media-profile helpers through their results alone: return codes,
 * reference counts, the filters left in a graph and the formats stored in a profile. Graph tests
 * build a real filter graph around a pushed video source and let the fixture take it down in a
 * fixed order. Profile tests read the stored stream configurations back instead of relying on the
 * helper's success code. Audio selection runs against a fake codec list that tags each format with
 * its index, so a test can name the format that won.
 */
#include "KVFxRec/GraphUtility.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/com/com_ptr.h"
#include "tests/platform/wm/push_source.h"
#include "tests/support/hresult.h"

namespace {

// Owns the graph and one reference to the camera. The camera's own reference keeps the source
// alive after the graph has dropped the filter, so a test may clear the graph and still destroy
// this object normally.
struct Graph {
  CComPtr<IGraphBuilder> graph;
  wmtest::PushSource* camera = wmtest::PushSource::Video(64, 48);
  // Uses EXPECT because the fatal ASSERT macros return from the function and cannot be used in a
  // constructor. After a failure here the test body still runs.
  Graph() {
    EXPECT_EQ(S_OK, graph.CoCreateInstance(CLSID_FilterGraph));
    EXPECT_EQ(S_OK, graph->AddFilter(camera->Filter(), u"Camera"));
  }
  // The order matters: ClearGraph refuses a running graph, so the stop comes first. The graph is
  // released before the camera gives up its last own reference.
  ~Graph() {
    StopGraph(graph);
    ClearGraph(graph);
    graph.Release();
    camera->Release();
  }
  // Counts with a fresh enumerator on each call, so the number reflects the graph at that moment.
  // Next hands out a reference with each filter, which is dropped at once so that counting leaves
  // reference counts as they were.
  int FilterCount() {
    CComPtr<IEnumFilters> e;
    graph->EnumFilters(&e);
    int n = 0;
    IBaseFilter* f = nullptr;
    while (e->Next(1, &f, nullptr) == S_OK) {
      f->Release();
      ++n;
    }
    return n;
  }
};

// Release returns the count left after it, so an AddRef and Release pair reads the present count
// without changing it. The number is meaningful only while nothing else takes or drops references.
ULONG RefCount(IUnknown* p) {
  p->AddRef();
  return p->Release();
}

// Asks for the size first, then for the data. The buffer holds the WM_MEDIA_TYPE and, behind it,
// the format block that pbFormat points into. Callers must therefore keep the vector alive while
// they read the format; a copy of the vector would still point into the old storage.
std::vector<BYTE> MediaTypeOf(IWMStreamConfig* config) {
  CComQIPtr<IWMMediaProps> props(config);
  DWORD cb = 0;
  props->GetMediaType(nullptr, &cb);
  std::vector<BYTE> buffer(cb);
  props->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data()), &cb);
  return buffer;
}

// A profile manager whose codec information lists audio formats of the test's choosing.
class FakeCodecs final : public IWMProfileManager, public IWMCodecInfo {
 public:
  // The defaults match the request that Chosen makes, so a test spells out only the fields it
  // varies. The rate is in bytes per second, while requests are in bits per second: 24,000 here
  // answers a request for 192,000.
  struct Format {
    DWORD avgBytes;
    WORD blockAlign;
    WORD tag = WAVE_FORMAT_WMAUDIO2;
    DWORD rate = 44100;
    WORD channels = 2;
  };
  // The real manager supplies genuine profiles and stream configurations; only the codec listing
  // is made up.
  explicit FakeCodecs(std::vector<Format> formats) : m_formats(std::move(formats)) {
    WMCreateProfileManager(&m_real);
  }
  // Both bases derive from IUnknown, so the identity has to be fixed to one of them, here the
  // profile manager. No reference is counted, in keeping with the constant AddRef and Release.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IWMCodecInfo) {
      *ppv = static_cast<IWMCodecInfo*>(this);
      return S_OK;
    }
    if (riid == IID_IUnknown || riid == IID_IWMProfileManager) {
      *ppv = static_cast<IWMProfileManager*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  // The counts are constants because the object lives on the test's stack: no Release may delete
  // it, and it must outlive whatever holds a pointer to it.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateEmptyProfile(WMT_VERSION v, IWMProfile** p) override {
    return m_real->CreateEmptyProfile(v, p);
  }
  // The profile-loading calls answer E_NOTIMPL, so a helper that came to depend on one of them
  // would see a failure here.
  HRESULT LoadProfileByID(REFGUID, IWMProfile**) override { return E_NOTIMPL; }
  HRESULT LoadProfileByData(LPCWSTR, IWMProfile**) override { return E_NOTIMPL; }
  HRESULT SaveProfile(IWMProfile*, WCHAR*, DWORD*) override { return E_NOTIMPL; }
  HRESULT GetSystemProfileCount(DWORD*) override { return E_NOTIMPL; }
  HRESULT LoadSystemProfile(DWORD, IWMProfile**) override { return E_NOTIMPL; }
  // One audio codec and none of another type, so the whole format list belongs to codec index 0.
  HRESULT GetCodecInfoCount(REFGUID type, DWORD* count) override {
    *count = type == WMMEDIATYPE_Audio ? 1 : 0;
    return S_OK;
  }
  HRESULT GetCodecFormatCount(REFGUID, DWORD, DWORD* count) override {
    *count = static_cast<DWORD>(m_formats.size());
    return S_OK;
  }
  // Each format carries its index in one extra byte, so the test can tell which one was chosen.
  HRESULT GetCodecFormat(REFGUID, DWORD, DWORD j, IWMStreamConfig** config) override {
    // A stream configuration comes from a profile, so a throwaway one creates it. The stream is
    // never added to that profile; the reference goes to the caller through config.
    CComPtr<IWMProfile> scratch;
    m_real->CreateEmptyProfile(WMT_VER_7_0, &scratch);
    scratch->CreateNewStream(WMMEDIATYPE_Audio, config);
    const Format& f = m_formats[j];
    // One byte longer than the header. The trailing 1 in the initializer below is cbSize, which
    // declares that byte as part of the format. The index is stored as a BYTE, so a list may hold
    // up to 256 formats.
    BYTE block[sizeof(WAVEFORMATEX) + 1];
    WAVEFORMATEX w{f.tag, f.channels, f.rate, f.avgBytes, f.blockAlign, 16, 1};
    std::memcpy(block, &w, sizeof w);
    block[sizeof w] = static_cast<BYTE>(j);
    WM_MEDIA_TYPE mt{};
    mt.majortype = WMMEDIATYPE_Audio;
    mt.subtype = FourccGuid(f.tag);
    mt.formattype = WMFORMAT_WaveFormatEx;
    mt.cbFormat = sizeof block;
    mt.pbFormat = block;
    CComQIPtr<IWMMediaProps>(*config)->SetMediaType(&mt);
    return S_OK;
  }

 private:
  std::vector<Format> m_formats;
  CComPtr<IWMProfileManager> m_real;
};

// The extra byte of the chosen format, or -1 when the call failed.
int Chosen(FakeCodecs& codecs, DWORD bitrate, BOOL preferSmall, HRESULT* hr = nullptr) {
  // A new empty profile for each call, so the stream added by the helper can be fetched as number
  // 1 and no earlier choice is in the way.
  CComPtr<IWMProfile> profile;
  codecs.CreateEmptyProfile(WMT_VER_7_0, &profile);
  HRESULT result =
      AddAudioStreamConfig(WAVE_FORMAT_WMAUDIO2, bitrate, 44100, 2, preferSmall, profile, &codecs);
  if (hr) *hr = result;
  if (FAILED(result)) return -1;
  CComPtr<IWMStreamConfig> stream;
  profile->GetStreamByNumber(1, &stream);
  auto mt = MediaTypeOf(stream);
  const auto* type = reinterpret_cast<const WM_MEDIA_TYPE*>(mt.data());
  // pbFormat points into mt, which is still alive here. The byte just past the header is the index
  // GetCodecFormat wrote, so the fourth format listed returns 3.
  return type->pbFormat[sizeof(WAVEFORMATEX)];
}

}  // namespace

// A missing graph gives E_POINTER here, unlike the E_FAIL of the run, pause and stop helpers. The
// two filters are connected before the run so that there is a stream to run; the refused clear
// must leave both in place, and the same call succeeds once the graph is stopped.
TEST(GraphUtility, ClearGraphRemovesEveryFilterOfAStoppedGraphOnly) {
  EXPECT_EQ(E_POINTER, ClearGraph(nullptr));
  Graph g;
  ASSERT_EQ(S_OK, AddFilterByCLSID(g.graph, CLSID_NullRenderer, u"Null Renderer"));
  ASSERT_EQ(S_OK, ConnectFilterPins(g.graph, u"Camera", nullptr, u"Null Renderer", GUID_NULL, TRUE, nullptr));
  ASSERT_EQ(S_OK, RunGraph(g.graph));
  EXPECT_EQ(E_FAIL, ClearGraph(g.graph));
  EXPECT_EQ(2, g.FilterCount()) << "a running graph keeps its filters";
  ASSERT_EQ(S_OK, StopGraph(g.graph));
  EXPECT_EQ(S_OK, ClearGraph(g.graph));
  EXPECT_EQ(0, g.FilterCount());
}

// A missing graph, a missing name and a class that cannot be created all give the same E_FAIL, so
// a caller cannot tell them apart by the code.
TEST(GraphUtility, FiltersAreAddedAndFoundByName) {
  Graph g;
  EXPECT_EQ(E_FAIL, AddFilterByCLSID(nullptr, CLSID_NullRenderer, u"x"));
  EXPECT_EQ(E_FAIL, AddFilterByCLSID(g.graph, CLSID_NullRenderer, nullptr));
  EXPECT_EQ(E_FAIL, AddFilterByCLSID(g.graph, GUID_NULL, u"Nothing")) << "a class that cannot be created";
  ASSERT_EQ(S_OK, AddFilterByCLSID(g.graph, CLSID_NullRenderer, u"Null Renderer"));

  IBaseFilter* filter = nullptr;
  ASSERT_EQ(S_OK, FindFilterInterface(g.graph, u"Null Renderer", IID_IBaseFilter,
                                      reinterpret_cast<void**>(&filter)));
  // Read while the reference from the lookup is still held. After the Release the pointer stays
  // usable only because the graph holds the filter, and the count must be exactly one lower.
  const ULONG held = RefCount(filter);
  filter->Release();
  EXPECT_EQ(held - 1, RefCount(filter)) << "one reference was handed out";
  IMediaFilter* media = nullptr;
  ASSERT_EQ(S_OK, FindFilterInterface(g.graph, u"Null Renderer", IID_IMediaFilter,
                                      reinterpret_cast<void**>(&media)));
  media->Release();
  void* none = nullptr;
  EXPECT_HR_FAILED(FindFilterInterface(g.graph, u"Nobody", IID_IBaseFilter, &none));
  EXPECT_EQ(E_FAIL, FindFilterInterface(g.graph, nullptr, IID_IBaseFilter, &none));

  EXPECT_EQ(E_FAIL, RemoveFilterByName(g.graph, u"Nobody"));
  EXPECT_EQ(S_OK, RemoveFilterByName(g.graph, u"Null Renderer"));
  EXPECT_EQ(1, g.FilterCount());
}

// An Infinite Tee offers a further output pin once its existing ones are connected. With one
// renderer attached, the plain search and the search for a free pin must therefore return
// different pins.
TEST(GraphUtility, FindPinSkipsConnectedPinsWhenAskedForFreeOnes) {
  Graph g;
  ASSERT_EQ(S_OK, AddFilterByCLSID(g.graph, CLSID_InfTee, u"Infinite Tee(Video)"));
  ASSERT_EQ(S_OK, AddFilterByCLSID(g.graph, CLSID_NullRenderer, u"Renderer 1"));
  ASSERT_EQ(S_OK,
            ConnectFilters(g.graph, u"Camera", GUID_NULL, u"Infinite Tee(Video)", GUID_NULL, TRUE, nullptr));
  ASSERT_EQ(S_OK, ConnectFilterPinsByName(g.graph, u"Infinite Tee(Video)", nullptr, u"Renderer 1", nullptr,
                                          TRUE, nullptr, TRUE));
  CComPtr<IPin> first, free;
  ASSERT_EQ(S_OK, FindFilterPin(g.graph, u"Infinite Tee(Video)", PINDIR_OUTPUT, GUID_NULL, &first, FALSE));
  ASSERT_EQ(S_OK, FindFilterPin(g.graph, u"Infinite Tee(Video)", PINDIR_OUTPUT, GUID_NULL, &free, TRUE));
  EXPECT_NE(first.Get(), free.Get());
  CComPtr<IPin> peer;
  // ConnectedTo fails on a pin without a peer, which proves that the pin found is really free and
  // not merely another one.
  EXPECT_HR_FAILED(free->ConnectedTo(&peer));
  CComPtr<IPin> audio;
  EXPECT_EQ(E_FAIL, FindFilterPin(g.graph, u"Camera", PINDIR_OUTPUT, MEDIATYPE_Audio, &audio))
      << "decided by the type the pin lists first";
  EXPECT_EQ(E_FAIL,
            ConnectFilterPins(g.graph, u"Camera", nullptr, u"Nobody", MEDIATYPE_Video, TRUE, nullptr));
}

TEST(GraphUtility, ControlFunctionsRefuseAMissingGraph) {
  EXPECT_EQ(E_FAIL, RunGraph(nullptr));
  EXPECT_EQ(E_FAIL, PauseGraph(nullptr));
  EXPECT_EQ(E_FAIL, StopGraph(nullptr));
  // Not initialized, since the first call must fail on the missing graph; the value is read only
  // after the second call has succeeded.
  OAFilterState state;
  EXPECT_EQ(E_FAIL, GetGraphState(nullptr, 0, &state));
  Graph g;
  ASSERT_EQ(S_OK, PauseGraph(g.graph));
  ASSERT_EQ(S_OK, GetGraphState(g.graph, 100, &state));
  EXPECT_EQ(State_Paused, state);
}

// Registration must hold exactly one reference, and removal must give back exactly that one. The
// second removal with the same cookie must not release again, or the count would fall below its
// starting value.
TEST(GraphUtility, RunningObjectTableKeepsTheGraphAliveWhileRegistered) {
  CComPtr<IGraphBuilder> graph;
  ASSERT_EQ(S_OK, graph.CoCreateInstance(CLSID_FilterGraph));
  const ULONG before = RefCount(graph);
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, AddGraphToRot(graph, &cookie));
  EXPECT_NE(0u, cookie);
  EXPECT_EQ(before + 1, RefCount(graph));
  RemoveGraphFromRot(cookie);
  EXPECT_EQ(before, RefCount(graph));
  RemoveGraphFromRot(cookie);  // once only
  EXPECT_EQ(before, RefCount(graph));
}

TEST(GraphUtility, CustomProfilesNumberTheirStreams) {
  const AudioStreamParams audio = {192240, WAVE_FORMAT_WMAUDIO2, 44100, 2};
  const VideoStreamParams video[2] = {{MAKEFOURCC('W', 'M', 'V', '2'), 500000, 240, 320, 30, 0, 10},
                                      {MAKEFOURCC('W', 'M', 'V', '2'), 250000, 120, 160, 15, 50, 4}};
  const ScriptStreamParams script = {1000};
  struct Case {
    const AudioStreamParams* audio;
    const ScriptStreamParams* script;
    DWORD videos;
    std::vector<WORD> numbers;
    DWORD mutexes;
  };
  // Number 1 is kept for audio, so video starts at 2 even without sound. Script takes the number
  // after the last video: with audio and two videos it gets 4. A mutual exclusion appears only in
  // the rows with two videos.
  const Case cases[] = {
      {nullptr, nullptr, 1, {2}, 0},      {&audio, nullptr, 1, {1, 2}, 0},
      {&audio, nullptr, 2, {1, 2, 3}, 1}, {&audio, &script, 2, {1, 2, 3, 4}, 1},
      {&audio, nullptr, 0, {1}, 0},
  };
  for (const auto& c : cases) {
    CComPtr<IWMProfile> profile;
    ASSERT_EQ(S_OK, CreateCustomProfile(c.audio, c.script, c.videos, video, &profile)) << c.numbers.size();
    DWORD count = 0;
    profile->GetStreamCount(&count);
    // Fatal, because the loop below indexes the expected numbers by the stream count.
    ASSERT_EQ(c.numbers.size(), count);
    for (DWORD i = 0; i < count; ++i) {
      CComPtr<IWMStreamConfig> s;
      profile->GetStream(i, &s);
      WORD number = 0;
      s->GetStreamNumber(&number);
      EXPECT_EQ(c.numbers[i], number);
    }
    DWORD mutexes = 0;
    profile->GetMutualExclusionCount(&mutexes);
    EXPECT_EQ(c.mutexes, mutexes);
    DWORD cch = 0;
    profile->GetName(nullptr, &cch);
    // The reported length includes the terminating zero, so the string is made one shorter and the
    // terminator lands on the string's own.
    std::u16string name(cch - 1, 0);
    profile->GetName(name.data(), &cch);
    EXPECT_EQ(u"Custom Profile", name);
  }
  CComPtr<IWMProfile> none;
  // The count of 64 is refused although the array passed holds only two entries, so it has to be
  // judged before the entries are read.
  EXPECT_EQ(E_INVALIDARG, CreateCustomProfile(&audio, nullptr, 64, video, &none));
  EXPECT_EQ(E_INVALIDARG, CreateCustomProfile(&audio, nullptr, 1, nullptr, &none));
  EXPECT_EQ(E_INVALIDARG, CreateCustomProfile(&audio, nullptr, 1, video, nullptr));
  const VideoStreamParams wmv3 = {MAKEFOURCC('W', 'M', 'V', '3'), 500000, 240, 320, 30, 0, 10};
  EXPECT_EQ(NS_E_VIDEO_CODEC_NOT_INSTALLED, CreateCustomProfile(nullptr, nullptr, 1, &wmv3, &none));
  // Differs from the accepted audio parameters only in its three channels, so the codec error
  // comes from the channel count.
  const AudioStreamParams odd = {192240, WAVE_FORMAT_WMAUDIO2, 44100, 3};
  EXPECT_EQ(NS_E_AUDIO_CODEC_NOT_INSTALLED, CreateCustomProfile(&odd, nullptr, 1, video, &none));
  // Each failed call above that was given this pointer must leave it null, so no half-built
  // profile reaches the caller.
  EXPECT_FALSE(none);
}

TEST(GraphUtility, VideoStreamTakesTheSizeRateQualityAndKeySpacing) {
  CComPtr<IWMProfileManager> manager;
  WMCreateProfileManager(&manager);
  CComPtr<IWMProfile> profile;
  manager->CreateEmptyProfile(WMT_VER_7_0, &profile);
  // A frame rate of 0 has no frame time, since the rate divides 10,000,000; it is refused as an
  // argument error.
  EXPECT_EQ(E_INVALIDARG, AddVideoStreamConfig(profile, manager, 2, MAKEFOURCC('W', 'M', 'V', '2'), 300000,
                                               176, 144, 0, 0, 10));
  ASSERT_EQ(S_OK, AddVideoStreamConfig(profile, manager, 2, MAKEFOURCC('W', 'M', 'V', '2'), 300000, 176, 144,
                                       7, 60, 4));
  CComPtr<IWMStreamConfig> s;
  ASSERT_EQ(S_OK, profile->GetStreamByNumber(2, &s));
  auto buffer = MediaTypeOf(s);
  const auto* mt = reinterpret_cast<const WM_MEDIA_TYPE*>(buffer.data());
  const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
  EXPECT_EQ(176, vih->bmiHeader.biWidth);
  EXPECT_EQ(144, vih->bmiHeader.biHeight);
  EXPECT_EQ(176, vih->rcTarget.right);
  EXPECT_EQ(144, vih->rcSource.bottom);
  EXPECT_EQ(300000u, vih->dwBitRate);
  EXPECT_EQ(1428571, vih->AvgTimePerFrame) << "10,000,000 / 7, cut";
  CComQIPtr<IWMVideoMediaProps> props(s.Get());
  DWORD quality = 0;
  LONGLONG spacing = 0;
  props->GetQuality(&quality);
  props->GetMaxKeyFrameSpacing(&spacing);
  EXPECT_EQ(60u, quality);
  // The spacing is given in seconds and stored in 100 ns units: 4 x 10,000,000 = 40,000,000.
  EXPECT_EQ(40000000, spacing);
  WORD cch = 0;
  s->GetConnectionName(nullptr, &cch);
  std::u16string connection(cch - 1, 0);
  s->GetConnectionName(connection.data(), &cch);
  EXPECT_EQ(u"Video", connection);
}

// The formats list bytes per second, so each is multiplied by 8 first: 24,032 gives 192,256, which
// is 256 away and out, while 24,031 gives 192,248, which is 248 away and in. In the first list
// both block sizes are equal and a tie goes to the later format, so getting 0 shows that format 1
// was left out. The last request, 192,498, lies exactly 250 above the format, and that is already
// too far.
TEST(GraphUtility, AudioFormatLiesWithin250BitsOfTheRequest) {
  FakeCodecs codecs({{24000, 100}, {24032, 100}});
  EXPECT_EQ(0, Chosen(codecs, 192000, TRUE)) << "192,000 accepts 24,000 B/s";
  FakeCodecs far({{24032, 100}});
  HRESULT hr = S_OK;
  EXPECT_EQ(-1, Chosen(far, 192000, TRUE, &hr)) << "and rejects 24,032 B/s";
  EXPECT_EQ(NS_E_AUDIO_CODEC_NOT_INSTALLED, hr);
  FakeCodecs edge({{24031, 100}});
  EXPECT_EQ(0, Chosen(edge, 192000, TRUE)) << "248 above";
  EXPECT_EQ(-1, Chosen(edge, 192248 + 250, TRUE)) << "250 below";
}

// All five have the same rate, so the block size alone decides. The smallest, 100, stands at
// indexes 1 and 3 and the largest, 900, at 2 and 4; an equal block size replaces the earlier
// choice, giving 3 and 4.
TEST(GraphUtility, AudioFormatPrefersTheBlockSizeTheProfileAsks) {
  FakeCodecs codecs({{24000, 300}, {24000, 100}, {24000, 900}, {24000, 100}, {24000, 900}});
  EXPECT_EQ(3, Chosen(codecs, 192000, TRUE)) << "smallest, the later of two equal";
  EXPECT_EQ(4, Chosen(codecs, 192000, FALSE)) << "largest, the later of two equal";
  // Each entry has a fitting bit rate and misses the request in one field only, so a check left
  // out for tag, rate or channels would let its entry through.
  FakeCodecs other({{24000, 100, WAVE_FORMAT_MSAUDIO1},
                    {24000, 100, WAVE_FORMAT_WMAUDIO2, 48000},
                    {24000, 100, WAVE_FORMAT_WMAUDIO2, 44100, 1}});
  EXPECT_EQ(-1, Chosen(other, 192000, TRUE)) << "tag, rate and channels must all match";
}
