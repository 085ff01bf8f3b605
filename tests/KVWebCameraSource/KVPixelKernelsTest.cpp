#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "KVWebCameraSource/KVPixelKernels.h"

namespace {

struct Bgr {
  int b, g, r;
};

Bgr Yuy2Pixel(BYTE y, BYTE u, BYTE v) {
  BYTE src[4] = {y, u, y, v};
  BYTE dst[8] = {};
  ConvertYUY2ToRGB32(2, 1, 4, src, 8, dst);
  EXPECT_EQ(dst[3], 255) << "alpha";
  EXPECT_EQ(std::vector<BYTE>(dst, dst + 4), std::vector<BYTE>(dst + 4, dst + 8))
      << "both pixels of the pair";
  return {dst[0], dst[1], dst[2]};
}

TEST(KVPixelKernels, YUY2ToRGB32FixedPoint) {
  struct Case {
    BYTE y, u, v;
    Bgr want;
  } cases[] = {
      {16, 128, 128, {0, 0, 0}},
      {235, 128, 128, {255, 255, 255}},
      {126, 128, 128, {128, 128, 128}},
      {81, 90, 240, {0, 0, 254}},
  };
  for (const Case& c : cases) {
    Bgr got = Yuy2Pixel(c.y, c.u, c.v);
    EXPECT_EQ(got.b, c.want.b) << "Y=" << int(c.y) << " U=" << int(c.u) << " V=" << int(c.v);
    EXPECT_EQ(got.g, c.want.g) << "Y=" << int(c.y) << " U=" << int(c.u) << " V=" << int(c.v);
    EXPECT_EQ(got.r, c.want.r) << "Y=" << int(c.y) << " U=" << int(c.u) << " V=" << int(c.v);
  }
}

TEST(KVPixelKernels, YUY2ToRGB32KeepsEachLumaAndRowStrides) {
  // 2 x 2 with padded rows: source stride 6, target stride 12.
  BYTE src[12] = {16, 128, 235, 128, 0xEE, 0xEE, 126, 128, 16, 128, 0xEE, 0xEE};
  std::vector<BYTE> dst(24, 0xAA);
  ConvertYUY2ToRGB32(2, 2, 6, src, 12, dst.data());
  EXPECT_EQ(dst[0], 0);
  EXPECT_EQ(dst[4], 255);
  EXPECT_EQ(dst[12], 128);
  EXPECT_EQ(dst[16], 0);
  EXPECT_EQ(dst[8], 0xAA) << "padding of the target left alone";
}

TEST(KVPixelKernels, RGB24AndRGB32Conversions) {
  // 3 x 2, 24-bit rows padded to 12 bytes.
  std::vector<BYTE> rgb24 = {1,  2,  3,  4,  5,  6,  7,  8,  9,  0xEE, 0xEE, 0xEE,
                             10, 11, 12, 13, 14, 15, 16, 17, 18, 0xEE, 0xEE, 0xEE};
  std::vector<BYTE> rgb32(24, 0);
  ConvertRGB24ToRGB32(3, 2, 12, rgb24.data(), 12, rgb32.data(), 0x80);
  EXPECT_EQ(rgb32, (std::vector<BYTE>{1,  2,  3,  0x80, 4,  5,  6,  0x80, 7,  8,  9,  0x80,
                                      10, 11, 12, 0x80, 13, 14, 15, 0x80, 16, 17, 18, 0x80}));
  std::vector<BYTE> back(24, 0xEE);
  ConvertRGB32ToRGB24(3, 2, 12, rgb32.data(), 12, back.data());
  EXPECT_EQ(back, rgb24) << "exactly 3 x width bytes written per row";

  std::vector<BYTE> untouched(rgb32);
  ConvertRGB24ToRGB32(3, 0, 12, rgb24.data(), 12, untouched.data(), 0);
  ConvertRGB24ToRGB32(3, -1, 12, rgb24.data(), 12, untouched.data(), 0);
  EXPECT_EQ(untouched, rgb32) << "no rows, nothing written";
}

TEST(KVPixelKernels, BlendARGBOverRGB32) {
  struct Case {
    BYTE alpha, source, target, want, wantAlpha;
  } cases[] = {
      {128, 200, 100, 150, 255},
      {1, 0, 255, 254, 255},  // floor(-255 / 256) is -1
      {0, 0, 77, 77, 9},      // alpha 0: the target stays, alpha too
      {255, 42, 77, 42, 255},
  };
  for (const Case& c : cases) {
    BYTE target[4] = {c.target, c.target, c.target, 9};
    BYTE source[4] = {c.source, c.source, c.source, c.alpha};
    BlendARGBOverRGB32(target, source, 1, 1, 4, 4);
    EXPECT_EQ(target[0], c.want) << "alpha " << int(c.alpha);
    EXPECT_EQ(target[2], c.want) << "alpha " << int(c.alpha);
    EXPECT_EQ(target[3], c.alpha == 255 ? 255 : c.wantAlpha) << "alpha " << int(c.alpha);
  }
}

TEST(KVPixelKernels, Saturation) {
  struct Case {
    int factor;
    std::array<BYTE, 3> in, want;  // B, G, R
  } cases[] = {
      {256, {12, 200, 99}, {12, 200, 99}},
      {0, {255, 255, 255}, {253, 253, 253}},
      {0, {0, 0, 255}, {75, 75, 75}},
      {180, {0, 0, 255}, {22, 22, 201}},
  };
  for (const Case& c : cases) {
    BYTE p24[3] = {c.in[0], c.in[1], c.in[2]};
    ApplySaturation24(p24, 0, 1, 3, c.factor);
    EXPECT_EQ((std::array<BYTE, 3>{p24[0], p24[1], p24[2]}), c.want) << "24-bit, factor " << c.factor;
    BYTE p32[4] = {c.in[0], c.in[1], c.in[2], 0x33};
    ApplySaturation32(p32, 0, 1, 4, c.factor);
    EXPECT_EQ((std::array<BYTE, 3>{p32[0], p32[1], p32[2]}), c.want) << "32-bit, factor " << c.factor;
    EXPECT_EQ(p32[3], 0x33) << "alpha left alone";
  }
}

TEST(KVPixelKernels, SaturationStaysInsideEachRow) {
  // One 24-bit pixel in a 4-byte row: the padding byte starts no pixel that would reach the next row.
  std::vector<BYTE> rows = {0, 0, 255, 0xEE, 0, 0, 255, 0xEE};
  ApplySaturation24(rows.data(), 0, 2, 4, 0);
  EXPECT_EQ(rows, (std::vector<BYTE>{75, 75, 75, 0xEE, 75, 75, 75, 0xEE}));
}

TEST(KVPixelKernels, FlipRowsInPlace) {
  std::vector<BYTE> rows = {1, 1, 2, 2, 3, 3};
  FlipRowsInPlace(3, 2, rows.data());
  EXPECT_EQ(rows, (std::vector<BYTE>{3, 3, 2, 2, 1, 1}));
}

TEST(KVPixelKernels, Mirrors) {
  std::vector<BYTE> p32 = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6};
  MirrorRows32(3, -2, p32.data());
  EXPECT_EQ(p32, (std::vector<BYTE>{3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 6, 6, 6, 6, 5, 5, 5, 5, 4, 4, 4, 4}))
      << "3 x 2, sign of rows ignored";

  // 3 x 2 24-bit: rows of 9 bytes rounded down from 12 to a multiple of 4, so stride 12.
  std::vector<BYTE> p24 = {1,  2,  3,  4,  5,  6,  7,  8,  9,  0xEE, 0xEE, 0xEE,
                           10, 11, 12, 13, 14, 15, 16, 17, 18, 0xEE, 0xEE, 0xEE};
  MirrorRows24(3, 2, p24.data());
  EXPECT_EQ(p24, (std::vector<BYTE>{7,  8,  9,  4,  5,  6,  1,  2,  3,  0xEE, 0xEE, 0xEE,
                                    16, 17, 18, 13, 14, 15, 10, 11, 12, 0xEE, 0xEE, 0xEE}));

  // YUY2 of 6 pixels (3 pairs): pairs reversed and Y0, Y1 swapped, the middle pair too.
  std::vector<BYTE> yuy2 = {10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33};
  MirrorRowsYUY2(6, 1, yuy2.data());
  EXPECT_EQ(yuy2, (std::vector<BYTE>{32, 31, 30, 33, 22, 21, 20, 23, 12, 11, 10, 13}));
}

TEST(KVPixelKernels, TurnYUY2By180) {
  // 2 pairs x 3 rows, stride 8: rows exchanged and mirrored, the middle one mirrored in place.
  std::vector<BYTE> p = {1,  2,  3,  4,  5,  6,  7,  8,  11, 12, 13, 14,
                         15, 16, 17, 18, 21, 22, 23, 24, 25, 26, 27, 28};
  TurnYUY2By180(4, 3, 8, p.data());
  EXPECT_EQ(p, (std::vector<BYTE>{27, 26, 25, 28, 23, 22, 21, 24, 17, 16, 15, 18,
                                  13, 12, 11, 14, 7,  6,  5,  8,  3,  2,  1,  4}));
}

TEST(KVPixelKernels, FillRGB32) {
  std::vector<uint32_t> p(6, 0);  // 2 x 2 in rows of 3 pixels
  FillRGB32(reinterpret_cast<BYTE*>(p.data()), 2, 2, 12, 0x11223344);
  EXPECT_EQ(p, (std::vector<uint32_t>{0x11223344, 0x11223344, 0, 0x11223344, 0x11223344, 0}));
}

TEST(KVPixelKernels, FitAspect) {
  struct Case {
    int w, h, W, H;
    SIZE want;
  } cases[] = {
      {640, 480, 320, 320, {320, 240}},
      {480, 640, 320, 320, {240, 320}},
      {4, 3, 400, 300, {400, 300}},
      {1000, 1, 10, 10, {10, 1}},  // never below one pixel
  };
  for (const Case& c : cases) {
    SIZE got = FitAspect(c.w, c.h, c.W, c.H);
    EXPECT_EQ(got.cx, c.want.cx) << c.w << "x" << c.h << " into " << c.W << "x" << c.H;
    EXPECT_EQ(got.cy, c.want.cy) << c.w << "x" << c.h << " into " << c.W << "x" << c.H;
  }
}

}  // namespace
