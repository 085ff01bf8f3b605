// The per-frame pixel routines of the virtual camera: 24/32-bit widening and narrowing, YUY2
// conversion, ARGB blending, saturation, flips, mirrors and fills. They allocate nothing (the row
// flip aside) and trust their callers for sizes that fit the buffers.
#pragma once

#include "platform/base/base.h"

void ConvertRGB24ToRGB32(int nWidth, int nRows, int nSrcStride, const BYTE* pSrc, int nDstStride, BYTE* pDst,
                         BYTE alpha);
void ConvertRGB32ToRGB24(int nWidth, int nRows, int nSrcStride, const BYTE* pSrc, int nDstStride, BYTE* pDst);
void ConvertYUY2ToRGB32(int nWidth, int nRows, int nSrcStride, const BYTE* pSrc, int nDstStride, BYTE* pDst);
void BlendARGBOverRGB32(BYTE* pTarget, const BYTE* pSource, int nWidth, int nRows, int nTargetStride,
                        int nSourceStride);
// factor 256 leaves the picture unchanged; rows follow each other without gaps.
void ApplySaturation24(BYTE* pPixels, int nIgnored, int nRows, int nBytesPerRow, int nFactor);
void ApplySaturation32(BYTE* pPixels, int nIgnored, int nRows, int nBytesPerRow, int nFactor);
void FlipRowsInPlace(int nRows, int nBytesPerRow, BYTE* pPixels);
void MirrorRows32(int nWidth, int nRows, BYTE* pPixels);
void MirrorRows24(int nWidth, int nRows, BYTE* pPixels);
void MirrorRowsYUY2(int nWidth, int nRows, BYTE* pPixels);
void TurnYUY2By180(int nWidth, int nRows, int nStride, BYTE* pPixels);
void FillRGB32(BYTE* pTarget, int nWidth, int nRows, int nStride, DWORD value);
// The largest size of w x h's aspect ratio inside W x H.
SIZE FitAspect(int w, int h, int W, int H);
