#include <cstring>
#include <vector>

#include "platform/gdi/codecs.h"
#include "platform/gdi/gdi.h"

namespace tx::gdi {

HBITMAP CreateDib32(int width, int height, void** bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* pixels = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (bits) *bits = pixels;
  return dib;
}

HBITMAP CreateBitmapFromPicture(const void* data, size_t size) {
  if (!data || !size) return nullptr;
  const auto* bytes = static_cast<const BYTE*>(data);
  Decoded picture;
  if (DecodeMemory(std::vector<BYTE>(bytes, bytes + size), picture) != Gdiplus::Ok) return nullptr;
  PixelsView view{picture.width, picture.height, picture.format, picture.pixels.data(), picture.stride};
  void* bits = nullptr;
  HBITMAP dib = CreateDib32(picture.width, picture.height, &bits);
  if (!dib) return nullptr;
  auto* out = static_cast<uint32_t*>(bits);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      uint32_t argb = view.Get(x, y);
      uint32_t a = argb >> 24;
      auto premultiply = [&](int shift) { return (((argb >> shift) & 0xFF) * a + 127) / 255 << shift; };
      out[static_cast<size_t>(y) * picture.width + x] =
          (a << 24) | premultiply(16) | premultiply(8) | premultiply(0);
    }
  }
  return dib;
}

}  // namespace tx::gdi
