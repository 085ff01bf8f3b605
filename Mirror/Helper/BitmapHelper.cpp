/*
 * Creates, copies, loads, turns and draws GDI bitmaps, and traces the outline of a shape into a
 * region. Picture files go through GDI+, which must be started before those calls, and come back
 * as plain GDI handles. The rectangle loaders share one helper that cuts out the part and deletes
 * the full picture. Where pixels are read directly they are 32-bit values with blue in the lowest
 * byte, and the key colour is reordered to match. Selections into device contexts live in scope
 * objects, so the blocks around them decide when a bitmap is free again.
 */
#include "Mirror/Helper/BitmapHelper.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Program/Helper/GdiScope.h"
#include "Program/Helper/ImageHelper.h"
#include "platform/gdi/gdiplus.h"
#include "platform/kernel/date_time.h"
#include "platform/user/icons.h"

using namespace Gdiplus;

namespace {

constexpr int kMaxOutlinePoints = 10000;
constexpr ULONG kExifDateTimeOriginal = 0x9003;

BITMAPINFO HeaderOf(int nWidth, int nHeight, WORD wBitCount) {
  BITMAPINFO bmi = {};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = nWidth;
  bmi.bmiHeader.biHeight = nHeight;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = wBitCount;
  bmi.bmiHeader.biCompression = BI_RGB;
  return bmi;
}

// GDI drawing does not maintain the fourth byte, so pixels it wrote could count as transparent in
// an alpha blend; 255 makes them opaque.
void SetFourthBytes(BYTE* pBits, size_t nPixels) {
  for (size_t i = 0; i < nPixels; ++i) pBits[i * 4 + 3] = 255;
}

// A copy of the rectangle of a loaded picture, the picture deleted.
HBITMAP RectOfLoaded(HBITMAP hLoaded, int x, int y, int cx, int cy) {
  if (!hLoaded) return nullptr;
  HBITMAP hRect = CopyBitmapRect(hLoaded, x, y, cx, cy, FALSE);
  DeleteObject(hLoaded);
  return hRect;
}

HBITMAP LoadGdiplusPicture(LPCWSTR szPath, RotateFlipType eTurn) {
  if (!szPath) return nullptr;
  // FromFile can return an object that failed to load, so the status is tested as well as the
  // pointer.
  std::unique_ptr<Bitmap> pImage(Bitmap::FromFile(szPath, FALSE));
  if (!pImage || pImage->GetLastStatus() != Ok) return nullptr;
  if (eTurn != RotateNoneFlipNone && pImage->RotateFlip(eTurn) != Ok) return nullptr;
  HBITMAP hBitmap = nullptr;
  if (pImage->GetHBITMAP(Color(0, 0, 0, 0), &hBitmap) != Ok) return nullptr;
  return hBitmap;
}

// Angles are matched exactly: 450 or -90 fall to the default and turn nothing.
RotateFlipType TurnOf(int nDegrees, bool bRotateBitmap) {
  switch (nDegrees) {
    case 90:
      return Rotate90FlipNone;
    case 180:
      return bRotateBitmap ? Rotate180FlipX : Rotate180FlipNone;
    case 270:
      return Rotate270FlipNone;
    default:
      return RotateNoneFlipNone;
  }
}

// Reads exactly nCount digits: "07" gives 7, while a blank or other character gives -1, which no
// valid number can produce.
int Digits(const char* p, int nCount) {
  int nValue = 0;
  for (int i = 0; i < nCount; ++i) {
    if (p[i] < '0' || p[i] > '9') return -1;
    nValue = nValue * 10 + (p[i] - '0');
  }
  return nValue;
}

}  // namespace

BOOL CreateDib24(int nWidth, int nHeight, HBITMAP* phBitmap, void** ppBits) {
  if (phBitmap) *phBitmap = nullptr;
  if (nWidth == 0 || nHeight == 0 || !phBitmap) return FALSE;
  HDC hMemory = CreateCompatibleDC(nullptr);
  if (!hMemory) return FALSE;
  // Rows of a 24-bit DIB are padded to 4 bytes: a width of 3 takes 12 bytes a row, not 9, which
  // callers must allow for when they walk the pixels.
  BITMAPINFO bmi = HeaderOf(nWidth, nHeight, 24);
  void* pBits = nullptr;
  *phBitmap = CreateDIBSection(hMemory, &bmi, DIB_RGB_COLORS, &pBits, nullptr, 0);
  DeleteDC(hMemory);
  if (ppBits) *ppBits = pBits;
  return *phBitmap != nullptr;
}

HBITMAP CreateBitmapFromBits32(HDC hDC, int nWidth, int nHeight, const void* pBits, int nOrientation) {
  if (nWidth <= 0 || nHeight <= 0 || !pBits) return nullptr;
  // Any code but top-down reads the rows bottom-up, as a plain DIB stores them.
  BITMAPINFO bmi = HeaderOf(nWidth, nOrientation == BITMAP_TOP_DOWN ? -nHeight : nHeight, 32);
  // The result holds its own copy of the pixels in the format of hDC, so the caller may free pBits
  // afterwards.
  return CreateDIBitmap(hDC, &bmi.bmiHeader, CBM_INIT, pBits, &bmi, DIB_RGB_COLORS);
}

// Meant to be called twice: with no buffer it only answers the size to allocate, then with a
// buffer of that size it fills it. 0 means failure in both cases.
int GetBitmapBits32(HBITMAP hBitmap, int nOrientation, BYTE** ppBuffer) {
  DIBSECTION ds = {};
  int nSize = GetObjectW(hBitmap, sizeof ds, &ds);
  if (nSize < static_cast<int>(sizeof(BITMAP))) return 0;
  int nWidth = ds.dsBm.bmWidth, nHeight = std::abs(ds.dsBm.bmHeight);
  int nBytes = nWidth * nHeight * 4;
  if (!ppBuffer || !*ppBuffer) return nBytes;
  // GetObjectW fills the whole DIBSECTION only for a DIB section. Other bitmaps yield just the
  // BITMAP part, which has no signed height, and they count as top-down.
  bool bOwnTopDown = nSize == static_cast<int>(sizeof ds) ? ds.dsBmih.biHeight < 0 : true;
  bool bTopDown = nOrientation == BITMAP_TOP_DOWN || (nOrientation != BITMAP_BOTTOM_UP && bOwnTopDown);
  BITMAPINFO bmi = HeaderOf(nWidth, bTopDown ? -nHeight : nHeight, 32);
  CDisplayDC screen;
  if (!GetDIBits(screen.DC(), hBitmap, 0, nHeight, *ppBuffer, &bmi, DIB_RGB_COLORS)) return 0;
  SetFourthBytes(*ppBuffer, static_cast<size_t>(nWidth) * nHeight);
  return nBytes;
}

HBITMAP StretchBitmapToDib32(HBITMAP hSource, int nWidth, int nHeight, void** ppBits) {
  int nSourceWidth = 0, nSourceHeight = 0;
  GetBitmapSize(hSource, &nSourceWidth, &nSourceHeight);
  HBITMAP hTarget = nullptr;
  void* pBits = nullptr;
  // The sign of nHeight passes on to the new bitmap as its row order, so the drawing and the pixel
  // count below use its absolute value.
  if (!hSource || !CreateDIBSection32(nWidth, nHeight, &hTarget, &pBits)) return nullptr;
  {
    // The inner block ends the selections before the pixels are patched and the bitmap is handed
    // out.
    CDisplayDC screen;
    CSelectedBitmap source(screen.DC(), hSource), target(screen.DC(), hTarget);
    SetStretchBltMode(target.DC(), HALFTONE);
    StretchBlt(target.DC(), 0, 0, nWidth, std::abs(nHeight), source.DC(), 0, 0, nSourceWidth, nSourceHeight,
               SRCCOPY);
  }
  SetFourthBytes(static_cast<BYTE*>(pBits), static_cast<size_t>(nWidth) * std::abs(nHeight));
  if (ppBits) *ppBits = pBits;
  return hTarget;
}

HBITMAP StretchToNewDib32(int nWidth, int nHeight, HBITMAP hSource, int x, int y, int cx, int cy) {
  if (cx == 0 || cy == 0 || !hSource) return nullptr;
  HBITMAP hTarget = nullptr;
  // The negated height makes a positive nHeight a top-down bitmap. The fourth bytes stay as
  // StretchBlt leaves them, unlike in StretchBitmapToDib32.
  if (!CreateDIBSection32(nWidth, -nHeight, &hTarget, nullptr)) return nullptr;
  CDisplayDC screen;
  CSelectedBitmap source(screen.DC(), hSource), target(screen.DC(), hTarget);
  SetStretchBltMode(target.DC(), HALFTONE);
  StretchBlt(target.DC(), 0, 0, nWidth, nHeight, source.DC(), x, y, cx, cy, SRCCOPY);
  return hTarget;
}

HBITMAP LoadBitmapResource(HINSTANCE hInstance, LPCWSTR szName) {
  return static_cast<HBITMAP>(LoadImageW(hInstance, szName, IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
}

HBITMAP LoadBitmapResourceRect(HINSTANCE hInstance, LPCWSTR szName, int x, int y, int cx, int cy) {
  return RectOfLoaded(LoadBitmapResource(hInstance, szName), x, y, cx, cy);
}

HBITMAP LoadBitmapFileRect(LPCWSTR szPath, int x, int y, int cx, int cy) {
  return RectOfLoaded(
      static_cast<HBITMAP>(LoadImageW(nullptr, szPath, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE)), x, y,
      cx, cy);
}

HBITMAP LoadImageFileRect(LPCWSTR szPath, int x, int y, int cx, int cy) {
  return RectOfLoaded(LoadGdiplusPicture(szPath, RotateNoneFlipNone), x, y, cx, cy);
}

BOOL SplitBitmapInto4(HBITMAP hSource, int cx, int cy, HBITMAP* phA, HBITMAP* phB, HBITMAP* phC, HBITMAP* phD) {
  CDisplayDC screen;
  CSelectedBitmap source(screen.DC(), hSource);
  HBITMAP* pTargets[] = {phA, phB, phC, phD};
  for (int i = 0; i < 4; ++i) {
    if (!pTargets[i]) continue;
    *pTargets[i] = CreateCompatibleBitmap(screen.DC(), cx, cy);
    CSelectedBitmap target(screen.DC(), *pTargets[i]);
    // With cx = 20 the third piece is taken from x = 40. A null target is skipped without shifting
    // the others.
    BitBlt(target.DC(), 0, 0, cx, cy, source.DC(), i * cx, 0, SRCCOPY);
  }
  return TRUE;
}

HBITMAP LoadImageFileRotated(LPCWSTR szPath, int nDegrees) {
  return LoadGdiplusPicture(szPath, TurnOf(nDegrees, false));
}

HBITMAP RotateBitmap(HBITMAP hSource, int nDegrees) {
  if (!hSource) return nullptr;
  // GDI+ works on a copy, so the caller's bitmap keeps its pixels.
  HBITMAP hCopy = CopyBitmap(hSource, FALSE);
  std::unique_ptr<Bitmap> pImage(hCopy ? Bitmap::FromHBITMAP(hCopy, nullptr) : nullptr);
  HBITMAP hTurned = nullptr;
  if (pImage && pImage->RotateFlip(TurnOf(nDegrees, true)) == Ok) pImage->GetHBITMAP(Color(0, 0, 0, 0), &hTurned);
  // The GDI+ object must go before the GDI bitmap it was made from, hence the explicit reset ahead
  // of DeleteObject.
  pImage.reset();
  if (hCopy) DeleteObject(hCopy);
  return hTurned;
}

int GetImageFileHeight(LPCWSTR szPath) {
  if (!szPath) return 0;
  std::unique_ptr<Image> pImage(Image::FromFile(szPath, FALSE));
  if (!pImage || pImage->GetLastStatus() != Ok) return 0;
  return static_cast<int>(pImage->GetHeight());
}

BOOL ReadExifDateTime(LPCWSTR szPath, FILETIME* pTime) {
  if (!szPath || !pTime) return FALSE;
  std::unique_ptr<Image> pImage(Image::FromFile(szPath, FALSE));
  if (!pImage || pImage->GetLastStatus() != Ok) return FALSE;
  UINT nSize = pImage->GetPropertyItemSize(kExifDateTimeOriginal);
  if (nSize < sizeof(PropertyItem)) return FALSE;
  // The size covers the structure and the data behind it; value points into this same buffer, so
  // the buffer must outlive the parsing.
  std::vector<BYTE> item(nSize);
  auto* pItem = reinterpret_cast<PropertyItem*>(item.data());
  // 20 is the 19 characters of the text plus its closing null, so the fixed offsets below stay
  // inside the data.
  if (pImage->GetPropertyItem(kExifDateTimeOriginal, nSize, pItem) != Ok || pItem->length < 20) return FALSE;
  // "yyyy:mm:dd hh:mm:ss", each part at its fixed place.
  const char* p = static_cast<const char*>(pItem->value);
  SYSTEMTIME st = {};
  int parts[] = {Digits(p, 4), Digits(p + 5, 2), Digits(p + 8, 2), Digits(p + 11, 2), Digits(p + 14, 2),
                 Digits(p + 17, 2)};
  // A field left blank in the picture yields -1 and ends here, before the casts to WORD could turn
  // it into 65535.
  if (std::any_of(std::begin(parts), std::end(parts), [](int n) { return n < 0; })) return FALSE;
  st.wYear = static_cast<WORD>(parts[0]);
  st.wMonth = static_cast<WORD>(parts[1]);
  st.wDay = static_cast<WORD>(parts[2]);
  st.wHour = static_cast<WORD>(parts[3]);
  st.wMinute = static_cast<WORD>(parts[4]);
  st.wSecond = static_cast<WORD>(parts[5]);
  FILETIME ft = {};
  // Impossible values such as month 13 are refused here, and the caller's time is written only
  // after success.
  if (!SystemTimeToFileTime(&st, &ft)) return FALSE;
  *pTime = ft;
  return TRUE;
}

void BitBltBitmapObject(CDC* pDst, int x, int y, int cx, int cy, CBitmap* pSource, int sx, int sy, DWORD dwRop) {
  if (!pDst || !pSource) return;
  CSelectedBitmap source(pDst->GetSafeHdc(), static_cast<HBITMAP>(pSource->GetSafeHandle()));
  BitBlt(pDst->GetSafeHdc(), x, y, cx, cy, source.DC(), sx, sy, dwRop);
}

void StretchDrawBitmap(HDC hDst, int x, int y, int cx, int cy, HBITMAP hSource, int sx, int sy, int scx, int scy,
                       DWORD dwRop) {
  CSelectedBitmap source(hDst, hSource);
  // The context belongs to the caller, so its stretch mode is put back after the drawing.
  int nOldMode = SetStretchBltMode(hDst, HALFTONE);
  StretchBlt(hDst, x, y, cx, cy, source.DC(), sx, sy, scx, scy, dwRop);
  SetStretchBltMode(hDst, nOldMode);
}

void DrawTransparentBitmap(COLORREF crKey, HDC hDst, int x, int y, int cx, int cy, HBITMAP hSource, int sx, int sy) {
  if (!hSource || cx <= 0 || cy <= 0) return;
  BITMAP bm = {};
  GetObjectW(hSource, sizeof bm, &bm);
  // The steps below change the pixels of the piece, so they work on a copy. It has the size of the
  // target area, so nothing is scaled.
  HBITMAP hCopy = CopyBitmapRect(hSource, sx, sy, cx, cy, FALSE);
  if (!hCopy) return;
  if (bm.bmBitsPixel == 32) {
    AlphaBlendBitmap(hDst, x, y, cx, cy, hCopy, 0, 0);
    DeleteObject(hCopy);
    return;
  }
  // The mask is white where the copy has the key colour and black elsewhere.
  DIBSECTION ds = {};
  GetObjectW(hCopy, sizeof ds, &ds);
  HBITMAP hMask = nullptr;
  void* pMaskBits = nullptr;
  if (ds.dsBm.bmBits && CreateDIBSection32(cx, -cy, &hMask, &pMaskBits)) {
    const auto* pCopy = static_cast<const uint32_t*>(ds.dsBm.bmBits);
    auto* pMask = static_cast<uint32_t*>(pMaskBits);
    // A COLORREF keeps red in its lowest byte, the pixels keep blue there. RGB(255, 0, 128) is
    // 0x008000FF as a COLORREF and becomes 0x00FF0080 here.
    uint32_t nKey = (GetRValue(crKey) << 16) | (GetGValue(crKey) << 8) | GetBValue(crKey);
    for (size_t i = 0; i < static_cast<size_t>(cx) * cy; ++i)
      pMask[i] = (pCopy[i] & 0x00FFFFFF) == nKey ? 0x00FFFFFF : 0;
    CSelectedBitmap mask(hDst, hMask), copy(hDst, hCopy);
    // AND with the mask keeps the destination under the key colour (white) and blackens the rest.
    // The final OR then adds the copy, which must be black at its key pixels by that time or they
    // would tint the destination.
    BitBlt(hDst, x, y, cx, cy, mask.DC(), 0, 0, SRCAND);
    BitBlt(copy.DC(), 0, 0, cx, cy, mask.DC(), 0, 0, SRCERASE_INVERTED);
    BitBlt(hDst, x, y, cx, cy, copy.DC(), 0, 0, SRCPAINT);
  }
  if (hMask) DeleteObject(hMask);
  DeleteObject(hCopy);
}

HBITMAP PasteBitmapScaled(HBITMAP hDst, int l, int t, int r, int b, HBITMAP hSource, int pl, int pt, int pr, int pb) {
  HBITMAP hTarget = StretchBitmapToDisplay(hDst, l, t, r, b, nullptr);
  HBITMAP hPiece = StretchBitmapToDisplay(hSource, pl, pt, pr, pb, nullptr);
  // Without the piece the target is still returned, unpainted. The comparison with hSource keeps
  // the caller's own bitmap from being deleted should the helper hand it back.
  if (!hTarget || !hPiece) {
    if (hPiece && hPiece != hSource) DeleteObject(hPiece);
    return hTarget;
  }
  {
    CDisplayDC screen;
    CSelectedBitmap target(screen.DC(), hTarget), piece(screen.DC(), hPiece);
    SetStretchBltMode(target.DC(), HALFTONE);
    // The piece's rectangle also sets its place in the target: 10, 20, 50, 60 paints 40 x 40
    // pixels at (10, 20).
    StretchBlt(target.DC(), pl, pt, pr - pl, pb - pt, piece.DC(), 0, 0, pr - pl, pb - pt, SRCCOPY);
  }
  if (hPiece != hSource) DeleteObject(hPiece);
  return hTarget;
}

void ShowBitmapOnScreen(HBITMAP hBitmap) {
  int nWidth = 0, nHeight = 0;
  GetBitmapSize(hBitmap, &nWidth, &nHeight);
  CDisplayDC screen;
  CSelectedBitmap source(screen.DC(), hBitmap);
  BitBlt(screen.DC(), 0, 0, nWidth, nHeight, source.DC(), 0, 0, SRCCOPY);
}

HRGN CreateOutlineRegion(HBITMAP hBitmap, COLORREF crKey) {
  int nWidth = 0, nHeight = 0;
  GetBitmapSize(hBitmap, &nWidth, &nHeight);
  if (nWidth <= 0 || nHeight <= 0) return nullptr;
  std::vector<BYTE> pixels(static_cast<size_t>(nWidth) * nHeight * 4);
  BYTE* pPixels = pixels.data();
  if (GetBitmapBits32(hBitmap, BITMAP_TOP_DOWN, &pPixels) <= 0) return nullptr;
  uint32_t nKey = (GetRValue(crKey) << 16) | (GetGValue(crKey) << 8) | GetBValue(crKey);
  auto IsKey = [&](int x, int y) {
    uint32_t v;
    std::memcpy(&v, pPixels + (static_cast<size_t>(y) * nWidth + x) * 4, 4);
    return (v & 0x00FFFFFF) == nKey;
  };

  // The scan goes row by row, so the rows above the start and the pixels to its left hold only the
  // key. The walk can therefore begin by looking right.
  POINT start = {-1, -1};
  for (int y = 0; y < nHeight && start.x < 0; ++y) {
    for (int x = 0; x < nWidth; ++x) {
      if (!IsKey(x, y)) {
        start = {x, y};
        break;
      }
    }
  }
  if (start.x < 0) return nullptr;

  // Directions clockwise from up-right: 0 up-right, 1 right, 2 down-right, 3 down, 4 down-left,
  // 5 left, 6 up-left, 7 up.
  static const int kDx[8] = {1, 1, 1, 0, -1, -1, -1, 0};
  static const int kDy[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
  std::vector<POINT> points = {start};
  // -1 matches no direction, so the first step adds a point instead of moving the start.
  std::vector<int> directions = {-1};
  POINT current = start;
  int d = 1;
  int nTurns = 0;
  // A lone pixel turns round without ever stepping; a walk that never comes back is cut short.
  size_t nStepsLeft = static_cast<size_t>(nWidth) * nHeight * 8 + 8;
  // Walks the border clockwise, testing one neighbour per round. Eight key neighbours in a row
  // mean an isolated pixel. Jumps at the picture's edge do not count as turns, so the step budget
  // bounds them too: 100 x 50 pixels allow 40008 rounds.
  while (nStepsLeft-- > 0 && nTurns < 8) {
    POINT candidate = {current.x + kDx[d], current.y + kDy[d]};
    // A neighbour outside the picture sends the search along that edge in clockwise sense: right
    // at the top, down at the right, left at the bottom, up at the left. The pixel test is reached
    // only with coordinates inside the buffer.
    if (candidate.y < 0) {
      d = 1;
    } else if (candidate.x >= nWidth) {
      d = 3;
    } else if (candidate.y >= nHeight) {
      d = 5;
    } else if (candidate.x < 0) {
      d = 7;
    } else if (candidate.x == start.x && candidate.y == start.y) {
      break;
    } else if (IsKey(candidate.x, candidate.y)) {
      d = (d + 1) % 8;
      ++nTurns;
    } else {
      // Steps in an unchanged direction move the last point instead of adding one, so a straight
      // run of any length costs a single point.
      if (directions.back() == d) {
        points.back() = candidate;
      } else {
        if (points.size() >= kMaxOutlinePoints) break;
        points.push_back(candidate);
        directions.push_back(d);
      }
      current = candidate;
      // Turns back three eighths, so the next search starts on the outer side: after a step right
      // (1) it begins at up-left (6) and goes on clockwise.
      d = (d + 5) % 8;
      nTurns = 0;
    }
  }
  return CreatePolygonRgn(points.data(), static_cast<int>(points.size()), WINDING);
}
