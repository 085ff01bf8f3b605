#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KVWebCameraSource/CKVTimeStampMaker.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "tests/KVWebCameraSource/Effects/JpegQuality.h"
#include "tests/KVWebCameraSource/Filter/FilterFixture.h"
#include "tests/platform/dshow/graph_helpers.h"

namespace {

std::u16string U16(const std::filesystem::path& path) {
  return tx::FromUtf8(path.string());
}

std::u16string Data(const std::string& rel) {
  return U16(txtest::SourceDir() / "data" / rel);
}

struct Pixel {
  int b, g, r;
};

Pixel PixelOf(const std::filesystem::path& file, int x, int y) {
  Gdiplus::Bitmap bitmap(U16(file).c_str());
  Gdiplus::Color color;
  bitmap.GetPixel(x, y, &color);
  return {color.GetB(), color.GetG(), color.GetR()};
}

SIZE SizeOf(const std::filesystem::path& file) {
  Gdiplus::Bitmap bitmap(U16(file).c_str());
  return {static_cast<LONG>(bitmap.GetWidth()), static_cast<LONG>(bitmap.GetHeight())};
}

class CountingSink : public IKVEffectEventSink {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++m_cRef; }
  ULONG Release() override { return --m_cRef; }
  HRESULT OnStillEvent(HRESULT hr, const WCHAR* szPath) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stills.emplace_back(hr, szPath ? szPath : u"");
    return S_OK;
  }
  HRESULT OnProcessingRateLow(const FLOAT* pfRate) override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_rates.push_back(*pfRate);
    }
    if (m_onRate) m_onRate();
    return S_OK;
  }
  std::function<void()> m_onRate;
  std::atomic<ULONG> m_cRef{1};
  std::mutex m_mutex;
  std::vector<std::pair<HRESULT, std::u16string>> m_stills;
  std::vector<FLOAT> m_rates;
};

class EffectSettingsTest : public FilterTest {
 protected:
  void SetUp() override {
    FilterTest::SetUp();
    ASSERT_EQ(Create(), S_OK);
  }
  void TearDown() override {
    StopProducer();
    if (m_pFilter) m_pFilter->m_bActive = FALSE;
  }

  // Gives the engine the effects host of the build and prepares it for a 320 x 240 output.
  void PrepareEngine() {
    CKVEffectEngine& engine = m_pFilter->m_EffectEngine;
    std::filesystem::path lib = txtest::ProgramBuildDir() / "Ombrel.so";
    lstrcpynW(engine.m_szLibraryPath, U16(lib).c_str(), _countof(engine.m_szLibraryPath));
    engine.m_bLibraryExists = std::filesystem::exists(lib) ? 1 : 0;
    engine.Prepare(320, 240, FALSE, 0, 0, 0);
    ASSERT_NE(engine.m_pHost, nullptr);
  }

  INT EffectActive() {
    INT nActive = -1;
    m_pFilter->m_EffectEngine.m_pHost->IsEffectActive(0, &nActive);
    return nActive;
  }

  // Live as the render path sees it: a producer hands off a 24-bit bottom-up frame whose top
  // half is red and bottom half blue, the way a render strategy does after each delivery.
  void StartProducer(int nWidth, int nHeight) {
    m_pFilter->m_bActive = TRUE;
    m_pFilter->m_nOutputWidth = nWidth;
    m_pFilter->m_nOutputHeight = nHeight;
    m_pFilter->m_nOutputStride = (nWidth * 3 + 3) & ~3;
    int nStride = m_pFilter->m_nOutputStride;
    m_frame.assign(static_cast<size_t>(nStride) * nHeight, 0);
    for (int row = 0; row < nHeight; ++row) {
      bool bTopHalf = row >= nHeight / 2;  // memory row 0 is the picture's bottom
      for (int x = 0; x < nWidth; ++x) {
        BYTE* p = &m_frame[static_cast<size_t>(row) * nStride + x * 3];
        p[0] = bTopHalf ? 0 : 255;
        p[2] = bTopHalf ? 255 : 0;
      }
    }
    m_bProduce = true;
    m_producer = std::thread([this] {
      while (m_bProduce) {
        m_pFilter->HandOffFrame(m_frame.data(), static_cast<UINT>(m_frame.size()), m_bStampDrawn,
                                m_pFilter->HandOffRequests());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  void StopProducer() {
    m_bProduce = false;
    if (m_producer.joinable()) m_producer.join();
  }

  std::filesystem::path File(const std::string& name) { return txtest::MakeDir("out") / name; }

  std::vector<BYTE> m_frame;
  std::atomic<bool> m_bProduce{false};
  std::atomic<BYTE> m_bStampDrawn{0};
  std::thread m_producer;
};

TEST_F(EffectSettingsTest, RectanglesAreClampedToTheFrameAndLandInTheirLayers) {
  using Setter = void (*)(CKVWebCamSourceFilter*, const KVRectF&);
  using Getter = void (*)(CKVWebCamSourceFilter*, KVRectF*);
  CKVEffectEngine& engine = m_pFilter->m_EffectEngine;
  struct {
    Setter set;
    Getter get;
    KVRectF* pStored;
  } rects[] = {
      {[](CKVWebCamSourceFilter* f, const KVRectF& r) {
         f->SetFileSharingRectA(r.fLeft, r.fRight, r.fTop, r.fBottom);
       },
       [](CKVWebCamSourceFilter* f, KVRectF* r) {
         f->GetFileSharingRectA(&r->fLeft, &r->fRight, &r->fTop, &r->fBottom);
       },
       &engine.m_SharedLayer.m_rcInset},
      {[](CKVWebCamSourceFilter* f, const KVRectF& r) {
         f->SetFileSharingRectB(r.fLeft, r.fRight, r.fTop, r.fBottom);
       },
       [](CKVWebCamSourceFilter* f, KVRectF* r) {
         f->GetFileSharingRectB(&r->fLeft, &r->fRight, &r->fTop, &r->fBottom);
       },
       &engine.m_SharedLayer.m_rcFit},
      {[](CKVWebCamSourceFilter* f, const KVRectF& r) {
         f->SetFileSharingRectC(r.fLeft, r.fRight, r.fTop, r.fBottom);
       },
       [](CKVWebCamSourceFilter* f, KVRectF* r) {
         f->GetFileSharingRectC(&r->fLeft, &r->fRight, &r->fTop, &r->fBottom);
       },
       &engine.m_CameraLayer.m_rcInset},
      {[](CKVWebCamSourceFilter* f, const KVRectF& r) {
         f->SetFileSharingRectD(r.fLeft, r.fRight, r.fTop, r.fBottom);
       },
       [](CKVWebCamSourceFilter* f, KVRectF* r) {
         f->GetFileSharingRectD(&r->fLeft, &r->fRight, &r->fTop, &r->fBottom);
       },
       &engine.m_CameraLayer.m_rcFull},
  };
  struct {
    KVRectF in, out;
  } cases[] = {{{-0.5f, 1.5f, 0.2f, 0.9f}, {0, 1, 0.2f, 0.9f}},
               {{0.7f, 0.3f, -1, 2}, {0.7f, 0.3f, 0, 1}},  // left past right is kept
               {{0, 1, 0, 1}, {0, 1, 0, 1}}};
  for (size_t r = 0; r < std::size(rects); ++r) {
    for (const auto& c : cases) {
      rects[r].set(m_pFilter, c.in);
      KVRectF got{};
      rects[r].get(m_pFilter, &got);
      SCOPED_TRACE(testing::Message() << "rectangle " << char('A' + r) << " from " << c.in.fLeft);
      EXPECT_EQ(got.fLeft, c.out.fLeft);
      EXPECT_EQ(got.fRight, c.out.fRight);
      EXPECT_EQ(got.fTop, c.out.fTop);
      EXPECT_EQ(got.fBottom, c.out.fBottom);
      EXPECT_EQ(rects[r].pStored->fLeft, c.out.fLeft);
      EXPECT_EQ(rects[r].pStored->fBottom, c.out.fBottom);
    }
  }
}

TEST_F(EffectSettingsTest, PicturesAreRefusedBeforeTheEngineUnlessWellFormed) {
  std::vector<BYTE> pixels(16 * 8 * 4, 0x80);
  struct {
    INT w, h;
    bool bPixels;
    INT format;
    HRESULT hr;
  } cases[] = {{16, 8, true, Gdiplus::PixelFormat24bppRGB, S_OK},
               {16, 8, true, Gdiplus::PixelFormat32bppRGB, S_OK},
               {16, 8, true, Gdiplus::PixelFormat32bppARGB, S_OK},
               {16, 8, true, Gdiplus::PixelFormat32bppPARGB, E_INVALIDARG},
               {16, 8, true, 0, E_INVALIDARG},
               {0, 8, true, Gdiplus::PixelFormat32bppRGB, E_INVALIDARG},
               {16, -1, true, Gdiplus::PixelFormat32bppRGB, E_INVALIDARG},
               {16, 8, false, Gdiplus::PixelFormat32bppRGB, E_INVALIDARG}};
  for (const auto& c : cases) {
    EXPECT_EQ(m_pFilter->SetFileSharingBuffer(c.w, c.h, c.bPixels ? pixels.data() : nullptr, 1, c.format),
              c.hr)
        << c.w << "x" << c.h << " format " << c.format;
    if (c.format == Gdiplus::PixelFormat32bppRGB) {
      EXPECT_EQ(m_pFilter->SetPicture(c.w, c.h, c.bPixels ? pixels.data() : nullptr, 1), c.hr);
    }
  }

  // Shown and enabled flags and the layout go to the engine's layers.
  m_pFilter->ShowFreeHandCanvas(1);
  m_pFilter->m_bDrawingChanged = 0;
  m_pFilter->ShowFreeHandCanvas(0);
  EXPECT_EQ(m_pFilter->m_bDrawingChanged, 1);
  EXPECT_EQ(m_pFilter->IsFreeHandCanvasShown(), 0);
  m_pFilter->EnableFileSharing(1);
  m_pFilter->SetFileSharingMode(2);
  EXPECT_EQ(m_pFilter->m_EffectEngine.m_SharedLayer.m_bEnabled, 1);
  EXPECT_EQ(m_pFilter->GetFileSharingMode(), 2);
  m_pFilter->ShowPicture(1);
  EXPECT_EQ(m_pFilter->IsPictureShown(), 1);

  // A refused picture leaves the one shown; hiding it gives its pixels back.
  CKVPictureLayer& layer = m_pFilter->m_EffectEngine.m_PictureLayer;
  ASSERT_EQ(m_pFilter->SetPicture(16, 8, pixels.data(), 1), S_OK);
  ASSERT_NE(layer.m_pPixels, nullptr);
  std::vector<BYTE> shown(layer.m_pPixels, layer.m_pPixels + layer.Stride() * layer.m_nHeight);
  std::vector<BYTE> other(16 * 8 * 4, 0x10);
  EXPECT_EQ(m_pFilter->SetPicture(-16, 8, other.data(), 1), E_INVALIDARG);
  EXPECT_TRUE(std::equal(shown.begin(), shown.end(), layer.m_pPixels));
  m_pFilter->ShowPicture(0);
  EXPECT_EQ(layer.m_pPixels, nullptr);
  EXPECT_EQ(m_pFilter->IsPictureShown(), 0);
}

TEST_F(EffectSettingsTest, EffectsByClassAndBadEffectFilesLeaveThePictureAsItWas) {
  PrepareEngine();
  std::filesystem::path dir = txtest::MakeDir("effects");
  txtest::WriteFile(dir / "unknown.fx", "kind = sparkle\n");
  txtest::WriteFile(dir / "number.fx", "kind = swirl\nstrength = lots\n");
  txtest::WriteFile(dir / "truncated.fx", "kind = fra");
  txtest::WriteFile(dir / "nopicture.fx", "kind = frame\npicture = gone.png\n");
  const std::u16string bad[] = {U16(dir / "missing.fx"), U16(dir / "unknown.fx"), U16(dir / "number.fx"),
                                U16(dir / "truncated.fx"), U16(dir / "nopicture.fx")};
  for (const auto& path : bad) {
    EXPECT_EQ(m_pFilter->SetEffect(path.c_str(), 2, 0), E_FAIL) << tx::ToUtf8(path);
    EXPECT_EQ(EffectActive(), 0) << tx::ToUtf8(path);
  }

  EXPECT_EQ(m_pFilter->SetEffect(Data("Effects/Distortion/Swirl.fx").c_str(), 2, 0), S_OK);
  EXPECT_EQ(EffectActive(), 1);
  // A bad file of the same class fails too, and the swirl stays shown.
  EXPECT_EQ(m_pFilter->SetEffect(bad[2].c_str(), 2, 0), E_FAIL);
  EXPECT_EQ(EffectActive(), 1);
  // A bad file of another class changes nothing on the picture.
  EXPECT_EQ(m_pFilter->SetEffect(bad[1].c_str(), 3, 0), E_FAIL);
  EXPECT_EQ(EffectActive(), 1);
  EXPECT_EQ(m_pFilter->ClearEffect(2), S_OK);
  EXPECT_EQ(EffectActive(), 0);

  // Outside camera mode a camera effect is not applied; switching the mode clears the camera
  // layer's effect.
  EXPECT_EQ(m_pFilter->SetEffect(Data("Effects/Distortion/Bulge.fx").c_str(), 0, 0), S_OK);
  m_pFilter->SetEffectKind(1);
  EXPECT_EQ(m_pFilter->GetEffectKind(), 1);
  EXPECT_EQ(EffectActive(), 0);
  EXPECT_EQ(m_pFilter->SetEffect(Data("Effects/Distortion/Bulge.fx").c_str(), 2, 0), S_FALSE);
  EXPECT_EQ(m_pFilter->SetEffect(Data("Effects/Frame/FilmStrip/FilmStrip.fx").c_str(), 1, 0), S_OK);
  EXPECT_EQ(m_pFilter->ClearEffect(1), S_OK);

  // Avatars: a broken folder is refused, a good one starts and stops.
  std::filesystem::path broken = txtest::MakeDir("Avatar_Models/Broken");
  txtest::WriteFile(broken / "avatar.fx", "kind = avatar\npicture = none.png\n");
  EXPECT_EQ(m_pFilter->StartAvatar(U16(broken / "avatar.fx").c_str()), E_FAIL);
  EXPECT_EQ(m_pFilter->StartAvatar(U16(broken / "absent.fx").c_str()), E_FAIL);
  EXPECT_EQ(m_pFilter->StartAvatar(Data("Avatar_Models/Cat/avatar.fx").c_str()), S_OK);
  EXPECT_NE(m_pFilter->m_hAvatarThread, nullptr);
  EXPECT_EQ(m_pFilter->StopAvatar(), S_OK);
  EXPECT_EQ(m_pFilter->m_hAvatarThread, nullptr);
  m_pFilter->m_EffectEngine.Shutdown();
}

TEST_F(EffectSettingsTest, LogoSnapshotsAreJpegAtQuality87AndSetTheTransition) {
  std::filesystem::path shot = File("shot.jpg");
  m_pFilter->m_nFlashCounter = 5;
  EXPECT_EQ(m_pFilter->TakeSnapshotEx(U16(shot).c_str(), 1), S_OK);
  EXPECT_EQ(m_pFilter->m_nTransitionKind, 1);
  EXPECT_EQ(m_pFilter->m_nFlashCounter, 0);
  EXPECT_TRUE(txtest::HasLuminanceTableAt(shot, 87));
  EXPECT_FALSE(txtest::HasLuminanceTableAt(shot, 75));
  EXPECT_EQ(SizeOf(shot).cx, 320);

  // Refused arguments leave the transition alone.
  struct {
    HRESULT hr;
    HRESULT (*call)(CKVWebCamSourceFilter*, LPCWSTR);
  } refused[] = {{E_INVALIDARG, [](CKVWebCamSourceFilter* f, LPCWSTR p) { return f->TakeSnapshotEx(p, 2); }},
                 {E_INVALIDARG, [](CKVWebCamSourceFilter* f,
                                   LPCWSTR p) { return f->TakeSnapshotAtSizeEx(p, 320, 240, 2); }},
                 {E_INVALIDARG, [](CKVWebCamSourceFilter* f, LPCWSTR p) {
                    float pos[2] = {0.1f, 0.1f};
                    return f->TakeSnapshotWithTimeStampEx(p, 320, 240, &GetDefaultTimeStampFormat(),
                                                          &GetDefaultTimeStampFont(), pos, 2);
                  }}};
  for (const auto& r : refused) {
    EXPECT_EQ(r.call(m_pFilter, nullptr), r.hr);
    EXPECT_EQ(r.call(m_pFilter, u""), r.hr);
  }
  EXPECT_EQ(m_pFilter->TakeSnapshotAtSizeEx(U16(File("zero.jpg")).c_str(), 0, 240, 2), E_INVALIDARG);
  EXPECT_EQ(m_pFilter->TakeSnapshotAtSizeEx(U16(File("minus.jpg")).c_str(), -320, -240, 2), E_INVALIDARG);
  float place[2] = {0.1f, 0.1f};
  EXPECT_EQ(m_pFilter->TakeSnapshotWithTimeStampEx(U16(File("huge.jpg")).c_str(), INT_MAX, 2,
                                                   &GetDefaultTimeStampFormat(), &GetDefaultTimeStampFont(),
                                                   place, 2),
            E_OUTOFMEMORY);
  EXPECT_EQ(m_pFilter->m_nTransitionKind, 1);
  KVFrameFormat type0 = {320, 240, 1280, 0, 0, 0};
  std::vector<BYTE> buffer(320 * 240 * 4);
  EXPECT_EQ(m_pFilter->GetCurrentFrameEx(buffer.data(), &type0, 2), E_NOTIMPL);
  EXPECT_EQ(m_pFilter->m_nTransitionKind, 1);

  // The logo is saved only at its own size.
  EXPECT_EQ(m_pFilter->TakeSnapshotAtSize(U16(File("same.bmp")).c_str(), 320, 240), S_OK);
  EXPECT_EQ(m_pFilter->m_nTransitionKind, 0);
  EXPECT_EQ(m_pFilter->TakeSnapshotAtSize(U16(File("big.jpg")).c_str(), 640, 480), E_NOTIMPL);
  EXPECT_FALSE(std::filesystem::exists(File("big.jpg")));
  // An extension without an encoder fails, as the plain and the kind 0 forms alike.
  EXPECT_EQ(m_pFilter->TakeSnapshot(U16(File("shot.jpeg")).c_str()), E_FAIL);
  EXPECT_EQ(m_pFilter->TakeSnapshotEx(U16(File("shot.jpeg")).c_str(), 0), E_FAIL);
}

TEST_F(EffectSettingsTest, LogoFrameGrabScalesTheLogoIntoTheCallersFormat) {
  std::filesystem::path bmp = File("logo.bmp");
  ASSERT_EQ(m_pFilter->TakeSnapshot(U16(bmp).c_str()), S_OK);
  KVFrameFormat format = {320, 240, 320 * 4 + 16, 1, 0, 0};
  std::vector<BYTE> buffer(static_cast<size_t>(format.nStride) * 240, 0xEE);
  ASSERT_EQ(m_pFilter->GetCurrentFrame(buffer.data(), &format), S_OK);
  for (auto [x, y] : {std::pair{0, 0}, {160, 120}, {319, 239}, {40, 200}}) {
    Pixel want = PixelOf(bmp, x, y);
    const BYTE* p = &buffer[static_cast<size_t>(y) * format.nStride + x * 4];
    EXPECT_NEAR(p[0], want.b, 2) << x << "," << y;
    EXPECT_NEAR(p[1], want.g, 2) << x << "," << y;
    EXPECT_NEAR(p[2], want.r, 2) << x << "," << y;
  }
  EXPECT_EQ(buffer[320 * 4], 0xEE) << "the padding of a row is not written";

  KVFrameFormat narrow = {320, 240, 320 * 4 - 4, 1, 0, 0};
  EXPECT_EQ(m_pFilter->GetCurrentFrame(buffer.data(), &narrow), E_INVALIDARG);
  EXPECT_EQ(m_pFilter->GetCurrentFrame(nullptr, &format), E_POINTER);
  EXPECT_EQ(m_pFilter->GetCurrentFrame(buffer.data(), nullptr), E_POINTER);
}

TEST_F(EffectSettingsTest, TimeStampedSnapshotDrawsTheStampUnlessTheFrameHasOne) {
  KVTimeStampFont font = GetDefaultTimeStampFont();
  font.dwColor = 0xFFFF00FF;  // magenta, which the logo does not hold
  font.fSize = 24;
  KVTimeStampFormat format = GetDefaultTimeStampFormat();
  lstrcpynW(format.szDatePicture, u"yyyy'-'MM'-'dd", 32);
  lstrcpynW(format.szTimePicture, u"HH':'mm", 32);
  lstrcpynW(format.szSeparator, u" ", 8);
  float outside[2] = {1.5f, 0.1f};
  EXPECT_EQ(
      m_pFilter->TakeSnapshotWithTimeStamp(U16(File("x.bmp")).c_str(), 320, 240, &format, &font, outside),
      E_INVALIDARG);
  EXPECT_EQ(
      m_pFilter->TakeSnapshotWithTimeStamp(U16(File("x.bmp")).c_str(), 320, 240, nullptr, &font, outside),
      E_POINTER);
  EXPECT_FALSE(std::filesystem::exists(File("x.bmp")));

  auto countMagenta = [](const std::filesystem::path& file) {
    Gdiplus::Bitmap bitmap(U16(file).c_str());
    int n = 0;
    for (INT y = 0; y < static_cast<INT>(bitmap.GetHeight()); ++y) {
      for (INT x = 0; x < static_cast<INT>(bitmap.GetWidth()); ++x) {
        Gdiplus::Color c;
        bitmap.GetPixel(x, y, &c);
        if (c.GetR() > 200 && c.GetB() > 200 && c.GetG() < 60) ++n;
      }
    }
    return n;
  };
  float place[2] = {0.05f, 0.05f};
  std::filesystem::path logo = File("stamped-logo.bmp");
  ASSERT_EQ(m_pFilter->TakeSnapshotWithTimeStamp(U16(logo).c_str(), 160, 120, &format, &font, place), S_OK);
  EXPECT_EQ(SizeOf(logo).cx, 160);
  EXPECT_GT(countMagenta(logo), 20);

  StartProducer(64, 48);
  std::filesystem::path live = File("stamped-live.bmp");
  ASSERT_EQ(m_pFilter->TakeSnapshotWithTimeStampEx(U16(live).c_str(), 128, 96, &format, &font, place, 3),
            S_OK);
  EXPECT_EQ(m_pFilter->m_nTransitionKind, 3);
  EXPECT_GT(countMagenta(live), 20);
  m_bStampDrawn = 1;
  std::filesystem::path carried = File("carried.bmp");
  ASSERT_EQ(m_pFilter->TakeSnapshotWithTimeStamp(U16(carried).c_str(), 128, 96, &format, &font, place), S_OK);
  EXPECT_EQ(countMagenta(carried), 0) << "the frame's own stamp is not drawn twice";
}

TEST_F(EffectSettingsTest, LiveSnapshotsTakeTheHandedOffFrameUpright) {
  StartProducer(64, 48);
  std::filesystem::path same = File("live.bmp");
  ASSERT_EQ(m_pFilter->TakeSnapshotEx(U16(same).c_str(), 2), S_OK);
  EXPECT_EQ(m_pFilter->m_nTransitionKind, 2);
  EXPECT_EQ(SizeOf(same).cx, 64);
  EXPECT_EQ(PixelOf(same, 10, 5).r, 255) << "the top is red";
  EXPECT_EQ(PixelOf(same, 10, 40).b, 255) << "the bottom is blue";

  std::filesystem::path scaled = File("live-small.bmp");
  ASSERT_EQ(m_pFilter->TakeSnapshotAtSize(U16(scaled).c_str(), 32, 24), S_OK);
  EXPECT_EQ(SizeOf(scaled).cy, 24);
  EXPECT_GT(PixelOf(scaled, 5, 2).r, 240);
  EXPECT_GT(PixelOf(scaled, 5, 21).b, 240);
  std::filesystem::path jpeg = File("live.jpg");
  ASSERT_EQ(m_pFilter->TakeSnapshotAtSize(U16(jpeg).c_str(), 64, 48), S_OK);
  EXPECT_TRUE(txtest::HasLuminanceTableAt(jpeg, 87));

  KVFrameFormat format = {16, 12, 64, 1, 0, 0};
  std::vector<BYTE> buffer(64 * 12);
  ASSERT_EQ(m_pFilter->GetCurrentFrameEx(buffer.data(), &format, 0), S_OK);
  EXPECT_GT(buffer[2], 240) << "row 0 of the grab is the picture's top";
  EXPECT_GT(buffer[11 * 64], 240);

  // Without frames the grab gives up after the hand-off's wait and writes nothing.
  StopProducer();
  std::filesystem::path none = File("none.jpg");
  EXPECT_EQ(m_pFilter->TakeSnapshotEx(U16(none).c_str(), 1), E_FAIL);
  EXPECT_FALSE(std::filesystem::exists(none));
  EXPECT_EQ(m_pFilter->m_nTransitionKind, 1);
}

TEST_F(EffectSettingsTest, OneSinkAtATimeByItsCookie) {
  CountingSink first, second;
  DWORD dwCookie = 0, dwOther = 0;
  ASSERT_EQ(m_pFilter->AdviseCallback(&first, &dwCookie), S_OK);
  EXPECT_EQ(first.m_cRef, 2u);
  EXPECT_EQ(m_pFilter->AdviseCallback(&second, &dwOther), E_UNEXPECTED);
  EXPECT_EQ(second.m_cRef, 1u);
  EXPECT_EQ(m_pFilter->UnadviseCallback(dwCookie + 1), E_UNEXPECTED);
  EXPECT_EQ(first.m_cRef, 2u) << "a wrong cookie keeps the sink";

  CKVWebCamSourceFilter::StillNotification(m_pFilter, E_FAIL, const_cast<WCHAR*>(u"/tmp/still.jpg"));
  ASSERT_EQ(first.m_stills.size(), 1u);
  EXPECT_EQ(first.m_stills[0].first, E_FAIL);
  EXPECT_EQ(first.m_stills[0].second, u"/tmp/still.jpg");

  EXPECT_EQ(m_pFilter->UnadviseCallback(dwCookie), S_OK);
  EXPECT_EQ(first.m_cRef, 1u);
  EXPECT_EQ(m_pFilter->UnadviseCallback(dwCookie), E_UNEXPECTED);
  CKVWebCamSourceFilter::StillNotification(m_pFilter, S_OK, nullptr);  // no sink: nothing happens
  ASSERT_EQ(m_pFilter->AdviseCallback(&second, &dwOther), S_OK);
  EXPECT_NE(dwOther, 0u);
  EXPECT_EQ(m_pFilter->UnadviseCallback(dwOther), S_OK);
}

TEST_F(EffectSettingsTest, StillStreamIsNotReadyWithoutALiveCamera) {
  BYTE bSupported = 7, bRunning = 7;
  INT nCount = 5, nSize = 5;
  AM_MEDIA_TYPE* pmt = nullptr;
  EXPECT_EQ(m_pFilter->IsStillStreamSupported(&bSupported), S_OK);
  EXPECT_EQ(bSupported, 0);
  EXPECT_EQ(m_pFilter->GetStillNumberOfCapabilities(&nCount, &nSize), E_FAIL);
  EXPECT_EQ(nCount, 0);
  EXPECT_EQ(nSize, 0);
  EXPECT_EQ(m_pFilter->IsStillPinRunning(&bRunning), E_FAIL);
  EXPECT_EQ(bRunning, 0);
  EXPECT_EQ(m_pFilter->GetStillStreamFormat(&pmt), E_FAIL);
  EXPECT_EQ(m_pFilter->GetStillStreamCaps(0, &pmt, nullptr), E_FAIL);
  EXPECT_EQ(m_pFilter->SetStillStreamFormat(nullptr), E_FAIL);
  EXPECT_EQ(m_pFilter->TakeStillPicture(U16(File("still.jpg")).c_str()), E_FAIL);
  EXPECT_EQ(m_pFilter->EnableStillPin(TRUE), S_OK);
}

// Live over a synthetic camera with a still pin, through the frame processor's stand-in.
class LiveCameraTest : public FilterTest {
 protected:
  void SetUp() override {
    FilterTest::SetUp();
    RegisterModule(KVFRAMEPROCESSOR_MODULE);
  }
};

TEST_F(LiveCameraTest, StillPicturesComeThroughTheCameraGraphAndReachTheSink) {
  setenv("TX_SYNTHETIC_CAMERAS", "Still Cam,still=1,formats=RGB24:160x120", 1);
  ASSERT_EQ(Create(), S_OK);
  ASSERT_TRUE(m_pFilter->m_bActive);
  CountingSink sink;
  DWORD dwCookie = 0;
  ASSERT_EQ(m_pFilter->AdviseCallback(&sink, &dwCookie), S_OK);
  EXPECT_EQ(m_pFilter->EnableStillPin(TRUE), S_OK);
  // Before the camera runs, a still format is taken and kept for the capture start.
  AM_MEDIA_TYPE* pStopped = nullptr;
  ASSERT_EQ(m_pFilter->GetStillStreamFormat(&pStopped), S_OK);
  EXPECT_EQ(m_pFilter->SetStillStreamFormat(pStopped), S_OK);
  EXPECT_TRUE(m_pFilter->m_StillFormat.IsValid());
  EXPECT_EQ(m_pFilter->m_StillFormat.subtype, pStopped->subtype);
  DeleteMediaType(pStopped);
  m_pFilter->SetIMMode(FALSE);
  ASSERT_EQ(m_pFilter->StartCapture(), S_OK);

  BYTE bSupported = 0, bRunning = 0;
  EXPECT_EQ(m_pFilter->IsStillStreamSupported(&bSupported), S_OK);
  EXPECT_EQ(bSupported, 1);
  EXPECT_EQ(m_pFilter->IsStillPinRunning(&bRunning), S_OK);
  EXPECT_EQ(bRunning, 1);
  INT nCount = 0, nSize = 0;
  EXPECT_EQ(m_pFilter->GetStillNumberOfCapabilities(&nCount, &nSize), S_OK);
  EXPECT_GT(nCount, 0);
  AM_MEDIA_TYPE* pmt = nullptr;
  ASSERT_EQ(m_pFilter->GetStillStreamFormat(&pmt), S_OK);
  // While it runs the camera graph refuses a new still format.
  EXPECT_EQ(m_pFilter->SetStillStreamFormat(pmt), E_FAIL);
  DeleteMediaType(pmt);
  EXPECT_EQ(m_pFilter->TakeStillPicture(nullptr), E_INVALIDARG);

  std::filesystem::path still = txtest::MakeDir("out") / "still.jpg";
  ASSERT_EQ(m_pFilter->TakeStillPicture(U16(still).c_str()), S_OK);
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> lock(sink.m_mutex);
    return !sink.m_stills.empty();
  }));
  EXPECT_EQ(sink.m_stills[0].first, S_OK);
  EXPECT_EQ(sink.m_stills[0].second, U16(still));
  EXPECT_EQ(SizeOf(still).cx, 160);
  EXPECT_TRUE(txtest::HasLuminanceTableAt(still, 87));
  EXPECT_EQ(m_pFilter->UnadviseCallback(dwCookie), S_OK);
}

TEST_F(LiveCameraTest, TheOutputFrameIsTheFrameProcessorsPicture) {
  setenv("TX_SYNTHETIC_CAMERAS", "Desk Cam,formats=RGB24:160x120", 1);
  ASSERT_EQ(Create(), S_OK);
  KVFrameFormat format = {80, 60, 320, 1, 4, 3};
  std::vector<BYTE> pixels(320 * 60);
  KVFrameInfo info = {};
  EXPECT_EQ(m_pFilter->GetOutputFrame(pixels.data(), &format, &info), E_FAIL)
      << "no processor before the start";
  m_pFilter->SetIMMode(FALSE);
  ASSERT_EQ(m_pFilter->StartCapture(), S_OK);
  ASSERT_TRUE(WaitUntil([&] { return m_pFilter->GetOutputFrame(pixels.data(), &format, &info) == S_OK; }));
  EXPECT_EQ(info.nWidth, 80);
  EXPECT_EQ(info.nHeight, 60);
}

// A filter whose processing rate comes from a script, one value a check.
class ScriptedRateFilter : public CKVWebCamSourceFilter {
 public:
  ScriptedRateFilter(HRESULT* phr, std::vector<FLOAT> rates)
      : CKVWebCamSourceFilter(nullptr, phr), m_rates(std::move(rates)) {}
  HRESULT GetProcessingRate(FLOAT* pfRate) override {
    size_t n = m_nAsked++;
    if (n >= m_rates.size()) return E_FAIL;
    *pfRate = m_rates[n];
    return S_OK;
  }
  std::vector<FLOAT> m_rates;
  std::atomic<size_t> m_nAsked{0};
};

class AvatarMonitorTest : public FilterTest {
 protected:
  void SetUp() override {
    setenv("TX_TIME_SCALE", "100", 1);  // a check every 30 ms
    FilterTest::SetUp();
  }
  static void WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
};

TEST_F(AvatarMonitorTest, TellsTheSinkEachTimeTheRateFallsBelowTheLimit) {
  HRESULT hr = S_OK;
  auto* pFilter = new ScriptedRateFilter(&hr, {12, 7, 6, 9, 7});
  ASSERT_EQ(hr, S_OK);
  pFilter->NonDelegatingAddRef();
  pFilter->m_DeviceConfig.m_Global.fLowAvatarFPSValue = 8.0f;
  pFilter->SetIMMode(FALSE);
  CountingSink sink;
  DWORD dwCookie = 0;
  ASSERT_EQ(pFilter->AdviseCallback(&sink, &dwCookie), S_OK);
  pFilter->StartAvatar(u"/no/avatar.fx");  // no host: refused, but the monitor runs all the same
  WaitFor([&] { return pFilter->m_nAsked >= 6; });
  pFilter->StopAvatar();
  EXPECT_GE(pFilter->m_nAsked.load(), 6u);
  ASSERT_EQ(sink.m_rates.size(), 2u);
  EXPECT_EQ(sink.m_rates[0], 7.0f);
  EXPECT_EQ(sink.m_rates[1], 7.0f);

  // A restart begins again from 30 frames per second.
  pFilter->m_rates = {7};
  pFilter->m_nAsked = 0;
  pFilter->StartAvatar(u"/no/avatar.fx");
  WaitFor([&] { return pFilter->m_nAsked >= 2; });
  pFilter->StopAvatar();
  EXPECT_EQ(sink.m_rates.size(), 3u);

  // A sink that stops the avatar from the notice itself does not wait on the monitor it is in.
  pFilter->m_rates = {7, 12, 7};
  pFilter->m_nAsked = 0;
  std::atomic<bool> bStopped{false};
  sink.m_onRate = [&] {
    pFilter->StopAvatar();
    bStopped = true;
  };
  pFilter->StartAvatar(u"/no/avatar.fx");
  WaitFor([&] { return bStopped.load(); });
  EXPECT_TRUE(bStopped);
  EXPECT_EQ(pFilter->m_hAvatarThread, nullptr);
  // A few checks' time, in which a monitor left behind would ask again.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(pFilter->m_nAsked.load(), 1u);
  EXPECT_EQ(sink.m_rates.size(), 4u);
  sink.m_onRate = nullptr;
  pFilter->UnadviseCallback(dwCookie);
  pFilter->NonDelegatingRelease();
}

// The main program's window as the filter finds it through the StandAloneApp record.
struct MainWindow {
  static LRESULT Proc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
      const auto* pData = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      FLOAT fRate = 0;
      if (pData->cbData == sizeof fRate) std::memcpy(&fRate, pData->lpData, sizeof fRate);
      s_notices.emplace_back(pData->dwData, fRate);
      return 1;
    }
    return DefWindowProcW(hWnd, message, wParam, lParam);
  }
  static inline std::vector<std::pair<ULONG_PTR, FLOAT>> s_notices;
};

TEST_F(AvatarMonitorTest, InIMModeTellsTheMainProgramsWindowAndNotTheSink) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = MainWindow::Proc;
  wc.lpszClassName = u"TXAvatarWatchMain";
  ASSERT_TRUE(RegisterClassW(&wc));
  HWND hWnd =
      CreateWindowExW(0, u"TXAvatarWatchMain", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(hWnd);
  HRESULT hr = S_OK;
  // The notice waits only a scaled second (10 ms here) for its answer and is withdrawn after it,
  // as a main program that does not answer must not hold up the monitor: on a loaded machine this
  // thread may miss one, so the rate keeps crossing the limit until a notice arrives.
  std::vector<FLOAT> rates;
  for (int i = 0; i < 100; ++i) rates.insert(rates.end(), {12, 7});
  auto* pFilter = new ScriptedRateFilter(&hr, rates);
  ASSERT_EQ(hr, S_OK);
  pFilter->NonDelegatingAddRef();
  pFilter->m_DeviceConfig.m_Global.fLowAvatarFPSValue = 8.0f;
  WCSStandAloneAppRecord record = {};
  lstrcpynW(record.szWindowClass, u"TXAvatarWatchMain", 260);
  pFilter->WriteStandAloneApp(record, pFilter->m_szModuleFolder);
  CountingSink sink;
  DWORD dwCookie = 0;
  ASSERT_EQ(pFilter->AdviseCallback(&sink, &dwCookie), S_OK);
  pFilter->StartAvatar(u"/no/avatar.fx");
  // Wait for messages rather than sleep, so that the send wakes this thread at once.
  while (MainWindow::s_notices.empty() && pFilter->m_nAsked <= rates.size()) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  pFilter->StopAvatar();
  ASSERT_FALSE(MainWindow::s_notices.empty());
  for (const auto& [dwData, fRate] : MainWindow::s_notices) {
    EXPECT_EQ(dwData, static_cast<ULONG_PTR>(WCS_COPYDATA_AVATAR_SLOW));
    EXPECT_EQ(fRate, 7.0f);
  }
  EXPECT_TRUE(sink.m_rates.empty());
  pFilter->UnadviseCallback(dwCookie);
  pFilter->NonDelegatingRelease();
  DestroyWindow(hWnd);
}

}  // namespace
