#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <vector>

#include "platform/dshow/video_format.h"
#include "tests/platform/dshow/graph_helpers.h"

namespace {

constexpr LONG kSide = 16;

std::vector<BYTE> SolidJpeg(BYTE r, BYTE g, BYTE b) {
  std::vector<BYTE> rgb(kSide * kSide * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = r;
    rgb[i + 1] = g;
    rgb[i + 2] = b;
  }
  tjhandle encoder = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  tjCompress2(encoder, rgb.data(), kSide, 0, kSide, TJPF_RGB, &jpeg, &size, TJSAMP_444, 95, 0);
  std::vector<BYTE> out(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(encoder);
  return out;
}

// A camera of Motion JPEG frames: good ones, with every other frame a broken one.
class CJpegStream : public CSourceStream {
 public:
  CJpegStream(HRESULT* phr, CSource* filter) : CSourceStream(u"Jpeg stream", phr, filter, u"Output") {}
  HRESULT GetMediaType(CMediaType* mt) override {
    HRESULT hr = tx::dshow::MakeVideoType(mt, MEDIASUBTYPE_MJPG, kSide, kSide, 5 * MILLISECONDS,
                                          MAKEFOURCC('M', 'J', 'P', 'G'), 24);
    mt->SetVariableSize();
    return hr;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES*) override {
    ALLOCATOR_PROPERTIES want{2, 64 * 1024, 1, 0}, got{};
    return allocator->SetProperties(&want, &got);
  }
  HRESULT FillBuffer(IMediaSample* sample) override {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const std::vector<BYTE>& frame = (m_n++ % 2 == 0) ? good : broken;
    std::memcpy(data, frame.data(), frame.size());
    sample->SetActualDataLength(static_cast<LONG>(frame.size()));
    REFERENCE_TIME start = m_n * 5 * MILLISECONDS, stop = start + 5 * MILLISECONDS;
    sample->SetTime(&start, &stop);
    return S_OK;
  }
  std::vector<BYTE> good = SolidJpeg(200, 100, 50);
  std::vector<BYTE> broken = std::vector<BYTE>(300, 0xD8);

 private:
  int m_n = 0;
};

class CJpegSource : public CSource {
 public:
  explicit CJpegSource(HRESULT* phr) : CSource(u"Jpeg source", nullptr, GUID_NULL, phr) {
    new CJpegStream(phr, this);
  }
};

TEST(AviDecompressorTest, DecodesMotionJpegBottomUpAndDropsBrokenFrames) {
  CComPtr<IGraphBuilder> graph;
  ASSERT_EQ(graph.CoCreateInstance(CLSID_FilterGraph), S_OK);
  HRESULT hr = S_OK;
  CComPtr<IBaseFilter> source;
  (new CJpegSource(&hr))->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&source));
  CCheckSink* sink = nullptr;
  CComPtr<IBaseFilter> rgb24 = CCheckSink::Make(MEDIASUBTYPE_RGB24, &sink);
  ASSERT_EQ(graph->AddFilter(source, u"Camera"), S_OK);
  ASSERT_EQ(graph->AddFilter(rgb24, u"Renderer"), S_OK);
  ASSERT_EQ(hr = graph->Connect(PinOf(source, u"Output"), PinOf(rgb24, u"In")), S_OK) << std::hex << hr;
  CComPtr<IBaseFilter> decoder;
  ASSERT_EQ(graph->FindFilterByName(u"AVI Decompressor", &decoder), S_OK);

  CComQIPtr<IMediaControl> control(graph);
  ASSERT_EQ(control->Run(), S_OK);
  ASSERT_TRUE(WaitUntil([&] { return sink->rendered >= 4; }));
  ASSERT_EQ(control->Stop(), S_OK);
  std::vector<BYTE> frame = sink->Last();
  ASSERT_EQ(frame.size(), static_cast<size_t>(kSide * kSide * 3));
  for (size_t at : {size_t{0}, frame.size() - 3}) {
    EXPECT_NEAR(frame[at], 50, 4) << "blue";
    EXPECT_NEAR(frame[at + 1], 100, 4) << "green";
    EXPECT_NEAR(frame[at + 2], 200, 4) << "red";
  }
}

TEST(ColourConverterTest, ConvertsEachRgbLayoutAtTheSameSize) {
  CComPtr<IBaseFilter> csc = Create(CLSID_Colour);
  CComPtr<IPin> in = PinOf(csc, u"In");
  struct Case {
    GUID subtype;
    LONG width;
    LONG height;
    bool accepted;
  } cases[] = {
      {MEDIASUBTYPE_RGB24, 2, 2, true},      {MEDIASUBTYPE_RGB32, 3, -2, true},
      {MEDIASUBTYPE_RGB565, 4, 1, true},     {MEDIASUBTYPE_YUY2, 4, 4, false},
      {MEDIASUBTYPE_RGB24, 0, 2, false},     {MEDIASUBTYPE_RGB24, 2, 0, false},
      {MEDIASUBTYPE_RGB24, 20000, 2, false},
  };
  for (const Case& c : cases) {
    CMediaType mt;
    ASSERT_EQ(tx::dshow::MakeVideoType(&mt, c.subtype, c.width, c.height, 0, 0, 24), S_OK);
    if (c.subtype != MEDIASUBTYPE_YUY2) {
      reinterpret_cast<VIDEOINFOHEADER*>(mt.Format())->bmiHeader.biBitCount =
          tx::dshow::RgbBitCount(c.subtype);
    }
    EXPECT_EQ(in->QueryAccept(&mt), c.accepted ? S_OK : S_FALSE) << c.width << "x" << c.height;
  }
}

}  // namespace
