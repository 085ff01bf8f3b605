// Bitmaps: DIB sections and device-dependent (screen-compatible, 32-bit) bitmaps.
#include <algorithm>
#include <cstring>

#include "platform/gdi/objects.h"

using namespace tx::gdi;

// Creates bitmaps and moves their pixels to and from buffers laid out by the caller. The creating
// functions check or convert the caller's description, get storage from MakeBitmap and hand out a
// handle from Register. GetDIBits and SetDIBits look the handle up again and share TransferRows,
// which differs between them only in its direction.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset) {
  if (bits) *bits = nullptr;
  if (!info) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0) return nullptr;
  // BI_BITFIELDS passes only at 32 bits, and the next line limits the depth to 24 or 32, so
  // palettes never arise.
  if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && h.biBitCount == 32)) return nullptr;
  if (h.biBitCount != 24 && h.biBitCount != 32) return nullptr;
  // A negative height marks a top-down DIB. The size uses its absolute value, and the sign goes to
  // MakeBitmap as a flag.
  int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  auto b = MakeBitmap(h.biWidth, height, h.biBitCount / 8, h.biHeight > 0);
  if (!b) return nullptr;
  b->dib = true;
  b->header = h;
  // The caller's header may be a longer variant, but only the BITMAPINFOHEADER part was copied, so
  // the stored size must say so.
  b->header.biSize = sizeof(BITMAPINFOHEADER);
  if (bits) *bits = b->bits;
  return static_cast<HBITMAP>(Register(b));
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  auto b = MakeBitmap(width, height, 4, false);
  if (!b) return nullptr;
  return static_cast<HBITMAP>(Register(b));
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  auto b = MakeBitmap(width, height, 4, false);
  if (!b) return nullptr;
  // Pixels are stored in 4 bytes whatever depth is asked for; the requested depth is only
  // remembered here, with 0 taken as 1.
  b->bitsPixel = static_cast<int>(bitsPerPixel ? bitsPerPixel : 1);
  if (bits && bitsPerPixel == 32) {
    for (int y = 0; y < height; ++y)
      std::memcpy(b->Row(y), static_cast<const BYTE*>(bits) + static_cast<size_t>(y) * width * 4,
                  static_cast<size_t>(width) * 4);
  }
  return static_cast<HBITMAP>(Register(b));
}

namespace {

// Moves DIB rows between a bitmap and a caller's buffer laid out as info describes.
int TransferRows(Bitmap& b, UINT start, UINT lines, BYTE* bits, const BITMAPINFOHEADER& h, bool toBitmap) {
  if (h.biBitCount != 24 && h.biBitCount != 32) return 0;
  int bpp = h.biBitCount / 8;
  int width = std::min<int>(h.biWidth, b.width);
  // DIB rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, giving (120 + 31) / 32 * 4 =
  // 16 bytes.
  int stride = ((h.biWidth * h.biBitCount + 31) / 32) * 4;
  bool bottomUp = h.biHeight > 0;
  int rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  int done = 0;
  for (UINT i = 0; i < lines; ++i) {
    int line = static_cast<int>(start + i);  // scan line index counted from the DIB's first row
    if (line >= rows || line >= b.height) break;
    int y = bottomUp ? rows - 1 - line : line;  // image row, top = 0
    // When the DIB is taller than the bitmap, its lowest image rows have no counterpart; they are
    // skipped and not counted.
    if (y >= b.height) continue;
    BYTE* buf = bits + static_cast<size_t>(line) * stride;
    if (bpp == b.storeBytes) {
      // The same byte order on both sides: the row moves whole.
      if (width > 0) {
        if (toBitmap)
          std::memcpy(b.Row(y), buf, static_cast<size_t>(width) * bpp);
        else
          std::memcpy(buf, b.Row(y), static_cast<size_t>(width) * bpp);
      }
      ++done;
      continue;
    }
    for (int x = 0; x < width; ++x) {
      BYTE* p = buf + x * bpp;
      if (toBitmap) {
        // A 24-bit buffer has no fourth byte, so the pixel gets zero there.
        uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16) | (bpp == 4 ? static_cast<uint32_t>(p[3]) << 24 : 0u);
        b.Set(x, y, v);
      } else {
        uint32_t v = b.Get(x, y);
        p[0] = static_cast<BYTE>(v);
        p[1] = static_cast<BYTE>(v >> 8);
        p[2] = static_cast<BYTE>(v >> 16);
        if (bpp == 4) p[3] = static_cast<BYTE>(v >> 24);
      }
    }
    ++done;
  }
  return done;
}

}  // namespace

int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
  auto b = GetBitmap(bitmap);
  if (!b || !info) return 0;
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (!bits) {
    // Only the header is asked for.
    h.biWidth = b->width;
    // The positive height describes a bottom-up layout to the caller.
    h.biHeight = b->height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(b->storeBytes * 8);
    h.biCompression = BI_RGB;
    // Rows are padded here as well: 3 pixels of 24 bits take 12 bytes, so two rows take 24.
    h.biSizeImage = static_cast<DWORD>(((b->width * h.biBitCount + 31) / 32) * 4 * b->height);
    return b->height;
  }
  return TransferRows(*b, start, lines, static_cast<BYTE*>(bits), h, false);
}

int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT usage) {
  auto b = GetBitmap(bitmap);
  if (!b || !info || !bits) return 0;
  // The const_cast is sound because TransferRows only reads the buffer when toBitmap is true.
  return TransferRows(*b, start, lines, const_cast<BYTE*>(static_cast<const BYTE*>(bits)), info->bmiHeader,
                      true);
}

HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage) {
  if (!header) return nullptr;
  int height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  HBITMAP bmp = CreateCompatibleBitmap(dc, header->biWidth, height);
  if (bmp && (init & CBM_INIT) && bits && info) SetDIBits(dc, bmp, 0, height, bits, info, usage);
  return bmp;
}

LONG GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits) {
  auto b = GetBitmap(bitmap);
  if (!b || !bits) return 0;
  LONG rowBytes = b->width * 4;
  LONG done = 0;
  // Copies whole rows only, at 4 bytes a pixel from the top. At a width of 10, a buffer of 100
  // bytes receives two rows and the result is 80.
  for (int y = 0; y < b->height && done + rowBytes <= size; ++y) {
    BYTE* out = static_cast<BYTE*>(bits) + done;
    for (int x = 0; x < b->width; ++x) {
      uint32_t v = b->Get(x, y);
      std::memcpy(out + x * 4, &v, 4);
    }
    done += rowBytes;
  }
  return done;
}

BOOL GdiFlush() {
  return TRUE;
}
