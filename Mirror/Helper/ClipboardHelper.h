// Bitmaps through the clipboard (CF_DIB in, CF_BITMAP out) and GDI+ thumbnails of the mirror
// build.
#pragma once

#include "platform/base/base.h"
#include "platform/gdi/gdi.h"

// A DIB section's own header, else one built from the bitmap; wBitCount, when not 0, replaces the
// depth.
void FillBitmapInfoHeader(HBITMAP hBitmap, BITMAPINFOHEADER* pHeader, WORD wBitCount);
HRESULT CopyBitmapToClipboard(HWND hOwner, HBITMAP hBitmap);
// The clipboard's own bitmap: valid until the clipboard changes, not to be deleted.
HBITMAP GetClipboardBitmap(HWND hOwner);
HBITMAP MakeThumbnail(HDC hDC, HBITMAP hSource, int nWidth, int nHeight);
// A thumbnail filling the place's width or height with the picture's aspect; the place's top (or
// left) moves to centre it in the list's 80 x 60 box.
HBITMAP FitThumbnailInBox(HDC hDC, HBITMAP hSource, RECT* pPlace);
// Waits up to nTries rounds of 100 ms for a bitmap on the clipboard and saves it, or a thumbnail
// of nWidth x nHeight of it unless both are -1, in the image format code.
HRESULT ClipboardBitmapToFile(LPCWSTR szPath, int nFormat, int nTries, int nWidth, int nHeight);
