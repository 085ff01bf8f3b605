#include "KVWebCameraSource/KVPixelKernels.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

inline BYTE Clamp255(int v) {
  return static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

}  // namespace

void ConvertRGB24ToRGB32(int nWidth, int nRows, int nSrcStride, const BYTE* pSrc, int nDstStride, BYTE* pDst,
                         BYTE alpha) {
  for (int y = 0; y < nRows; ++y) {
    const BYTE* s = pSrc + static_cast<ptrdiff_t>(y) * nSrcStride;
    BYTE* d = pDst + static_cast<ptrdiff_t>(y) * nDstStride;
    for (int x = 0; x < nWidth; ++x) {
      d[4 * x] = s[3 * x];
      d[4 * x + 1] = s[3 * x + 1];
      d[4 * x + 2] = s[3 * x + 2];
      d[4 * x + 3] = alpha;
    }
  }
}

void ConvertRGB32ToRGB24(int nWidth, int nRows, int nSrcStride, const BYTE* pSrc, int nDstStride,
                         BYTE* pDst) {
  for (int y = 0; y < nRows; ++y) {
    const BYTE* s = pSrc + static_cast<ptrdiff_t>(y) * nSrcStride;
    BYTE* d = pDst + static_cast<ptrdiff_t>(y) * nDstStride;
    for (int x = 0; x < nWidth; ++x) {
      d[3 * x] = s[4 * x];
      d[3 * x + 1] = s[4 * x + 1];
      d[3 * x + 2] = s[4 * x + 2];
    }
  }
}

void ConvertYUY2ToRGB32(int nWidth, int nRows, int nSrcStride, const BYTE* pSrc, int nDstStride, BYTE* pDst) {
  const int nPairs = nWidth / 2;
  for (int y = 0; y < nRows; ++y) {
    const BYTE* s = pSrc + static_cast<ptrdiff_t>(y) * nSrcStride;
    BYTE* d = pDst + static_cast<ptrdiff_t>(y) * nDstStride;
    for (int i = 0; i < nPairs; ++i) {
      const int u = s[4 * i + 1] - 128;
      const int v = s[4 * i + 3] - 128;
      const int rv = 6537 * v;
      const int guv = -1602 * u - 3330 * v;
      const int bu = 8265 * u;
      for (int k = 0; k < 2; ++k) {
        const int yy = (s[4 * i + 2 * k] - 16) * 4768 + 2048;
        BYTE* p = d + 8 * i + 4 * k;
        p[0] = Clamp255((yy + bu) >> 12);
        p[1] = Clamp255((yy + guv) >> 12);
        p[2] = Clamp255((yy + rv) >> 12);
        p[3] = 255;
      }
    }
  }
}

void BlendARGBOverRGB32(BYTE* pTarget, const BYTE* pSource, int nWidth, int nRows, int nTargetStride,
                        int nSourceStride) {
  for (int y = 0; y < nRows; ++y) {
    BYTE* t = pTarget + static_cast<ptrdiff_t>(y) * nTargetStride;
    const BYTE* s = pSource + static_cast<ptrdiff_t>(y) * nSourceStride;
    for (int x = 0; x < nWidth; ++x) {
      const int a = s[4 * x + 3];
      if (a == 0) continue;
      if (a == 255) {
        std::memcpy(t + 4 * x, s + 4 * x, 4);
        continue;
      }
      // Floor division by 256 through the arithmetic shift; the result is opaque.
      for (int c = 0; c < 3; ++c) {
        const int tv = t[4 * x + c];
        t[4 * x + c] = Clamp255(tv + (((s[4 * x + c] - tv) * a) >> 8));
      }
      t[4 * x + 3] = 255;
    }
  }
}

namespace {

void ApplySaturation(BYTE* pPixels, int nRows, int nBytesPerRow, int nFactor, int nPixelBytes) {
  const int64_t S = static_cast<int64_t>(nFactor) * 4096;
  const int64_t K = static_cast<int64_t>(256 - nFactor) * 4768;
  // Only pixels that lie wholly inside a row are changed, so padding never reaches the next row.
  const int nPixels = nBytesPerRow >= 3 ? (nBytesPerRow - 3) / nPixelBytes + 1 : 0;
  for (int y = 0; y < nRows; ++y) {
    BYTE* row = pPixels + static_cast<ptrdiff_t>(y) * nBytesPerRow;
    for (int i = 0; i < nPixels; ++i) {
      BYTE* p = row + i * nPixelBytes;
      const int64_t L = (399 * p[0] + 2057 * p[1] + 1048 * p[2]) >> 12;
      const int64_t T = L * K;
      for (int c = 0; c < 3; ++c) {
        const int64_t v = (S * p[c] + T) >> 20;
        p[c] = static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
    }
  }
}

}  // namespace

void ApplySaturation24(BYTE* pPixels, int nIgnored, int nRows, int nBytesPerRow, int nFactor) {
  ApplySaturation(pPixels, nRows, nBytesPerRow, nFactor, 3);
}

void ApplySaturation32(BYTE* pPixels, int nIgnored, int nRows, int nBytesPerRow, int nFactor) {
  ApplySaturation(pPixels, nRows, nBytesPerRow, nFactor, 4);
}

void FlipRowsInPlace(int nRows, int nBytesPerRow, BYTE* pPixels) {
  if (nRows < 2 || nBytesPerRow <= 0) return;
  std::vector<BYTE> tmp(static_cast<size_t>(nBytesPerRow));
  for (int i = 0; i < nRows / 2; ++i) {
    BYTE* a = pPixels + static_cast<ptrdiff_t>(i) * nBytesPerRow;
    BYTE* b = pPixels + static_cast<ptrdiff_t>(nRows - 1 - i) * nBytesPerRow;
    std::memcpy(tmp.data(), a, tmp.size());
    std::memcpy(a, b, tmp.size());
    std::memcpy(b, tmp.data(), tmp.size());
  }
}

void MirrorRows32(int nWidth, int nRows, BYTE* pPixels) {
  const int rows = nRows < 0 ? -nRows : nRows;
  for (int y = 0; y < rows; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(pPixels + static_cast<ptrdiff_t>(y) * 4 * nWidth);
    std::reverse(row, row + nWidth);
  }
}

void MirrorRows24(int nWidth, int nRows, BYTE* pPixels) {
  const int rows = nRows < 0 ? -nRows : nRows;
  const int stride = (3 * nWidth + 3) & ~3;
  for (int y = 0; y < rows; ++y) {
    BYTE* row = pPixels + static_cast<ptrdiff_t>(y) * stride;
    for (int i = 0, j = nWidth - 1; i < j; ++i, --j) {
      for (int c = 0; c < 3; ++c) std::swap(row[3 * i + c], row[3 * j + c]);
    }
  }
}

namespace {

// Mirrors one YUY2 row of n pairs into dst (which may be src): pairs reversed, Y0 and Y1 swapped.
void MirrorYUY2Row(const BYTE* src, BYTE* dst, int nPairs) {
  for (int i = 0, j = nPairs - 1; i <= j; ++i, --j) {
    BYTE a[4], b[4];
    std::memcpy(a, src + 4 * i, 4);
    std::memcpy(b, src + 4 * j, 4);
    const BYTE mi[4] = {a[2], a[1], a[0], a[3]};
    const BYTE mj[4] = {b[2], b[1], b[0], b[3]};
    std::memcpy(dst + 4 * j, mi, 4);
    std::memcpy(dst + 4 * i, mj, 4);
  }
}

}  // namespace

void MirrorRowsYUY2(int nWidth, int nRows, BYTE* pPixels) {
  const int rows = nRows < 0 ? -nRows : nRows;
  const int nPairs = nWidth / 2;
  for (int y = 0; y < rows; ++y) {
    BYTE* row = pPixels + static_cast<ptrdiff_t>(y) * 2 * nWidth;
    MirrorYUY2Row(row, row, nPairs);
  }
}

void TurnYUY2By180(int nWidth, int nRows, int nStride, BYTE* pPixels) {
  const int nPairs = nWidth / 2;
  const int rowBytes = nPairs * 4;
  if (nRows <= 0 || rowBytes <= 0) return;
  for (int r = 0; r < nRows / 2; ++r) {
    BYTE* a = pPixels + static_cast<ptrdiff_t>(r) * nStride;
    BYTE* b = pPixels + static_cast<ptrdiff_t>(nRows - 1 - r) * nStride;
    // Mirror each in place, then exchange them: no temporary row needed.
    MirrorYUY2Row(a, a, nPairs);
    MirrorYUY2Row(b, b, nPairs);
    std::swap_ranges(a, a + rowBytes, b);
  }
  if (nRows % 2) {
    BYTE* m = pPixels + static_cast<ptrdiff_t>(nRows / 2) * nStride;
    MirrorYUY2Row(m, m, nPairs);
  }
}

void FillRGB32(BYTE* pTarget, int nWidth, int nRows, int nStride, DWORD value) {
  for (int y = 0; y < nRows; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(pTarget + static_cast<ptrdiff_t>(y) * nStride);
    std::fill(row, row + nWidth, value);
  }
}

SIZE FitAspect(int w, int h, int W, int H) {
  const uint32_t a = static_cast<uint32_t>(w) * static_cast<uint32_t>(H);
  const uint32_t b = static_cast<uint32_t>(h) * static_cast<uint32_t>(W);
  if (a > b) {
    int fitted = static_cast<int>(static_cast<double>(h) * W / w);
    return {W, std::max(1, fitted)};
  }
  if (a < b) {
    int fitted = static_cast<int>(static_cast<double>(w) * H / h);
    return {std::max(1, fitted), H};
  }
  return {W, H};
}
