// The render strategies, fed with synthetic frame records, delivering through the output pin into a
// grabber that keeps what arrives; results are checked in pixels.
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "KVWebCameraSource/CKVFrameRenderer.h"
#include "platform/dshow/formats.h"
#include "platform/dshow/mtype.h"
#include "platform/kernel/kernel.h"
#include "tests/KVWebCameraSource/Filter/FilterFixture.h"
#include "tests/platform/dshow/graph_helpers.h"
#include "tests/support/hresult.h"

namespace {

// A positive biHeight marks the rows as bottom-up, which is the order the frame makers write and
// Out() reads. The image size is w * h * 3 without row padding, which is exact for the widths
// connected here: 320, 800 and 1280 give rows of 960, 2400 and 3840 bytes, all multiples of 4.
CMediaType Rgb24Type(LONG w, LONG h) {
  CMediaType mt(&MEDIATYPE_Video);
  mt.SetSubtype(&MEDIASUBTYPE_RGB24);
  mt.SetFormatType(&FORMAT_VideoInfo);
  auto* pvih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  pvih->AvgTimePerFrame = 333333;
  pvih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  pvih->bmiHeader.biWidth = w;
  pvih->bmiHeader.biHeight = h;
  pvih->bmiHeader.biPlanes = 1;
  pvih->bmiHeader.biBitCount = 24;
  pvih->bmiHeader.biSizeImage = static_cast<DWORD>(w * h * 3);
  return mt;
}

// The client's side: the samples as they arrive.
class CFrameRecorder : public ISampleGrabberCB {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // The counts are constants because the fixture owns the recorder as a plain member. A release by
  // the grabber must not delete it.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  // Runs during delivery, which is on another thread in the font test, so every field is written
  // under m_lock. The bytes are copied because the buffer belongs to the sample. The pointer is
  // kept only to compare addresses and must not be read through after the call.
  HRESULT SampleCB(double, IMediaSample* pSample) override {
    std::lock_guard<std::mutex> hold(m_lock);
    pSample->GetTime(&m_tStart, &m_tStop);
    pSample->GetPointer(&m_pData);
    // IsSyncPoint answers S_FALSE for a sample that is not a sync point, and SUCCEEDED would
    // accept that too, so the test is for S_OK exactly.
    m_bSync = pSample->IsSyncPoint() == S_OK;
    m_Last.assign(m_pData, m_pData + pSample->GetActualDataLength());
    ++m_nCount;
    return S_OK;
  }
  HRESULT BufferCB(double, BYTE*, LONG) override { return S_OK; }

  std::mutex m_lock;
  int m_nCount = 0;
  REFERENCE_TIME m_tStart = -1, m_tStop = -1;
  bool m_bSync = false;
  BYTE* m_pData = nullptr;
  std::vector<BYTE> m_Last;
};

// The member order is the byte order of a pixel in RGB24 and RGB32 memory, blue first.
struct Bgr {
  BYTE b, g, r;
};

// Tests call Connect, then pass frame records straight to a strategy's Render; the filter itself
// is not run. The sample reaches m_recorder before Render returns, so Count(), Out() and Last()
// can be read directly afterwards.
class RendererTest : public FilterTest {
 protected:
  // A live filter whose pin is connected at w x h and whose allocator is committed; the
  // strategies and the engine are prepared as at a connection.
  void Connect(int w, int h, bool bHost, const std::function<void()>& before = {}) {
    ASSERT_EQ(Create(), S_OK);
    // The hook runs once the filter exists but before anything is connected or sized, so a test
    // can set options that decide layer sizes, such as the avatar's width and height.
    if (before) before();
    CKVEffectEngine& engine = m_pFilter->m_EffectEngine;
    // The engine's library path and flag have to be set before the strategies and the engine are
    // prepared below. With them set, the tests find engine.m_pHost non-null; with the flag at 0 it
    // stays null.
    if (bHost) {
      std::filesystem::path lib = txtest::ProgramBuildDir() / "Ombrel.so";
      ASSERT_TRUE(std::filesystem::exists(lib));
      lstrcpynW(engine.m_szLibraryPath, tx::FromUtf8(lib.string()).c_str(), _countof(engine.m_szLibraryPath));
      engine.m_bLibraryExists = 1;
    } else {
      engine.m_bLibraryExists = 0;
    }
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&m_pGraph)),
              S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&m_pGrabber)),
              S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&m_pNull)),
              S_OK);
    CComPtr<ISampleGrabber> pGrab;
    m_pGrabber->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&pGrab));
    // Mode 0 makes the grabber call SampleCB, which gets the sample itself and not just its bytes.
    // The times, the sync flag and the buffer address all depend on that.
    pGrab->SetCallback(&m_recorder, 0);
    ASSERT_EQ(m_pGraph->AddFilter(m_pHold, u"TX web camera filter"), S_OK);
    ASSERT_EQ(m_pGraph->AddFilter(m_pGrabber, u"Grabber"), S_OK);
    ASSERT_EQ(m_pGraph->AddFilter(m_pNull, u"Null"), S_OK);
    CComPtr<IPin> pGrabIn = PinOf(m_pGrabber, u"In"), pGrabOut = PinOf(m_pGrabber, u"Out");
    CComPtr<IPin> pNullIn = PinOf(m_pNull, u"In");
    CMediaType mt = Rgb24Type(w, h);
    ASSERT_EQ(m_pGraph->ConnectDirect(Pin(), pGrabIn, &mt), S_OK);
    ASSERT_EQ(m_pGraph->ConnectDirect(pGrabOut, pNullIn, nullptr), S_OK);
    ASSERT_EQ(m_pFilter->m_nOutputWidth, w);

    m_pFilter->m_bActive = TRUE;
    m_pFilter->CreateFrameRenderers();
    m_pFilter->SizeEffectEngine();
    // Commits the pin's allocator, without which MakeFrame24 could get no delivery buffer.
    // m_bCommitted then tells TearDown that there is an Inactive() to call.
    ASSERT_HR_OK(Pin()->Active());
    m_bCommitted = true;
    // The receiving filters are started from the far end back, so each one is ready before the
    // filter ahead of it can pass a sample on.
    ASSERT_EQ(m_pNull->Run(0), S_OK);
    ASSERT_EQ(m_pGrabber->Run(0), S_OK);
  }

  void TearDown() override {
    // After Reset there is no filter and nothing to undo. The other checks cover a Connect that
    // stopped at a failed assertion partway, leaving some members unset.
    if (!m_pFilter) return;
    if (m_bCommitted) Pin()->Inactive();
    if (m_pGrabber) m_pGrabber->Stop();
    if (m_pNull) m_pNull->Stop();
    m_pFilter->m_bActive = FALSE;
  }

  // Gives the filter and its graph up, for a test that connects again.
  void Reset() {
    // TearDown needs the filter and the pin, so it comes before the releases. Clearing m_pFilter
    // afterwards makes the next TearDown return at once. The recorder is not cleared: its count
    // and last picture carry over into the next connection.
    TearDown();
    m_pGraph.Release();
    m_pGrabber.Release();
    m_pNull.Release();
    m_pHold.Release();
    m_pFilter = nullptr;
    m_bCommitted = false;
  }

  // The time stamp on, with the date and the time picture given, through the filter.
  void UseStamp(const char16_t* szTimePicture) {
    KVTimeStampFormat format = {};
    // The current format is read first so that fields not set here keep their values. The limits
    // of 32, 8 and 32 characters include the terminating null.
    m_pFilter->GetTimeStampFormat(&format);
    lstrcpynW(format.szDatePicture, u"yyyy-MM-dd", 32);
    lstrcpynW(format.szSeparator, u" ", 8);
    lstrcpynW(format.szTimePicture, szTimePicture, 32);
    m_pFilter->SetTimeStampFormat(&format);
    m_pFilter->EnableTimeStamp(1);
  }

  // Stream 0 takes 24-bit frames and stream 1 takes 32-bit ones. The pointer is valid from Connect
  // until the pin is disconnected, when the entries become null.
  CKVFrameRenderer* Renderer(int nStream) { return m_pFilter->m_pRenderers[nStream]; }

  // A stream-0 frame: 24-bit bottom-up rows in a sample of the pin's own, as the processor gives it.
  struct Frame24 {
    // Holds the buffer that record.pPixels points into, so a Frame24 has to live until Render has
    // returned.
    CComPtr<IMediaSample> sample;
    KVFrameRecord record;
  };
  Frame24 MakeFrame24(int w, int h, const std::function<Bgr(int x, int yTop)>& colour) {
    Frame24 f;
    IMediaSample* pSample = nullptr;
    DWORD cb = 0;
    BYTE* pData = nullptr;
    EXPECT_EQ(m_pFilter->GetDeliveryBuffer(&pSample, &cb, &pData, nullptr), S_OK);
    // Attach takes over the reference that came with the buffer without adding another; a plain
    // assignment would leak one and keep the buffer from going back to the allocator.
    f.sample.Attach(pSample);
    // Rows of 24-bit pixels are padded to a multiple of 4 bytes: a width of 320 gives 960 as it
    // is, while 321 would give 963 rounded up to 964.
    int stride = (w * 3 + 3) & ~3;
    EXPECT_GE(cb, static_cast<DWORD>(stride * h));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Row 0 in memory is the bottom of the picture, so the colour function is asked for h - 1
        // - y: with a height of 240, memory row 0 gets the colour of row 239 from the top.
        Bgr c = colour(x, h - 1 - y);
        BYTE* p = pData + y * stride + x * 3;
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
      }
    }
    // The recorder copies as many bytes as this length states, so it must cover the frame exactly
    // when the sample is delivered as it is.
    pSample->SetActualDataLength(stride * h);
    f.record = KVFrameRecord{pData, stride * h, w, h, {}, 1000, 2000, {}, pSample};
    return f;
  }

  // A stream-1 frame: 32-bit bottom-up rows.
  static std::vector<BYTE> MakeFrame32(int w, int h, const std::function<Bgr(int x, int yTop)>& colour) {
    // A row of w * 4 bytes is already a multiple of 4, so these rows need no padding.
    std::vector<BYTE> pixels(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        Bgr c = colour(x, h - 1 - y);
        BYTE* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
        p[3] = 0;
      }
    }
    return pixels;
  }
  static KVFrameRecord Record32(std::vector<BYTE>& pixels, int w, int h) {
    // The record borrows the vector's memory, so the vector must outlive the Render call and the
    // record must be rebuilt if the vector is reassigned. The null sample means that there is
    // nothing to send on directly.
    return KVFrameRecord{pixels.data(), static_cast<LONG>(pixels.size()), w, h, {}, 1000, 2000, {}, nullptr};
  }

  // Renders one solid frame on a stream at the capture size for the output.
  int RenderSolid(int nStream, Bgr colour) {
    // The frame is made at the engine's size for this output and not at the output size, so for
    // larger outputs the strategy has to scale it.
    SIZE capture = CKVEffectEngine::EngineSize(m_pFilter->m_nOutputWidth, m_pFilter->m_nOutputHeight);
    int w = static_cast<int>(capture.cx), h = static_cast<int>(capture.cy);
    auto solid = [colour](int, int) { return colour; };
    if (nStream == 0) {
      Frame24 f = MakeFrame24(w, h, solid);
      return Renderer(0)->Render(&f.record, 1000, 2000);
    }
    std::vector<BYTE> pixels = MakeFrame32(w, h, solid);
    KVFrameRecord record = Record32(pixels, w, h);
    return Renderer(1)->Render(&record, 1000, 2000);
  }

  // The delivered pixel at x, y counted from the top.
  Bgr Out(int x, int yTop) {
    // Needs at least one delivered sample. The row is flipped back for bottom-up memory: Out(10,
    // 10) at a height of 240 reads row 229, which with a stride of 960 is byte 219870.
    std::lock_guard<std::mutex> hold(m_recorder.m_lock);
    int h = m_pFilter->m_nOutputHeight;
    const BYTE* p =
        m_recorder.m_Last.data() + static_cast<size_t>(h - 1 - yTop) * m_pFilter->m_nOutputStride + x * 3;
    return Bgr{p[0], p[1], p[2]};
  }
  std::vector<BYTE> Last() {
    std::lock_guard<std::mutex> hold(m_recorder.m_lock);
    return m_recorder.m_Last;
  }
  int Count() {
    std::lock_guard<std::mutex> hold(m_recorder.m_lock);
    return m_recorder.m_nCount;
  }

  // Members are destroyed in reverse order of declaration, so this must stay above the graph and
  // the filters.
  CFrameRecorder m_recorder;  // outlives the graph, whose grabber holds it
  CComPtr<IGraphBuilder> m_pGraph;
  CComPtr<IBaseFilter> m_pGrabber;
  CComPtr<IBaseFilter> m_pNull;
  bool m_bCommitted = false;
};

bool Near(Bgr a, Bgr b, int tolerance = 8) {
  // The bytes are promoted to int before the subtraction, so differences may be negative. The
  // limit is inclusive, and a tolerance of 0 asks for an exact match.
  return std::abs(a.b - b.b) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.r - b.r) <= tolerance;
}

constexpr Bgr kRed = {0, 0, 255};
constexpr Bgr kBlue = {255, 0, 0};
constexpr Bgr kGreen = {0, 255, 0};
constexpr Bgr kBlack = {0, 0, 0};

Bgr Gradient(int x, int y) {
  // Blue gives the column and green the row, so a shifted or flipped picture shows up. The cast
  // wraps at 256: column 300 has blue 44.
  return Bgr{static_cast<BYTE>(x), static_cast<BYTE>(y), 77};
}

TEST_F(RendererTest, StreamZeroDeliversTheSampleThatCarriedTheFrameAndHandsItOff) {
  Connect(320, 240, false);
  Frame24 f = MakeFrame24(320, 240, Gradient);
  // Copied before Render, which works on this very buffer.
  std::vector<BYTE> original(f.record.pPixels, f.record.pPixels + f.record.nLength);
  SetEvent(m_pFilter->m_hHandOffRequest);
  ASSERT_EQ(Renderer(0)->Render(&f.record, 1000, 2000), 1);
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(m_recorder.m_pData, f.record.pPixels) << "no copy";
  EXPECT_EQ(Last(), original);
  EXPECT_EQ(m_recorder.m_tStart, 1000);
  EXPECT_EQ(m_recorder.m_tStop, 2000);
  EXPECT_TRUE(m_recorder.m_bSync);
  EXPECT_EQ(m_pFilter->m_HandOffBuffer, original);
  EXPECT_EQ(m_pFilter->m_bHandOffTimeStampDrawn, 0);

  // A messenger's factor takes colour out; 0 leaves grey.
  m_pFilter->m_nSaturationFactor = 0;
  Frame24 g = MakeFrame24(320, 240, Gradient);
  Renderer(0)->Render(&g.record, 1000, 2000);
  // The source pixel here is blue 200, green 100, red 77, so equal channels can only come from the
  // saturation step.
  Bgr p = Out(200, 100);
  EXPECT_TRUE(p.b == p.g && p.g == p.r) << int(p.b) << " " << int(p.g) << " " << int(p.r);
}

TEST_F(RendererTest, TransitionFramesAreDeliveredButNotHandedOff) {
  Connect(320, 240, false);
  m_pFilter->m_nTransitionKind = 1;
  SetEvent(m_pFilter->m_hHandOffRequest);
  // A white frame, then one brightened by 50.
  const Bgr flash[] = {{255, 255, 255}, {255, 50, 50}};
  // The transition's progress is kept in the filter and shared by the streams: stream 0 takes the
  // first step and stream 1 the second. Blue {255, 0, 0} brightened by 50 gives {255, 50, 50}, as
  // the blue channel is already at its maximum.
  for (int nStream : {0, 1}) {
    ASSERT_EQ(RenderSolid(nStream, kBlue), 1);
    EXPECT_TRUE(Near(Out(10, 10), flash[nStream], 0)) << nStream;
    // A wait of 0 ms only looks at the event. The request must stay pending through both passes,
    // because nothing sets it again before the plain frame below takes it.
    EXPECT_EQ(WaitForSingleObject(m_pFilter->m_hHandOffRequest, 0), WAIT_OBJECT_0) << "not handed off";
  }
  EXPECT_EQ(m_pFilter->m_nTransitionKind, 0);
  ASSERT_EQ(RenderSolid(1, kBlue), 1);
  EXPECT_TRUE(Near(Out(10, 10), kBlue, 0));
  EXPECT_EQ(WaitForSingleObject(m_pFilter->m_hHandOffRequest, 0), WAIT_TIMEOUT) << "handed off";
  EXPECT_EQ(m_pFilter->m_HandOffBuffer, Last());
}

TEST_F(RendererTest, WithoutTheHostTheTimeStampIsDrawnOnEveryStrategy) {
  struct {
    int w, h;
  } sizes[] = {{320, 240}, {800, 600}};
  for (auto s : sizes) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
    Reset();
    Connect(s.w, s.h, false);
    UseStamp(u"HH:mm:ss");
    for (int nStream : {0, 1}) {
      // Requested again for each stream, since a frame that is handed off uses the request up.
      SetEvent(m_pFilter->m_hHandOffRequest);
      ASSERT_EQ(RenderSolid(nStream, Bgr{128, 128, 128}), 1);
      std::vector<BYTE> out = Last();
      ASSERT_EQ(out.size(), static_cast<size_t>(s.w) * s.h * 3);
      size_t changed = 0;
      // The frame is solid 128, so any other value was drawn by the stamp. The count is only
      // compared with a low limit because the text changes with the time.
      for (BYTE b : out) changed += b != 128;
      EXPECT_GT(changed, 50u) << "stream " << nStream;
      EXPECT_EQ(m_pFilter->m_bHandOffTimeStampDrawn, 1) << "stream " << nStream;
    }
  }
}

// A client changes the stamp's font and place while both streams draw it: no drawing meets a font
// that the change deleted (ThreadSanitizer sees any that is not ordered by the engine lock).
TEST_F(RendererTest, TheStampsFontAndPlaceChangeWhileFramesAreDrawn) {
  Connect(320, 240, false);
  UseStamp(u"HH:mm:ss");
  std::atomic<bool> bStop{false};
  std::atomic<int> nFrames{0};
  // Until the join below, the main thread uses only EXPECT: a failed ASSERT would return and
  // destroy a thread that is still joinable, which ends the process.
  std::thread camera([&] {
    while (!bStop) {
      for (int nStream : {0, 1}) RenderSolid(nStream, Bgr{128, 128, 128});
      ++nFrames;
    }
  });
  KVTimeStampFont font = {};
  m_pFilter->GetTimeStampFont(&font);
  const FLOAT places[2][2] = {{0.01f, 0.01f}, {0.4f, 0.6f}};
  int nChanges = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Runs until there have been at least 200 changes and 50 rounds of frames, so the two really
  // overlap. The deadline keeps a stalled camera thread from hanging the test, and the frame check
  // after the join then reports it.
  while ((nChanges < 200 || nFrames < 50) && std::chrono::steady_clock::now() < deadline) {
    font.fSize = nChanges % 2 ? 20.0f : 32.0f;
    EXPECT_EQ(m_pFilter->SetTimeStampFont(&font), S_OK);
    EXPECT_EQ(m_pFilter->SetTimeStampPosition(places[nChanges % 2]), S_OK);
    ++nChanges;
  }
  bStop = true;
  camera.join();
  EXPECT_GE(nFrames, 50);
  // The last setting holds and is drawn.
  KVTimeStampFont kept = {};
  m_pFilter->GetTimeStampFont(&kept);
  EXPECT_EQ(kept.fSize, font.fSize);
  ASSERT_EQ(RenderSolid(0, Bgr{128, 128, 128}), 1);
  size_t changed = 0;
  for (BYTE b : Last()) changed += b != 128;
  EXPECT_GT(changed, 50u);
}

TEST_F(RendererTest, WithoutTheHostStreamOneStillShowsTheCanvasAndThePicture) {
  Connect(320, 240, false);
  CKVEffectEngine& engine = m_pFilter->m_EffectEngine;
  engine.m_OverlayLayer.m_bCanvasShown = 1;
  DWORD red = 0xFFFF0000;
  m_pFilter->SetPenColor(&red);
  m_pFilter->SetPenWidth(12);
  // Positions are fractions of the picture: at 320x240 the stroke runs from x = 32 to x = 288 at y
  // = 120. It therefore crosses (160, 120) and stays clear of (160, 20).
  m_pFilter->BeginPenStroke(0.1f, 0.5f);
  m_pFilter->StrokeTo(0.9f, 0.5f);
  m_pFilter->EndPenStroke(0.9f, 0.5f);

  ASSERT_EQ(RenderSolid(1, kBlue), 1);
  EXPECT_TRUE(Near(Out(160, 120), kRed, 40));
  EXPECT_TRUE(Near(Out(160, 20), kBlue, 0));
  // The first stream shows the canvas only through the host.
  ASSERT_EQ(RenderSolid(0, kBlue), 1);
  EXPECT_TRUE(Near(Out(160, 120), kBlue, 0));

  // 64x48 has the same 4:3 shape as the output, so the picture fills it without bars, and a solid
  // colour stays exact when enlarged five times.
  std::vector<DWORD> green(64 * 48, 0xFF00FF00);
  engine.SetPicture(64, 48, reinterpret_cast<const BYTE*>(green.data()), 1);
  engine.m_PictureLayer.m_bShown = 1;
  ASSERT_EQ(RenderSolid(1, kBlue), 1);
  EXPECT_TRUE(Near(Out(160, 20), kGreen, 0));
  engine.m_OverlayLayer.m_bCanvasShown = 0;
  ASSERT_EQ(RenderSolid(1, kBlue), 1);
  EXPECT_TRUE(Near(Out(160, 120), kGreen, 0));
}

TEST_F(RendererTest, LargeOutputsAreScaledFromTheCaptureSize) {
  Connect(1280, 720, false);
  auto halves = [](int x, int) { return x < 320 ? kRed : kBlue; };
  // The smaller frame fits in an output buffer: 640 * 480 * 3 is 921600 bytes of the 2764800
  // available. The colours meet at x = 320, which becomes 640 in the output, so the pixels read at
  // 100 and 1200 are far from the blended seam.
  Frame24 f = MakeFrame24(640, 480, halves);
  SetEvent(m_pFilter->m_hHandOffRequest);
  ASSERT_EQ(Renderer(0)->Render(&f.record, 1000, 2000), 1);
  ASSERT_EQ(Last().size(), 1280u * 720 * 3);
  EXPECT_NE(m_recorder.m_pData, f.record.pPixels) << "a new sample";
  EXPECT_TRUE(Near(Out(100, 700), kRed, 0));
  EXPECT_TRUE(Near(Out(1200, 10), kBlue, 0));
  EXPECT_EQ(m_pFilter->m_HandOffBuffer.size(), 1280u * 720 * 3);

  std::vector<BYTE> pixels = MakeFrame32(640, 480, halves);
  KVFrameRecord record = Record32(pixels, 640, 480);
  ASSERT_EQ(Renderer(1)->Render(&record, 1000, 2000), 1);
  EXPECT_TRUE(Near(Out(100, 10), kRed, 0));
  EXPECT_TRUE(Near(Out(1200, 700), kBlue, 0));
}

TEST_F(RendererTest, StreamZeroScalesAFrameThatIsNotTheOutputSizeIntoANewSample) {
  // A device switched to a camera that keeps its own size: the frame comes in the processor's own
  // sample, which cannot go out as it is.
  Connect(320, 240, false);
  // One size is reduced and the other enlarged. Output columns 20 and 300 come from about 40 and
  // 600 in the first and 10 and 150 in the second, well inside each half.
  for (auto [w, h] : {std::pair{640, 480}, std::pair{160, 120}}) {
    SCOPED_TRACE(w);
    int stride = (w * 3 + 3) & ~3;
    std::vector<BYTE> pixels(static_cast<size_t>(stride) * h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        Bgr c = x < w / 2 ? kRed : kBlue;
        BYTE* p = &pixels[static_cast<size_t>(y) * stride + x * 3];
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
      }
    }
    KVFrameRecord record{pixels.data(), stride * h, w, h, {}, 1000, 2000, {}, nullptr};
    ASSERT_EQ(Renderer(0)->Render(&record, 1000, 2000), 1);
    ASSERT_EQ(Last().size(), 320u * 240 * 3);
    EXPECT_TRUE(Near(Out(20, 120), kRed, 0));
    EXPECT_TRUE(Near(Out(300, 120), kBlue, 0));
  }
}

TEST_F(RendererTest, WithoutAnOutputSampleANewSampleStrategyDropsTheFrame) {
  Connect(320, 240, false);
  // Decommits the allocator, so no new sample can be had. Clearing the flag keeps TearDown from
  // calling Inactive() a second time.
  Pin()->Inactive();
  m_bCommitted = false;
  std::vector<BYTE> pixels = MakeFrame32(320, 240, Gradient);
  KVFrameRecord record = Record32(pixels, 320, 240);
  EXPECT_EQ(Renderer(1)->Render(&record, 1000, 2000), 0);
  EXPECT_EQ(Count(), 0);
}

TEST_F(RendererTest, TheHostRendersOnlyWhenAnEffectIsActive) {
  Connect(320, 240, true);
  CKVEffectEngine& engine = m_pFilter->m_EffectEngine;
  ASSERT_NE(engine.m_pHost, nullptr);
  for (int nStream : {0, 1}) {
    SCOPED_TRACE(nStream);
    Frame24 f = MakeFrame24(320, 240, Gradient);
    std::vector<BYTE> original(f.record.pPixels, f.record.pPixels + f.record.nLength);
    std::vector<BYTE> pixels = MakeFrame32(320, 240, Gradient);
    KVFrameRecord record = Record32(pixels, 320, 240);
    KVFrameRecord* pRecord = nStream == 0 ? &f.record : &record;
    ASSERT_EQ(Renderer(nStream)->Render(pRecord, 1000, 2000), 1);
    // Equality has to be exact for both streams: the 32-bit frame holds the same colours, and only
    // its fourth byte is dropped on the way out.
    EXPECT_EQ(Last(), original) << "plain path";

    std::u16string swirl = tx::FromUtf8((txtest::SourceDir() / "data/Effects/Distortion/Swirl.fx").string());
    ASSERT_EQ(engine.SetEffect(swirl.c_str(), 2, 0, 0), S_OK);
    Frame24 g = MakeFrame24(320, 240, Gradient);
    pixels = MakeFrame32(320, 240, Gradient);
    // The assignment above replaced the vector's memory, so the old record's pointer can no longer
    // be used.
    record = Record32(pixels, 320, 240);
    pRecord = nStream == 0 ? &g.record : &record;
    ASSERT_EQ(Renderer(nStream)->Render(pRecord, 1000, 2000), 1);
    std::vector<BYTE> out = Last();
    ASSERT_EQ(out.size(), original.size());
    size_t changed = 0;
    for (size_t i = 0; i < out.size(); ++i) changed += std::abs(out[i] - original[i]) > 8;
    // At least one byte in twenty must differ by more than 8: over 11520 of the 230400.
    EXPECT_GT(changed, out.size() / 20) << "the swirl moved pixels";
    EXPECT_TRUE(Near(Out(1, 1), Gradient(1, 1), 8)) << "the corner stays";
    // Both streams share the engine, so the effect is removed for the next pass to start on the
    // plain path again.
    engine.ClearEffect(2);
  }
}

TEST_F(RendererTest, FileSharingLayoutsPlaceThePictureAndTheCamera) {
  struct {
    int w, h;
  } sizes[] = {{320, 240}, {800, 600}};
  for (auto size : sizes) {
    Reset();
    Connect(size.w, size.h, true);
    CKVEffectEngine& engine = m_pFilter->m_EffectEngine;
    ASSERT_NE(engine.m_pHost, nullptr);
    // A wide picture: letter-boxed between a quarter and three quarters of the height.
    std::vector<DWORD> red(320 * 120, 0xFFFF0000);
    engine.SetSharedPicture(320, 120, reinterpret_cast<const BYTE*>(red.data()), 1,
                            Gdiplus::PixelFormat32bppRGB);
    engine.m_SharedLayer.m_bEnabled = 1;
    engine.m_nRenderMode = 1;
    // Layout 0 shows the picture alone, 1 adds the camera as an inset, and 2 shows the camera with
    // the picture as the inset. At 320x240 the picture covers rows 60 to 180, so the probes at
    // (160, 19) and (256, 192) fall in the black bars unless the camera or an inset covers them.
    struct {
      INT layout;
      Bgr centre, top, inset;
    } cases[] = {
        {0, kRed, kBlack, kBlack},
        {1, kRed, kBlack, kBlue},
        {2, kBlue, kBlue, kRed},
    };
    auto at = [&](float fx, float fy) {
      return Out(static_cast<int>(fx * static_cast<float>(size.w)),
                 static_cast<int>(fy * static_cast<float>(size.h)));
    };
    for (auto c : cases) {
      engine.m_SharedLayer.m_nLayout = c.layout;
      for (int nStream : {1, 0}) {
        SCOPED_TRACE(testing::Message()
                     << size.w << "x" << size.h << " layout " << c.layout << " stream " << nStream);
        ASSERT_EQ(RenderSolid(nStream, kBlue), 1);
        EXPECT_TRUE(Near(at(0.5f, 0.5f), c.centre));
        EXPECT_TRUE(Near(at(0.5f, 0.08f), c.top));
        EXPECT_TRUE(Near(at(0.8f, 0.8f), c.inset));
      }
    }
    // Without a picture the mode shows the camera.
    engine.m_SharedLayer.m_bEnabled = 0;
    ASSERT_EQ(RenderSolid(1, kBlue), 1);
    EXPECT_TRUE(Near(at(0.5f, 0.08f), kBlue));
  }
}

TEST_F(RendererTest, AnUnchangedStampTextDoesNotRedrawTheOverlay) {
  Connect(320, 240, true);
  CKVEffectEngine& engine = m_pFilter->m_EffectEngine;
  ASSERT_NE(engine.m_pHost, nullptr);
  UseStamp(u"");  // the date alone does not change while the test runs
  engine.m_OverlayLayer.m_bCanvasShown = 1;

  // The first frame copies the canvas in, the second the stamp that the format change made dirty.
  ASSERT_EQ(RenderSolid(0, kBlue), 1);
  ASSERT_EQ(RenderSolid(0, kBlue), 1);
  CKVOverlayLayer& overlay = engine.m_OverlayLayer;
  ASSERT_TRUE(overlay.m_bStampInLayer);
  // Both flags being 0 shows that the two frames have used up the pending changes; otherwise the
  // next frame would redraw and wipe out the mark.
  EXPECT_EQ(m_pFilter->m_bDrawingChanged, 0);
  EXPECT_EQ(m_pFilter->m_bTimeStampChanged, 0);
  // A mark in the last pixel, far from the stamp, survives a frame that redraws nothing.
  auto* pixels = reinterpret_cast<DWORD*>(overlay.m_pPixels);
  size_t mark = static_cast<size_t>(overlay.m_nWidth) * overlay.m_nHeight - 1;
  DWORD before = pixels[mark];
  // Flipping the colour bits and leaving the top byte alone gives a value that is sure to differ
  // from the old one.
  pixels[mark] = before ^ 0x00FFFFFF;
  ASSERT_EQ(RenderSolid(0, kBlue), 1);
  EXPECT_EQ(pixels[mark], before ^ 0x00FFFFFF);
  m_pFilter->m_bTimeStampChanged = 1;
  ASSERT_EQ(RenderSolid(0, kBlue), 1);
  EXPECT_EQ(pixels[mark], before) << "redrawn";
  EXPECT_TRUE(overlay.m_bStampInLayer);
}

TEST_F(RendererTest, ASmallerAvatarLayerTakesTheFrameScaledIntoTheComposite) {
  // Set through the hook because the avatar layer gets its size while the engine is prepared in
  // Connect.
  Connect(320, 240, true, [this] {
    m_pFilter->m_bAvatarOption = 1;
    m_pFilter->m_nAvatarWidth = 160;
    m_pFilter->m_nAvatarHeight = 120;
  });
  CKVEffectEngine& engine = m_pFilter->m_EffectEngine;
  ASSERT_EQ(engine.m_AvatarLayer.m_nWidth, 160);
  engine.m_nRenderMode = 2;
  // The colours are split by row, so a frame composed upside down would swap the two results. Both
  // probes are 100 rows from the seam at 120.
  auto halves = [](int, int y) { return y < 120 ? kRed : kBlue; };
  for (int nStream : {0, 1}) {
    SCOPED_TRACE(nStream);
    Frame24 f = MakeFrame24(320, 240, halves);
    std::vector<BYTE> pixels = MakeFrame32(320, 240, halves);
    KVFrameRecord record = Record32(pixels, 320, 240);
    ASSERT_EQ(Renderer(nStream)->Render(nStream == 0 ? &f.record : &record, 1000, 2000), 1);
    EXPECT_TRUE(Near(Out(160, 20), kRed, 16));
    EXPECT_TRUE(Near(Out(160, 220), kBlue, 16));
  }
  // The scratch buffer has room for a whole 32-bit output frame, 307200 bytes, although the avatar
  // layer is only 160x120.
  EXPECT_GE(m_pFilter->m_DeliveryScratch.size(), 320u * 240 * 4);
}

TEST_F(RendererTest, ADisconnectionDeletesTheStrategiesAndGivesTheEngineBack) {
  for (bool bHost : {true, false}) {
    SCOPED_TRACE(bHost ? "with the host" : "without the host");
    Reset();
    Connect(320, 240, bHost);
    CKVEffectEngine& engine = m_pFilter->m_EffectEngine;
    EXPECT_EQ(engine.m_pHost != nullptr, bHost);
    // Either way the overlay has the engine's size, for the host or for the second stream's blend.
    EXPECT_EQ(engine.m_OverlayLayer.m_nWidth, 320);
    // The pin is made inactive before it is disconnected, as a graph does not disconnect pins that
    // are streaming. The engine reference stays valid because the fixture still holds the filter.
    Pin()->Inactive();
    m_bCommitted = false;
    ASSERT_EQ(m_pGraph->Disconnect(Pin()), S_OK);
    for (CKVFrameRenderer* p : m_pFilter->m_pRenderers) EXPECT_EQ(p, nullptr);
    EXPECT_EQ(engine.m_pHost, nullptr);
    EXPECT_FALSE(engine.m_OverlayLayer.HasPixels());
    EXPECT_FALSE(engine.m_CameraLayer.HasPixels());
  }
}

}  // namespace
