#include <gtest/gtest.h>

#include <filesystem>

#include "Program/Helper/ImageHelper.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

std::u16string U(const fs::path& p) {
  return tx::FromUtf8(p.string());
}

class ImageHelper : public ::testing::Test {
 protected:
  void SetUp() override {
    tx::gdi::PinFontFile("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf");
    StartupGdiplus();
  }
  void TearDown() override { ShutdownGdiplus(); }

  // A top-down 32-bit DIB filled with one pixel value.
  static HBITMAP Solid(int width, int height, uint32_t pixel, uint32_t** bits = nullptr) {
    HBITMAP bmp = nullptr;
    void* p = nullptr;
    EXPECT_TRUE(CreateDIBSection32(width, -height, &bmp, &p));
    std::fill(static_cast<uint32_t*>(p), static_cast<uint32_t*>(p) + width * height, pixel);
    if (bits) *bits = static_cast<uint32_t*>(p);
    return bmp;
  }
};

TEST_F(ImageHelper, CreateDIBSection32) {
  HBITMAP bmp = nullptr;
  void* bits = nullptr;
  ASSERT_TRUE(CreateDIBSection32(7, -20, &bmp, &bits));
  DIBSECTION ds{};
  ASSERT_EQ(GetObjectW(bmp, sizeof ds, &ds), static_cast<int>(sizeof ds));
  EXPECT_EQ(ds.dsBm.bmBits, bits);
  EXPECT_EQ(ds.dsBmih.biHeight, -20) << "top-down";
  EXPECT_EQ(ds.dsBmih.biSizeImage, 20u * 7 * 4);
  EXPECT_EQ(ds.dsBmih.biXPelsPerMeter, 100);
  EXPECT_EQ(ds.dsBmih.biBitCount, 32);
  DeleteObject(bmp);
  HBITMAP none = reinterpret_cast<HBITMAP>(1);
  EXPECT_FALSE(CreateDIBSection32(0, 5, &none, &bits));
  EXPECT_EQ(none, nullptr);
}

TEST_F(ImageHelper, CopyBitmapKeepsPixelsInEitherRowOrder) {
  uint32_t* src = nullptr;
  HBITMAP bmp = Solid(10, 10, 0, &src);
  for (int i = 0; i < 100; ++i) src[i] = 0x01000000u * (i % 7) + static_cast<uint32_t>(i);
  HBITMAP topDown = CopyBitmap(bmp, FALSE);
  DIBSECTION ds{};
  ASSERT_EQ(GetObjectW(topDown, sizeof ds, &ds), static_cast<int>(sizeof ds));
  EXPECT_EQ(ds.dsBmih.biHeight, -10);
  EXPECT_EQ(std::vector<uint32_t>(static_cast<uint32_t*>(ds.dsBm.bmBits),
                                  static_cast<uint32_t*>(ds.dsBm.bmBits) + 100),
            std::vector<uint32_t>(src, src + 100));
  HBITMAP bottomUp = CopyBitmap(bmp, TRUE);
  ASSERT_EQ(GetObjectW(bottomUp, sizeof ds, &ds), static_cast<int>(sizeof ds));
  EXPECT_EQ(static_cast<uint32_t*>(ds.dsBm.bmBits)[0], src[90]) << "first memory row is the last picture row";
  EXPECT_EQ(CopyBitmap(nullptr, TRUE), nullptr);
  EXPECT_EQ(CopyBitmapRect(bmp, 0, 0, 0, 5, TRUE), nullptr);
  HBITMAP part = CopyBitmapRect(bmp, 2, 3, 2, 1, FALSE);
  ASSERT_EQ(GetObjectW(part, sizeof ds, &ds), static_cast<int>(sizeof ds));
  EXPECT_EQ(static_cast<uint32_t*>(ds.dsBm.bmBits)[1], src[33]);
  for (HBITMAP b : {bmp, topDown, bottomUp, part}) DeleteObject(b);
}

TEST_F(ImageHelper, SaveBitmapToImageFileByFormatCode) {
  fs::path dir = txtest::MakeDir("save");
  uint32_t* px = nullptr;
  HBITMAP dib = Solid(3, 2, 0x80FF0000, &px);
  HDC screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  EXPECT_EQ(SaveBitmapToImageFile(screen, dib, U(dir / "x.img").c_str(), 3), E_FAIL);
  EXPECT_FALSE(fs::exists(dir / "x.img"));

  // A DIB section saved as PNG keeps its alpha.
  ASSERT_EQ(SaveBitmapToImageFile(screen, dib, U(dir / "a.png").c_str(), IMAGE_FORMAT_PNG), S_OK);
  Gdiplus::Bitmap png(U(dir / "a.png").c_str());
  Gdiplus::Color c;
  png.GetPixel(0, 0, &c);
  EXPECT_EQ(c.GetValue(), 0x80FF0000u);

  for (auto [format, name] :
       {std::pair{IMAGE_FORMAT_JPEG, "b.jpg"}, {IMAGE_FORMAT_BMP, "b.bmp"}, {IMAGE_FORMAT_GIF, "b.gif"}}) {
    ASSERT_EQ(SaveBitmapToImageFile(screen, dib, U(dir / name).c_str(), format), S_OK) << name;
    UINT w = 0, h = 0;
    GetImageFileSize(U(dir / name).c_str(), &w, &h);
    EXPECT_EQ(w, 3u) << name;
    EXPECT_EQ(h, 2u) << name;
  }
  Gdiplus::Bitmap bmp(U(dir / "b.bmp").c_str());
  bmp.GetPixel(1, 1, &c);
  EXPECT_EQ(c.GetValue(), 0xFFFF0000u) << "other formats take the colour without alpha";
  EXPECT_EQ(SaveBitmapAsJpeg(dib, U(dir / "c.jpg").c_str()), S_OK);
  EXPECT_TRUE(fs::exists(dir / "c.jpg"));
  DeleteDC(screen);
  DeleteObject(dib);
}

// A save that writes nothing says so, whatever the format and the kind of bitmap.
TEST_F(ImageHelper, ASaveThatFailsAnswersItsFailure) {
  const fs::path missing = txtest::SandboxDir() / "no such folder";
  HBITMAP dib = Solid(3, 2, 0x80FF0000);
  HBITMAP ddb = CreateCompatibleBitmap(nullptr, 3, 2);
  HDC screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  struct Case {
    HBITMAP bmp;
    int format;
    const char* name;
  } cases[] = {{dib, IMAGE_FORMAT_PNG, "a.png"}, {ddb, IMAGE_FORMAT_PNG, "b.png"}, {dib, IMAGE_FORMAT_JPEG, "c.jpg"},
               {dib, IMAGE_FORMAT_BMP, "d.bmp"}, {dib, IMAGE_FORMAT_GIF, "e.gif"}};
  for (const Case& c : cases) {
    EXPECT_EQ(SaveBitmapToImageFile(screen, c.bmp, U(missing / c.name).c_str(), c.format), E_FAIL) << c.name;
  }
  EXPECT_EQ(SaveBitmapAsPng(dib, U(missing / "f.png").c_str()), E_FAIL);
  EXPECT_EQ(SaveBitmapAsJpeg(dib, U(missing / "g.jpg").c_str()), E_FAIL);
  // A folder in the file's place.
  fs::create_directories(txtest::SandboxDir() / "taken.jpg");
  EXPECT_EQ(SaveBitmapAsJpeg(dib, U(txtest::SandboxDir() / "taken.jpg").c_str()), E_FAIL);
  EXPECT_FALSE(fs::exists(missing));
  DeleteDC(screen);
  for (HBITMAP b : {dib, ddb}) DeleteObject(b);
}

TEST_F(ImageHelper, CreateGdiplusBitmapFromDIBWrapsBottomUpRows) {
  HBITMAP dib = nullptr;
  void* bits = nullptr;
  ASSERT_TRUE(CreateDIBSection32(2, 2, &dib, &bits));
  auto* px = static_cast<uint32_t*>(bits);
  px[0] = 0x11000001;  // memory row 0 is the picture's bottom row
  px[2] = 0x22000002;
  std::unique_ptr<Gdiplus::Bitmap> wrapped(CreateGdiplusBitmapFromDIB(dib));
  ASSERT_NE(wrapped, nullptr);
  EXPECT_EQ(wrapped->GetPixelFormat(), Gdiplus::PixelFormat32bppARGB);
  Gdiplus::Color c;
  wrapped->GetPixel(0, 0, &c);
  EXPECT_EQ(c.GetValue(), 0x22000002u);
  wrapped->SetPixel(0, 1, Gdiplus::Color(0x33000003));
  EXPECT_EQ(px[0], 0x33000003u) << "no copy";
  HBITMAP ddb = CreateCompatibleBitmap(nullptr, 2, 2);
  EXPECT_EQ(CreateGdiplusBitmapFromDIB(ddb), nullptr) << "not a DIB section";
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  HBITMAP dib24 = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  EXPECT_EQ(CreateGdiplusBitmapFromDIB(dib24), nullptr) << "not 32 bits";
  EXPECT_EQ(SaveBitmapAsPng(ddb, U(txtest::SandboxDir() / "ddb.png").c_str()), E_FAIL);
  EXPECT_FALSE(fs::exists(txtest::SandboxDir() / "ddb.png"));
  for (HBITMAP b : {dib, ddb, dib24}) DeleteObject(b);
}

TEST_F(ImageHelper, GetEncoderClsidMatchesExactly) {
  CLSID clsid{};
  EXPECT_EQ(GetEncoderClsid(u"image/jpeg", &clsid), 1);
  EXPECT_EQ(GetEncoderClsid(u"image/png", &clsid), 4);
  EXPECT_EQ(GetEncoderClsid(u"image/JPEG", &clsid), -1);
  EXPECT_EQ(GetEncoderClsid(u"image/webp", &clsid), -1);
}

TEST_F(ImageHelper, LoadBitmapFromFileGivesPremultipliedPixels) {
  fs::path dir = txtest::MakeDir("load");
  UINT w = 9, h = 9;
  EXPECT_EQ(LoadBitmapFromFile(U(dir / "none.png").c_str(), &w, &h), nullptr);
  HBITMAP dib = Solid(2, 2, 0x80FF0000);
  SaveBitmapAsPng(dib, U(dir / "a.png").c_str());
  HBITMAP loaded = LoadBitmapFromFile(U(dir / "a.png").c_str(), &w, &h);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(w, 2u);
  EXPECT_EQ(h, 2u);
  DIBSECTION ds{};
  ASSERT_EQ(GetObjectW(loaded, sizeof ds, &ds), static_cast<int>(sizeof ds));
  EXPECT_EQ(static_cast<uint32_t*>(ds.dsBm.bmBits)[0], 0x80800000u) << "ready for AlphaBlend";
  txtest::WriteFile(dir / "bad.png", "not a picture");
  EXPECT_EQ(LoadGdiplusBitmap(U(dir / "bad.png").c_str()), nullptr);
  GetImageFileSize(U(dir / "bad.png").c_str(), &w, &h);
  EXPECT_EQ(w, 0u);
  for (HBITMAP b : {dib, loaded}) DeleteObject(b);
}

TEST_F(ImageHelper, ScaleBitmapToPixelLimit) {
  HBITMAP src = Solid(40, 40, 0xFF00FF00);
  struct Case {
    BOOL limit;
    UINT maxPixels;
    int w, h;
  } cases[] = {{TRUE, 400, 20, 20}, {FALSE, 400, 40, 40}, {TRUE, 100000, 40, 40}};
  for (const Case& c : cases) {
    HBITMAP out = ResizeBitmap(src, 40, 40, c.limit, c.maxPixels);
    ASSERT_NE(out, nullptr);
    DIBSECTION ds{};
    GetObjectW(out, sizeof ds, &ds);
    EXPECT_EQ(ds.dsBm.bmWidth, c.w) << "max " << c.maxPixels;
    EXPECT_EQ(ds.dsBm.bmHeight, c.h) << "max " << c.maxPixels;
    EXPECT_LT(ds.dsBmih.biHeight, 0) << "top-down";
    EXPECT_EQ(static_cast<uint32_t*>(ds.dsBm.bmBits)[c.w * c.h / 2] & 0xFFFFFF, 0x00FF00u);
    DeleteObject(out);
  }
  DeleteObject(src);
}

TEST_F(ImageHelper, DrawBitmapFittedLetterboxes) {
  HBITMAP src = Solid(200, 100, 0xFFFF0000);
  uint32_t* dst = nullptr;
  HBITMAP target = Solid(100, 100, 0xFF000000, &dst);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, target);
  EXPECT_EQ(DrawBitmapFitted(dc, src, 0, 0, 100, 100, TRUE, 0, 0, 0, 0), 0);
  auto at = [&](int x, int y) { return dst[y * 100 + x] & 0xFFFFFF; };
  EXPECT_EQ(at(50, 24), 0u);
  EXPECT_EQ(at(50, 25), 0xFF0000u);
  EXPECT_EQ(at(0, 50), 0xFF0000u);
  EXPECT_EQ(at(99, 74), 0xFF0000u);
  EXPECT_EQ(at(50, 75), 0u);
  DeleteDC(dc);
  DeleteObject(src);
  DeleteObject(target);
}

TEST_F(ImageHelper, ScaleRectKeepAspect) {
  NormRect unit{0, 1, 0, 1}, out{};
  struct Case {
    float aspect, w, h;
    NormRect want;
  } cases[] = {
      {2.0f, 100, 100, {0, 1, 0.25f, 0.75f}},
      {0.5f, 100, 100, {0.25f, 0.75f, 0, 1}},
      {1.0f, 100, 100, {0, 1, 0, 1}},
      {4.0f / 3, 320, 180, {0.125f, 0.875f, 0, 1}},
  };
  for (const Case& c : cases) {
    ScaleRectKeepAspect(&out, c.aspect, c.w, c.h, &unit);
    EXPECT_FLOAT_EQ(out.left, c.want.left) << c.aspect;
    EXPECT_FLOAT_EQ(out.right, c.want.right) << c.aspect;
    EXPECT_FLOAT_EQ(out.top, c.want.top) << c.aspect;
    EXPECT_FLOAT_EQ(out.bottom, c.want.bottom) << c.aspect;
  }
}

TEST_F(ImageHelper, StretchBitmapToDisplay) {
  HBITMAP src = Solid(2, 2, 0);
  EXPECT_EQ(StretchBitmapToDisplay(src, 5, 5, 7, 7, nullptr), src) << "same size: the same handle";
  HBITMAP big = StretchBitmapToDisplay(src, 0, 0, 4, 6, nullptr);
  ASSERT_NE(big, src);
  int w = 0, h = 0;
  GetBitmapSize(big, &w, &h);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 6);
  BITMAP bm{};
  GetObjectW(big, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBits, nullptr) << "compatible with the display";
  DeleteObject(big);
  DeleteObject(src);
}

TEST_F(ImageHelper, AlphaBlendRectNeeds32Bits) {
  HBITMAP ddb24 = nullptr;
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  ddb24 = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  uint32_t* dst = nullptr;
  HBITMAP target = Solid(2, 2, 0xFF0000FF, &dst);
  HBITMAP src = Solid(2, 2, 0x80800000);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, target);
  EXPECT_FALSE(AlphaBlendRect(dc, 0, 0, 2, 2, ddb24, 0, 0, 2, 2));
  EXPECT_EQ(dst[0], 0xFF0000FFu);
  EXPECT_TRUE(AlphaBlendBitmap(dc, 0, 0, 2, 2, src, 0, 0));
  EXPECT_EQ(dst[0], 0xFF80007Fu);
  DeleteDC(dc);
  for (HBITMAP b : {ddb24, target, src}) DeleteObject(b);
}

TEST_F(ImageHelper, RegionFromBitmapCutsKeyColouredEdges) {
  const uint32_t magenta = 0x00FF00FF;
  uint32_t* px = nullptr;
  HBITMAP plain = Solid(40, 20, 0x00123456, &px);
  HRGN full = CreateRegionFromBitmap(plain, RGB(255, 0, 255));
  HRGN rect = CreateRectRgn(0, 0, 40, 20);
  EXPECT_TRUE(EqualRgn(full, rect)) << "no key colour: the whole rectangle";
  // Key-coloured corners go; a key-coloured pixel inside a row's span stays.
  px[0] = px[1] = magenta;
  px[5 * 40 + 3] = magenta;
  px[5 * 40 + 0] = magenta;
  HRGN cut = CreateRegionFromBitmap(plain, RGB(255, 0, 255));
  EXPECT_FALSE(PtInRegion(cut, 0, 0));
  EXPECT_FALSE(PtInRegion(cut, 1, 0));
  EXPECT_TRUE(PtInRegion(cut, 2, 0));
  EXPECT_FALSE(PtInRegion(cut, 0, 5));
  EXPECT_TRUE(PtInRegion(cut, 3, 5)) << "inside the row's span";
  for (HRGN r : {full, rect, cut}) DeleteObject(r);
  DeleteObject(plain);
}

TEST_F(ImageHelper, KeyRegionRowNeedsTwoOtherPixels) {
  uint32_t* px = nullptr;
  HBITMAP bmp = Solid(4, 1, 0x00FF00FF, &px);
  px[2] = 0;  // a single pixel that is not the key
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, bmp);
  HRGN r = CreateKeyRegionFromDC(dc, RGB(255, 0, 255), 0, 0, 4, 1);
  HRGN whole = CreateRectRgn(0, 0, 4, 1);
  EXPECT_TRUE(EqualRgn(r, whole)) << "one such pixel makes no span";
  DeleteObject(r);
  px[0] = 0;
  r = CreateKeyRegionFromDC(dc, RGB(255, 0, 255), 0, 0, 4, 1);
  HRGN tail = CreateRectRgn(3, 0, 4, 1);
  EXPECT_TRUE(EqualRgn(r, tail)) << "span 0..2 taken out";
  for (HRGN x : {r, whole, tail}) DeleteObject(x);
  DeleteDC(dc);
  DeleteObject(bmp);
}

// Rows that repeat, change and come back, with two runs of the key colour in some: the regions
// are those of a union taken row by row.
TEST_F(ImageHelper, KeyRegionsOfRepeatedAndChangingRowsAreTheRowsUnion) {
  const uint32_t kKey = 0x00FF00FF;
  const int kWidth = 12, kHeight = 9;
  uint32_t* px = nullptr;
  HBITMAP bmp = Solid(kWidth, kHeight, 0x00123456, &px);
  auto key = [&](int x, int y) { px[y * kWidth + x] = kKey; };
  for (int y : {0, 1, 2, 6, 7}) key(0, y), key(1, y), key(5, y), key(11, y);
  for (int x = 0; x < 4; ++x) key(x, 3);
  key(9, 4);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, bmp);
  auto isKey = [&](int x, int y) { return px[y * kWidth + x] == kKey; };
  HRGN runs = CreateRectRgn(0, 0, 0, 0), spans = CreateRectRgn(0, 0, 0, 0);
  for (int y = 0; y < kHeight; ++y) {
    int first = -1, last = -1;
    for (int x = 0; x < kWidth; ++x) {
      if (isKey(x, y)) {
        HRGN dot = CreateRectRgn(x, y, x + 1, y + 1);
        CombineRgn(runs, runs, dot, RGN_OR);
        DeleteObject(dot);
      } else {
        (first < 0 ? first : last) = x;
      }
    }
    HRGN row = CreateRectRgn(0, y, kWidth, y + 1);
    if (first >= 0 && last >= 0) {
      HRGN span = CreateRectRgn(first, y, last + 1, y + 1);
      CombineRgn(row, row, span, RGN_DIFF);
      DeleteObject(span);
    }
    CombineRgn(spans, spans, row, RGN_OR);
    DeleteObject(row);
  }
  HRGN gotRuns = CreateKeyRunRegionFromDC(dc, RGB(255, 0, 255), 0, 0, kWidth, kHeight);
  HRGN gotSpans = CreateKeyRegionFromDC(dc, RGB(255, 0, 255), 0, 0, kWidth, kHeight);
  EXPECT_TRUE(EqualRgn(gotRuns, runs));
  EXPECT_TRUE(EqualRgn(gotSpans, spans));
  for (HRGN r : {runs, spans, gotRuns, gotSpans}) DeleteObject(r);
  DeleteDC(dc);
  DeleteObject(bmp);
}

TEST_F(ImageHelper, MeasureString) {
  SIZE s{}, same{};
  ASSERT_EQ(MeasureStringGdiplus(&s, u"Webcam", u"Arial", 12, 1000, 100, nullptr), &s);
  EXPECT_GT(s.cx, 30);
  EXPECT_EQ(s.cy, 18);
  HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Arial");
  GetTextExtentInFont(&same, u"Webcam", font, 1000, 100, nullptr);
  EXPECT_EQ(same.cx, s.cx);
  EXPECT_EQ(same.cy, s.cy);
  SIZE none{5, 5};
  MeasureStringGdiplus(&none, u"Webcam", u"No Such Face", 12, 1000, 100, nullptr);
  EXPECT_EQ(none.cx, 0) << "a missing family measures nothing";
  DeleteObject(font);
}

}  // namespace
