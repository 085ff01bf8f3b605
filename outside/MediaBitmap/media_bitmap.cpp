#include "outside/MediaBitmap/media_bitmap.h"

#include <cstdlib>
#include <cstring>

namespace media {

namespace {

// The section's rows in top-first order, or false when it is not a 32-bit DIB section.
bool Rows(HBITMAP bitmap, DIBSECTION& section, uint8_t** first, ptrdiff_t* step) {
  if (!bitmap || GetObjectW(bitmap, sizeof section, &section) != sizeof section) return false;
  const BITMAP& bm = section.dsBm;
  if (!bm.bmBits || bm.bmBitsPixel != 32 || bm.bmWidth <= 0 || bm.bmHeight <= 0) return false;
  auto* bits = static_cast<uint8_t*>(bm.bmBits);
  bool bottomUp = section.dsBmih.biHeight > 0;
  *first = bottomUp ? bits + static_cast<ptrdiff_t>(bm.bmHeight - 1) * bm.bmWidthBytes : bits;
  *step = bottomUp ? -static_cast<ptrdiff_t>(bm.bmWidthBytes) : bm.bmWidthBytes;
  return true;
}

}  // namespace

bool BitmapSize(HBITMAP bitmap, int* width, int* height) {
  DIBSECTION section;
  uint8_t* first = nullptr;
  ptrdiff_t step = 0;
  if (!Rows(bitmap, section, &first, &step)) return false;
  *width = section.dsBm.bmWidth;
  *height = section.dsBm.bmHeight;
  return true;
}

std::optional<Picture> ReadBitmap(HBITMAP bitmap) {
  DIBSECTION section;
  uint8_t* row = nullptr;
  ptrdiff_t step = 0;
  if (!Rows(bitmap, section, &row, &step)) return std::nullopt;
  Picture picture;
  picture.width = section.dsBm.bmWidth;
  picture.height = section.dsBm.bmHeight;
  picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
  for (int y = 0; y < picture.height; ++y, row += step)
    std::memcpy(&picture.pixels[static_cast<size_t>(y) * picture.width], row,
                static_cast<size_t>(picture.width) * 4);
  return picture;
}

bool WriteBitmap(HBITMAP bitmap, const Picture& picture) {
  DIBSECTION section;
  uint8_t* row = nullptr;
  ptrdiff_t step = 0;
  if (!Rows(bitmap, section, &row, &step)) return false;
  if (section.dsBm.bmWidth != picture.width || section.dsBm.bmHeight != picture.height) return false;
  for (int y = 0; y < picture.height; ++y, row += step)
    std::memcpy(row, &picture.pixels[static_cast<size_t>(y) * picture.width],
                static_cast<size_t>(picture.width) * 4);
  return true;
}

HBITMAP MakeBitmap(const Picture& picture) {
  if (picture.width <= 0 || picture.height <= 0) return nullptr;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = picture.width;
  info.bmiHeader.biHeight = -picture.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap && !WriteBitmap(bitmap, picture)) {
    DeleteObject(bitmap);
    return nullptr;
  }
  return bitmap;
}

}  // namespace media
