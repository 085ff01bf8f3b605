#include "KVWebCameraSource/CKVFreeHandDrawer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <vector>

#include "tests/support/sandbox.h"

namespace {

class Drawer {
 public:
  Drawer() {
    HRESULT hr = S_OK;
    m_p = static_cast<CKVFreeHandDrawer*>(CKVFreeHandDrawer::CreateInstance(nullptr, &hr));
    m_p->NonDelegatingAddRef();
  }
  ~Drawer() { m_p->NonDelegatingRelease(); }
  CKVFreeHandDrawer* operator->() { return m_p; }

  std::vector<DWORD> Bits(int w, int h) {
    std::vector<DWORD> bits(static_cast<size_t>(w) * h);
    EXPECT_EQ(m_p->GetCanvasBits(reinterpret_cast<BYTE*>(bits.data())), S_OK);
    return bits;
  }

 private:
  CKVFreeHandDrawer* m_p;
};

BYTE Alpha(DWORD p) {
  return static_cast<BYTE>(p >> 24);
}

std::u16string MakeStamp(int w, int h) {
  std::filesystem::path file = txtest::SandboxDir() / "stamp.png";
  Gdiplus::Bitmap bitmap(w, h, Gdiplus::PixelFormat32bppARGB);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) bitmap.SetPixel(x, y, Gdiplus::Color(255, 255, 255, 255));
  }
  UINT count = 0, size = 0;
  Gdiplus::GetImageEncodersSize(&count, &size);
  std::vector<BYTE> buffer(size);
  auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
  Gdiplus::GetImageEncoders(count, size, codecs);
  for (UINT i = 0; i < count; ++i) {
    if (lstrcmpiW(codecs[i].MimeType, u"image/png") == 0) {
      bitmap.Save(tx::FromUtf8(file.string()).c_str(), &codecs[i].Clsid);
    }
  }
  return tx::FromUtf8(file.string());
}

TEST(CKVFreeHandDrawerTest, CanvasSizeAndBuffer) {
  Drawer d;
  INT w = 5, h = 5;
  EXPECT_EQ(d->GetCanvasSize(&w, &h), E_FAIL);
  EXPECT_EQ(w, 0);
  DWORD size = 7;
  EXPECT_EQ(d->GetCanvasBufferSize(&size), E_FAIL);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(d->ClearCanvas(), E_FAIL);
  ASSERT_EQ(d->CreateCanvas(320, 240), S_OK);
  EXPECT_EQ(d->GetCanvasBufferSize(&size), S_OK);
  EXPECT_EQ(size, 307200u);
  EXPECT_EQ(d->GetCanvasSize(&w, &h), S_OK);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
}

TEST(CKVFreeHandDrawerTest, ATapLeavesADotAndStrokesNeedABeginning) {
  Drawer d;
  ASSERT_EQ(d->CreateCanvas(640, 480), S_OK);
  d->ClearCanvas();
  d->BeginPenStroke(0.5f, 0.5f);
  EXPECT_EQ(d->EndPenStroke(0.5f, 0.5f), S_OK);
  std::vector<DWORD> bits = d.Bits(640, 480);
  EXPECT_GT(Alpha(bits[240 * 640 + 320]), 200);
  EXPECT_EQ(bits[240 * 640 + 320] & 0xFFFFFF, 0u);  // black
  EXPECT_EQ(Alpha(bits[0]), 0);
  EXPECT_EQ(Alpha(bits[240 * 640 + 340]), 0);  // a dot of the pen's width, no more
  EXPECT_EQ(d->StrokeTo(0.6f, 0.6f), E_FAIL);
}

TEST(CKVFreeHandDrawerTest, StrokesDrawAndTheEraserLeavesTransparency) {
  Drawer d;
  ASSERT_EQ(d->CreateCanvas(100, 100), S_OK);
  d->ClearCanvas();
  DWORD red = 0xFFFF0000;
  d->SetPenColor(&red);
  DWORD got = 0;
  d->GetPenColor(&got);
  EXPECT_EQ(got, red);
  d->BeginPenStroke(0.1f, 0.5f);
  EXPECT_EQ(d->StrokeTo(0.5f, 0.5f), S_OK);
  d->EndPenStroke(0.9f, 0.5f);
  std::vector<DWORD> bits = d.Bits(100, 100);
  EXPECT_EQ(bits[50 * 100 + 30], 0xFFFF0000u);
  EXPECT_EQ(bits[50 * 100 + 70], 0xFFFF0000u);
  // A closing point 3 pixels to the left still draws the whole segment.
  d->BeginPenStroke(0.2f, 0.2f);
  d->EndPenStroke(0.17f, 0.2f);
  bits = d.Bits(100, 100);
  EXPECT_EQ(bits[20 * 100 + 18], 0xFFFF0000u);

  d->SetEraserWidth(20.0f);
  FLOAT width = 0;
  d->GetEraserWidth(&width);
  EXPECT_EQ(width, 20.0f);
  d->BeginEraserStroke(0.3f, 0.5f);
  d->EndEraserStroke(0.7f, 0.5f);
  bits = d.Bits(100, 100);
  EXPECT_EQ(Alpha(bits[50 * 100 + 50]), 0);  // transparent, not white
  EXPECT_EQ(bits[50 * 100 + 85], 0xFFFF0000u);
}

TEST(CKVFreeHandDrawerTest, StampsTakeTheColourAndKeepTheirAlpha) {
  Drawer d;
  ASSERT_EQ(d->CreateCanvas(640, 480), S_OK);
  d->ClearCanvas();
  DWORD colour = 0x80FF0000;
  EXPECT_EQ(d->DrawStamp(0.5f, 0.5f, &colour), S_FALSE);
  std::u16string stamp = MakeStamp(100, 51);
  ASSERT_EQ(d->SetStampImage(stamp.c_str()), S_OK);
  EXPECT_EQ(d->SetStampImage(u"/no/such/stamp.png"), E_FAIL);  // the stamp stays
  ASSERT_EQ(d->DrawStamp(0.5f, 0.5f, &colour), S_OK);
  std::vector<DWORD> bits = d.Bits(640, 480);
  EXPECT_EQ(bits[240 * 640 + 320], 0xFFFF0000u);  // pure red at the stamp's own alpha
  EXPECT_EQ(bits[240 * 640 + 270], 0xFFFF0000u);  // left edge at -50
  EXPECT_EQ(Alpha(bits[240 * 640 + 268]), 0);
  EXPECT_EQ(bits[215 * 640 + 320], 0xFFFF0000u);  // top edge at -25
  EXPECT_EQ(Alpha(bits[213 * 640 + 320]), 0);
  EXPECT_EQ(d->SetStampImage(nullptr), S_OK);
  EXPECT_EQ(d->DrawStamp(0.5f, 0.5f, &colour), S_FALSE);
}

TEST(CKVFreeHandDrawerTest, PositionsAndScalesThatAreNoNumbersAreRefused) {
  Drawer d;
  ASSERT_EQ(d->CreateCanvas(64, 48), S_OK);
  d->ClearCanvas();
  std::u16string stamp = MakeStamp(8, 8);
  ASSERT_EQ(d->SetStampImage(stamp.c_str()), S_OK);
  const std::vector<DWORD> clear = d.Bits(64, 48);
  const DWORD colour = 0xFFFF0000;
  const FLOAT nan = std::numeric_limits<FLOAT>::quiet_NaN(), inf = std::numeric_limits<FLOAT>::infinity();
  // The last two are finite but leave the floats on the canvas.
  const struct {
    FLOAT x, y;
  } kPoints[] = {{nan, 0.5f},  {0.5f, nan},   {nan, inf},    {inf, 0.5f},
                 {0.5f, -inf}, {3e38f, 0.5f}, {0.5f, -3e38f}};
  for (const auto& p : kPoints) {
    SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
    EXPECT_EQ(d->BeginPenStroke(p.x, p.y), E_INVALIDARG);
    EXPECT_EQ(d->StrokeTo(0.5f, 0.5f), E_FAIL) << "no stroke was opened";
    EXPECT_EQ(d->BeginEraserStroke(p.x, p.y), E_INVALIDARG);
    ASSERT_EQ(d->BeginPenStroke(0.5f, 0.5f), S_OK);
    EXPECT_EQ(d->StrokeTo(p.x, p.y), E_INVALIDARG);
    EXPECT_EQ(d->EndPenStroke(p.x, p.y), E_INVALIDARG);
    EXPECT_EQ(d->EndEraserStroke(p.x, p.y), E_INVALIDARG);
    EXPECT_EQ(d->DrawStamp(p.x, p.y, &colour), E_INVALIDARG);
    EXPECT_EQ(d.Bits(64, 48), clear);
    EXPECT_EQ(d->EndPenStroke(0.5f, 0.5f), S_OK) << "the stroke stayed open";
    d->ClearCanvas();
  }
  EXPECT_EQ(d->SetStampScale(nan, 1.0f), E_INVALIDARG);
  EXPECT_EQ(d->SetStampScale(1.0f, -inf), E_INVALIDARG);
  EXPECT_NE(d->SetPenWidth(nan), S_OK);
  EXPECT_NE(d->SetEraserWidth(inf), S_OK);
  // A scale whose stamp no int can measure.
  ASSERT_EQ(d->SetStampScale(1e30f, 1.0f), S_OK);
  EXPECT_EQ(d->DrawStamp(0.5f, 0.5f, &colour), E_INVALIDARG);
  EXPECT_EQ(d.Bits(64, 48), clear);
}

TEST(CKVFreeHandDrawerTest, CanvasIsSavedByExtension) {
  Drawer d;
  ASSERT_EQ(d->CreateCanvas(32, 16), S_OK);
  std::filesystem::path png = txtest::SandboxDir() / "canvas.png";
  EXPECT_EQ(d->SaveCanvas(tx::FromUtf8(png.string()).c_str()), S_OK);
  EXPECT_TRUE(std::filesystem::exists(png));
  std::filesystem::path jpeg = txtest::SandboxDir() / "canvas.jpeg";
  EXPECT_EQ(d->SaveCanvas(tx::FromUtf8(jpeg.string()).c_str()), E_FAIL);
  EXPECT_FALSE(std::filesystem::exists(jpeg));
}

}  // namespace
