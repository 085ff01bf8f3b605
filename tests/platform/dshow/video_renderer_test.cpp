// The window renderers' pictures: each input type converted as the type defines its pixels, with
// its rows the right way up and its source rectangle cut out, into the owner window's area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/dshow/video_format.h"
#include "platform/dshow/video_window.h"
#include "platform/user/paint.h"
#include "platform/user/testing.h"
#include "tests/platform/dshow/graph_helpers.h"
#include "tests/support/hresult.h"

namespace {

// One picture of the given type, sent again and again.
class CPictureStream : public CSourceStream {
 public:
  CPictureStream(HRESULT* phr, CSource* filter) : CSourceStream(u"Pictures", phr, filter, u"Output") {}
  HRESULT GetMediaType(CMediaType* mt) override {
    const DWORD compression = subtype == MEDIASUBTYPE_YUY2 ? MAKEFOURCC('Y', 'U', 'Y', '2') : BI_RGB;
    const WORD bits = subtype == MEDIASUBTYPE_RGB32 ? 32 : subtype == MEDIASUBTYPE_RGB24 ? 24 : 16;
    return tx::dshow::MakeVideoType(mt, subtype, width, height, 10 * MILLISECONDS, compression, bits);
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES*) override {
    ALLOCATOR_PROPERTIES want{2, static_cast<LONG>(picture.size()), 1, 0}, got{};
    return allocator->SetProperties(&want, &got);
  }
  HRESULT FillBuffer(IMediaSample* sample) override {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::memcpy(data, picture.data(), picture.size());
    sample->SetActualDataLength(static_cast<LONG>(picture.size()));
    REFERENCE_TIME start = m_n++ * 10 * MILLISECONDS, stop = start + 10 * MILLISECONDS;
    sample->SetTime(&start, &stop);
    return S_OK;
  }
  GUID subtype = MEDIASUBTYPE_RGB24;
  LONG width = 0, height = 0;  // a positive height is bottom-up for RGB
  std::vector<BYTE> picture;

 private:
  LONGLONG m_n = 0;
};

class CPictureSource : public CSource {
 public:
  explicit CPictureSource(HRESULT* phr) : CSource(u"Pictures", nullptr, GUID_NULL, phr) {
    stream = new CPictureStream(phr, this);
  }
  CPictureStream* stream;
};

BYTE Clamp(int v) {
  return static_cast<BYTE>(std::clamp(v, 0, 255));
}

// The pixel at column x of a row as its type defines it, 0xFFRRGGBB.
uint32_t Expected(REFGUID subtype, const BYTE* row, int x) {
  if (subtype == MEDIASUBTYPE_RGB24) return 0xFF000000u | row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16);
  if (subtype == MEDIASUBTYPE_RGB32) return 0xFF000000u | row[4 * x] | (row[4 * x + 1] << 8) | (row[4 * x + 2] << 16);
  if (subtype == MEDIASUBTYPE_RGB565) {
    const unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
    return 0xFF000000u | ((v & 0x1F) << 3) | ((((v >> 5) & 0x3F) << 2) << 8) | ((((v >> 11) & 0x1F) << 3) << 16);
  }
  const BYTE* pair = row + 4 * (x / 2);
  const int c = 298 * (pair[(x & 1) * 2] - 16), u = pair[1] - 128, v = pair[3] - 128;
  return 0xFF000000u | Clamp((c + 516 * u + 128) >> 8) | (Clamp((c - 100 * u - 208 * v + 128) >> 8) << 8) |
         (Clamp((c + 409 * v + 128) >> 8) << 16);
}

struct Case {
  const GUID* subtype;
  const char* name;
  LONG width, height;  // of the stream
  RECT source;         // empty: the whole picture
};

TEST(VideoRendererTest, EachTypeShowsItsOwnPixelsTheRightWayUpAndCutToItsSource) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"RendererPictureOwner";
  RegisterClassW(&wc);
  // Widths beside the sixteen-pixel steps of the fast paths and their tails; odd YUY2 cuts.
  const Case cases[] = {
      {&MEDIASUBTYPE_RGB24, "RGB24 bottom-up", 37, 5, {}},
      {&MEDIASUBTYPE_RGB24, "RGB24 top-down", 64, -3, {}},
      {&MEDIASUBTYPE_RGB24, "RGB24 cut", 48, 6, {5, 1, 40, 5}},
      {&MEDIASUBTYPE_RGB32, "RGB32", 19, 4, {}},
      {&MEDIASUBTYPE_RGB565, "RGB565", 18, 3, {}},
      {&MEDIASUBTYPE_YUY2, "YUY2", 20, 3, {}},
      {&MEDIASUBTYPE_YUY2, "YUY2 cut at an odd pixel", 20, 4, {3, 1, 12, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HWND owner = CreateWindowExW(0, wc.lpszClassName, u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 20, nullptr,
                                       nullptr, nullptr, nullptr);
    ASSERT_TRUE(owner);
    HRESULT hr = S_OK;
    auto* source = new CPictureSource(&hr);
    CComPtr<IBaseFilter> sourceFilter;
    source->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&sourceFilter));
    CPictureStream& s = *source->stream;
    s.subtype = *c.subtype;
    s.width = c.width;
    s.height = c.height;
    const int rows = c.height < 0 ? -c.height : c.height;
    const int bits = s.subtype == MEDIASUBTYPE_RGB32 ? 32 : s.subtype == MEDIASUBTYPE_RGB24 ? 24 : 16;
    const int stride = s.subtype == MEDIASUBTYPE_YUY2 ? c.width * 2 : tx::dshow::DibStride(c.width, bits);
    s.picture.resize(static_cast<size_t>(stride) * rows);
    for (size_t i = 0; i < s.picture.size(); ++i) s.picture[i] = static_cast<BYTE>(i * 37 + (i >> 5) * 11);

    CComPtr<IGraphBuilder> graph;
    ASSERT_EQ(graph.CoCreateInstance(CLSID_FilterGraph), S_OK);
    CComPtr<IBaseFilter> renderer = Create(CLSID_VideoMixingRenderer);
    ASSERT_TRUE(renderer);
    graph->AddFilter(sourceFilter, u"Source");
    graph->AddFilter(renderer, u"Renderer");
    ASSERT_EQ(graph->ConnectDirect(PinOf(sourceFilter, u"Output"), PinOf(renderer, u"In"), nullptr), S_OK);
    CComQIPtr<IVideoWindow> window(renderer);
    CComQIPtr<IBasicVideo> video(renderer);
    const RECT src = c.source.right ? c.source : RECT{0, 0, c.width, rows};
    const int w = src.right - src.left, h = src.bottom - src.top;
    if (c.source.right) {
      ASSERT_EQ(video->SetSourcePosition(src.left, src.top, w, h), S_OK);
    }
    // Shown at its own size, at (2, 1) of the owner.
    window->put_Owner(reinterpret_cast<OAHWND>(owner));
    window->put_Left(2);
    window->put_Top(1);
    window->put_Width(w);
    window->put_Height(h);
    window->put_Visible(-1);
    CComQIPtr<IMediaFilter>(graph)->SetSyncSource(nullptr);
    CComQIPtr<IMediaControl> control(graph);
    ASSERT_HR_OK(control->Run());
    tx::RenderedWindow r;
    EXPECT_TRUE(WaitUntil([&] {
      r = tx::RenderWindow(owner);
      return r.width == 100 && r.At(2, 1) != r.At(0, 0);
    }));
    control->Stop();
    ASSERT_EQ(r.width, 100);
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
      const int line = c.height > 0 && s.subtype != MEDIASUBTYPE_YUY2 ? rows - 1 - (src.top + y) : src.top + y;
      const BYTE* row = s.picture.data() + static_cast<size_t>(line) * stride;
      for (int x = 0; x < w; ++x)
        if (r.At(2 + x, 1 + y) != Expected(s.subtype, row, src.left + x) && wrong++ < 3)
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << r.At(2 + x, 1 + y) << " not "
                        << Expected(s.subtype, row, src.left + x);
    }
    EXPECT_EQ(wrong, 0);
    window->put_Owner(0);
    graph.Release();
    renderer.Release();
    DestroyWindow(owner);
  }
}

}  // namespace
