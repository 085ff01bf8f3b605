// Inside the GDI area: image file codecs over libjpeg-turbo, libpng, giflib, libtiff and our BMP.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/gdi/gdiplus.h"

namespace tx::gdi {

// Pixels of an image in one of the four formats the layer keeps: 24bppRGB, 32bppRGB, 32bppARGB
// (straight) and 32bppPARGB. Rows start at scan0 and follow each other by stride (may be negative).
struct PixelsView {
  int width = 0;
  int height = 0;
  Gdiplus::PixelFormat format = Gdiplus::PixelFormat32bppARGB;
  BYTE* scan0 = nullptr;
  ptrdiff_t stride = 0;

  int Bytes() const { return format == Gdiplus::PixelFormat24bppRGB ? 3 : 4; }
  BYTE* Row(int y) const { return scan0 + y * stride; }
  // Straight 0xAARRGGBB.
  uint32_t Get(int x, int y) const;
  void Set(int x, int y, uint32_t argb);
};

bool HasAlpha(Gdiplus::PixelFormat f);
bool KnownFormat(Gdiplus::PixelFormat f);

struct Decoded {
  int width = 0;
  int height = 0;
  Gdiplus::PixelFormat format = Gdiplus::PixelFormat24bppRGB;
  int stride = 0;
  std::vector<BYTE> pixels;                                       // top-down
  std::vector<std::pair<uint16_t, std::vector<BYTE>>> exifAscii;  // EXIF ASCII tags by id
};

enum class Codec { Bmp, Jpeg, Gif, Tiff, Png };

// Largest picture the codecs accept: a corrupt header cannot make them allocate without bound.
constexpr int64_t kMaxPixels = int64_t{1} << 26;

Gdiplus::Status DecodeFile(const std::string& path, Decoded& out);
Gdiplus::Status DecodeMemory(const std::vector<BYTE>& data, Decoded& out);
// quality -1: the encoder's default (JPEG 75).
Gdiplus::Status Encode(Codec codec, const PixelsView& image, int quality, FILE* file);

}  // namespace tx::gdi
