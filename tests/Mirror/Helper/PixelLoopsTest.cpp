/*
 * Checks the pixel loops on pictures small enough to work out by hand: scaling, darkening by a
 * mask, and conversion between RGB and YUY2. It also covers the size reduction, the timestamp text
 * and the draw record. Grey pixels keep the three colour bytes equal, so that one channel can
 * stand for the result.
 */
#include "Mirror/Helper/PixelLoops.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "platform/base/wstr.h"

namespace {

// 32-bit pixels whose three colour bytes are all v, the fourth byte 0x77.
std::vector<BYTE> Grey32(std::initializer_list<int> values) {
  std::vector<BYTE> px;
  for (int v : values) px.insert(px.end(), {static_cast<BYTE>(v), static_cast<BYTE>(v), static_cast<BYTE>(v), 0x77});
  return px;
}

// Takes the first byte of every pixel; for grey input the other two colour bytes should match it.
std::vector<int> Blue(const std::vector<BYTE>& px) {
  std::vector<int> out;
  for (size_t i = 0; i < px.size(); i += 4) out.push_back(px[i]);
  return out;
}

}  // namespace

TEST(PixelLoops, BilinearTwoByTwoToFourByFour) {
  std::vector<BYTE> src = Grey32({0, 100, 200, 40});
  std::vector<BYTE> dst(4 * 4 * 4, 0x55);
  ResizeBilinear32(dst.data(), src.data(), 4, 4, 2, 2);
  // Target x maps to x * 2 / 4, that is 0, 0.5, 1 and 1.5, and past the last pixel the edge
  // repeats. The top row is thus 0, 50, 100, 100; in the second row, halfway down, 85 is (0 + 100
  // + 200 + 40) / 4.
  EXPECT_EQ(Blue(dst), (std::vector<int>{0, 50, 100, 100, 100, 85, 70, 70, 200, 120, 40, 40, 200, 120, 40, 40}));
  for (size_t i = 3; i < dst.size(); i += 4) ASSERT_EQ(dst[i], 0x55) << "the fourth byte is left";

  // The same picture from a 24-bit source with padded rows: 2 pixels = 6 bytes + 2 of padding.
  std::vector<BYTE> src24 = {0, 0, 0, 100, 100, 100, 0xEE, 0xEE, 200, 200, 200, 40, 40, 40, 0xEE, 0xEE};
  std::vector<BYTE> dst24(4 * 4 * 4, 0);
  ResizeBilinear24To32(dst24.data(), src24.data(), 4, 4, 2, 2);
  // The 0xEE padding would show up in the result if rows were taken as 6 bytes long instead of 8.
  EXPECT_EQ(Blue(dst24), Blue(dst));

  // A null target or a zero width must return without touching memory; reaching the end of the
  // test is the check.
  ResizeBilinear32(nullptr, src.data(), 4, 4, 2, 2);
  ResizeBilinear32(dst.data(), src.data(), 0, 4, 2, 2);
}

TEST(PixelLoops, NearestAndDarkenByMask) {
  std::vector<BYTE> src = Grey32({10, 20, 30, 40});
  std::vector<BYTE> dst(4 * 4 * 4, 0);
  ResizeNearest32(dst.data(), src.data(), 4, 4, 2, 2);
  EXPECT_EQ(Blue(dst), (std::vector<int>{10, 10, 20, 20, 10, 10, 20, 20, 30, 30, 40, 40, 30, 30, 40, 40}));

  std::vector<BYTE> px = Grey32({200, 200, 200, 10});
  std::vector<BYTE> mask = Grey32({255, 0, 128, 128});
  DarkenByMask(px.data(), mask.data(), 4);
  // The mask's distance from 255 is subtracted and the result stops at 0: 200 - (255 - 128) = 73,
  // and 10 - 127 becomes 0. Scaling by the mask would give about 100 instead of 73.
  EXPECT_EQ(Blue(px), (std::vector<int>{200, 0, 73, 0}));
  EXPECT_EQ(px[2 * 4 + 2], 73);
  EXPECT_EQ(px[1 * 4 + 3], 0x77) << "the fourth byte is kept";
}

TEST(PixelLoops, Yuy2SamplesAndRoundTripWithinOneLevel) {
  struct Sample {
    int b, g, r;
    int y, u, v;
  };
  for (auto [b, g, r, y, u, v] : {Sample{0, 0, 0, 16, 128, 128}, Sample{255, 255, 255, 235, 128, 128},
                                  Sample{0, 0, 255, 82, 90, 240}, Sample{0, 255, 0, 144, 54, 34},
                                  Sample{255, 0, 0, 41, 240, 110}}) {
    std::vector<BYTE> rgb = {static_cast<BYTE>(b), static_cast<BYTE>(g), static_cast<BYTE>(r), 0,
                             static_cast<BYTE>(b), static_cast<BYTE>(g), static_cast<BYTE>(r), 0};
    std::vector<BYTE> yuy2(4, 0);
    Rgb32ToYuy2(rgb.data(), 2, 1, 8, yuy2.data(), 2, 1, 4);
    // YUY2 packs two pixels in 4 bytes as Y, U, Y, V, with one pair of chroma values for both. Two
    // equal pixels therefore give the same Y twice.
    EXPECT_EQ(std::vector<int>(yuy2.begin(), yuy2.end()), (std::vector<int>{y, u, y, v})) << b << "," << g << "," << r;
    std::vector<BYTE> back(8, 0);
    Yuy2ToRgb32(yuy2.data(), 2, 1, 4, back.data(), 2, 1, 8);
    // Rounding to 8 bits on both ways costs up to 2 levels in RGB. The source's fourth byte was 0,
    // but the way back writes 255.
    for (int c = 0; c < 3; ++c) EXPECT_LE(std::abs(back[c] - rgb[c]), 2) << b << "," << g << "," << r;
    EXPECT_EQ(back[3], 255);
  }

  // Every luma level of studio range with chroma that stays in the colour cube.
  for (int u : {112, 128, 144}) {
    for (int v : {112, 128, 144}) {
      for (int y0 = 40; y0 <= 200; ++y0) {
        // The two pixels differ by 3 in luma, so swapped Y bytes would exceed the tolerance of 1.
        std::vector<BYTE> yuy2 = {static_cast<BYTE>(y0), static_cast<BYTE>(u), static_cast<BYTE>(y0 + 3),
                                  static_cast<BYTE>(v)};
        std::vector<BYTE> rgb(8, 0), again(4, 0);
        Yuy2ToRgb32(yuy2.data(), 2, 1, 4, rgb.data(), 2, 1, 8);
        Rgb32ToYuy2(rgb.data(), 2, 1, 8, again.data(), 2, 1, 4);
        for (int k = 0; k < 4; ++k)
          ASSERT_LE(std::abs(again[k] - yuy2[k]), 1) << "y " << y0 << " u " << u << " v " << v << " byte " << k;
      }
    }
  }

  std::vector<BYTE> untouched(8, 9);
  std::vector<BYTE> yuy2(4, 128);
  // The source has one row and the target two, so the target must keep its nines.
  Yuy2ToRgb32(yuy2.data(), 2, 1, 4, untouched.data(), 2, 2, 8);
  EXPECT_EQ(untouched, std::vector<BYTE>(8, 9)) << "sizes that differ convert nothing";
}

TEST(PixelLoops, ShrinkSizeToAreaTable) {
  struct Case {
    int nArea;
    int nWant;
  };
  // Both sides are divided by a stepped form of the area ratio, not by its square root. 1000000 /
  // 500000 = 2 gives 500; 1000000 / 540541 is about 1.85 but is also taken as 2; 1000000 / 900000,
  // about 1.11, leaves 1000.
  for (auto [nArea, nWant] : {Case{500000, 500}, Case{800000, 800}, Case{900000, 1000}, Case{833334, 1000},
                              Case{555556, 555}, Case{540541, 500}, Case{350878, 333}, Case{250000, 250}}) {
    int w = 1000, h = 1000;
    ShrinkSizeToArea(&w, &h, nArea);
    EXPECT_EQ(w, nWant) << nArea;
    EXPECT_EQ(h, nWant) << nArea;
  }
}

TEST(PixelLoops, TimestampTextAndDrawRecord) {
  WCHAR szText[32] = {};
  int n = MakeTimestampText(szText);
  std::string text = tx::ToUtf8(szText);
  // The returned length leaves out the terminator. The text is plain ASCII, so its UTF-8 size
  // equals its count of wide characters.
  EXPECT_EQ(n, static_cast<int>(text.size()));
  EXPECT_TRUE(std::regex_match(text, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{2}-[0-9]{2}-[0-9]{2}"))) << text;

  // Element 5 is input, not output: it is 0 here and stays so, and element 4 becomes 0 from it.
  // With 5 in its place, element 4 becomes 1.
  int record[9] = {-1, -1, -1, -1, -1, 0, -1, -1, -1};
  FillDrawRecord(record, 1, 2, 3, 4, 7, 8, 9);
  EXPECT_EQ(std::vector<int>(record, record + 9), (std::vector<int>{1, 2, 3, 4, 0, 0, 7, 8, 9}));
  record[5] = 5;
  FillDrawRecord(record, 1, 2, 3, 4, 7, 8, 9);
  EXPECT_EQ(record[4], 1);
}
