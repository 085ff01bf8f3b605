#include <gtest/gtest.h>

#include <thread>

#include "platform/dshow/video_format.h"
#include "tests/platform/dshow/graph_helpers.h"

namespace {

class AllocatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(allocator.CoCreateInstance(CLSID_MemoryAllocator), S_OK);
    ALLOCATOR_PROPERTIES want{2, 100, 16, 0}, got{};
    ASSERT_EQ(allocator->SetProperties(&want, &got), S_OK);
    EXPECT_EQ(got.cBuffers, 2);
    EXPECT_EQ(got.cbBuffer, 100);
  }
  CComPtr<IMemAllocator> allocator;
};

TEST_F(AllocatorTest, BuffersComeOnlyWhileCommittedAndRunOut) {
  IMediaSample* sample = nullptr;
  EXPECT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
  ASSERT_EQ(allocator->Commit(), S_OK);
  ALLOCATOR_PROPERTIES want{4, 100, 1, 0}, got{};
  EXPECT_EQ(allocator->SetProperties(&want, &got), VFW_E_ALREADY_COMMITTED);

  CComPtr<IMediaSample> a, b;
  ASSERT_EQ(allocator->GetBuffer(&a, nullptr, nullptr, 0), S_OK);
  ASSERT_EQ(allocator->GetBuffer(&b, nullptr, nullptr, 0), S_OK);
  BYTE* p = nullptr;
  a->GetPointer(&p);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  EXPECT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);
  a.Release();
  ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, AM_GBF_NOWAIT), S_OK)
      << "a released sample is reused";
  sample->Release();
}

TEST_F(AllocatorTest, DecommitWakesAWaiterAndOutstandingSamplesOutliveIt) {
  ASSERT_EQ(allocator->Commit(), S_OK);
  CComPtr<IMediaSample> a, b;
  ASSERT_EQ(allocator->GetBuffer(&a, nullptr, nullptr, 0), S_OK);
  ASSERT_EQ(allocator->GetBuffer(&b, nullptr, nullptr, 0), S_OK);
  HRESULT waited = S_OK;
  std::thread waiter([&] {
    IMediaSample* s = nullptr;
    waited = allocator->GetBuffer(&s, nullptr, nullptr, 0);
  });
  tx::Clock::SleepFor(std::chrono::milliseconds(20));
  ASSERT_EQ(allocator->Decommit(), S_OK);
  waiter.join();
  EXPECT_EQ(waited, VFW_E_NOT_COMMITTED);

  BYTE* p = nullptr;
  ASSERT_EQ(a->GetPointer(&p), S_OK);
  p[99] = 1;  // still ours after Decommit and after the allocator's last outside reference goes
  allocator.Release();
  p[0] = 2;
  a.Release();
  b.Release();
}

TEST_F(AllocatorTest, SampleLengthsAndTimesKeepTheirRules) {
  ASSERT_EQ(allocator->Commit(), S_OK);
  CComPtr<IMediaSample> s;
  ASSERT_EQ(allocator->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
  EXPECT_EQ(s->SetActualDataLength(101), VFW_E_BUFFER_OVERFLOW);
  EXPECT_EQ(s->SetActualDataLength(-1), VFW_E_BUFFER_OVERFLOW);
  EXPECT_EQ(s->SetActualDataLength(100), S_OK);

  REFERENCE_TIME start = 0, stop = 0;
  EXPECT_EQ(s->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
  REFERENCE_TIME t0 = 5;
  s->SetTime(&t0, nullptr);
  EXPECT_EQ(s->GetTime(&start, &stop), VFW_S_NO_STOP_TIME);
  EXPECT_EQ(start, 5);
  REFERENCE_TIME t1 = 9;
  s->SetTime(&t0, &t1);
  EXPECT_EQ(s->GetTime(&start, &stop), S_OK);
  EXPECT_EQ(stop, 9);
  LONGLONG m0, m1;
  EXPECT_EQ(s->GetMediaTime(&m0, &m1), VFW_E_MEDIA_TIME_NOT_SET);
  AM_MEDIA_TYPE* mt = reinterpret_cast<AM_MEDIA_TYPE*>(1);
  EXPECT_EQ(s->GetMediaType(&mt), S_FALSE);
  EXPECT_EQ(mt, nullptr);
  s->SetSyncPoint(TRUE);
  s.Release();

  ASSERT_EQ(allocator->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
  EXPECT_EQ(s->IsSyncPoint(), S_FALSE) << "a sample comes back from the pool without its old properties";
  EXPECT_EQ(s->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
}

TEST(MediaTypeTest, FormatBlocksShorterThanTheirTypeAreInvalid) {
  struct Case {
    GUID formattype;
    ULONG length;
    HRESULT want;
  } cases[] = {
      {FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER), S_OK},
      {FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER) - 1, VFW_E_INVALIDMEDIATYPE},
      {FORMAT_VideoInfo, 0, VFW_E_INVALIDMEDIATYPE},
      {FORMAT_VideoInfo2, sizeof(VIDEOINFOHEADER2), S_OK},
      {FORMAT_VideoInfo2, sizeof(VIDEOINFOHEADER), VFW_E_INVALIDMEDIATYPE},
      {FORMAT_WaveFormatEx, sizeof(WAVEFORMATEX), S_OK},
      {FORMAT_WaveFormatEx, sizeof(WAVEFORMATEX) - 2, VFW_E_INVALIDMEDIATYPE},
      {FORMAT_None, 0, S_OK},
  };
  for (const Case& c : cases) {
    CMediaType mt(&MEDIATYPE_Video);
    mt.SetFormatType(&c.formattype);
    BYTE* block = mt.AllocFormatBuffer(c.length);
    if (c.formattype == FORMAT_VideoInfo && c.length >= sizeof(VIDEOINFOHEADER)) {
      reinterpret_cast<VIDEOINFOHEADER*>(block)->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    }
    if (c.formattype == FORMAT_VideoInfo2 && c.length >= sizeof(VIDEOINFOHEADER2)) {
      reinterpret_cast<VIDEOINFOHEADER2*>(block)->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    }
    EXPECT_EQ(tx::dshow::ValidateMediaType(&mt), c.want)
        << tx::ToUtf8(tx::GuidToString(c.formattype)) << " " << c.length;
  }

  CMediaType wave(&MEDIATYPE_Audio);
  wave.SetFormatType(&FORMAT_WaveFormatEx);
  auto* wfx = reinterpret_cast<WAVEFORMATEX*>(wave.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  wfx->cbSize = 4;
  EXPECT_EQ(tx::dshow::ValidateMediaType(&wave), VFW_E_INVALIDMEDIATYPE)
      << "cbSize counts bytes past the block";
  AM_MEDIA_TYPE lying{};
  lying.formattype = FORMAT_VideoInfo;
  lying.cbFormat = 88;
  EXPECT_EQ(tx::dshow::ValidateMediaType(&lying), VFW_E_INVALIDMEDIATYPE);
}

TEST(MediaTypeTest, CopiesAreDeepAndEqualityLooksAtTheFormat) {
  CMediaType a;
  ASSERT_EQ(tx::dshow::MakeVideoType(&a, MEDIASUBTYPE_RGB24, 640, 480, 333333), S_OK);
  EXPECT_EQ(a.GetSampleSize(), 640u * 480u * 3u);
  CMediaType b(a);
  EXPECT_NE(a.Format(), b.Format());
  EXPECT_TRUE(a == b);
  reinterpret_cast<VIDEOINFOHEADER*>(b.Format())->bmiHeader.biWidth = 320;
  EXPECT_FALSE(a == b);
  AM_MEDIA_TYPE* task = CreateMediaType(&a);
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->cbFormat, sizeof(VIDEOINFOHEADER));
  DeleteMediaType(task);

  CMediaType partial(&MEDIATYPE_Video);
  EXPECT_TRUE(partial.IsPartiallySpecified());
  EXPECT_TRUE(a.MatchesPartial(&partial));
  partial.SetSubtype(&MEDIASUBTYPE_RGB32);
  EXPECT_FALSE(a.MatchesPartial(&partial));
}

}  // namespace
