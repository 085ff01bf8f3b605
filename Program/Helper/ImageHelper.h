// Bitmap, image-file and text-measuring helpers of the programs, over GDI and GDI+. They keep no
// state but the program-wide GDI+ token; every bitmap or region they return belongs to the
// caller, who deletes it with DeleteObject.
#pragma once

#include "platform/base/base.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdiplus.h"

// A box in normalised units, as the pictures' positions are given.
struct NormRect {
  float left;
  float right;
  float top;
  float bottom;
};

// Image format codes of SaveBitmapToImageFile.
constexpr int IMAGE_FORMAT_GIF = 2;
constexpr int IMAGE_FORMAT_BMP = 6;
constexpr int IMAGE_FORMAT_JPEG = 10;
constexpr int IMAGE_FORMAT_PNG = 75;

// Starts GDI+ once per process and shuts it down at exit; a call while it runs does nothing and
// answers 1, else the start's status (0 for success).
int StartupGdiplus();
// An explicit shutdown before exit; a later StartupGdiplus starts it again.
void ShutdownGdiplus();

BOOL CreateDIBSection32(int width, int height, HBITMAP* out, void** bits);
HBITMAP LoadBitmapFromFile(LPCWSTR path, UINT* width, UINT* height);
HBITMAP LoadGdiplusBitmap(LPCWSTR path);
void GetImageFileSize(LPCWSTR path, UINT* width, UINT* height);
void GetBitmapSize(HBITMAP bitmap, int* width, int* height);

HBITMAP CopyBitmapRect(HBITMAP src, int x, int y, int width, int height, BOOL bottomUp);
HBITMAP CopyBitmap(HBITMAP src, BOOL bottomUp);
HBITMAP CreateSolidBitmap(COLORREF colour, int width, int height);
void BlitBitmap(HDC dst, int x, int y, int width, int height, HBITMAP src, int srcX, int srcY, DWORD rop);
BOOL AlphaBlendRect(HDC dst, int x, int y, int width, int height, HBITMAP src, int srcX, int srcY,
                    int srcWidth, int srcHeight);
BOOL AlphaBlendBitmap(HDC dst, int x, int y, int width, int height, HBITMAP src, int srcX, int srcY);
// Answers src itself when it already has the size: the caller must not delete it twice.
HBITMAP StretchBitmapToDisplay(HBITMAP src, int left, int top, int right, int bottom, const RECT* srcRect);

int GetEncoderClsid(LPCWSTR mimeType, CLSID* out);
// Wraps the DIB's pixels without copying; valid while the DIB lives. Null for a bitmap that is
// not a 32-bit DIB section.
Gdiplus::Bitmap* CreateGdiplusBitmapFromDIB(HBITMAP dib);
HRESULT SaveBitmapAsPng(HBITMAP dib, LPCWSTR path);
HRESULT SaveBitmapToImageFile(HDC dc, HBITMAP bmp, LPCWSTR path, int format);
HRESULT SaveBitmapAsJpeg(HBITMAP bmp, LPCWSTR path);

int DrawBitmapFitted(HDC dc, HBITMAP bmp, int x, int y, int width, int height, BOOL keepAspect, int srcX,
                     int srcY, int srcWidth, int srcHeight);
int DrawImageFileFitted(HDC dc, LPCWSTR path, int x, int y, int width, int height, BOOL keepAspect, int srcX,
                        int srcY, int srcWidth, int srcHeight);
int DrawBitmapHighQuality(HDC dc, HBITMAP dib, int x, int y, int width, int height, int srcX, int srcY,
                          int srcWidth, int srcHeight);
void ScaleRectKeepAspect(NormRect* out, float imageAspect, float targetWidth, float targetHeight,
                         const NormRect* in);
HBITMAP ScaleBitmapToPixelLimit(HBITMAP src, const RECT* srcRect, int width, int height, BOOL limit,
                                UINT maxPixels);
HBITMAP ResizeBitmap(HBITMAP src, int width, int height, BOOL limit, UINT maxPixels);

HRGN CreateKeyRegionFromDC(HDC dc, COLORREF key, int left, int top, int right, int bottom);
// Every run of key pixels in the rectangle, one row at a time.
HRGN CreateKeyRunRegionFromDC(HDC dc, COLORREF key, int left, int top, int right, int bottom);
// The bitmap's rectangle less the key pixels of its border strips (top and bottom 8 rows, left 8
// and right 32 columns), each row cut by the program's row rule.
HRGN CreateRegionFromBitmap(HBITMAP bmp, COLORREF key);

SIZE* MeasureStringGdiplus(SIZE* out, LPCWSTR text, LPCWSTR face, UINT size, int boxWidth, int boxHeight,
                           HDC dc);
SIZE* GetTextExtentInFont(SIZE* out, LPCWSTR text, HFONT font, int boxWidth, int boxHeight, HDC dc);
// For MFC's CFont and any other font object that converts to HFONT.
template <typename TFont>
SIZE* GetTextExtentInFont(SIZE* out, LPCWSTR text, TFont* font, int boxWidth, int boxHeight, HDC dc) {
  return GetTextExtentInFont(out, text, font ? static_cast<HFONT>(*font) : HFONT{}, boxWidth, boxHeight, dc);
}
