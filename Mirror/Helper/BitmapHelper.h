// Bitmap helpers of the mirror build over GDI and GDI+: DIBs in 24 and 32 bits, stretched and
// rectangle copies, loading from files, rotation, the EXIF date, drawing with a key colour, and
// the outline region of a shape. Every bitmap or region returned belongs to the caller.
#pragma once

#include "platform/base/base.h"
#include "platform/gdi/gdi.h"
#include "platform/mfc/dc.h"
#include "platform/mfc/gdi_object.h"

// Orientation codes of the pixel-buffer operations.
constexpr int BITMAP_TOP_DOWN = 1;
constexpr int BITMAP_BOTTOM_UP = 2;

// The sign of the height is the orientation (negative: top-down).
BOOL CreateDib24(int nWidth, int nHeight, HBITMAP* phBitmap, void** ppBits);
HBITMAP CreateBitmapFromBits32(HDC hDC, int nWidth, int nHeight, const void* pBits, int nOrientation);
// The byte count width x height x 4; with a buffer, the pixels in that orientation (any other code
// keeps the bitmap's own) and every fourth byte 255.
int GetBitmapBits32(HBITMAP hBitmap, int nOrientation, BYTE** ppBuffer);
HBITMAP StretchBitmapToDib32(HBITMAP hSource, int nWidth, int nHeight, void** ppBits);
HBITMAP StretchToNewDib32(int nWidth, int nHeight, HBITMAP hSource, int x, int y, int cx, int cy);
HBITMAP LoadBitmapResource(HINSTANCE hInstance, LPCWSTR szName);
HBITMAP LoadBitmapResourceRect(HINSTANCE hInstance, LPCWSTR szName, int x, int y, int cx, int cy);
HBITMAP LoadBitmapFileRect(LPCWSTR szPath, int x, int y, int cx, int cy);
HBITMAP LoadImageFileRect(LPCWSTR szPath, int x, int y, int cx, int cy);
// The four states of a button strip, side by side in the source.
BOOL SplitBitmapInto4(HBITMAP hSource, int cx, int cy, HBITMAP* phA, HBITMAP* phB, HBITMAP* phC, HBITMAP* phD);
// 90, 180 and 270 turn the picture clockwise; other values keep it.
HBITMAP LoadImageFileRotated(LPCWSTR szPath, int nDegrees);
// 90 and 270 turn clockwise; 180 turns and flips horizontally, mirroring the picture vertically.
HBITMAP RotateBitmap(HBITMAP hSource, int nDegrees);
int GetImageFileHeight(LPCWSTR szPath);
// The EXIF moment the picture was taken, as it was written (no time-zone conversion).
BOOL ReadExifDateTime(LPCWSTR szPath, FILETIME* pTime);

void BitBltBitmapObject(CDC* pDst, int x, int y, int cx, int cy, CBitmap* pSource, int sx, int sy, DWORD dwRop);
void StretchDrawBitmap(HDC hDst, int x, int y, int cx, int cy, HBITMAP hSource, int sx, int sy, int scx, int scy,
                       DWORD dwRop);
// A 32-bit source is blended by its alpha; any other shows the destination where it has the key.
void DrawTransparentBitmap(COLORREF crKey, HDC hDst, int x, int y, int cx, int cy, HBITMAP hSource, int sx, int sy);
HBITMAP PasteBitmapScaled(HBITMAP hDst, int l, int t, int r, int b, HBITMAP hSource, int pl, int pt, int pr, int pb);
void ShowBitmapOnScreen(HBITMAP hBitmap);

// The outline of the first shape of pixels other than the key, as a polygon region; null when
// every pixel has the key.
HRGN CreateOutlineRegion(HBITMAP hBitmap, COLORREF crKey);
