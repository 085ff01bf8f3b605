#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

#include "platform/gdi/gdiplus.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;
using namespace Gdiplus;

namespace {

CLSID EncoderFor(const char16_t* mime) {
  UINT count = 0, size = 0;
  EXPECT_EQ(GetImageEncodersSize(&count, &size), Ok);
  std::vector<BYTE> buf(size);
  auto* codecs = reinterpret_cast<ImageCodecInfo*>(buf.data());
  EXPECT_EQ(GetImageEncoders(count, size, codecs), Ok);
  for (UINT i = 0; i < count; ++i)
    if (std::u16string(codecs[i].MimeType) == mime) return codecs[i].Clsid;
  ADD_FAILURE() << "no encoder";
  return {};
}

std::u16string U(const fs::path& p) {
  return tx::FromUtf8(p.string());
}

// 3 x 2 straight-alpha fixture; colours on the 6-level cube so that GIF keeps them too.
const ARGB kFixture[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0x80336699, 0x00000000};

std::unique_ptr<Bitmap> Fixture(PixelFormat format = PixelFormat32bppARGB) {
  auto b = std::make_unique<Bitmap>(3, 2, format);
  for (int i = 0; i < 6; ++i) b->SetPixel(i % 3, i / 3, Color(kFixture[i]));
  return b;
}

TEST(GdiplusImages, EncoderListHasTheFiveTypes) {
  UINT count = 0, size = 0;
  ASSERT_EQ(GetImageEncodersSize(&count, &size), Ok);
  ASSERT_EQ(count, 5u);
  std::vector<BYTE> buf(size);
  auto* codecs = reinterpret_cast<ImageCodecInfo*>(buf.data());
  ASSERT_EQ(GetImageEncoders(count, size, codecs), Ok);
  std::vector<std::u16string> mimes;
  for (UINT i = 0; i < count; ++i) mimes.push_back(codecs[i].MimeType);
  EXPECT_EQ(mimes, (std::vector<std::u16string>{u"image/bmp", u"image/jpeg", u"image/gif", u"image/tiff",
                                                u"image/png"}));
  EXPECT_EQ(GetImageEncoders(count, size - 1, codecs), InvalidParameter);
}

TEST(GdiplusImages, LosslessFormatsRoundTripPixelExact) {
  struct Case {
    const char16_t* mime;
    const char* name;
    bool keepsAlpha;
    PixelFormat loaded;
  } cases[] = {
      {u"image/png", "f.png", true, PixelFormat32bppARGB},
      {u"image/bmp", "f.bmp", false, PixelFormat32bppRGB},
      {u"image/tiff", "f.tiff", true, PixelFormat32bppPARGB},
      {u"image/gif", "f.gif", true, PixelFormat32bppARGB},
  };
  fs::path dir = txtest::MakeDir("roundtrip");
  auto src = Fixture();
  for (const Case& c : cases) {
    CLSID clsid = EncoderFor(c.mime);
    std::u16string path = U(dir / c.name);
    ASSERT_EQ(src->Save(path.c_str(), &clsid), Ok) << c.name;
    Bitmap back(path.c_str());
    ASSERT_EQ(back.GetLastStatus(), Ok) << c.name;
    EXPECT_EQ(back.GetWidth(), 3u) << c.name;
    EXPECT_EQ(back.GetHeight(), 2u) << c.name;
    EXPECT_EQ(back.GetPixelFormat(), c.loaded) << c.name;
    for (int i = 0; i < 6; ++i) {
      Color got;
      back.GetPixel(i % 3, i / 3, &got);
      ARGB want = kFixture[i];
      if (!c.keepsAlpha) want |= 0xFF000000;
      if (std::string(c.name) == "f.gif" && (want >> 24) < 128) want = 0;           // transparent index
      if (std::string(c.name) == "f.gif" && (want >> 24) != 0) want |= 0xFF000000;  // no partial alpha
      if (std::string(c.name) == "f.tiff" && (want >> 24) == 0) want = 0;
      if (std::string(c.name) == "f.tiff" && (want >> 24) != 0 && (want >> 24) != 255) {
        // TIFF readers hand back premultiplied pixels: one level either way at partial alpha.
        EXPECT_EQ(got.GetA(), want >> 24) << c.name << " pixel " << i;
        EXPECT_NEAR(got.GetR(), (want >> 16) & 0xFF, 1) << c.name << " pixel " << i;
        EXPECT_NEAR(got.GetG(), (want >> 8) & 0xFF, 1) << c.name << " pixel " << i;
        EXPECT_NEAR(got.GetB(), want & 0xFF, 1) << c.name << " pixel " << i;
        continue;
      }
      EXPECT_EQ(got.GetValue(), want) << c.name << " pixel " << i;
    }
  }
}

TEST(GdiplusImages, JpegAtQuality87ReadsBackClose) {
  // A smooth 16 x 16 picture: JPEG keeps it within a few levels at quality 87.
  Bitmap src(16, 16, PixelFormat24bppRGB);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      src.SetPixel(x, y, Color(static_cast<BYTE>(64 + x * 8), static_cast<BYTE>(64 + y * 8), 128));
  ULONG quality = 87;
  EncoderParameters params{1, {{EncoderQuality, 1, EncoderParameterValueTypeLong, &quality}}};
  CLSID jpeg = EncoderFor(u"image/jpeg");
  std::u16string path = U(txtest::SandboxDir() / "q87.jpg");
  ASSERT_EQ(src.Save(path.c_str(), &jpeg, &params), Ok);
  Bitmap back(path.c_str());
  ASSERT_EQ(back.GetLastStatus(), Ok);
  EXPECT_EQ(back.GetPixelFormat(), PixelFormat24bppRGB);
  int worst = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      Color a, b;
      src.GetPixel(x, y, &a);
      back.GetPixel(x, y, &b);
      worst = std::max({worst, std::abs(a.GetR() - b.GetR()), std::abs(a.GetG() - b.GetG()),
                        std::abs(a.GetB() - b.GetB())});
    }
  EXPECT_LE(worst, 8);
  // A lower quality makes a smaller file: the parameter reaches the encoder.
  ULONG low = 10;
  EncoderParameters lowParams{1, {{EncoderQuality, 1, EncoderParameterValueTypeLong, &low}}};
  std::u16string lowPath = U(txtest::SandboxDir() / "q10.jpg");
  ASSERT_EQ(src.Save(lowPath.c_str(), &jpeg, &lowParams), Ok);
  EXPECT_LT(fs::file_size(tx::ToUtf8(lowPath)), fs::file_size(tx::ToUtf8(path)));
}

TEST(GdiplusImages, JpegLargerThanItsFirstBufferIsWrittenWhole) {
  // Noise above compresses badly and outgrows the encoder's first buffer; the smooth rows below
  // come last in the file, so they read back only when all of it was written.
  constexpr int kSize = 256;
  Bitmap src(kSize, kSize, PixelFormat24bppRGB);
  std::mt19937 rng(5);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const BYTE v = y < kSize - 32 ? static_cast<BYTE>(rng()) : static_cast<BYTE>(x);
      src.SetPixel(x, y, Color(v, y < kSize - 32 ? static_cast<BYTE>(rng()) : v, v));
    }
  ULONG quality = 100;
  EncoderParameters params{1, {{EncoderQuality, 1, EncoderParameterValueTypeLong, &quality}}};
  CLSID jpeg = EncoderFor(u"image/jpeg");
  std::u16string path = U(txtest::SandboxDir() / "noise.jpg");
  ASSERT_EQ(src.Save(path.c_str(), &jpeg, &params), Ok);
  ASSERT_GT(fs::file_size(tx::ToUtf8(path)), static_cast<uintmax_t>(kSize * kSize / 2 + 16384));
  Bitmap back(path.c_str());
  ASSERT_EQ(back.GetLastStatus(), Ok);
  ASSERT_EQ(back.GetWidth(), static_cast<UINT>(kSize));
  int worst = 0;
  for (int x = 0; x < kSize; ++x) {
    Color a, b;
    src.GetPixel(x, kSize - 8, &a);
    back.GetPixel(x, kSize - 8, &b);
    worst = std::max({worst, std::abs(a.GetR() - b.GetR()), std::abs(a.GetG() - b.GetG())});
  }
  EXPECT_LE(worst, 8);
}

TEST(GdiplusImages, BadFilesFailWithoutCrashing) {
  fs::path dir = txtest::MakeDir("bad");
  auto src = Fixture();
  CLSID png = EncoderFor(u"image/png"), jpg = EncoderFor(u"image/jpeg"), bmp = EncoderFor(u"image/bmp"),
        gif = EncoderFor(u"image/gif");
  Bitmap big(64, 64, PixelFormat24bppRGB);
  for (auto [name, clsid, image] : {std::tuple{"t.png", png, static_cast<Image*>(src.get())},
                                    std::tuple{"t.jpg", jpg, static_cast<Image*>(&big)},
                                    std::tuple{"t.bmp", bmp, static_cast<Image*>(src.get())},
                                    std::tuple{"t.gif", gif, static_cast<Image*>(src.get())}}) {
    std::u16string path = U(dir / name);
    ASSERT_EQ(image->Save(path.c_str(), &clsid), Ok) << name;
    std::string bytes = txtest::ReadFile(dir / name);
    txtest::WriteFile(dir / name, bytes.substr(0, bytes.size() * 2 / 3));
    Bitmap cut(path.c_str());
    EXPECT_EQ(cut.GetLastStatus(), UnknownImageFormat) << "truncated " << name;
    EXPECT_EQ(cut.GetWidth(), 0u) << name;
  }
  txtest::WriteFile(dir / "junk.png", std::string(300, 'x'));
  Bitmap junk(U(dir / "junk.png").c_str());
  EXPECT_EQ(junk.GetLastStatus(), UnknownImageFormat);
  Bitmap missing(U(dir / "none.png").c_str());
  EXPECT_EQ(missing.GetLastStatus(), FileNotFound);
  EXPECT_EQ(missing.GetLastStatus(), Ok) << "reading the status clears it";
  Bitmap folder(U(dir).c_str());
  EXPECT_EQ(folder.GetLastStatus(), FileNotFound) << "a folder is no picture file";

  // A BMP header that claims a huge picture is refused before anything is allocated.
  std::string header = txtest::ReadFile(dir / "t.bmp").substr(0, 54);
  header[18] = header[19] = header[20] = 0x7F;
  header[22] = header[23] = header[24] = 0x7F;
  txtest::WriteFile(dir / "huge.bmp", header);
  Bitmap huge(U(dir / "huge.bmp").c_str());
  EXPECT_NE(huge.GetLastStatus(), Ok);

  Bitmap zero(0, 5, PixelFormat32bppARGB);
  EXPECT_EQ(zero.GetLastStatus(), InvalidParameter);
  GpBitmap* none = reinterpret_cast<GpBitmap*>(1);
  EXPECT_EQ(GdipCreateBitmapFromScan0(5, 0, 20, PixelFormat32bppARGB, nullptr, &none), InvalidParameter);
  EXPECT_EQ(none, nullptr);
}

TEST(GdiplusImages, FailedSaveLeavesNoFile) {
  fs::path dir = txtest::MakeDir("save");
  auto src = Fixture();
  CLSID png = EncoderFor(u"image/png");
  // The target name is taken by a folder: the rename fails and the temporary goes.
  fs::create_directory(dir / "taken.png");
  EXPECT_NE(src->Save(U(dir / "taken.png").c_str(), &png), Ok);
  EXPECT_EQ(src->GetLastStatus(), Win32Error);
  std::vector<fs::path> left;
  for (auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<fs::path>{"taken.png"});
  EXPECT_NE(src->Save(U(dir / "no" / "such.png").c_str(), &png), Ok);
  CLSID bogus{1, 2, 3, {4}};
  EXPECT_NE(src->Save(U(dir / "bogus.png").c_str(), &bogus), Ok);
  EXPECT_FALSE(fs::exists(dir / "bogus.png"));
  // An existing file is replaced whole.
  txtest::WriteFile(dir / "old.png", "old");
  ASSERT_EQ(src->Save(U(dir / "old.png").c_str(), &png), Ok);
  EXPECT_EQ(Bitmap(U(dir / "old.png").c_str()).GetLastStatus(), Ok);
}

TEST(GdiplusImages, LockBitsConvertsAndWritesBack) {
  Bitmap b(2, 2, PixelFormat24bppRGB);
  b.SetPixel(1, 0, Color(10, 20, 30));
  BitmapData data{};
  Rect all(0, 0, 2, 2);
  ASSERT_EQ(b.LockBits(&all, ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppARGB, &data), Ok);
  EXPECT_EQ(data.Stride, 8);
  auto* px = static_cast<uint32_t*>(data.Scan0);
  EXPECT_EQ(px[1], 0xFF0A141Eu);
  BitmapData again{};
  EXPECT_EQ(b.LockBits(&all, ImageLockModeRead, PixelFormat32bppARGB, &again), WrongState);
  b.GetLastStatus();
  px[2] = 0xFF010203;
  ASSERT_EQ(b.UnlockBits(&data), Ok);
  Color c;
  b.GetPixel(0, 1, &c);
  EXPECT_EQ(c.GetValue(), 0xFF010203u);
  Rect outside(1, 1, 2, 2);
  EXPECT_EQ(b.LockBits(&outside, ImageLockModeRead, PixelFormat24bppRGB, &data), InvalidParameter);
}

TEST(GdiplusImages, WrappedBottomUpMemory) {
  // Two rows of memory wrapped upside down: the picture's top row is the memory's last.
  uint32_t mem[4] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
  Bitmap b(2, 2, -8, PixelFormat32bppARGB, reinterpret_cast<BYTE*>(mem + 2));
  Color c;
  b.GetPixel(0, 0, &c);
  EXPECT_EQ(c.GetValue(), 0xFF000003u);
  b.SetPixel(1, 1, Color(0xFF00FF00));
  EXPECT_EQ(mem[1], 0xFF00FF00u) << "no copy: the caller's memory changes";
}

TEST(GdiplusImages, GetHBITMAPPremultipliesOverTransparentBlack) {
  auto src = Fixture();
  HBITMAP h = nullptr;
  ASSERT_EQ(src->GetHBITMAP(Color(0, 0, 0, 0), &h), Ok);
  DIBSECTION ds{};
  ASSERT_EQ(GetObjectW(h, sizeof ds, &ds), static_cast<int>(sizeof ds));
  ASSERT_NE(ds.dsBm.bmBits, nullptr);
  EXPECT_EQ(ds.dsBm.bmBitsPixel, 32);
  // Bottom-up: memory row 0 is the picture's row 1.
  auto* px = static_cast<uint32_t*>(ds.dsBm.bmBits);
  EXPECT_EQ(px[0], 0xFFFFFFFFu);
  EXPECT_EQ(px[1], 0x801A334Du) << "0x336699 at alpha 128, premultiplied";
  EXPECT_EQ(px[2], 0u);
  EXPECT_EQ(px[3], 0xFFFF0000u);
  DeleteObject(h);

  // Over an opaque background: the clear pixel is the background, the half one a mix.
  ASSERT_EQ(src->GetHBITMAP(Color(255, 10, 20, 30), &h), Ok);
  ASSERT_EQ(GetObjectW(h, sizeof ds, &ds), static_cast<int>(sizeof ds));
  px = static_cast<uint32_t*>(ds.dsBm.bmBits);
  EXPECT_EQ(px[0], 0xFFFFFFFFu);
  EXPECT_EQ(px[1], 0xFF1F3D5Cu);
  EXPECT_EQ(px[2], 0xFF0A141Eu);
  EXPECT_EQ(px[3], 0xFFFF0000u);
  DeleteObject(h);
}

TEST(GdiplusGraphics, FillKeepsStraightAlpha) {
  Bitmap b(2, 1, PixelFormat32bppARGB);
  Graphics g(&b);
  SolidBrush half(Color(128, 255, 0, 0));
  ASSERT_EQ(g.FillRectangle(&half, 0, 0, 1, 1), Ok);
  Color c;
  b.GetPixel(0, 0, &c);
  EXPECT_EQ(c.GetValue(), 0x80FF0000u) << "straight, not premultiplied";
  b.GetPixel(1, 0, &c);
  EXPECT_EQ(c.GetValue(), 0u);
  g.SetCompositingMode(CompositingModeSourceCopy);
  SolidBrush clear(Color(0x00FFFFFF));
  g.FillRectangle(&clear, 0, 0, 2, 1);
  b.GetPixel(0, 0, &c);
  EXPECT_EQ(c.GetValue(), 0x00FFFFFFu) << "source copy writes transparent white";
}

TEST(GdiplusGraphics, ShapesWithCoordinatesBeyondNumbersDrawNothingOrTheirVisiblePart) {
  const REAL nan = std::numeric_limits<REAL>::quiet_NaN(), inf = std::numeric_limits<REAL>::infinity();
  const struct {
    REAL x0, y0, x1, y1, width;
    bool bVisible;  // a part of the line crosses the bitmap
  } kLines[] = {{nan, 2, 5, 2, 1, false},       {2, 2, inf, nan, 1, false},
                {-inf, 2, 5, 2, 1, false},      {2, 2, 5, 2, nan, true},
                {3e38f, 2, -3e38f, 2, 1, true}, {1e20f, 1e20f, 2e20f, 1e20f, 1, false},
                {-1e20f, 2, 1e20f, 2, 1, true}};
  for (const auto& l : kLines) {
    SCOPED_TRACE(testing::Message() << l.x0 << "," << l.y0 << " to " << l.x1 << "," << l.y1 << " width "
                                    << l.width);
    Bitmap b(8, 4, PixelFormat32bppARGB);
    Graphics g(&b);
    SolidBrush red(Color(0xFFFF0000));
    Pen pen(&red, 1);
    pen.SetWidth(l.width);
    g.DrawLine(&pen, PointF(l.x0, l.y0), PointF(l.x1, l.y1));
    g.FillRectangle(&red, RectF(l.x0, l.y0, l.x1, l.y1));
    Color c;
    b.GetPixel(4, 2, &c);
    if (!l.bVisible) {
      EXPECT_EQ(c.GetA(), 0);
    }
  }
  Pen pen(Color(0xFFFF0000), 1);
  EXPECT_EQ(pen.SetWidth(nan), InvalidParameter);
  EXPECT_EQ(pen.SetWidth(inf), InvalidParameter);
  EXPECT_EQ(pen.GetWidth(), 1);
}

TEST(GdiplusGraphics, DrawImageSameSizeIsExactAndTranslates) {
  auto src = Fixture();
  Bitmap dst(5, 3, PixelFormat32bppARGB);
  Graphics g(&dst);
  g.SetCompositingMode(CompositingModeSourceCopy);
  g.TranslateTransform(1, 1);
  ASSERT_EQ(g.DrawImage(src.get(), 1, 0), Ok);
  for (int i = 0; i < 6; ++i) {
    Color c;
    dst.GetPixel(2 + i % 3, 1 + i / 3, &c);
    EXPECT_EQ(c.GetValue() >> 24, kFixture[i] >> 24) << i;
    if (kFixture[i] >> 24 == 255) {
      EXPECT_EQ(c.GetValue(), kFixture[i]) << i;
    }
  }
  Color corner;
  dst.GetPixel(0, 0, &corner);
  EXPECT_EQ(corner.GetValue(), 0u);
}

TEST(GdiplusGraphics, ColorMatrixRecoloursAndKeepsAlpha) {
  Bitmap stamp(1, 1, PixelFormat32bppARGB);
  stamp.SetPixel(0, 0, Color(200, 10, 20, 30));
  Bitmap canvas(1, 1, PixelFormat32bppARGB);
  ColorMatrix m{};
  m.m[3][3] = 1;
  m.m[4][0] = 1.0f;  // red 255
  ImageAttributes attrs;
  attrs.SetColorMatrix(&m);
  Graphics g(&canvas);
  ASSERT_EQ(g.DrawImage(&stamp, Rect(0, 0, 1, 1), 0, 0, 1, 1, UnitPixel, &attrs), Ok);
  Color c;
  canvas.GetPixel(0, 0, &c);
  EXPECT_EQ(c.GetA(), 200);
  EXPECT_EQ(c.GetR(), 255);
  EXPECT_EQ(c.GetG(), 0);
}

TEST(GdiplusText, FamiliesAndMeasuring) {
  tx::gdi::PinFontFile("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf");
  EXPECT_TRUE(FontFamily(u"Arial").IsAvailable()) << "metric-compatible face";
  EXPECT_EQ(FontFamily(u"No Such Family").GetLastStatus(), FontFamilyNotFound);
  Font missing(u"No Such Family", 10);
  EXPECT_FALSE(missing.IsAvailable());
  Font font(u"Arial", 12, FontStyleRegular, UnitPoint);
  ASSERT_TRUE(font.IsAvailable());
  Bitmap b(200, 50, PixelFormat32bppARGB);
  Graphics g(&b);
  RectF box;
  ASSERT_EQ(g.MeasureString(u"Hello", -1, &font, RectF(0, 0, 500, 100), nullptr, &box), Ok);
  EXPECT_GT(box.Width, 20);
  EXPECT_LT(box.Width, 60);
  EXPECT_NEAR(box.Height, 18.4, 0.1) << "line spacing of 16 px";
  RectF two;
  g.MeasureString(u"Hello\nHello", -1, &font, RectF(0, 0, 500, 100), nullptr, &two);
  EXPECT_NEAR(two.Height, 2 * box.Height, 0.01);
  EXPECT_NEAR(two.Width, box.Width, 0.01);
  RectF cut;
  g.MeasureString(u"Hello\nHello", -1, &font, RectF(0, 0, 500, 20), nullptr, &cut);
  EXPECT_NEAR(cut.Height, box.Height, 0.01) << "only lines that fit the box";

  SolidBrush white(Color(255, 255, 255, 255));
  ASSERT_EQ(g.DrawString(u"Hello", -1, &font, RectF(0, 0, 200, 50), nullptr, &white), Ok);
  int inked = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 200; ++x) {
      Color c;
      b.GetPixel(x, y, &c);
      if (c.GetA()) {
        ++inked;
        EXPECT_EQ(c.GetValue() & 0xFFFFFF, 0xFFFFFFu) << "straight alpha keeps the colour at the edges";
        EXPECT_LT(x, static_cast<int>(box.Width) + 2);
      }
    }
  EXPECT_GT(inked, 50);
}

}  // namespace

namespace {

TEST(GdiplusImages, JpegExifDateTimeOriginal) {
  Bitmap src(8, 8, PixelFormat24bppRGB);
  CLSID jpeg = EncoderFor(u"image/jpeg");
  fs::path path = txtest::SandboxDir() / "exif.jpg";
  ASSERT_EQ(src.Save(U(path).c_str(), &jpeg), Ok);
  // Little-endian TIFF block: IFD0 points at the EXIF IFD, which holds tag 0x9003 (20 ASCII bytes).
  std::string tiff("II*\0\x08\0\0\0", 8);
  auto le16 = [](int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
  auto le32 = [&](int v) { return le16(v & 0xFFFF) + le16(v >> 16); };
  tiff += le16(1) + le16(0x8769) + le16(4) + le32(1) + le32(26) + le32(0);
  tiff += le16(1) + le16(0x9003) + le16(2) + le32(20) + le32(44) + le32(0);
  tiff += std::string("2024:05:06 07:08:09\0", 20);
  std::string app1 = std::string("Exif\0\0", 6) + tiff;
  std::string marker = std::string("\xFF\xE1", 2) + static_cast<char>((app1.size() + 2) >> 8) +
                       static_cast<char>((app1.size() + 2) & 0xFF) + app1;
  std::string bytes = txtest::ReadFile(path);
  txtest::WriteFile(path, bytes.substr(0, 2) + marker + bytes.substr(2));

  Bitmap back(U(path).c_str());
  ASSERT_EQ(back.GetLastStatus(), Ok);
  UINT size = back.GetPropertyItemSize(0x9003);
  ASSERT_GT(size, sizeof(PropertyItem));
  std::vector<BYTE> buf(size);
  auto* item = reinterpret_cast<PropertyItem*>(buf.data());
  ASSERT_EQ(back.GetPropertyItem(0x9003, size, item), Ok);
  EXPECT_EQ(item->length, 20u);
  EXPECT_EQ(std::string(static_cast<char*>(item->value)), "2024:05:06 07:08:09");
  EXPECT_EQ(back.GetPropertyItemSize(0x0132), 0u);
  EXPECT_EQ(back.GetLastStatus(), PropertyNotFound);
}

}  // namespace
