// The kernels on whole random frames against plain per-pixel references of their rules, with
// widths that leave tails after any vector steps.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "KVWebCameraSource/KVPixelKernels.h"

namespace {

std::vector<BYTE> Random(size_t n, uint32_t seed) {
  std::vector<BYTE> v(n);
  std::mt19937 rng(seed);
  for (BYTE& b : v) b = static_cast<BYTE>(rng());
  return v;
}

int Clamp(int v) {
  return std::clamp(v, 0, 255);
}

const int kWidths[] = {2, 6, 16, 38, 70, 130};

// Rows packed and aligned, then rows one byte off alignment with padding that stays untouched.
TEST(KVPixelKernelsWide, YUY2MatchesTheRule) {
  for (int w : {2, 6, 16, 32, 38, 70, 130}) {
    for (int pad : {0, 6}) {
      const int rows = 3, off = pad ? 1 : 0, sStride = 2 * w + pad, dStride = 4 * w + 2 * pad;
      auto src = Random(off + static_cast<size_t>(sStride) * rows, w + pad);
      std::vector<BYTE> got(off + static_cast<size_t>(dStride) * rows, 0xEE), want = got;
      ConvertYUY2ToRGB32(w, rows, sStride, src.data() + off, dStride, got.data() + off);
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < w; ++x) {
          const BYTE* pair = &src[off + static_cast<size_t>(y) * sStride + (x / 2) * 4];
          int u = pair[1] - 128, v = pair[3] - 128, yy = (pair[(x % 2) * 2] * 256 * 19077 >> 16) - 1160;
          BYTE* o = &want[off + static_cast<size_t>(y) * dStride + 4 * x];
          o[0] = static_cast<BYTE>(Clamp((yy + 129 * u) >> 6));
          o[1] = static_cast<BYTE>(Clamp((yy - 25 * u - 52 * v) >> 6));
          o[2] = static_cast<BYTE>(Clamp((yy + 102 * v) >> 6));
          o[3] = 255;
        }
      EXPECT_EQ(got, want) << "width " << w << ", padding " << pad;
    }
  }
}

// Every Y, U and V: each channel within 2 levels of studio-range BT.601 computed in doubles, and
// the vector rows (wide frames) byte for byte what the per-pixel row gives (rows of four pairs).
TEST(KVPixelKernelsWide, YUY2WithinTwoLevelsOfBT601ForEveryInput) {
  const double ky = 255.0 / 219, kb = 1.772 * 255 / 224, kr = 1.402 * 255 / 224;
  const double kgu = 0.114 * 1.772 / 0.587 * 255 / 224, kgv = 0.299 * 1.402 / 0.587 * 255 / 224;
  // One U a pass: a row per V, the row's pairs (2k, 2k + 1) covering every Y.
  std::vector<BYTE> src(256 * 512);
  std::vector<BYTE> wide(256 * 1024), narrow(wide.size());
  int worst = 0, worstY = 0, worstU = 0, worstV = 0;
  for (int u = 0; u < 256; ++u) {
    for (int v = 0; v < 256; ++v)
      for (int k = 0; k < 128; ++k) {
        BYTE* p = &src[static_cast<size_t>(v) * 512 + 4 * k];
        p[0] = static_cast<BYTE>(2 * k), p[1] = static_cast<BYTE>(u), p[2] = static_cast<BYTE>(2 * k + 1),
        p[3] = static_cast<BYTE>(v);
      }
    ConvertYUY2ToRGB32(256, 256, 512, src.data(), 1024, wide.data());
    ConvertYUY2ToRGB32(8, 256 * 32, 16, src.data(), 32, narrow.data());
    ASSERT_EQ(wide, narrow) << "U " << u;
    for (int v = 0; v < 256; ++v)
      for (int y = 0; y < 256; ++y) {
        const double l = ky * (y - 16);
        const double exact[3] = {l + kb * (u - 128), l - kgu * (u - 128) - kgv * (v - 128),
                                 l + kr * (v - 128)};
        const BYTE* o = &wide[static_cast<size_t>(v) * 1024 + 4 * y];
        ASSERT_EQ(o[3], 255);
        for (int c = 0; c < 3; ++c) {
          // Hundredths of a level, so that the worst miss can be shown.
          const int miss = static_cast<int>(std::abs(o[c] - std::clamp(exact[c], 0.0, 255.0)) * 100);
          if (miss > worst) worst = miss, worstY = y, worstU = u, worstV = v;
        }
      }
  }
  EXPECT_LE(worst, 200) << "worst at Y " << worstY << " U " << worstU << " V " << worstV;
}

TEST(KVPixelKernelsWide, BlendMatchesTheRule) {
  for (int w : kWidths) {
    auto src = Random(static_cast<size_t>(4 * w) * 2, w);
    for (size_t i = 3; i < src.size(); i += 16) src[i] = 0;  // some clear and some opaque pixels
    for (size_t i = 7; i < src.size(); i += 16) src[i] = 255;
    auto got = Random(src.size(), w + 100), want = got;
    BlendARGBOverRGB32(got.data(), src.data(), w, 2, 4 * w, 4 * w);
    for (size_t p = 0; p < src.size(); p += 4) {
      int a = src[p + 3];
      if (a == 0) continue;
      for (int c = 0; c < 4; ++c) {
        int t = want[p + c], s = src[p + c];
        want[p + c] = static_cast<BYTE>(a == 255 ? s : (c == 3 ? 255 : Clamp(t + (((s - t) * a) >> 8))));
      }
    }
    EXPECT_EQ(got, want) << "width " << w;
  }
}

TEST(KVPixelKernelsWide, SaturationMatchesTheRule) {
  for (int factor : {0, 180, 256, 400}) {
    for (int bpp : {3, 4}) {
      const int w = 70, bpr = (w * bpp + 3) & ~3, rows = 2;
      auto got = Random(static_cast<size_t>(bpr) * rows, factor + bpp), want = got;
      (bpp == 3 ? ApplySaturation24 : ApplySaturation32)(got.data(), 0, rows, bpr, factor);
      int64_t S = factor * 4096, K = (256 - factor) * 4768;
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x * bpp + 3 <= bpr; ++x) {
          BYTE* p = &want[static_cast<size_t>(y) * bpr + x * bpp];
          int64_t T = ((399 * p[0] + 2057 * p[1] + 1048 * p[2]) >> 12) * K;
          for (int c = 0; c < 3; ++c)
            p[c] = static_cast<BYTE>(std::clamp<int64_t>((S * p[c] + T) >> 20, 0, 255));
        }
      EXPECT_EQ(got, want) << "factor " << factor << ", " << bpp << " bytes";
    }
  }
}

TEST(KVPixelKernelsWide, WideningAndMirrorsMatchTheRules) {
  for (int w : kWidths) {
    const int rows = 3, s24 = (3 * w + 3) & ~3;
    auto rgb24 = Random(static_cast<size_t>(s24) * rows, w);
    // Unpadded rows on both sides are converted as one; a padded target keeps its padding.
    for (int pad : {0, 12}) {
      const int s32 = 4 * w + pad;
      std::vector<BYTE> rgb32(static_cast<size_t>(s32) * rows, 0xEE);
      ConvertRGB24ToRGB32(w, rows, s24, rgb24.data(), s32, rgb32.data(), 7);
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < s32 / 4; ++x)
          for (int c = 0; c < 4; ++c)
            ASSERT_EQ(rgb32[static_cast<size_t>(y) * s32 + 4 * x + c],
                      x >= w ? 0xEE : c == 3 ? 7 : rgb24[static_cast<size_t>(y) * s24 + 3 * x + c])
                << "width " << w << ", target padding " << pad;
    }

    auto mirrored = rgb24;
    MirrorRows24(w, rows, mirrored.data());
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(mirrored[static_cast<size_t>(y) * s24 + 3 * x + c],
                    rgb24[static_cast<size_t>(y) * s24 + 3 * (w - 1 - x) + c])
              << "24-bit mirror, width " << w;

    auto yuy2 = Random(static_cast<size_t>(2 * w) * rows, w + 1), turned = yuy2, flipped = yuy2,
         mirroredYuy2 = yuy2;
    MirrorRowsYUY2(w, rows, mirroredYuy2.data());
    TurnYUY2By180(w, rows, 2 * w, turned.data());
    FlipRowsInPlace(rows, 2 * w, flipped.data());
    const int n = w / 2;
    for (int y = 0; y < rows; ++y)
      for (int i = 0; i < n; ++i) {
        const BYTE* from = &yuy2[static_cast<size_t>(y) * 2 * w + 4 * (n - 1 - i)];
        const BYTE want[4] = {from[2], from[1], from[0], from[3]};
        ASSERT_EQ(0, std::memcmp(&mirroredYuy2[static_cast<size_t>(y) * 2 * w + 4 * i], want, 4))
            << "width " << w;
        ASSERT_EQ(0, std::memcmp(&turned[static_cast<size_t>(rows - 1 - y) * 2 * w + 4 * i], want, 4))
            << "width " << w;
      }
    for (int y = 0; y < rows; ++y)
      ASSERT_EQ(0, std::memcmp(&flipped[static_cast<size_t>(y) * 2 * w],
                               &yuy2[static_cast<size_t>(rows - 1 - y) * 2 * w], 2 * w));
  }
}

// Bytes that end where an unreadable page begins: a kernel that reads past its pixels faults there,
// with or without a sanitizer.
class GuardedBytes {
 public:
  explicit GuardedBytes(size_t n) : m_page(static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
    m_length = (n + m_page - 1) / m_page * m_page + m_page;
    void* p = mmap(nullptr, m_length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    m_base = static_cast<BYTE*>(p);
    if (mprotect(m_base + m_length - m_page, m_page, PROT_NONE) != 0) return;
    m_data = m_base + m_length - m_page - n;
  }
  ~GuardedBytes() {
    if (m_base) munmap(m_base, m_length);
  }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;
  BYTE* data() const { return m_data; }

 private:
  size_t m_page;
  size_t m_length = 0;
  BYTE* m_base = nullptr;
  BYTE* m_data = nullptr;
};

// The vector rows load past the pixels they convert and stop early enough that those loads stay
// inside the row: widths about each vector step, their last pixel the last readable byte.
TEST(KVPixelKernelsWide, WideningReadsNothingPastTheSource) {
  for (int w = 1; w <= 100; ++w) {
    for (int rows : {1, 2}) {
      const size_t bytes = static_cast<size_t>(3 * w) * rows;
      GuardedBytes src(bytes);
      ASSERT_NE(src.data(), nullptr);
      const auto pixels = Random(bytes, w);
      std::memcpy(src.data(), pixels.data(), bytes);
      std::vector<BYTE> got(static_cast<size_t>(4 * w) * rows);
      // Packed rows are converted as one row of the whole frame.
      ConvertRGB24ToRGB32(w, rows, 3 * w, src.data(), 4 * w, got.data(), 0xFF);
      for (size_t p = 0; p < bytes / 3; ++p)
        for (int c = 0; c < 4; ++c)
          ASSERT_EQ(got[4 * p + c], c == 3 ? 0xFF : pixels[3 * p + c]) << "width " << w << ", rows " << rows;
    }
  }
}

// The YUY2 mirror's vector steps take eight pairs from each end, the plain loop what is left in the
// middle: every width about those steps, odd ones too, whose last half pair stays where it is.
TEST(KVPixelKernelsWide, YUY2MirrorMatchesTheRuleForEveryWidth) {
  for (int w = 1; w <= 140; ++w) {
    const int rows = 2, stride = 2 * w, n = w / 2;
    const auto src = Random(static_cast<size_t>(stride) * rows, w);
    auto got = src, want = src;
    for (int y = 0; y < rows; ++y)
      for (int i = 0; i < n; ++i) {
        const BYTE* from = &src[static_cast<size_t>(y) * stride + 4 * (n - 1 - i)];
        BYTE* to = &want[static_cast<size_t>(y) * stride + 4 * i];
        to[0] = from[2], to[1] = from[1], to[2] = from[0], to[3] = from[3];
      }
    MirrorRowsYUY2(w, rows, got.data());
    ASSERT_EQ(got, want) << "width " << w;
  }
}

// Rows start one byte off alignment and carry padding, which must come through untouched.
TEST(KVPixelKernelsWide, NarrowingAndFillKeepToTheirRows) {
  for (int w : {1, 3, 7, 15, 16, 17, 33, 70, 131}) {
    const int rows = 3, s32 = 4 * w + 8, s24 = 3 * w + 5;
    auto rgb32 = Random(1 + static_cast<size_t>(s32) * rows, w);
    std::vector<BYTE> got(1 + static_cast<size_t>(s24) * rows, 0xEE), want = got;
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c)
          want[1 + static_cast<size_t>(y) * s24 + 3 * x + c] =
              rgb32[1 + static_cast<size_t>(y) * s32 + 4 * x + c];
    ConvertRGB32ToRGB24(w, rows, s32, rgb32.data() + 1, s24, got.data() + 1);
    EXPECT_EQ(got, want) << "narrowing, width " << w;

    std::vector<BYTE> filled(4 + static_cast<size_t>(s32) * rows, 0xEE), wantFilled = filled;
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < w; ++x) {
        const BYTE value[4] = {0x44, 0x33, 0x22, 0x11};
        std::memcpy(&wantFilled[1 + static_cast<size_t>(y) * s32 + 4 * x], value, 4);
      }
    FillRGB32(filled.data() + 1, w, rows, s32, 0x11223344);
    EXPECT_EQ(filled, wantFilled) << "fill, width " << w;
  }
}

}  // namespace
