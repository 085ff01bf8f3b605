/*
 * Puts bitmaps on the clipboard as 32-bit DIB blocks, takes them off as GDI bitmaps, and scales
 * them to thumbnails through GDI+, which must be running. Saving to a file polls the clipboard,
 * copies the bitmap while it is open, and then writes the copy or a thumbnail of it. Each
 * successful OpenClipboard is paired with a CloseClipboard, since an open clipboard blocks other
 * programs.
 */
#include "Mirror/Helper/ClipboardHelper.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Program/Helper/GdiScope.h"
#include "Program/Helper/ImageHelper.h"
#include "platform/gdi/gdiplus.h"
#include "platform/kernel/kernel.h"
#include "platform/user/clipboard.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

using namespace Gdiplus;

void FillBitmapInfoHeader(HBITMAP hBitmap, BITMAPINFOHEADER* pHeader, WORD wBitCount) {
  if (!pHeader) return;
  DIBSECTION ds = {};
  int nSize = GetObjectW(hBitmap, sizeof ds, &ds);
  // The returned size tells a DIB section from a plain bitmap, for which only the BITMAP part is
  // filled.
  if (nSize == static_cast<int>(sizeof ds)) {
    *pHeader = ds.dsBmih;
  } else {
    *pHeader = BITMAPINFOHEADER{};
    pHeader->biSize = sizeof(BITMAPINFOHEADER);
    pHeader->biWidth = ds.dsBm.bmWidth;
    pHeader->biHeight = ds.dsBm.bmHeight;
    pHeader->biBitCount = static_cast<WORD>(ds.dsBm.bmPlanes * ds.dsBm.bmBitsPixel);
  }
  if (wBitCount) pHeader->biBitCount = wBitCount;
  pHeader->biPlanes = 1;
  pHeader->biCompression = BI_RGB;
  // A palette depth needs its full colour table: 8 bits give 256 entries.
  if (pHeader->biBitCount <= 8) pHeader->biClrUsed = 1u << pHeader->biBitCount;
  pHeader->biClrImportant = std::min(pHeader->biClrImportant, pHeader->biClrUsed);
  if (pHeader->biSizeImage == 0 || wBitCount) {
    // Rows are rounded up to 4 bytes: 3 pixels of 24 bits are 72 bits, so (72 + 31) / 32 * 4 = 12
    // bytes. A new depth makes the stored size stale, so it is worked out again.
    pHeader->biSizeImage = static_cast<DWORD>((pHeader->biBitCount * pHeader->biWidth + 31) / 32 * 4 *
                                              std::abs(pHeader->biHeight));
  }
}

HRESULT CopyBitmapToClipboard(HWND hOwner, HBITMAP hBitmap) {
  BITMAPINFO bmi = {};
  FillBitmapInfoHeader(hBitmap, &bmi.bmiHeader, 32);
  if (bmi.bmiHeader.biWidth <= 0 || bmi.bmiHeader.biHeight == 0) return E_FAIL;
  if (!OpenClipboard(hOwner)) return E_FAIL;
  EmptyClipboard();
  HRESULT hr = E_FAIL;
  SIZE_T cbBlock = bmi.bmiHeader.biSizeImage + 44;
  if (HGLOBAL hBlock = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, cbBlock)) {
    BYTE* pBlock = static_cast<BYTE*>(GlobalLock(hBlock));
    std::memcpy(pBlock, &bmi.bmiHeader, sizeof(BITMAPINFOHEADER));
    // The rows in the depth the header names, whatever depth the bitmap keeps them in.
    CDisplayDC screen;
    int nRows = GetDIBits(screen.DC(), hBitmap, 0, static_cast<UINT>(std::abs(bmi.bmiHeader.biHeight)),
                          pBlock + sizeof(BITMAPINFOHEADER), &bmi, DIB_RGB_COLORS);
    GlobalUnlock(hBlock);
    // Once SetClipboardData succeeds the system owns the block, so it is freed only on failure.
    if (nRows > 0 && SetClipboardData(CF_DIB, hBlock)) {
      hr = S_OK;
    } else {
      GlobalFree(hBlock);
    }
  }
  CloseClipboard();
  return hr;
}

HBITMAP GetClipboardBitmap(HWND hOwner) {
  if (!OpenClipboard(hOwner)) return nullptr;
  HBITMAP hBitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  CloseClipboard();
  return hBitmap;
}

HBITMAP MakeThumbnail(HDC hDC, HBITMAP hSource, int nWidth, int nHeight) {
  if (!hSource || nWidth <= 0 || nHeight <= 0) return nullptr;
  HPALETTE hPalette = CreateHalftonePalette(hDC);
  std::unique_ptr<Bitmap> pPicture(Bitmap::FromHBITMAP(hSource, hPalette));
  std::unique_ptr<Image> pThumbnail(pPicture ? pPicture->GetThumbnailImage(nWidth, nHeight) : nullptr);
  HBITMAP hThumbnail = nullptr;
  // If the bitmap cannot be created the answer stays null, while the palette is still deleted
  // below.
  if (pThumbnail && CreateDIBSection32(nWidth, -nHeight, &hThumbnail, nullptr)) {
    CSelectedBitmap target(hDC, hThumbnail);
    Graphics graphics(target.DC());
    graphics.DrawImage(pThumbnail.get(), 0, 0, nWidth, nHeight);
  }
  if (hPalette) DeleteObject(hPalette);
  return hThumbnail;
}

HBITMAP FitThumbnailInBox(HDC hDC, HBITMAP hSource, RECT* pPlace) {
  int nWidth = 0, nHeight = 0;
  GetBitmapSize(hSource, &nWidth, &nHeight);
  if (!pPlace || nWidth <= 0 || nHeight <= 0) return nullptr;
  int nBoxWidth = pPlace->right - pPlace->left, nBoxHeight = pPlace->bottom - pPlace->top;
  if (nBoxWidth <= 0 || nBoxHeight <= 0) return nullptr;
  int nThumbWidth, nThumbHeight;
  // Compares the aspects by cross-multiplying, in 64 bits and without rounding. 400 x 200 in an 80
  // x 60 place: 24000 >= 16000, so the width fills and the thumbnail is 80 x 40, with top 9 + 10 =
  // 19.
  if (static_cast<long long>(nWidth) * nBoxHeight >= static_cast<long long>(nHeight) * nBoxWidth) {
    nThumbWidth = nBoxWidth;
    nThumbHeight = std::max(1, static_cast<int>(static_cast<long long>(nHeight) * nBoxWidth / nWidth));
    pPlace->top = 9 + (60 - nThumbHeight) / 2;
  } else {
    nThumbHeight = nBoxHeight;
    nThumbWidth = std::max(1, static_cast<int>(static_cast<long long>(nWidth) * nBoxHeight / nHeight));
    // 200 x 400 in the same place gives 30 x 60 and left 107 + 25 = 132; the top stays.
    pPlace->left = 107 + (80 - nThumbWidth) / 2;
  }
  return MakeThumbnail(hDC, hSource, nThumbWidth, nThumbHeight);
}

HRESULT ClipboardBitmapToFile(LPCWSTR szPath, int nFormat, int nTries, int nWidth, int nHeight) {
  HBITMAP hBitmap = nullptr;
  for (int i = 0; i < nTries && !hBitmap; ++i) {
    if (OpenClipboard(nullptr)) {
      // A copy: the clipboard's own bitmap goes when another program copies.
      if (HBITMAP hOnClipboard = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP))) hBitmap = CopyBitmap(hOnClipboard, FALSE);
      CloseClipboard();
    }
    if (hBitmap) break;
    Sleep(100);
    // Messages are dispatched between tries so the thread's windows keep responding. Their
    // handlers can run inside this call.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  if (!hBitmap) return E_FAIL;
  HRESULT hr = E_FAIL;
  CDisplayDC screen;
  // Only -1 for both sizes saves the full picture; a single -1 makes MakeThumbnail refuse, and the
  // call fails.
  if (nWidth == -1 && nHeight == -1) {
    hr = SaveBitmapToImageFile(screen.DC(), hBitmap, szPath, nFormat);
  } else if (HBITMAP hThumbnail = MakeThumbnail(screen.DC(), hBitmap, nWidth, nHeight)) {
    hr = SaveBitmapToImageFile(screen.DC(), hThumbnail, szPath, nFormat);
    DeleteObject(hThumbnail);
  }
  DeleteObject(hBitmap);
  return SUCCEEDED(hr) ? S_OK : E_FAIL;
}
