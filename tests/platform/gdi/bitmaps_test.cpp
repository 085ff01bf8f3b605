#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gdi/gdi.h"

namespace {

HBITMAP Dib(int width, int height, void** bits, WORD bitCount = 32) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = bitCount;
  return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

uint32_t* Px(void* bits) {
  return static_cast<uint32_t*>(bits);
}

TEST(GdiBitmaps, GetObjectTellsADibSectionFromADeviceBitmap) {
  void* bits = nullptr;
  HBITMAP dib = Dib(3, -2, &bits);
  ASSERT_NE(dib, nullptr);
  ASSERT_NE(bits, nullptr);
  DIBSECTION ds{};
  ASSERT_EQ(GetObjectW(dib, sizeof ds, &ds), static_cast<int>(sizeof ds));
  EXPECT_EQ(ds.dsBm.bmBits, bits);
  EXPECT_EQ(ds.dsBm.bmWidth, 3);
  EXPECT_EQ(ds.dsBm.bmHeight, 2);
  EXPECT_EQ(ds.dsBm.bmWidthBytes, 12);
  EXPECT_EQ(ds.dsBm.bmBitsPixel, 32);
  EXPECT_EQ(ds.dsBmih.biHeight, -2) << "the header keeps the row order";

  HBITMAP ddb = CreateCompatibleBitmap(nullptr, 5, 4);
  BITMAP bm{};
  ASSERT_EQ(GetObjectW(ddb, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmBits, nullptr);
  EXPECT_EQ(bm.bmWidth, 5);
  EXPECT_EQ(bm.bmHeight, 4);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  DeleteObject(dib);
  DeleteObject(ddb);
}

TEST(GdiBitmaps, ImpossibleSizesGiveNoBitmap) {
  void* bits = reinterpret_cast<void*>(1);
  EXPECT_EQ(Dib(0, 10, &bits), nullptr);
  EXPECT_EQ(bits, nullptr);
  EXPECT_EQ(Dib(100000, 100000, &bits), nullptr);
  EXPECT_EQ(Dib(4, 4, &bits, 16), nullptr) << "only 24 and 32 bits";
  EXPECT_EQ(CreateCompatibleBitmap(nullptr, 0, 3), nullptr);
  EXPECT_EQ(CreateCompatibleBitmap(nullptr, -1, 3), nullptr);
}

TEST(GdiBitmaps, BitBltCopiesBetweenRowOrders) {
  void *up = nullptr, *down = nullptr;
  HBITMAP bottomUp = Dib(2, 2, &up);
  HBITMAP topDown = Dib(2, -2, &down);
  // Bottom-up memory: the first row in memory is the picture's last.
  Px(up)[0] = 0x00000030;  // (0, 1)
  Px(up)[1] = 0x00000040;  // (1, 1)
  Px(up)[2] = 0x80000010;  // (0, 0)
  Px(up)[3] = 0x00000020;  // (1, 0)
  HDC src = CreateCompatibleDC(nullptr), dst = CreateCompatibleDC(nullptr);
  SelectObject(src, bottomUp);
  SelectObject(dst, topDown);
  ASSERT_TRUE(BitBlt(dst, 0, 0, 2, 2, src, 0, 0, SRCCOPY));
  EXPECT_EQ(std::vector<uint32_t>(Px(down), Px(down) + 4),
            (std::vector<uint32_t>{0x80000010, 0x20, 0x30, 0x40}))
      << "all four bytes copied, rows turned";
  EXPECT_EQ(GetPixel(dst, 0, 0), RGB(0, 0, 0x10));
  EXPECT_EQ(GetPixel(dst, 2, 0), CLR_INVALID) << "outside the bitmap";

  // A blit partly outside the source copies only what is there.
  std::memset(down, 0xFF, 16);
  ASSERT_TRUE(BitBlt(dst, 0, 0, 2, 2, src, 1, 1, SRCCOPY));
  EXPECT_EQ(Px(down)[0], 0x40u);
  EXPECT_EQ(Px(down)[1], 0xFFFFFFFFu);
  DeleteDC(src);
  DeleteDC(dst);
  DeleteObject(bottomUp);
  DeleteObject(topDown);
}

TEST(GdiBitmaps, StretchBltColorOnColorTakesNearestPixels) {
  void *s = nullptr, *d = nullptr;
  HBITMAP small = Dib(2, -2, &s), big = Dib(4, -4, &d);
  Px(s)[0] = 1, Px(s)[1] = 2, Px(s)[2] = 3, Px(s)[3] = 4;
  HDC src = CreateCompatibleDC(nullptr), dst = CreateCompatibleDC(nullptr);
  SelectObject(src, small);
  SelectObject(dst, big);
  SetStretchBltMode(dst, COLORONCOLOR);
  ASSERT_TRUE(StretchBlt(dst, 0, 0, 4, 4, src, 0, 0, 2, 2, SRCCOPY));
  EXPECT_EQ(std::vector<uint32_t>(Px(d), Px(d) + 16),
            (std::vector<uint32_t>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
  DeleteDC(src);
  DeleteDC(dst);
  DeleteObject(small);
  DeleteObject(big);
}

TEST(GdiBitmaps, AlphaBlendTakesPremultipliedSources) {
  void *s = nullptr, *d = nullptr;
  HBITMAP src = Dib(1, 1, &s), dst = Dib(1, 1, &d);
  Px(s)[0] = 0x80400000;  // alpha 128, red 64 premultiplied
  Px(d)[0] = 0xFF0000FF;  // opaque blue
  HDC sdc = CreateCompatibleDC(nullptr), ddc = CreateCompatibleDC(nullptr);
  SelectObject(sdc, src);
  SelectObject(ddc, dst);
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ASSERT_TRUE(AlphaBlend(ddc, 0, 0, 1, 1, sdc, 0, 0, 1, 1, blend));
  // dst = src + dst * (1 - 128 / 255)
  EXPECT_EQ(Px(d)[0], 0xFF40007Fu);
  EXPECT_FALSE(AlphaBlend(ddc, 0, 0, 1, 1, sdc, 0, 0, 2, 1, blend)) << "source rectangle leaves the source";
  EXPECT_FALSE(AlphaBlend(ddc, 0, 0, -1, 1, sdc, 0, 0, 1, 1, blend));
  DeleteDC(sdc);
  DeleteDC(ddc);
  DeleteObject(src);
  DeleteObject(dst);
}

TEST(GdiBitmaps, GdiDrawingClearsTheFourthByte) {
  void* bits = nullptr;
  HBITMAP bmp = Dib(3, -2, &bits);
  std::memset(bits, 0xFF, 24);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, bmp);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT r{1, 0, 3, 1};
  ASSERT_TRUE(FillRect(dc, &r, red));
  EXPECT_EQ(std::vector<uint32_t>(Px(bits), Px(bits) + 6),
            (std::vector<uint32_t>{0xFFFFFFFF, 0x00FF0000, 0x00FF0000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}));
  EXPECT_EQ(SetPixel(dc, 0, 1, RGB(1, 2, 3)), RGB(1, 2, 3));
  EXPECT_EQ(Px(bits)[3], 0x00010203u);
  DeleteObject(red);
  DeleteDC(dc);
  DeleteObject(bmp);
}

TEST(GdiBitmaps, SelectObjectAnswersThePreviousBitmapAndKeepsDeletedOnesAlive) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP a = CreateCompatibleBitmap(nullptr, 2, 2), b = CreateCompatibleBitmap(nullptr, 2, 2);
  HGDIOBJ original = SelectObject(dc, a);
  ASSERT_NE(original, nullptr);
  EXPECT_EQ(SelectObject(dc, b), a);
  EXPECT_TRUE(DeleteObject(b));
  EXPECT_NE(SetPixel(dc, 1, 1, RGB(9, 9, 9)), CLR_INVALID) << "the selected bitmap lives on in the DC";
  EXPECT_EQ(SelectObject(dc, original), b) << "the previous selection, even when deleted";
  BITMAP bm{};
  EXPECT_EQ(GetObjectW(b, sizeof bm, &bm), 0) << "b's handle is gone";
  DeleteDC(dc);
  DeleteObject(a);
}

TEST(GdiRegions, CombineAndQuery) {
  HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), out = CreateRectRgn(0, 0, 0, 0);
  struct Case {
    int mode, kind;
    RECT box;
    POINT in, outside;
  } cases[] = {
      {RGN_OR, COMPLEXREGION, {0, 0, 15, 15}, {12, 12}, {12, 2}},
      {RGN_AND, SIMPLEREGION, {5, 5, 10, 10}, {7, 7}, {2, 2}},
      {RGN_DIFF, COMPLEXREGION, {0, 0, 10, 10}, {2, 7}, {7, 7}},
      {RGN_XOR, COMPLEXREGION, {0, 0, 15, 15}, {12, 7}, {7, 7}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CombineRgn(out, a, b, c.mode), c.kind) << "mode " << c.mode;
    RECT box{};
    GetRgnBox(out, &box);
    EXPECT_EQ(box.left, c.box.left) << "mode " << c.mode;
    EXPECT_EQ(box.right, c.box.right) << "mode " << c.mode;
    EXPECT_EQ(box.bottom, c.box.bottom) << "mode " << c.mode;
    EXPECT_TRUE(PtInRegion(out, c.in.x, c.in.y)) << "mode " << c.mode;
    EXPECT_FALSE(PtInRegion(out, c.outside.x, c.outside.y)) << "mode " << c.mode;
  }
  EXPECT_EQ(CombineRgn(out, a, a, RGN_DIFF), NULLREGION);
  EXPECT_EQ(CombineRgn(out, a, nullptr, RGN_COPY), SIMPLEREGION);
  EXPECT_TRUE(EqualRgn(out, a));
  EXPECT_EQ(CombineRgn(out, a, nullptr, RGN_OR), ERROR);
  DeleteObject(a);
  DeleteObject(b);
  DeleteObject(out);
}

TEST(GdiRegions, ClipRegionLimitsDrawing) {
  void* bits = nullptr;
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, -1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  HBITMAP bmp = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, bmp);
  HRGN clip = CreateRectRgn(1, 0, 3, 1);
  SelectClipRgn(dc, clip);
  HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  RECT all{0, 0, 4, 1};
  FillRect(dc, &all, white);
  EXPECT_EQ(std::vector<uint32_t>(Px(bits), Px(bits) + 4), (std::vector<uint32_t>{0, 0xFFFFFF, 0xFFFFFF, 0}));
  DeleteObject(clip);
  DeleteDC(dc);
  DeleteObject(bmp);
}

}  // namespace

TEST(GdiRegions, PolygonRegionsTakeThePixelsWhoseCentresLieInside) {
  // A square with a square hole, drawn the same way round twice: winding fills the hole, even-odd
  // leaves it.
  const POINT shape[] = {{0, 0}, {6, 0}, {6, 6}, {0, 6}, {0, 0}, {2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}};
  HRGN winding = CreatePolygonRgn(shape, 10, WINDING);
  HRGN alternate = CreatePolygonRgn(shape, 10, ALTERNATE);
  ASSERT_NE(winding, nullptr);
  ASSERT_NE(alternate, nullptr);
  EXPECT_TRUE(PtInRegion(winding, 3, 3));
  EXPECT_FALSE(PtInRegion(alternate, 3, 3));
  for (HRGN r : {winding, alternate}) {
    EXPECT_TRUE(PtInRegion(r, 0, 0));
    EXPECT_TRUE(PtInRegion(r, 5, 5));
    EXPECT_FALSE(PtInRegion(r, 6, 5)) << "the right edge stays outside";
    EXPECT_FALSE(PtInRegion(r, 5, 6)) << "the bottom edge stays outside";
    DeleteObject(r);
  }
  const POINT triangle[] = {{0, 0}, {4, 0}, {0, 4}};
  HRGN tri = CreatePolygonRgn(triangle, 3, WINDING);
  EXPECT_TRUE(PtInRegion(tri, 1, 1));
  EXPECT_FALSE(PtInRegion(tri, 3, 3));
  DeleteObject(tri);
  EXPECT_EQ(CreatePolygonRgn(triangle, 2, WINDING), nullptr);
  EXPECT_EQ(CreatePolygonRgn(triangle, 3, 7), nullptr);
}
