// Inside the GDI area: what a GDI+ image holds.
#pragma once

#include "platform/gdi/codecs.h"
#include "platform/gdi/gdiplus.h"

struct Gdiplus::Image::Pixels : tx::gdi::PixelsView {
  std::vector<BYTE> own;  // empty when the pixels are the caller's
  std::vector<std::pair<uint16_t, std::vector<BYTE>>> exifAscii;
};

namespace tx::gdi {

// A new image of its own pixels; null for an impossible size or format.
std::unique_ptr<Gdiplus::Image::Pixels> NewPixels(int width, int height, Gdiplus::PixelFormat format);

}  // namespace tx::gdi
