// Pixel loops of the mirror build over plain buffers: 32-bit pixels are blue, green, red and a
// fourth byte, rows without padding (24-bit sources pad rows to 4 bytes); positions step in 16.16
// fixed point. A null buffer or an empty size returns at once.
#pragma once

#include "platform/base/base.h"

void ResizeBilinear32(BYTE* pDst, const BYTE* pSrc, int nDstWidth, int nDstHeight, int nSrcWidth, int nSrcHeight);
void ResizeBilinear24To32(BYTE* pDst, const BYTE* pSrc, int nDstWidth, int nDstHeight, int nSrcWidth,
                          int nSrcHeight);
void ResizeNearest32(BYTE* pDst, const BYTE* pSrc, int nDstWidth, int nDstHeight, int nSrcWidth, int nSrcHeight);
// Each colour byte c becomes max(c + m - 255, 0), m the first byte of the mask pixel.
void DarkenByMask(BYTE* pPixels, const BYTE* pMask, int nCount);
// BT.601 studio range in 12-bit fixed point; both sizes must agree, two pixels per step.
void Yuy2ToRgb32(const BYTE* pSrc, int nWidth, int nHeight, int nSrcStride, BYTE* pDst, int nDstWidth,
                 int nDstHeight, int nDstStride);
void Rgb32ToYuy2(const BYTE* pSrc, int nWidth, int nHeight, int nSrcStride, BYTE* pDst, int nDstWidth,
                 int nDstHeight, int nDstStride);

void ShrinkSizeToArea(int* pnWidth, int* pnHeight, int nArea);
// The local time as "year-mm-dd-hh-mm-ss"; answers the character count. szOut holds 32 characters.
int MakeTimestampText(WCHAR* szOut);
// Words 0-3 and 6-8 of a nine-word record from the arguments; word 4 tells whether word 5, which
// the record already holds, is not zero.
void FillDrawRecord(int* pRecord, int n0, int n1, int n2, int n3, int n6, int n7, int n8);
