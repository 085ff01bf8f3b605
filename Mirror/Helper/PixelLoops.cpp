/*
 * Scales, darkens and converts pixel buffers, with a few small helpers for sizes, time text and
 * records. The resizers walk the target and step through the source in 16.16 fixed point: the
 * upper bits choose a source pixel and the lower 16 are the fraction towards the next. The colour
 * converters handle pixels in pairs, because a YUY2 pair shares its chroma. Callers supply buffers
 * large enough for the given sizes; nothing here allocates or checks their length.
 */
#include "Mirror/Helper/PixelLoops.h"

#include <algorithm>
#include <cstdint>

#include "platform/kernel/date_time.h"

namespace {

BYTE Clamp(int nValue) {
  return static_cast<BYTE>(std::clamp(nValue, 0, 255));
}

// 16.16 steps; 64-bit so that wide pictures do not overflow the shift.
int64_t Step(int nSource, int nTarget) {
  // Enlarging 100 pixels to 200 gives 32768, half a source pixel per target pixel. The division
  // rounds down, so the position stays inside the source. Usable must have ruled out a zero target
  // first.
  return (static_cast<int64_t>(nSource) << 16) / nTarget;
}

bool Usable(const void* pDst, const void* pSrc, int nDstWidth, int nDstHeight, int nSrcWidth, int nSrcHeight) {
  return pDst && pSrc && nDstWidth > 0 && nDstHeight > 0 && nSrcWidth > 0 && nSrcHeight > 0;
}

// One bilinear pass over a source of nPixelBytes per pixel and nSrcStride per row.
void ResizeBilinear(BYTE* pDst, const BYTE* pSrc, int nDstWidth, int nDstHeight, int nSrcWidth, int nSrcHeight,
                    int nPixelBytes, size_t nSrcStride) {
  if (!Usable(pDst, pSrc, nDstWidth, nDstHeight, nSrcWidth, nSrcHeight)) return;
  int64_t sx = Step(nSrcWidth, nDstWidth), sy = Step(nSrcHeight, nDstHeight);
  int64_t y = 0;
  for (int j = 0; j < nDstHeight; ++j, y += sy) {
    int y0 = static_cast<int>(y >> 16);
    // The last row has no row below it and is blended with itself, which keeps the read inside the
    // source.
    int y1 = y0 + 1 > nSrcHeight - 1 ? y0 : y0 + 1;
    int fy = static_cast<int>(y & 0xFFFF);
    const BYTE* pRow0 = pSrc + static_cast<size_t>(y0) * nSrcStride;
    const BYTE* pRow1 = pSrc + static_cast<size_t>(y1) * nSrcStride;
    BYTE* pOut = pDst + static_cast<size_t>(j) * nDstWidth * 4;
    int64_t x = 0;
    for (int i = 0; i < nDstWidth; ++i, x += sx, pOut += 4) {
      int x0 = static_cast<int>(x >> 16);
      int x1 = x0 == nSrcWidth - 1 ? x0 : x0 + 1;
      int fx = static_cast<int>(x & 0xFFFF);
      // Three colour bytes are written; the target's fourth byte keeps whatever it held.
      for (int c = 0; c < 3; ++c) {
        int p00 = pRow0[x0 * nPixelBytes + c], p01 = pRow0[x1 * nPixelBytes + c];
        int p10 = pRow1[x0 * nPixelBytes + c], p11 = pRow1[x1 * nPixelBytes + c];
        // Blends along the row first, then between the two rows. With 100 and 200 and a fraction
        // of 32768, this gives 100 + 50 = 150.
        int nTop = p00 + (((p01 - p00) * fx) >> 16);
        int nBottom = p10 + (((p11 - p10) * fx) >> 16);
        pOut[c] = static_cast<BYTE>(nTop + (((nBottom - nTop) * fy) >> 16));
      }
    }
  }
}

}  // namespace

void ResizeBilinear32(BYTE* pDst, const BYTE* pSrc, int nDstWidth, int nDstHeight, int nSrcWidth, int nSrcHeight) {
  ResizeBilinear(pDst, pSrc, nDstWidth, nDstHeight, nSrcWidth, nSrcHeight, 4, static_cast<size_t>(nSrcWidth) * 4);
}

void ResizeBilinear24To32(BYTE* pDst, const BYTE* pSrc, int nDstWidth, int nDstHeight, int nSrcWidth,
                          int nSrcHeight) {
  // Rounds the row up to a multiple of 4 bytes: 5 pixels take 15 bytes, and (15 + 3) & ~3 gives
  // 16.
  size_t nStride = (static_cast<size_t>(nSrcWidth) * 3 + 3) & ~static_cast<size_t>(3);
  ResizeBilinear(pDst, pSrc, nDstWidth, nDstHeight, nSrcWidth, nSrcHeight, 3, nStride);
}

void ResizeNearest32(BYTE* pDst, const BYTE* pSrc, int nDstWidth, int nDstHeight, int nSrcWidth, int nSrcHeight) {
  if (!Usable(pDst, pSrc, nDstWidth, nDstHeight, nSrcWidth, nSrcHeight)) return;
  int64_t sx = Step(nSrcWidth, nDstWidth), sy = Step(nSrcHeight, nDstHeight);
  int64_t y = 0;
  for (int j = 0; j < nDstHeight; ++j, y += sy) {
    const BYTE* pRow = pSrc + static_cast<size_t>(y >> 16) * nSrcWidth * 4;
    BYTE* pOut = pDst + static_cast<size_t>(j) * nDstWidth * 4;
    int64_t x = 0;
    // The fraction is dropped, so the pixel at or before the position is taken. The fourth target
    // byte stays as it was.
    for (int i = 0; i < nDstWidth; ++i, x += sx, pOut += 4) std::copy_n(pRow + (x >> 16) * 4, 3, pOut);
  }
}

void DarkenByMask(BYTE* pPixels, const BYTE* pMask, int nCount) {
  if (!pPixels || !pMask) return;
  for (int i = 0; i < nCount; ++i) {
    int m = pMask[i * 4];
    // A mask of 255 leaves the colour alone and 0 makes it black; 200 under a mask of 155 becomes
    // 100.
    for (int c = 0; c < 3; ++c) pPixels[i * 4 + c] = Clamp(pPixels[i * 4 + c] + m - 255);
  }
}

void Yuy2ToRgb32(const BYTE* pSrc, int nWidth, int nHeight, int nSrcStride, BYTE* pDst, int nDstWidth,
                 int nDstHeight, int nDstStride) {
  if (!pSrc || !pDst || nWidth != nDstWidth || nHeight != nDstHeight) return;
  for (int y = 0; y < nHeight; ++y) {
    const BYTE* pIn = pSrc + static_cast<ptrdiff_t>(y) * nSrcStride;
    BYTE* pOut = pDst + static_cast<ptrdiff_t>(y) * nDstStride;
    // Stops before an unpaired pixel, so with an odd width the last column of the target is not
    // written.
    for (int x = 0; x + 1 < nWidth; x += 2, pIn += 4, pOut += 8) {
      // A group of four bytes holds luma, blue chroma, luma, red chroma; 128 is the zero point of
      // both chroma bytes.
      int d = pIn[1] - 128, e = pIn[3] - 128;
      for (int k = 0; k < 2; ++k) {
        // 4768 / 4096 is about 1.164, which stretches luma 16..235 to 0..255. Luma 235 without
        // chroma gives (219 * 4768 + 2048) >> 12 = 255. The 2048 is half a unit, for rounding.
        int c = (pIn[k * 2] - 16) * 4768;
        BYTE* p = pOut + k * 4;
        p[0] = Clamp((c + 8266 * d + 2048) >> 12);
        p[1] = Clamp((c - 1602 * d - 3330 * e + 2048) >> 12);
        p[2] = Clamp((c + 6537 * e + 2048) >> 12);
        p[3] = 255;
      }
    }
  }
}

void Rgb32ToYuy2(const BYTE* pSrc, int nWidth, int nHeight, int nSrcStride, BYTE* pDst, int nDstWidth,
                 int nDstHeight, int nDstStride) {
  if (!pSrc || !pDst || nWidth != nDstWidth || nHeight != nDstHeight) return;
  for (int y = 0; y < nHeight; ++y) {
    const BYTE* pIn = pSrc + static_cast<ptrdiff_t>(y) * nSrcStride;
    BYTE* pOut = pDst + static_cast<ptrdiff_t>(y) * nDstStride;
    for (int x = 0; x + 1 < nWidth; x += 2, pIn += 8, pOut += 4) {
      int nU = 0, nV = 0;
      for (int k = 0; k < 2; ++k) {
        int b = pIn[k * 4], g = pIn[k * 4 + 1], r = pIn[k * 4 + 2];
        // White gives (3518 * 255 + 2048) >> 12 = 219, plus 16 makes 235, the top of the studio
        // range.
        pOut[k * 2] = Clamp(((1053 * r + 2064 * g + 401 * b + 2048) >> 12) + 16);
        // Each set of chroma factors adds up to zero, so a grey pixel contributes nothing and ends
        // at 128. The sums cover two pixels, hence the later shift by 13 instead of 12.
        nU += -606 * r - 1192 * g + 1798 * b;
        nV += 1798 * r - 1507 * g - 291 * b;
      }
      // The pair's chroma is the mean of its two pixels'.
      pOut[1] = Clamp(((nU + 4096) >> 13) + 128);
      pOut[3] = Clamp(((nV + 4096) >> 13) + 128);
    }
  }
}

void ShrinkSizeToArea(int* pnWidth, int* pnHeight, int nArea) {
  if (!pnWidth || !pnHeight || nArea <= 0) return;
  double dRatio = static_cast<double>(*pnWidth) * *pnHeight / nArea;
  if (dRatio <= 1.2) return;
  // Below 1.8 the ratio itself divides both sides; from there on it becomes a whole number,
  // rounding up only from a fraction of about .8. So 1.5 divides by 1.5, 2.7 by 2 and 2.9 by 3.
  double dDivisor = dRatio < 1.8 ? dRatio : static_cast<double>(static_cast<int>(dRatio + 0.2));
  *pnWidth = static_cast<int>(*pnWidth / dDivisor);
  *pnHeight = static_cast<int>(*pnHeight / dDivisor);
}

int MakeTimestampText(WCHAR* szOut) {
  if (!szOut) return 0;
  SYSTEMTIME st = {};
  GetLocalTime(&st);
  // The zero-padded fields make these texts sort in time order.
  return swprintf_s(szOut, 32, u"%d-%02d-%02d-%02d-%02d-%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                    st.wSecond);
}

void FillDrawRecord(int* pRecord, int n0, int n1, int n2, int n3, int n6, int n7, int n8) {
  if (!pRecord) return;
  pRecord[0] = n0;
  pRecord[1] = n1;
  pRecord[2] = n2;
  pRecord[3] = n3;
  pRecord[6] = n6;
  pRecord[7] = n7;
  pRecord[8] = n8;
  // Word 5 is only read here, so it must be set before the call.
  pRecord[4] = pRecord[5] != 0;
}
