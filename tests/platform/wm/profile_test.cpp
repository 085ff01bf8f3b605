#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/com/com_ptr.h"
#include "platform/wm/wmsdk.h"
#include "tests/support/sandbox.h"

namespace {

CComPtr<IWMProfileManager> Manager() {
  CComPtr<IWMProfileManager> m;
  EXPECT_EQ(S_OK, WMCreateProfileManager(&m));
  return m;
}

std::vector<BYTE> MediaTypeOf(IWMStreamConfig* config) {
  CComQIPtr<IWMMediaProps> props(config);
  DWORD cb = 0;
  EXPECT_EQ(S_OK, props->GetMediaType(nullptr, &cb));
  std::vector<BYTE> buffer(cb);
  EXPECT_EQ(S_OK, props->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data()), &cb));
  return buffer;
}

std::u16string NameOf(IWMStreamConfig* config) {
  WORD cch = 0;
  config->GetStreamName(nullptr, &cch);
  std::u16string s(cch, 0);
  config->GetStreamName(s.data(), &cch);
  s.resize(cch ? cch - 1 : 0);
  return s;
}

std::u16string Save(IWMProfileManager* m, IWMProfile* p) {
  DWORD len = 0;
  EXPECT_EQ(S_OK, m->SaveProfile(p, nullptr, &len));
  std::u16string text(len, 0);
  EXPECT_EQ(S_OK, m->SaveProfile(p, text.data(), &len));
  text.resize(len - 1);
  return text;
}

}  // namespace

TEST(WMCodecInfo, ListsWmv2AndWma2FormatsTheEncodersProduce) {
  auto m = Manager();
  CComQIPtr<IWMCodecInfo2> info(m.Get());
  ASSERT_TRUE(info);

  DWORD videoCodecs = 0;
  ASSERT_EQ(S_OK, info->GetCodecInfoCount(WMMEDIATYPE_Video, &videoCodecs));
  bool wmv2 = false;
  for (DWORD i = 0; i < videoCodecs; ++i) {
    CComPtr<IWMStreamConfig> config;
    ASSERT_EQ(S_OK, info->GetCodecFormat(WMMEDIATYPE_Video, i, 0, &config));
    auto mt = MediaTypeOf(config);
    const auto* type = reinterpret_cast<const WM_MEDIA_TYPE*>(mt.data());
    ASSERT_EQ(FORMAT_VideoInfo, type->formattype);
    ASSERT_GE(type->cbFormat, sizeof(VIDEOINFOHEADER));
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
    EXPECT_EQ(FourccGuid(vih->bmiHeader.biCompression), type->subtype);
    if (vih->bmiHeader.biCompression == MAKEFOURCC('W', 'M', 'V', '2')) {
      wmv2 = true;
      DWORD cch = 0;
      ASSERT_EQ(S_OK, info->GetCodecName(WMMEDIATYPE_Video, i, nullptr, &cch));
      std::u16string name(cch, 0);
      DWORD small = 3;
      EXPECT_EQ(ASF_E_BUFFERTOOSMALL, info->GetCodecName(WMMEDIATYPE_Video, i, name.data(), &small));
      ASSERT_EQ(S_OK, info->GetCodecName(WMMEDIATYPE_Video, i, name.data(), &cch));
      EXPECT_EQ(u"Windows Media Video 8", std::u16string(name.c_str()));
    }
  }
  EXPECT_TRUE(wmv2);

  DWORD audioCodecs = 0;
  ASSERT_EQ(S_OK, info->GetCodecInfoCount(WMMEDIATYPE_Audio, &audioCodecs));
  bool recorderDefault = false;
  for (DWORD i = 0; i < audioCodecs; ++i) {
    DWORD formats = 0;
    ASSERT_EQ(S_OK, info->GetCodecFormatCount(WMMEDIATYPE_Audio, i, &formats));
    for (DWORD j = 0; j < formats; ++j) {
      CComPtr<IWMStreamConfig> config;
      ASSERT_EQ(S_OK, info->GetCodecFormat(WMMEDIATYPE_Audio, i, j, &config));
      auto mt = MediaTypeOf(config);
      const auto* type = reinterpret_cast<const WM_MEDIA_TYPE*>(mt.data());
      ASSERT_EQ(FORMAT_WaveFormatEx, type->formattype);
      const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
      EXPECT_EQ(sizeof(WAVEFORMATEX) + wfx->cbSize, type->cbFormat);
      EXPECT_EQ(wfx->nBlockAlign, type->lSampleSize);
      DWORD bitrate = 0;
      config->GetBitrate(&bitrate);
      EXPECT_EQ(wfx->nAvgBytesPerSec * 8, bitrate);
      if (wfx->wFormatTag == WAVE_FORMAT_WMAUDIO2 && wfx->nSamplesPerSec == 44100 && wfx->nChannels == 2 &&
          wfx->nAvgBytesPerSec == 24030)
        recorderDefault = true;
    }
  }
  EXPECT_TRUE(recorderDefault) << "44.1 kHz stereo at 192,240 bit/s";
  CComPtr<IWMStreamConfig> none;
  EXPECT_EQ(E_INVALIDARG, info->GetCodecFormat(WMMEDIATYPE_Video, videoCodecs, 0, &none));
}

TEST(WMProfile, StreamsAreCopiesAndNumbersUnique) {
  auto m = Manager();
  CComPtr<IWMProfile> p;
  ASSERT_EQ(S_OK, m->CreateEmptyProfile(WMT_VER_7_0, &p));
  CComQIPtr<IWMCodecInfo> info(m.Get());
  CComPtr<IWMStreamConfig> video;
  ASSERT_EQ(S_OK, info->GetCodecFormat(WMMEDIATYPE_Video, 0, 0, &video));
  EXPECT_EQ(NS_E_INVALID_STREAM, p->AddStream(video)) << "no stream number yet";
  ASSERT_EQ(S_OK, video->SetStreamNumber(2));
  ASSERT_EQ(S_OK, video->SetStreamName(u"Video Stream"));
  ASSERT_EQ(S_OK, p->AddStream(video));
  EXPECT_EQ(NS_E_INVALID_STREAM, p->AddStream(video)) << "number 2 is taken";
  EXPECT_EQ(E_INVALIDARG, video->SetStreamNumber(64));

  video->SetStreamName(u"changed");
  CComPtr<IWMStreamConfig> stored;
  ASSERT_EQ(S_OK, p->GetStreamByNumber(2, &stored));
  EXPECT_EQ(u"Video Stream", NameOf(stored)) << "the profile keeps its own copy";
  ASSERT_EQ(S_OK, p->ReconfigStream(video));
  stored.Release();
  ASSERT_EQ(S_OK, p->GetStream(0, &stored));
  EXPECT_EQ(u"changed", NameOf(stored));

  CComQIPtr<IWMVideoMediaProps> vprops(stored.Get());
  EXPECT_TRUE(vprops);
  CComPtr<IWMStreamConfig> audio;
  ASSERT_EQ(S_OK, p->CreateNewStream(WMMEDIATYPE_Audio, &audio));
  EXPECT_FALSE(CComQIPtr<IWMVideoMediaProps>(audio.Get())) << "audio has no video properties";
  EXPECT_EQ(S_OK, p->RemoveStreamByNumber(2));
  EXPECT_EQ(NS_E_INVALID_STREAM, p->RemoveStreamByNumber(2));
}

TEST(WMProfile, SavedTextLoadsBackTheSameProfile) {
  auto m = Manager();
  CComPtr<IWMProfile> p;
  ASSERT_EQ(S_OK, m->CreateEmptyProfile(WMT_VER_7_0, &p));
  p->SetName(u"Custom Profile");
  p->SetDescription(u"two <videos> & \"one\" audio");
  CComQIPtr<IWMCodecInfo> info(m.Get());
  CComPtr<IWMStreamConfig> audio;
  ASSERT_EQ(S_OK, info->GetCodecFormat(WMMEDIATYPE_Audio, 0, 0, &audio));
  audio->SetStreamNumber(1);
  audio->SetConnectionName(u"Audio");
  ASSERT_EQ(S_OK, p->AddStream(audio));
  for (WORD n : {2, 3}) {
    CComPtr<IWMStreamConfig> video;
    ASSERT_EQ(S_OK, info->GetCodecFormat(WMMEDIATYPE_Video, 0, 0, &video));
    video->SetStreamNumber(n);
    video->SetBitrate(100000 * n);
    CComQIPtr<IWMVideoMediaProps> props(video.Get());
    props->SetQuality(n * 10);
    props->SetMaxKeyFrameSpacing(n * 10000000LL);
    ASSERT_EQ(S_OK, p->AddStream(video));
  }
  CComPtr<IWMMutualExclusion> mutex;
  ASSERT_EQ(S_OK, p->CreateNewMutualExclusion(&mutex));
  mutex->SetType(CLSID_WMMUTEX_Bitrate);
  mutex->AddStream(2);
  mutex->AddStream(3);
  ASSERT_EQ(S_OK, p->AddMutualExclusion(mutex));

  const std::u16string text = u"\xFEFF" + Save(m, p);
  CComPtr<IWMProfile> q;
  ASSERT_EQ(S_OK, m->LoadProfileByData(text.c_str(), &q)) << tx::ToUtf8(text);
  EXPECT_EQ(Save(m, p), Save(m, q));
  DWORD count = 0;
  q->GetStreamCount(&count);
  ASSERT_EQ(3u, count);
  for (DWORD i = 0; i < count; ++i) {
    CComPtr<IWMStreamConfig> a, b;
    p->GetStream(i, &a);
    q->GetStream(i, &b);
    EXPECT_EQ(MediaTypeOf(a).size(), MediaTypeOf(b).size());
    auto ma = MediaTypeOf(a), mb = MediaTypeOf(b);
    const size_t head = offsetof(AM_MEDIA_TYPE, pUnk);
    EXPECT_EQ(0, std::memcmp(ma.data(), mb.data(), head)) << "stream " << i;
    EXPECT_EQ(0, std::memcmp(ma.data() + sizeof(AM_MEDIA_TYPE), mb.data() + sizeof(AM_MEDIA_TYPE),
                             ma.size() - sizeof(AM_MEDIA_TYPE)))
        << "format block of stream " << i;
  }
  CComPtr<IWMStreamConfig> third;
  q->GetStreamByNumber(3, &third);
  DWORD quality = 0;
  LONGLONG spacing = 0;
  CComQIPtr<IWMVideoMediaProps>(third.Get())->GetQuality(&quality);
  CComQIPtr<IWMVideoMediaProps>(third.Get())->GetMaxKeyFrameSpacing(&spacing);
  EXPECT_EQ(30u, quality);
  EXPECT_EQ(30000000, spacing);
  DWORD mutexes = 0;
  q->GetMutualExclusionCount(&mutexes);
  EXPECT_EQ(1u, mutexes);
}

TEST(WMProfile, LoadsAProfileFile) {
  const std::string bytes = txtest::ReadFile(WM_FIXTURES "/camera-320x240.prx");
  auto m = Manager();
  CComPtr<IWMProfile> p;
  ASSERT_EQ(S_OK, m->LoadProfileByData(tx::FromUtf8(bytes).c_str(), &p));
  DWORD cch = 0;
  p->GetName(nullptr, &cch);
  std::u16string name(cch - 1, 0);
  p->GetName(name.data(), &cch);
  EXPECT_EQ(u"Camera 320x240", name);
  CComPtr<IWMStreamConfig> video;
  ASSERT_EQ(S_OK, p->GetStreamByNumber(2, &video));
  auto mt = MediaTypeOf(video);
  const auto* vih =
      reinterpret_cast<const VIDEOINFOHEADER*>(reinterpret_cast<WM_MEDIA_TYPE*>(mt.data())->pbFormat);
  EXPECT_EQ(320, vih->bmiHeader.biWidth);
  EXPECT_EQ(MAKEFOURCC('W', 'M', 'V', '2'), vih->bmiHeader.biCompression);
  EXPECT_EQ(666666, vih->AvgTimePerFrame);
}

TEST(WMProfile, RejectsDamagedProfileText) {
  const char16_t* const cases[] = {
      u"",
      u"not xml",
      u"<profiles/>",
      u"<profile version='x'/>",
      // One string over two lines: the brackets tell clang that the concatenation is meant.
      (u"<profile><mutualexclusion type='{D6E22A01-35DA-11D1-9034-00A0C90349BE}'><stream number='2'/>"
       u"<stream number='2'/></mutualexclusion></profile>"),
  };
  auto m = Manager();
  for (const char16_t* text : cases) {
    CComPtr<IWMProfile> p;
    EXPECT_EQ(NS_E_INVALID_PROFILE, m->LoadProfileByData(text, &p)) << tx::ToUtf8(text);
    EXPECT_FALSE(p);
  }
}

// A stream that cannot be read ends the streams of the profile; the profile itself is kept, with
// the streams before it.
TEST(WMProfile, ABadStreamEndsTheStreamsAndKeepsTheOnesBefore) {
  const std::u16string audio =
      u"<streamconfig majortype='{73647561-0000-0010-8000-00AA00389B71}' streamnumber='1'>"
      u"<wmmediatype subtype='{00000161-0000-0010-8000-00AA00389B71}'><waveformatex wFormatTag='353' "
      u"nChannels='2' nSamplesPerSec='44100' nAvgBytesPerSec='8000' nBlockAlign='371' codecdata=''/>"
      u"</wmmediatype></streamconfig>";
  const std::u16string video =
      u"<streamconfig majortype='{73646976-0000-0010-8000-00AA00389B71}' streamnumber='3'>"
      u"<wmmediatype subtype='{32564D57-0000-0010-8000-00AA00389B71}'><videoinfoheader><bitmapinfoheader "
      u"biwidth='320' biheight='240' bicompression='WMV2'/></videoinfoheader></wmmediatype></streamconfig>";
  const char16_t* const bad[] = {
      u"<streamconfig majortype='{73646976-0000-0010-8000-00AA00389B71}' streamnumber='0'/>",
      u"<streamconfig majortype='{73646976-0000-0010-8000-00AA00389B71}' streamnumber='64'/>",
      u"<streamconfig majortype='{73646976-0000-0010-8000-00AA00389B71}' streamnumber='2'/>",
      u"<streamconfig majortype='nonsense' streamnumber='2'/>",
      u"<streamconfig majortype='{73647561-0000-0010-8000-00AA00389B71}' streamnumber='1'>"
      u"<wmmediatype subtype='{00000161-0000-0010-8000-00AA00389B71}'/></streamconfig>",
      u"<streamconfig majortype='{73647561-0000-0010-8000-00AA00389B71}' streamnumber='2'>"
      u"<wmmediatype subtype='{00000161-0000-0010-8000-00AA00389B71}'><waveformatex wFormatTag='353' "
      u"nChannels='2' nSamplesPerSec='44100' nAvgBytesPerSec='8000' nBlockAlign='371' codecdata='0G'/>"
      u"</wmmediatype></streamconfig>",
      u"<streamconfig majortype='{73647561-0000-0010-8000-00AA00389B71}' streamnumber='2'>"
      u"<wmmediatype subtype='{00000161-0000-0010-8000-00AA00389B71}'><videoinfoheader/></wmmediatype>"
      u"</streamconfig>",
      // Numbers beyond what their fields hold.
      u"<streamconfig majortype='{73646976-0000-0010-8000-00AA00389B71}' streamnumber='2'>"
      u"<wmmediatype subtype='{32564D57-0000-0010-8000-00AA00389B71}'><videoinfoheader><bitmapinfoheader "
      u"biwidth='2147483648' biheight='240' "
      u"bicompression='WMV2'/></videoinfoheader></wmmediatype></streamconfig>",
      u"<streamconfig majortype='{73646976-0000-0010-8000-00AA00389B71}' streamnumber='2'>"
      u"<videomediaprops quality='4294967296'/></streamconfig>",
      u"<streamconfig majortype='{73647561-0000-0010-8000-00AA00389B71}' streamnumber='2'>"
      u"<wmmediatype subtype='{00000161-0000-0010-8000-00AA00389B71}'><waveformatex wFormatTag='353' "
      u"nChannels='65536' nSamplesPerSec='44100' nAvgBytesPerSec='8000' nBlockAlign='371' codecdata=''/>"
      u"</wmmediatype></streamconfig>",
  };
  auto m = Manager();
  for (const char16_t* b : bad) {
    const std::u16string text = u"<profile name='Kept'>" + audio + b + video + u"</profile>";
    CComPtr<IWMProfile> p;
    ASSERT_EQ(S_OK, m->LoadProfileByData(text.c_str(), &p)) << tx::ToUtf8(b);
    DWORD count = 0;
    p->GetStreamCount(&count);
    EXPECT_EQ(1u, count) << tx::ToUtf8(b);
    CComPtr<IWMStreamConfig> first;
    EXPECT_EQ(S_OK, p->GetStreamByNumber(1, &first)) << tx::ToUtf8(b);
    DWORD cch = 0;
    p->GetName(nullptr, &cch);
    EXPECT_EQ(5u, cch) << tx::ToUtf8(b);
  }
  // The first stream bad: a profile of no streams, still a profile.
  CComPtr<IWMProfile> p;
  ASSERT_EQ(S_OK, m->LoadProfileByData(
                      (u"<profile name='Empty'>" + std::u16string(bad[0]) + u"</profile>").c_str(), &p));
  DWORD count = 99;
  p->GetStreamCount(&count);
  EXPECT_EQ(0u, count);
}
