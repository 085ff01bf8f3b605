// Capture formats: the lists of the camera's video and still capabilities, the entry that best
// matches the current format, and the choice applied before a graph is built.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "tests/KVFxRec/Engine/EngineFixture.h"

using kvtest::CameraConfig;
using kvtest::KVFxRecTest;
using kvtest::LastCamera;

namespace {

// Runs a real engine over the fake camera and checks how it turns the camera's media types into
// numbered lists, finds the current format in them and sets a chosen one. SetUp gives the fake
// camera a video list with usable and unusable entries; each engine test then makes the engine,
// initialises it and enumerates before it asks for indices. Results are read through the client
// interface, the engine's own fields and the formats the fake camera recorded. The scoring test
// calls the static scoring function directly and needs no engine.
constexpr REFERENCE_TIME k30Fps = 333333;
// Frame times are in units of 100 ns, so a second is 10,000,000: divided by 15 and cut to a whole
// number it gives 666666, by 30 it gives 333333.
constexpr REFERENCE_TIME k15Fps = 666666;

// Builds a complete video type that owns its format block. The sizes count three bytes a pixel, so
// 640 x 480 gives 921600 in both the sample size and biSizeImage.
std::unique_ptr<CMediaType> VideoType(int nWidth, int nHeight, REFERENCE_TIME tFrame,
                                      const GUID& subtype = MEDIASUBTYPE_RGB24) {
  auto pType = std::make_unique<CMediaType>();
  pType->SetType(&MEDIATYPE_Video);
  pType->SetSubtype(&subtype);
  pType->SetFormatType(&FORMAT_VideoInfo);
  pType->SetTemporalCompression(FALSE);
  pType->SetSampleSize(static_cast<ULONG>(nWidth * nHeight * 3));
  auto* pVih = reinterpret_cast<VIDEOINFOHEADER*>(pType->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  // The allocated block is cleared first, so the rectangles and bit rates not set below compare
  // equal between types.
  std::memset(pVih, 0, sizeof(VIDEOINFOHEADER));
  pVih->AvgTimePerFrame = tFrame;
  pVih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  pVih->bmiHeader.biWidth = nWidth;
  pVih->bmiHeader.biHeight = nHeight;
  pVih->bmiHeader.biPlanes = 1;
  pVih->bmiHeader.biBitCount = 24;
  // A FOURCC subtype carries its code in Data1, which is what biCompression holds for such a
  // format; RGB24 is plain BI_RGB.
  pVih->bmiHeader.biCompression = subtype == MEDIASUBTYPE_RGB24 ? BI_RGB : subtype.Data1;
  pVih->bmiHeader.biSizeImage = static_cast<DWORD>(nWidth * nHeight * 3);
  return pType;
}

// The format block is read without a check, so the type must hold a full VIDEOINFOHEADER.
REFERENCE_TIME FrameTimeOf(const AM_MEDIA_TYPE& mt) {
  return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->AvgTimePerFrame;
}

}  // namespace

class CaptureFormatsTest : public KVFxRecTest {
 protected:
  void SetUp() override {
    // The base SetUp replaces the whole camera configuration, so it has to run before the lists
    // are filled in.
    KVFxRecTest::SetUp();
    m_p640at15 = VideoType(640, 480, k15Fps);
    m_p640at30 = VideoType(640, 480, k30Fps);
    m_p320 = VideoType(320, 240, k30Fps);
    // The only entry that is not RGB24, so its compression value can be told from the others.
    m_pYuy2 = VideoType(160, 120, k30Fps, MEDIASUBTYPE_YUY2);
    // A type of another format, and one claiming VIDEOINFOHEADER with a block too short for it.
    m_pWave = std::make_unique<CMediaType>();
    m_pWave->SetType(&MEDIATYPE_Video);
    m_pWave->SetFormatType(&FORMAT_WaveFormatEx);
    m_pWave->AllocFormatBuffer(18);
    m_pShort = std::make_unique<CMediaType>(*m_p320);
    // 40 bytes hold the two rectangles and the two bit rates (16 + 16 + 4 + 4) and end just before
    // AvgTimePerFrame, while the format type still says FORMAT_VideoInfo.
    m_pShort->ReallocFormatBuffer(40);
    // The configuration gets plain pointers and the fixture keeps the ownership. Once the two
    // unusable entries are dropped, camera positions 0, 2, 4 and 5 become engine indices 0 to 3.
    CameraConfig().caps = {m_p640at15.get(), m_pWave.get(), m_p640at30.get(),
                           m_pShort.get(),   m_p320.get(),  m_pYuy2.get()};
    CameraConfig().pCurrent = m_p640at30.get();
  }

  std::unique_ptr<CMediaType> m_p640at15, m_p640at30, m_p320, m_pYuy2, m_pWave, m_pShort;
};

TEST_F(CaptureFormatsTest, OnlyVideoInfoEntriesAreListedAndTheCurrentOneIsFound) {
  KVFxRec* pEngine = Make();
  ASSERT_EQ(S_OK, m_pRec->Initialize());
  ASSERT_EQ(S_OK, m_pRec->EnumVideoCap());
  int nCount = 0;
  ASSERT_EQ(S_OK, m_pRec->GetVideoCapCount(&nCount));
  EXPECT_EQ(4, nCount) << "the wave type and the short block are left out";
  // The second 640 x 480 entry is the current format exactly; the first differs in its rate.
  int nIndex = -1;
  ASSERT_EQ(S_OK, m_pRec->GetVideoCap(&nIndex));
  EXPECT_EQ(1, nIndex);
  EXPECT_EQ(1, pEngine->m_nCurVideoCapIdx) << "the enumeration starts from the current format";
  // The match is traced with the chosen entry.
  const std::vector<std::string> trace = TakeTrace();
  for (const char* szLine : {"[GetVideoCap] Max Score is 100, Max Score Index is 1",
                             "subtype = {E436EB7D-524F-11CE-9F53-0020AF0BA770}",
                             "pVih->AvgTimePerFrame = 333333", "pVih->bmiHeader.biWidth = 640"})
    EXPECT_NE(trace.end(), std::find(trace.begin(), trace.end(), szLine)) << szLine;

  struct Case {
    int nIndex;
    int nInfo;
    HRESULT hrWant;
    int nFirst;
    int nSecond;
  };
  // The four listed entries have indices 0 to 3, so -1 and 4 lie just outside on either side. Info
  // 3 is a kind the engine does not answer.
  const Case cases[] = {
      {0, KVFXREC_CAPINFO_SIZE, S_OK, 640, 480},
      {2, KVFXREC_CAPINFO_SIZE, S_OK, 320, 240},
      {3, KVFXREC_CAPINFO_COMPRESSION, S_OK, static_cast<int>(MEDIASUBTYPE_YUY2.Data1), -7},
      {0, 3, E_NOTIMPL, -7, -7},
      {-1, KVFXREC_CAPINFO_SIZE, E_INVALIDARG, -7, -7},
      {4, KVFXREC_CAPINFO_SIZE, E_INVALIDARG, -7, -7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "index " << c.nIndex << " info " << c.nInfo);
    // The -7 marks show what was written: the compression query fills only the first value, and a
    // refused query fills neither.
    int info[2] = {-7, -7};
    EXPECT_EQ(c.hrWant, m_pRec->GetVideoCapInfo(c.nIndex, c.nInfo, info));
    EXPECT_EQ(c.nFirst, info[0]);
    EXPECT_EQ(c.nSecond, info[1]);
  }
  EXPECT_EQ(E_POINTER, m_pRec->GetVideoCapInfo(0, KVFXREC_CAPINFO_SIZE, nullptr));
  EXPECT_EQ(E_POINTER, m_pRec->GetVideoCapCount(nullptr));
  EXPECT_EQ(E_POINTER, m_pRec->GetVideoCap(nullptr));

  // Uninitialize forgets the video list.
  ASSERT_EQ(S_OK, m_pRec->Uninitialize());
  // The count can still be asked for after Uninitialize; the 4 from before must be overwritten
  // with 0.
  ASSERT_EQ(S_OK, m_pRec->GetVideoCapCount(&nCount));
  EXPECT_EQ(0, nCount);
  EXPECT_EQ(-1, pEngine->m_nCurVideoCapIdx);
}

TEST_F(CaptureFormatsTest, ForeignRecordSizesAndNullTypesEndTheEnumeration) {
  Make();
  ASSERT_EQ(S_OK, m_pRec->Initialize());
  // Any size other than that of VIDEO_STREAM_CONFIG_CAPS will do here; the engine has to refuse
  // it, and the right size is put back for the next step.
  CameraConfig().nCapsSize = 64;
  EXPECT_EQ(E_UNEXPECTED, m_pRec->EnumVideoCap());
  EXPECT_TRUE(Traced("The result structure size is not equal to the size of VIDEO_STREAM_CONFIG_CAPS"));
  CameraConfig().nCapsSize = sizeof(VIDEO_STREAM_CONFIG_CAPS);
  // The null goes behind the 640 x 480 entry at 15 frames, so exactly one usable type is read
  // before the enumeration stops.
  CameraConfig().caps.insert(CameraConfig().caps.begin() + 1, nullptr);
  EXPECT_EQ(E_UNEXPECTED, m_pRec->EnumVideoCap());
  EXPECT_TRUE(Traced("pmt is NULL, return 0x8000ffff"));
  int nCount = -1;
  ASSERT_EQ(S_OK, m_pRec->GetVideoCapCount(&nCount));
  EXPECT_EQ(1, nCount) << "the entries before the null type stay";
  // The current format going away leaves no current entry.
  CameraConfig().caps.erase(CameraConfig().caps.begin() + 1);
  // Enumerating works without a current format; only the question which entry is current fails
  // afterwards.
  CameraConfig().pCurrent = nullptr;
  EXPECT_EQ(S_OK, m_pRec->EnumVideoCap());
  // The 5 is a mark: a failing GetVideoCap must leave the caller's value alone.
  int nIndex = 5;
  EXPECT_EQ(E_FAIL, m_pRec->GetVideoCap(&nIndex));
  EXPECT_EQ(5, nIndex);
  EXPECT_EQ(-1, m_pEngine->m_nCurVideoCapIdx);
}

TEST_F(CaptureFormatsTest, TheScoreCountsFieldsAndTheFormatBlock) {
  const std::unique_ptr<CMediaType> pOtherSize = VideoType(320, 240, k30Fps);
  // Neither this type nor its copy has a format block, and two absent blocks must count as equal.
  CMediaType none;
  none.SetType(&MEDIATYPE_Video);
  CMediaType noneToo(none);
  struct Case {
    const char* szName;
    const AM_MEDIA_TYPE* pA;
    const AM_MEDIA_TYPE* pB;
    int nWant;
  };
  // The wanted scores fit eighths of 100 with the fraction dropped. Another rate changes only the
  // block, 7/8 or 87; another size changes the sample size and the block, 6/8 or 75; the short
  // block differs in length and content, also 75. The wave type differs in subtype, sample size,
  // format type, block length and block, leaving 3/8 or 37.
  const Case cases[] = {
      {"equal", m_p640at30.get(), m_p640at30.get(), 100},
      {"another frame rate", m_p640at15.get(), m_p640at30.get(), 87},
      {"another size", pOtherSize.get(), m_p640at30.get(), 75},
      {"another format type", m_pWave.get(), m_p640at30.get(), 37},
      {"short block", m_pShort.get(), m_p320.get(), 75},
      {"no format on both sides", &none, &noneToo, 100},
      {"null", nullptr, m_p320.get(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    EXPECT_EQ(c.nWant, KVFxRec::ScoreMediaType(c.pA, c.pB));
  }
}

TEST_F(CaptureFormatsTest, TheChosenFormatAndFrameRateAreApplied) {
  KVFxRec* pEngine = Make();
  ASSERT_EQ(S_OK, m_pRec->Initialize());
  ASSERT_EQ(S_OK, m_pRec->EnumVideoCap());
  // This refers to a list inside the fake camera's pin, so it may be used only while the engine
  // holds that camera. Each successful apply below adds one entry.
  auto& setFormats = LastCamera()->m_pPin->m_SetFormats;

  // Nothing chosen and no rate: nothing is set.
  ASSERT_EQ(S_OK, m_pRec->SetVideoCap(-1));
  // S_FALSE tells a caller that there was nothing to set, as opposed to a failure.
  EXPECT_EQ(S_FALSE, pEngine->ApplyCaptureFormats());
  EXPECT_TRUE(setFormats.empty());

  // No entry chosen, a rate: the current format at that rate.
  ASSERT_EQ(S_OK, m_pRec->SetPreferredFrameRate(15.0f));
  EXPECT_EQ(S_OK, pEngine->ApplyCaptureFormats());
  ASSERT_EQ(1u, setFormats.size());
  EXPECT_EQ(k15Fps, FrameTimeOf(setFormats[0]));
  // The width shows that the format came from the camera's current type, since index -1 names no
  // entry.
  EXPECT_EQ(640, reinterpret_cast<VIDEOINFOHEADER*>(setFormats[0].pbFormat)->bmiHeader.biWidth);

  // An entry chosen: it goes, at the rate, and the entry keeps the rate.
  ASSERT_EQ(S_OK, m_pRec->SetVideoCap(2));
  ASSERT_EQ(S_OK, m_pRec->SetPreferredFrameRate(30.0f));
  EXPECT_EQ(S_OK, pEngine->ApplyCaptureFormats());
  ASSERT_EQ(2u, setFormats.size());
  EXPECT_EQ(320, reinterpret_cast<VIDEOINFOHEADER*>(setFormats[1].pbFormat)->bmiHeader.biWidth);
  EXPECT_EQ(k30Fps, FrameTimeOf(setFormats[1]));
  EXPECT_EQ(k30Fps, FrameTimeOf(*pEngine->m_VideoCaps[2]));

  // A rate so small that the duration leaves the range still gives a duration.
  ASSERT_EQ(S_OK, m_pRec->SetPreferredFrameRate(1e-30f));
  EXPECT_EQ(S_OK, pEngine->ApplyCaptureFormats());
  // 10,000,000 / 1e-30 is 1e37, far past the 64-bit limit of about 9.2e18. Only a positive
  // duration is asked for, not a particular one.
  EXPECT_GT(FrameTimeOf(setFormats.back()), 0);
  // An index outside the list applies no entry.
  ASSERT_EQ(S_OK, m_pRec->SetPreferredFrameRate(-1.0f));
  // SetVideoCap accepts the index 9 although the list has four entries; the range matters when
  // formats are applied. The rate was set to -1 first because a rate alone would send the current
  // format.
  ASSERT_EQ(S_OK, m_pRec->SetVideoCap(9));
  EXPECT_EQ(S_FALSE, pEngine->ApplyCaptureFormats());
}

TEST_F(CaptureFormatsTest, StillFormatsComeFromTheStillPin) {
  const std::unique_ptr<CMediaType> pStillBig = VideoType(1280, 960, 0);
  const std::unique_ptr<CMediaType> pStillSmall = VideoType(640, 480, 0);
  // The wave type is dropped here as in the video list, so the large size becomes index 0 and the
  // small, current one index 1.
  CameraConfig().stillCaps = {pStillBig.get(), m_pWave.get(), pStillSmall.get()};
  CameraConfig().pStillCurrent = pStillSmall.get();
  KVFxRec* pEngine = Make();
  int nIndex = -1;
  // Before Initialize there is no camera to ask, so both still operations fail.
  EXPECT_EQ(E_FAIL, m_pRec->EnumStillCap());
  EXPECT_EQ(E_FAIL, m_pRec->SetStillCap(0));
  ASSERT_EQ(S_OK, m_pRec->Initialize());
  ASSERT_EQ(S_OK, m_pRec->EnumStillCap());
  int nCount = 0;
  ASSERT_EQ(S_OK, m_pRec->GetStillCapCount(&nCount));
  EXPECT_EQ(2, nCount);
  ASSERT_EQ(S_OK, m_pRec->GetStillCap(&nIndex));
  EXPECT_EQ(1, nIndex);
  int size[2] = {};
  ASSERT_EQ(S_OK, m_pRec->GetStillCapInfo(0, KVFXREC_CAPINFO_SIZE, size));
  EXPECT_EQ(1280, size[0]);

  // Choosing an entry applies it at once and answers the camera's result.
  CameraConfig().hrSetStillFormat = E_UNEXPECTED;
  EXPECT_EQ(E_UNEXPECTED, m_pRec->SetStillCap(0));
  // The fake camera records the format even when it answers with an error, so the count shows that
  // the call reached it.
  ASSERT_EQ(1u, LastCamera()->m_StillFormats.size());
  CameraConfig().hrSetStillFormat = S_OK;
  EXPECT_EQ(S_OK, m_pRec->SetStillCap(5)) << "an index outside the list applies nothing";
  EXPECT_EQ(1u, LastCamera()->m_StillFormats.size());
  // A graph build applies the chosen still format too.
  ASSERT_EQ(S_OK, m_pRec->SetStillCap(1));
  // The third record: SetStillCap(0) made the first, SetStillCap(1) the second. The answer is S_OK
  // although no video entry was chosen, because a still format was set.
  EXPECT_EQ(S_OK, pEngine->ApplyCaptureFormats());
  EXPECT_EQ(3u, LastCamera()->m_StillFormats.size());

  // The still list survives Uninitialize.
  ASSERT_EQ(S_OK, m_pRec->Uninitialize());
  ASSERT_EQ(S_OK, m_pRec->GetStillCapCount(&nCount));
  EXPECT_EQ(2, nCount);

  // A camera without a still pin refuses the enumeration.
  CameraConfig().bStillSupported = 0;
  ASSERT_EQ(S_OK, m_pRec->Initialize());
  EXPECT_EQ(E_FAIL, m_pRec->EnumStillCap());
}
