#include "Program/Helper/CWMProfileManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Program/Helper/CWMProfileCache.h"
#include "platform/kernel/clock.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

// A program folder whose "Profile" folder holds the shipped profiles and the given extra files.
fs::path MakeProgramFolder() {
  fs::path program = txtest::MakeDir("program");
  fs::create_directories(program / "Profile");
  for (const auto& entry : fs::directory_iterator(txtest::SourceDir() / "data/Profile")) {
    fs::copy_file(entry.path(), program / "Profile" / entry.path().filename());
  }
  setenv("TX_PROGRAM_DIR", program.c_str(), 1);
  return program / "Profile";
}

void WriteUtf16(const fs::path& file, const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  txtest::WriteFile(file, bytes);
}

std::u16string VideoStream(int number, const char16_t* formatType, int timePerFrame) {
  std::u16string n = tx::FromUtf8(std::to_string(number));
  std::u16string t = tx::FromUtf8(std::to_string(timePerFrame));
  return u"<streamconfig majortype='{73646976-0000-0010-8000-00AA00389B71}' streamnumber='" + n +
         u"' streamname='Video " + n +
         u"' inputname='Video' bitrate='100000' bufferwindow='5000'>"
         u"<videomediaprops maxkeyframespacing='30000000' quality='60'/>"
         u"<wmmediatype subtype='{32564D57-0000-0010-8000-00AA00389B71}' bfixedsizesamples='0' "
         u"btemporalcompression='1' lsamplesize='0' formattype='" +
         std::u16string(formatType) +
         u"'>"
         u"<videoinfoheader dwbitrate='100000' dwbiterrorrate='0' avgtimeperframe='" +
         t +
         u"'>"
         u"<rcsource left='0' top='0' right='176' bottom='144'/><rctarget left='0' top='0' right='176' "
         u"bottom='144'/>"
         u"<bitmapinfoheader biwidth='176' biheight='144' biplanes='1' bibitcount='24' bicompression='WMV2' "
         u"bisizeimage='0' bixpelspermeter='0' biypelspermeter='0' biclrused='0' biclrimportant='0'/>"
         u"</videoinfoheader></wmmediatype></streamconfig>";
}

const WMProfileInfo* Find(CWMProfileManager& manager, const std::u16string& name, WMProfileInfo** owned) {
  for (int i = 0; i < manager.GetCount(); ++i) {
    WMProfileInfo* info = nullptr;
    if (manager.GetProfileInfo(i, &info) == 0 && info->pszName && name == info->pszName) {
      *owned = info;
      return info;
    }
    CWMProfileManager::FreeProfileInfo(&info);
  }
  return nullptr;
}

TEST(CWMProfileManagerTest, ListsTheShippedProfilesWithoutThePalOnes) {
  MakeProgramFolder();
  CWMProfileManager manager(TRUE);
  ASSERT_EQ(manager.GetCount(), 3);
  WMProfileInfo* info = nullptr;
  ASSERT_NE(Find(manager, u"Standard (320 x 240)", &info), nullptr);
  EXPECT_EQ(info->dwStreamCount, 2u);
  ASSERT_NE(info->pAudio, nullptr);
  EXPECT_NE(info->pAudio->pszCodecName, nullptr);
  EXPECT_EQ(info->pAudio->dwSampleRateOrWidth, 44100u);
  EXPECT_EQ(info->pAudio->dwChannelsOrHeight, 2u);
  EXPECT_EQ(info->pAudio->dwBitrate, 64000u);
  EXPECT_EQ(std::u16string(info->pAudio->pszConnectionName), u"Audio");
  ASSERT_EQ(info->wVideoCount, 1);
  const WMStreamInfo& video = info->pVideo[0];
  EXPECT_EQ(video.dwSampleRateOrWidth, 320u);
  EXPECT_EQ(video.dwChannelsOrHeight, 240u);
  EXPECT_EQ(video.dwFrameRate, 15u);
  EXPECT_EQ(video.dwQuality, 75u);
  EXPECT_EQ(video.dwKeyFrameSpacing, 8u);
  EXPECT_EQ(video.dwBitrate, 300000u);
  ASSERT_NE(video.pszCodecName, nullptr);
  EXPECT_NE(info->pProfile, nullptr);
  EXPECT_NE(std::u16string(info->pszFile).find(u"Webcam 2 Standard-NTSC.prx"), std::u16string::npos);
  CWMProfileManager::FreeProfileInfo(&info);
  EXPECT_EQ(info, nullptr);

  // Listed by file name: the default quality (the first) is the best, the rest in falling quality.
  const std::u16string order[] = {u"High quality (640 x 480)", u"Standard (320 x 240)", u"For e-mail (160 x 120)"};
  for (int i = 0; i < 3; ++i) {
    WMProfileInfo* listed = nullptr;
    ASSERT_EQ(manager.GetProfileInfo(i, &listed), 0) << i;
    EXPECT_EQ(std::u16string(listed->pszName), order[i]) << i;
    CWMProfileManager::FreeProfileInfo(&listed);
  }

  WMProfileInfo* none = nullptr;
  EXPECT_EQ(manager.GetProfileInfo(3, &none), ERROR_INVALID_INDEX);
  EXPECT_EQ(manager.RemoveProfile(3), ERROR_INVALID_INDEX);
  EXPECT_EQ(CWMProfileManager::FreeProfileInfo(&none), ERROR_INVALID_PARAMETER);
}

TEST(CWMProfileManagerTest, StreamsAreDescribedUntilTheFirstFailure) {
  fs::path folder = MakeProgramFolder();
  const char16_t* videoInfo = u"{05589F80-C356-11CE-BF01-00AA0055595A}";
  WriteUtf16(folder / "Two videos.prx", u"<profile version='589824' name='Two videos' description='d'>" +
                                            VideoStream(1, videoInfo, 333333) + VideoStream(2, videoInfo, 0) +
                                            u"</profile>");
  // A second stream that the file reader refuses (a width no LONG holds) ends the streams there.
  std::u16string bad = VideoStream(2, videoInfo, 333333);
  bad.replace(bad.find(u"biwidth='176'"), 13, u"biwidth='2147483648'");
  WriteUtf16(folder / "Bad second.prx", u"<profile version='589824' name='Bad second' description='d'>" +
                                            VideoStream(1, videoInfo, 333333) + bad +
                                            VideoStream(3, videoInfo, 0) + u"</profile>");
  WriteUtf16(folder / "Not a profile.prx", u"this is not a profile");
  fs::create_directories(folder / "A folder.prx");
  CWMProfileManager manager(TRUE);
  EXPECT_EQ(manager.GetCount(), 5);  // the shipped three, the two-video and the bad-second profile
  WMProfileInfo* info = nullptr;
  ASSERT_NE(Find(manager, u"Bad second", &info), nullptr);
  EXPECT_EQ(info->dwStreamCount, 1u);
  ASSERT_EQ(info->wVideoCount, 1);
  EXPECT_EQ(std::u16string(info->pVideo[0].pszStreamName), u"Video 1");
  CWMProfileManager::FreeProfileInfo(&info);
  ASSERT_NE(Find(manager, u"Two videos", &info), nullptr);
  EXPECT_EQ(info->pAudio, nullptr);
  ASSERT_EQ(info->wVideoCount, 2);
  EXPECT_EQ(std::u16string(info->pVideo[0].pszStreamName), u"Video 1");
  EXPECT_EQ(info->pVideo[0].dwFrameRate, 30u);
  EXPECT_EQ(info->pVideo[1].dwFrameRate, 0u);  // no time per frame
  EXPECT_EQ(info->pVideo[0].dwKeyFrameSpacing, 3u);
  CWMProfileManager::FreeProfileInfo(&info);

  EXPECT_EQ(manager.LoadProfileFile(u"/no/such/file.prx"), E_FAIL);
}

// Numbers that no encoder takes still fit their fields: the profile is described as the file has
// it, and the recording that uses it is refused where the number is used.
TEST(CWMProfileManagerTest, OddNumbersAreDescribedAsTheFileHasThem) {
  fs::path folder = MakeProgramFolder();
  std::u16string video = VideoStream(2, u"{05589F80-C356-11CE-BF01-00AA0055595A}", 0);
  const std::pair<const char16_t*, const char16_t*> edits[] = {{u"biwidth='176'", u"biwidth='-1'"},
                                                               {u"biheight='144'", u"biheight='0'"},
                                                               {u"quality='60'", u"quality='101'"},
                                                               {u"bibitcount='24'", u"bibitcount='65'"}};
  for (const auto& [from, to] : edits) video.replace(video.find(from), std::u16string(from).size(), to);
  const std::u16string audio =
      u"<streamconfig majortype='{73647561-0000-0010-8000-00AA00389B71}' streamnumber='1' streamname='Audio' "
      u"inputname='Audio' bitrate='0' bufferwindow='5000'><wmmediatype "
      u"subtype='{00000161-0000-0010-8000-00AA00389B71}' bfixedsizesamples='1' btemporalcompression='0' "
      u"lsamplesize='0'><waveformatex wFormatTag='353' nChannels='0' nSamplesPerSec='0' nAvgBytesPerSec='0' "
      u"nBlockAlign='0' wBitsPerSample='0' codecdata=''/></wmmediatype></streamconfig>";
  WriteUtf16(folder / "Odd numbers.prx", u"<profile version='589824' name='Odd numbers' description='d'>" +
                                             audio + video + u"</profile>");
  CWMProfileManager manager(TRUE);
  WMProfileInfo* info = nullptr;
  ASSERT_NE(Find(manager, u"Odd numbers", &info), nullptr);
  EXPECT_EQ(info->dwStreamCount, 2u);
  ASSERT_NE(info->pAudio, nullptr);
  EXPECT_EQ(info->pAudio->dwSampleRateOrWidth, 0u);
  EXPECT_EQ(info->pAudio->dwChannelsOrHeight, 0u);
  ASSERT_EQ(info->wVideoCount, 1);
  EXPECT_EQ(info->pVideo[0].dwSampleRateOrWidth, 0xFFFFFFFFu);
  EXPECT_EQ(info->pVideo[0].dwChannelsOrHeight, 0u);
  EXPECT_EQ(info->pVideo[0].dwFrameRate, 0u) << "no time per frame, no division";
  EXPECT_EQ(info->pVideo[0].dwQuality, 101u);
  CWMProfileManager::FreeProfileInfo(&info);
}

// A profile made in code: a first video stream as usual, a second whose format type is none of
// the four accepted ones.
TEST(CWMProfileManagerTest, AnUnacceptedVideoFormatEndsTheReading) {
  IWMProfileManager* pm = nullptr;
  ASSERT_EQ(WMCreateProfileManager(&pm), S_OK);
  IWMProfile* profile = nullptr;
  ASSERT_EQ(pm->CreateEmptyProfile(WMT_VER_8_0, &profile), S_OK);
  profile->SetName(u"Made");
  profile->SetDescription(u"d");
  for (int i = 0; i < 2; ++i) {
    IWMStreamConfig* config = nullptr;
    ASSERT_EQ(profile->CreateNewStream(WMMEDIATYPE_Video, &config), S_OK);
    config->SetStreamNumber(static_cast<WORD>(i + 1));
    config->SetStreamName(u"Video");
    config->SetConnectionName(u"Video");
    config->SetBitrate(100000);
    IWMMediaProps* props = nullptr;
    ASSERT_EQ(config->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(&props)), S_OK);
    VIDEOINFOHEADER vih = {};
    vih.AvgTimePerFrame = 333333;
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.bmiHeader.biWidth = 176;
    vih.bmiHeader.biHeight = 144;
    vih.bmiHeader.biCompression = MAKEFOURCC('W', 'M', 'V', '2');
    WM_MEDIA_TYPE mt = {};
    mt.majortype = WMMEDIATYPE_Video;
    mt.subtype = FourccGuid(MAKEFOURCC('W', 'M', 'V', '2'));
    mt.formattype = i == 0 ? FORMAT_VideoInfo : FORMAT_WaveFormatEx;
    mt.cbFormat = sizeof vih;
    mt.pbFormat = reinterpret_cast<BYTE*>(&vih);
    HRESULT set = props->SetMediaType(&mt);
    props->Release();
    if (FAILED(set)) {
      config->Release();
      profile->Release();
      pm->Release();
      GTEST_SKIP() << "the profile refuses the odd format type itself";
    }
    ASSERT_EQ(profile->AddStream(config), S_OK);
    config->Release();
  }
  MakeProgramFolder();
  CWMProfileManager manager(TRUE);
  WMProfileInfo info = {};
  info.pProfile = profile;
  EXPECT_EQ(manager.ReadProfileInfo(&info), E_INVALIDARG);
  EXPECT_EQ(info.wVideoCount, 1);  // the stream read before stays
  WMProfileInfo* owned = new WMProfileInfo(info);
  CWMProfileManager::FreeProfileInfo(&owned);
  pm->Release();
}

TEST(CWMProfileManagerTest, TextFilesAreReadAsStored) {
  fs::path file = txtest::SandboxDir() / "odd-length.bin";
  txtest::WriteFile(file, std::string("A\0B\0C", 5));
  WCHAR* text = nullptr;
  ASSERT_EQ(ReadTextFile(tx::FromUtf8(file.string()).c_str(), &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"AB");  // the odd last byte is dropped
  delete[] text;
  EXPECT_EQ(ReadTextFile(u"/no/such/file", &text), E_FAIL);
}

TEST(CWMProfileCacheTest, LoadsInTheBackgroundAndFreesAfterLoading) {
  MakeProgramFolder();
  CWMProfileCache cache;
  WMProfileCacheEntry* entry = nullptr;
  if (!cache.IsLoaded()) {
    EXPECT_EQ(cache.GetCount(), 0u);
    EXPECT_EQ(cache.GetProfile(0, &entry), E_FAIL);
  }
  for (int i = 0; i < 500 && !cache.IsLoaded(); ++i) Sleep(10);
  ASSERT_TRUE(cache.IsLoaded());
  ASSERT_EQ(cache.GetCount(), 3u);
  ASSERT_EQ(cache.GetProfile(0, &entry), S_OK);
  EXPECT_EQ(std::u16string(entry->szKind), u"WM");
  EXPECT_EQ(std::u16string(entry->szName), std::u16string(entry->pInfo->pszName));
  EXPECT_EQ(cache.GetProfile(3, &entry), E_FAIL);
  cache.FreeAsync();
}

TEST(CWMProfileCacheTest, FreeDuringLoadingWaitsForBoth) {
  MakeProgramFolder();
  CWMProfileCache cache;
  cache.FreeAsync();  // whatever the loader has reached
  EXPECT_TRUE(cache.IsLoaded());
}

}  // namespace
