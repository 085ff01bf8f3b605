/*
 * Runs the ASF writer filter inside a real filter graph, with push sources standing in for a
 * camera and a microphone. A test builds a profile, configures the writer with it, connects the
 * pins that this creates, names the file and runs the graph. That order matters: there are no pins
 * before a profile, and the file is created when the graph runs. Stopping the graph completes the
 * file, which is then probed.
 */
#include "platform/wm/asf_writer_filter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/base/wstr.h"
#include "probe.h"
#include "push_source.h"
#include "tests/support/child_process.h"
#include "tests/support/hresult.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

constexpr REFERENCE_TIME kFrame = 333333;

// A profile as a recorder makes it: WMA2 audio as stream 1, WMV2 video as stream 2.
CComPtr<IWMProfile> MakeProfile(DWORD fourcc = MAKEFOURCC('W', 'M', 'V', '2'),
                                WORD tag = WAVE_FORMAT_WMAUDIO2, bool audio = true) {
  // Each stream starts from the codec's first listed format and is then edited, so fields not set
  // here keep the values the codec offers.
  CComPtr<IWMProfileManager> m;
  WMCreateProfileManager(&m);
  CComPtr<IWMProfile> p;
  m->CreateEmptyProfile(WMT_VER_7_0, &p);
  CComQIPtr<IWMCodecInfo> info(m.Get());
  auto add = [&](const GUID& type, WORD number, LPCWSTR connection, auto edit) {
    CComPtr<IWMStreamConfig> s;
    info->GetCodecFormat(type, 0, 0, &s);
    CComQIPtr<IWMMediaProps> props(s.Get());
    DWORD cb = 0;
    // The first call, without a buffer, only asks for the size; the second fills the buffer. The
    // format block is edited in place through pbFormat, so the buffer has to live until
    // SetMediaType has taken the result.
    props->GetMediaType(nullptr, &cb);
    std::vector<BYTE> buffer(cb);
    auto* mt = reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data());
    props->GetMediaType(mt, &cb);
    edit(mt);
    props->SetMediaType(mt);
    // Video stays stream 2 even when there is no audio. Stream numbers may therefore have gaps and
    // are not the same thing as the writer's input indexes, which count from 0.
    s->SetStreamNumber(number);
    s->SetConnectionName(connection);
    EXPECT_EQ(S_OK, p->AddStream(s));
  };
  if (audio)
    add(WMMEDIATYPE_Audio, 1, u"Audio", [&](WM_MEDIA_TYPE* mt) {
      auto* w = reinterpret_cast<WAVEFORMATEX*>(mt->pbFormat);
      w->wFormatTag = tag;
      w->nSamplesPerSec = 44100;
      w->nChannels = 2;
      // Bytes, not bits: 24,030 a second are 192,240 bits/s.
      w->nAvgBytesPerSec = 24030;
    });
  add(WMMEDIATYPE_Video, 2, u"Video", [&](WM_MEDIA_TYPE* mt) {
    auto* v = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
    v->bmiHeader.biCompression = fourcc;
    v->bmiHeader.biWidth = 160;
    v->bmiHeader.biHeight = 120;
    v->AvgTimePerFrame = kFrame;
  });
  return p;
}

// One graph holding the writer and both sources, not yet connected, since the writer has no pins
// until a test configures it. The sources are raw pointers, each with a reference that the
// destructor gives back.
struct Rig {
  CComPtr<IGraphBuilder> graph;
  CComPtr<IBaseFilter> writer;
  wmtest::PushSource* camera = wmtest::PushSource::Video(320, 240);
  wmtest::PushSource* microphone = wmtest::PushSource::Audio();

  Rig() {
    EXPECT_EQ(S_OK, graph.CoCreateInstance(CLSID_FilterGraph));
    EXPECT_EQ(S_OK, writer.CoCreateInstance(CLSID_WMAsfWriter)) << "the layer's own class";
    graph->AddFilter(writer, u"WM Asf Writer");
    graph->AddFilter(camera->Filter(), u"Camera");
    graph->AddFilter(microphone->Filter(), u"Microphone");
  }
  ~Rig() {
    // Stops first, so that nothing is streaming while the filters go, even when a failed ASSERT
    // ended the test early. The writer and the graph are released by hand so that they go before
    // the sources; the smart pointers are then empty and do nothing more when the members are
    // destroyed.
    CComQIPtr<IMediaControl>(graph.Get())->Stop();
    writer.Release();
    graph.Release();
    camera->Release();
    microphone->Release();
  }
  // Gives an empty pointer when there is no such pin, which the tests use to check that a pin is
  // absent.
  CComPtr<IPin> WriterPin(const char16_t* name) {
    CComPtr<IPin> pin;
    writer->FindPin(name, &pin);
    return pin;
  }
  // Takes the first pin the source lists.
  CComPtr<IPin> OutPin(wmtest::PushSource* s) {
    CComPtr<IPin> pin;
    CComPtr<IEnumPins> e;
    s->Filter()->EnumPins(&e);
    e->Next(1, &pin, nullptr);
    return pin;
  }
  // Makes one complete recording, with times starting at 0, so it can be called again on the same
  // connected graph.
  void Record(const std::string& path, int frames) {
    CComQIPtr<IFileSinkFilter> sink(writer.Get());
    ASSERT_EQ(S_OK, sink->SetFileName(tx::FromUtf8(path).c_str(), nullptr));
    CComQIPtr<IMediaControl> control(graph.Get());
    // Accepts any success code, because Run may return S_FALSE while filters are still changing
    // state.
    ASSERT_HR_OK(control->Run());
    for (int i = 0; i < frames; ++i) {
      // One 100 ms buffer goes ahead of every third picture, so sound and picture advance
      // together: 30 frames bring 10 buffers, 15 bring 5.
      if (i % 3 == 0)
        microphone->Stream()->Push(wmtest::TestTone(44100, 2, 4410, i / 3 * 4410L), i / 3 * 1000000LL,
                                   (i / 3 + 1) * 1000000LL);
      camera->Stream()->Push(wmtest::TestFrameRgb24(320, 240, i), i * kFrame, (i + 1) * kFrame);
    }
    ASSERT_EQ(S_OK, control->Stop());
  }
};

}  // namespace

TEST(AsfWriterFilter, MakesOnePinPerStreamOfTheProfile) {
  Rig rig;
  EXPECT_FALSE(rig.WriterPin(u"Video")) << "no pins before a profile";
  CComQIPtr<IConfigAsfWriter> config(rig.writer.Get());
  // Configuring creates the pins, so pins are looked up only after it.
  ASSERT_EQ(S_OK, config->ConfigureFilterUsingProfile(MakeProfile()));
  auto video = rig.WriterPin(u"Video"), audio = rig.WriterPin(u"Audio");
  ASSERT_TRUE(video && audio);
  CComPtr<IEnumMediaTypes> types;
  video->EnumMediaTypes(&types);
  AM_MEDIA_TYPE* mt = nullptr;
  ASSERT_EQ(S_OK, types->Next(1, &mt, nullptr));
  EXPECT_EQ(MEDIATYPE_Video, mt->majortype);
  // The enumerator allocated the media type and the caller has to free it.
  DeleteMediaType(mt);

  // The tag 0 is never used, since no audio stream is added. The new profile replaces the pins of
  // the old one.
  ASSERT_EQ(S_OK, config->ConfigureFilterUsingProfile(MakeProfile(MAKEFOURCC('W', 'M', 'V', '2'), 0, false)));
  EXPECT_FALSE(rig.WriterPin(u"Audio")) << "a video-only profile";
  // Both refused profiles have audio, yet input 1 is still unknown further down: a refused profile
  // leaves the previous, video-only one in force.
  EXPECT_EQ(NS_E_VIDEO_CODEC_NOT_INSTALLED,
            config->ConfigureFilterUsingProfile(MakeProfile(MAKEFOURCC('W', 'M', 'V', '3'))));
  EXPECT_EQ(NS_E_AUDIO_CODEC_NOT_INSTALLED,
            config->ConfigureFilterUsingProfile(MakeProfile(MAKEFOURCC('W', 'M', 'V', '2'), 0x162)));

  CComQIPtr<IServiceProvider> provider(rig.writer.Get());
  CComPtr<IWMWriterAdvanced2> advanced;
  ASSERT_EQ(S_OK, provider->QueryService(IID_IWMWriterAdvanced2, IID_IWMWriterAdvanced2,
                                         reinterpret_cast<void**>(&advanced)));
  const DWORD one = 1;
  // Input 0 is the video here although its stream number is 2. The last argument is the size of
  // the DWORD in bytes.
  EXPECT_EQ(S_OK, advanced->SetInputSetting(0, u"DeinterlaceMode", WMT_TYPE_DWORD,
                                            reinterpret_cast<const BYTE*>(&one), 4));
  EXPECT_EQ(E_INVALIDARG, advanced->SetInputSetting(1, u"DeinterlaceMode", WMT_TYPE_DWORD,
                                                    reinterpret_cast<const BYTE*>(&one), 4))
      << "a video-only profile has no input 1";
}

TEST(AsfWriterFilter, WritesAFileFromStartToStopAndANewOneAfterANewName) {
  Rig rig;
  CComQIPtr<IConfigAsfWriter> config(rig.writer.Get());
  ASSERT_EQ(S_OK, config->ConfigureFilterUsingProfile(MakeProfile()));
  ASSERT_EQ(S_OK, rig.graph->ConnectDirect(rig.OutPin(rig.camera), rig.WriterPin(u"Video"), nullptr));
  ASSERT_EQ(S_OK, rig.graph->ConnectDirect(rig.OutPin(rig.microphone), rig.WriterPin(u"Audio"), nullptr));
  const std::string first = (txtest::SandboxDir() / "one.wmv").string();
  const std::string second = (txtest::SandboxDir() / "two.wmv").string();
  rig.Record(first, 30);
  // Neither the profile nor the connections are set again; a new file name is enough. Both files
  // are probed after the second recording, so this also shows that it left the first one alone.
  rig.Record(second, 15);
  for (auto [path, frames] : {std::pair{first, 30L}, std::pair{second, 15L}}) {
    const auto p = wmtest::ProbeFile(path);
    ASSERT_TRUE(p.ok) << path << ": " << p.errors;
    ASSERT_TRUE(p.Video() && p.Audio());
    EXPECT_EQ(160, p.Video()->width) << "the profile's size, scaled from the camera's 320x240";
    EXPECT_EQ(frames, p.Video()->frames);
    EXPECT_EQ("wmav2", p.Audio()->codecName);
  }
}

// A live microphone hands its buffer over once it is full: when the recording stops, the sound of
// the last pictures is still on its way. The stop takes it, up to the last picture written, and
// writes no picture meanwhile; sound that never comes holds the stop up only for a while.
TEST(AsfWriterFilter, StopTakesTheSoundStillOnItsWayUpToTheLastPicture) {
  for (const bool bSoundComes : {true, false}) {
    SCOPED_TRACE(bSoundComes ? "the sound comes" : "the sound never comes");
    Rig rig;
    // IsDraining belongs to the class and not to a COM interface, hence the cast to the concrete
    // filter.
    auto* pWriter = dynamic_cast<tx::wm::AsfWriterFilter*>(rig.writer.Get());
    ASSERT_NE(nullptr, pWriter);
    CComQIPtr<IConfigAsfWriter> config(rig.writer.Get());
    ASSERT_EQ(S_OK, config->ConfigureFilterUsingProfile(MakeProfile()));
    ASSERT_EQ(S_OK, rig.graph->ConnectDirect(rig.OutPin(rig.camera), rig.WriterPin(u"Video"), nullptr));
    ASSERT_EQ(S_OK, rig.graph->ConnectDirect(rig.OutPin(rig.microphone), rig.WriterPin(u"Audio"), nullptr));
    const std::string path = (txtest::SandboxDir() / (bSoundComes ? "late.wmv" : "silent.wmv")).string();
    CComQIPtr<IFileSinkFilter> sink(rig.writer.Get());
    ASSERT_EQ(S_OK, sink->SetFileName(tx::FromUtf8(path).c_str(), nullptr));
    CComQIPtr<IMediaControl> control(rig.graph.Get());
    ASSERT_HR_OK(control->Run());
    auto sound = [&](int buffer) {
      return rig.microphone->Stream()->Push(wmtest::TestTone(44100, 2, 4410, buffer * 4410L), buffer * 1000000LL,
                                            (buffer + 1) * 1000000LL);
    };
    // Pictures to 1 s, sound to 0.8 s.
    for (int i = 0; i < 30; ++i) {
      // Buffers 0 to 7 of 100 ms each, ending at 0.8 s, while the 30 pictures go on to 1 s.
      if (i % 3 == 0 && i < 24) sound(i / 3);
      rig.camera->Stream()->Push(wmtest::TestFrameRgb24(320, 240, i), i * kFrame, (i + 1) * kFrame);
    }
    std::atomic<bool> stopping{false};
    // Stop waits for the missing sound, so it needs its own thread while this one goes on pushing.
    std::thread stop([&] {
      stopping = true;
      EXPECT_EQ(S_OK, control->Stop());
    });
    while (!stopping) std::this_thread::yield();
    if (bSoundComes) {
      // What comes before the stop has begun is the recording's own.
      EXPECT_TRUE(txtest::WaitFor([&] { return pWriter->IsDraining(); }, std::chrono::seconds(30)));
      // Arrives while the writer is draining and must not be written: the probe below still
      // expects 30 frames. Its result is not checked.
      rig.camera->Stream()->Push(wmtest::TestFrameRgb24(320, 240, 30), 30 * kFrame, 31 * kFrame);
      // Buffers 8 and 9 cover 0.8 s to 1.0 s. The last picture ends at 30 x 333,333 = 9,999,990
      // units, inside buffer 9, so both are needed and both must be accepted.
      EXPECT_EQ(S_OK, sound(8));
      EXPECT_EQ(S_OK, sound(9));
    }
    // The file is complete only once Stop has returned, so the probe has to wait for it.
    stop.join();
    const auto p = wmtest::ProbeFile(path);
    ASSERT_TRUE(p.ok) << p.errors;
    ASSERT_TRUE(p.Video() && p.Audio());
    EXPECT_EQ(30, p.Video()->frames) << "no picture after the stop";
    const wmtest::PacketEnds ends = wmtest::LastPacketEnds(path);
    if (bSoundComes) {
      // The sound may end up to one audio packet before the picture, because it is stored in whole
      // packets.
      EXPECT_GE(ends.audio, ends.video - ends.audioPacket) << "the sound stops before the picture";
    } else {
      // Giving up the wait must not lose the eight buffers that did arrive.
      EXPECT_NEAR(ends.audio, 0.8, 2 * ends.audioPacket) << "what came is written";
    }
  }
}

TEST(AsfWriterFilter, RunFailsWhenTheFileCannotBeCreated) {
  Rig rig;
  CComQIPtr<IConfigAsfWriter> config(rig.writer.Get());
  ASSERT_EQ(S_OK, config->ConfigureFilterUsingProfile(MakeProfile()));
  // Only the video pin is connected; the file's folder is what makes the run fail.
  ASSERT_EQ(S_OK, rig.graph->ConnectDirect(rig.OutPin(rig.camera), rig.WriterPin(u"Video"), nullptr));
  CComQIPtr<IFileSinkFilter> sink(rig.writer.Get());
  const std::string path = (txtest::SandboxDir() / "missing" / "x.wmv").string();
  // Naming a file in a missing folder succeeds, as the path is not tried until the graph runs.
  ASSERT_EQ(S_OK, sink->SetFileName(tx::FromUtf8(path).c_str(), nullptr));
  CComQIPtr<IMediaControl> control(rig.graph.Get());
  // Any failure code will do; the test does not tie the graph to a particular one.
  EXPECT_HR_FAILED(control->Run());
  EXPECT_FALSE(fs::exists(path));
}
