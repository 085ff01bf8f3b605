#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "KVWebCameraSource/CKVBilinearScaler.h"
#include "KVWebCameraSource/CKVImageScaler.h"

namespace {

std::vector<std::pair<int, int>> Entries(const CKVBilinearScaler& s, int n, bool columns) {
  std::vector<std::pair<int, int>> out;
  int base = 0;
  for (int i = 0; i < n; ++i) {
    uint32_t e = columns ? s.m_pColumnTable[i] : s.m_pRowTable[i];
    base += CKVBilinearScaler::StepOf(e);
    out.emplace_back(base, CKVBilinearScaler::WeightOf(e));
  }
  return out;
}

TEST(CKVBilinearScaler, TwoToFourUsesTheLastPixelRule) {
  CKVBilinearScaler s;
  std::vector<uint32_t> src = {0x00000000, 0x80808080, 0, 0};  // 2 x 2
  std::vector<uint32_t> dst(16, 0);
  EXPECT_EQ(s.Scale(reinterpret_cast<BYTE*>(src.data()), 0, 0, 2, 2, 8, reinterpret_cast<BYTE*>(dst.data()),
                    0, 0, 4, 4, 16),
            0);
  std::vector<std::pair<int, int>> want = {{0, 0}, {0, 64}, {0, 127}, {0, 127}};
  EXPECT_EQ(Entries(s, 4, true), want);
  EXPECT_EQ(Entries(s, 4, false), want);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(s.m_pColumnTable) % 32, 0u);
  EXPECT_EQ(s.m_nColumnCapacity, 5);
  // Row 0: weights 0, 64, 127, 127 towards 0x80: 0, 0x40, 0x7F, 0x7F per channel.
  EXPECT_EQ(dst[0], 0x00000000u);
  EXPECT_EQ(dst[1], 0x40404040u);
  EXPECT_EQ(dst[2], 0x7F7F7F7Fu);
  EXPECT_EQ(dst[3], 0x7F7F7F7Fu);
  // Row 1 blends half-way to the zero row: H = 0x40 for column 1, then (64 * 0x40) >> 7 = 0x20.
  EXPECT_EQ(dst[5], 0x20202020u);
}

TEST(CKVBilinearScaler, DownscaleStepsAndOrigins) {
  // 4 x 1 picture inside a 6-pixel row at x = 1, to 2 pixels: entries (0, 0) and (2, 0).
  std::vector<uint32_t> src = {0xFF, 0x10, 0x20, 0x30, 0x40, 0xFF};
  std::vector<uint32_t> dst(4, 0xDEAD);
  CKVBilinearScaler s;
  s.Scale(reinterpret_cast<BYTE*>(src.data()), 1, 0, 4, 1, 24, reinterpret_cast<BYTE*>(dst.data()), 1, 0, 2,
          1, 16);
  EXPECT_EQ(dst, (std::vector<uint32_t>{0xDEAD, 0x10, 0x30, 0xDEAD}));
}

TEST(CKVBilinearScaler, TablesGrowOnlyAndRebuildOnSizeChange) {
  CKVBilinearScaler s;
  std::vector<uint32_t> src(64 * 64, 0x01020304), dst(128 * 128);
  auto scale = [&](int sw, int tw) {
    s.Scale(reinterpret_cast<BYTE*>(src.data()), 0, 0, sw, 2, sw * 4, reinterpret_cast<BYTE*>(dst.data()), 0,
            0, tw, 2, tw * 4);
  };
  scale(2, 100);
  EXPECT_EQ(s.m_nColumnCapacity, 101);
  uint32_t* table = s.m_pColumnTable;
  scale(4, 10);
  EXPECT_EQ(s.m_nColumnCapacity, 101) << "a smaller table reuses the block";
  EXPECT_EQ(s.m_pColumnTable, table);
  EXPECT_EQ(s.m_nColumnSource, 4);
  EXPECT_EQ(s.m_nColumnTarget, 10);
  s.Release();
  EXPECT_EQ(s.m_pColumnTable, nullptr);
  EXPECT_EQ(s.m_nColumnCapacity, 0);
}

TEST(CKVBilinearScaler, OnePixelSourceStaysInside) {
  // Callers never pass it; it must still read nothing outside the picture.
  std::vector<uint32_t> src = {0x11223344};
  std::vector<uint32_t> dst(9, 0);
  CKVBilinearScaler s;
  s.Scale(reinterpret_cast<BYTE*>(src.data()), 0, 0, 1, 1, 4, reinterpret_cast<BYTE*>(dst.data()), 0, 0, 3, 3,
          12);
  EXPECT_EQ(dst, std::vector<uint32_t>(9, 0x11223344));
}

TEST(CKVImageScaler, ConvertsBetweenDepths) {
  // 3 x 2 24-bit (stride 12) to 4 x 3: every depth combination gives the bilinear result of the
  // widened picture, narrowed where the target is 24-bit.
  const BYTE src24[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0};
  const BYTE src32[] = {1,  2,  3,  255, 4,  5,  6,  255, 7,  8,  9,  255,
                        10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255};
  std::vector<BYTE> want32(4 * 3 * 4);
  CKVBilinearScaler b;
  b.Scale(src32, 0, 0, 3, 2, 12, want32.data(), 0, 0, 4, 3, 16);
  std::vector<BYTE> want24(12 * 3, 0xEE);
  for (int i = 0; i < 12; ++i)
    for (int c = 0; c < 3; ++c) want24[3 * i + c] = want32[4 * i + c];

  CKVImageScaler s;
  std::vector<BYTE> out32(want32.size());
  s.Scale(src24, 3, 2, 3, 12, out32.data(), 4, 3, 4, 16);
  EXPECT_EQ(out32, want32) << "3 -> 4";
  std::vector<BYTE> out24(want24.size(), 0xEE);
  s.Scale(src32, 3, 2, 4, 12, out24.data(), 4, 3, 3, 12);
  EXPECT_EQ(out24, want24) << "4 -> 3";
  std::vector<BYTE> out24b(want24.size(), 0xEE);
  s.Scale(src24, 3, 2, 3, 12, out24b.data(), 4, 3, 3, 12);
  EXPECT_EQ(out24b, want24) << "3 -> 3";
}

TEST(CKVImageScaler, ScalesLikeTheBilinearScaler) {
  std::mt19937 rng(7);
  std::vector<BYTE> src(37 * 23 * 4);
  for (BYTE& b : src) b = static_cast<BYTE>(rng());
  std::vector<BYTE> viaImage(64 * 48 * 4), viaBilinear(64 * 48 * 4);
  CKVImageScaler s;
  s.Scale(src.data(), 37, 23, 4, 37 * 4, viaImage.data(), 64, 48, 4, 64 * 4);
  CKVBilinearScaler b;
  b.Scale(src.data(), 0, 0, 37, 23, 37 * 4, viaBilinear.data(), 0, 0, 64, 48, 64 * 4);
  EXPECT_EQ(viaImage, viaBilinear);
}

}  // namespace

namespace {

// The rule written out per pixel, straight from the tables' definition.
std::vector<BYTE> ReferenceScale(const std::vector<BYTE>& src, int sw, int sh, int tw, int th) {
  auto table = [](int s, int t) {
    std::vector<std::pair<int, int>> e;  // base, weight
    for (int i = 0; i < t; ++i) {
      int64_t p = static_cast<int64_t>(i) * 256 * s / t;
      if (p / 256 == s - 1)
        e.emplace_back(s - 2, 127);
      else
        e.emplace_back(static_cast<int>(p / 256), static_cast<int>((p / 2) % 128));
    }
    return e;
  };
  auto cols = table(sw, tw), rows = table(sh, th);
  std::vector<BYTE> out(static_cast<size_t>(tw) * th * 4);
  for (int j = 0; j < th; ++j)
    for (int k = 0; k < tw; ++k)
      for (int ch = 0; ch < 4; ++ch) {
        const int c = cols[k].first, wx = cols[k].second;
        const int m = rows[j].first, wy = rows[j].second;
        auto P = [&](int r, int x) { return src[(static_cast<size_t>(r) * sw + x) * 4 + ch]; };
        auto H = [&](int r) { return ((128 - wx) * P(r, c) + wx * P(r, c + 1)) >> 7; };
        out[(static_cast<size_t>(j) * tw + k) * 4 + ch] =
            static_cast<BYTE>(wy == 0 ? H(m) : ((128 - wy) * H(m) + wy * H(m + 1)) >> 7);
      }
  return out;
}

TEST(CKVBilinearScaler, MatchesTheRuleOnRandomPictures) {
  struct Case {
    int sw, sh, tw, th;
  } cases[] = {{37, 23, 64, 48},     {64, 48, 37, 23},     {2, 2, 9, 7},
               {160, 120, 320, 240}, {320, 240, 160, 120}, {100, 3, 13, 5}};
  CKVBilinearScaler s;  // one object: tables and rows carried from case to case must not leak
  for (const Case& c : cases) {
    std::mt19937 rng(c.sw * 100 + c.tw);
    std::vector<BYTE> src(static_cast<size_t>(c.sw) * c.sh * 4);
    for (BYTE& b : src) b = static_cast<BYTE>(rng());
    std::vector<BYTE> got(static_cast<size_t>(c.tw) * c.th * 4);
    s.Scale(src.data(), 0, 0, c.sw, c.sh, c.sw * 4, got.data(), 0, 0, c.tw, c.th, c.tw * 4);
    EXPECT_EQ(got, ReferenceScale(src, c.sw, c.sh, c.tw, c.th))
        << c.sw << "x" << c.sh << " to " << c.tw << "x" << c.th;
  }
}

}  // namespace

namespace {

// Every depth pairing on random pictures with odd sizes and padded, unaligned rows: the bytes of
// the 32-bit rule on the widened picture, narrowed where the target is 24-bit, and the padding
// left alone.
TEST(CKVImageScaler, EveryDepthMatchesTheRuleWithPaddedRows) {
  struct Case {
    int sw, sh, tw, th;
  } cases[] = {{37, 23, 64, 48}, {64, 48, 37, 23},  {2, 2, 9, 7},      {3, 5, 17, 4},  {5, 3, 2, 2},
               {161, 7, 333, 9}, {640, 4, 1280, 6}, {1280, 6, 640, 4}, {161, 7, 50, 3}};
  CKVImageScaler s;
  for (const Case& c : cases) {
    for (int from : {3, 4}) {
      for (int to : {3, 4}) {
        const int sStride = c.sw * from + 5, tStride = c.tw * to + 7;
        std::mt19937 rng(c.sw * 31 + c.tw + from * 7 + to);
        // The last row ends the buffer, where a read past the row would leave it.
        std::vector<BYTE> src(1 + static_cast<size_t>(sStride) * (c.sh - 1) +
                              static_cast<size_t>(c.sw) * from);
        for (BYTE& b : src) b = static_cast<BYTE>(rng());
        std::vector<BYTE> wide(static_cast<size_t>(c.sw) * c.sh * 4);
        for (int y = 0; y < c.sh; ++y)
          for (int x = 0; x < c.sw; ++x)
            for (int ch = 0; ch < 4; ++ch)
              wide[(static_cast<size_t>(y) * c.sw + x) * 4 + ch] =
                  ch == 3 && from == 3 ? 255 : src[1 + static_cast<size_t>(y) * sStride + x * from + ch];
        const std::vector<BYTE> scaled = ReferenceScale(wide, c.sw, c.sh, c.tw, c.th);
        std::vector<BYTE> want(static_cast<size_t>(tStride) * c.th + 1, 0xEE), got = want;
        for (int y = 0; y < c.th; ++y)
          for (int x = 0; x < c.tw; ++x)
            for (int ch = 0; ch < to; ++ch)
              want[1 + static_cast<size_t>(y) * tStride + x * to + ch] =
                  scaled[(static_cast<size_t>(y) * c.tw + x) * 4 + ch];
        s.Scale(src.data() + 1, c.sw, c.sh, from, sStride, got.data() + 1, c.tw, c.th, to, tStride);
        EXPECT_EQ(got, want) << c.sw << "x" << c.sh << " to " << c.tw << "x" << c.th << ", " << from << " -> "
                             << to << " bytes";
      }
    }
  }
}

}  // namespace
