// Inside the GDI area: the object kinds behind the handles and the handle table.
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gdi/gdi.h"

namespace tx::gdi {

enum class Kind { Bitmap, Font, Region, Brush, Pen, Palette, DC };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
  bool stock = false;
};

struct FreeDeleter {
  void operator()(BYTE* p) const { std::free(p); }
};

// A bitmap holds 24- or 32-bit pixels. Device-dependent bitmaps are 32-bit top-down; DIB sections
// keep the row order and depth their header asked for.
struct Bitmap : Object {
  Bitmap() : Object(Kind::Bitmap) {}
  int width = 0;
  int height = 0;
  int bitsPixel = 32;  // as reported by GetObject
  int storeBytes = 4;  // bytes per stored pixel: 3 or 4
  int stride = 0;      // bytes per stored row
  bool dib = false;
  bool bottomUp = false;
  BITMAPINFOHEADER header{};
  std::unique_ptr<BYTE[], FreeDeleter> storage;
  BYTE* bits = nullptr;

  BYTE* Row(int y) { return bits + static_cast<ptrdiff_t>(bottomUp ? height - 1 - y : y) * stride; }
  const BYTE* Row(int y) const {
    return bits + static_cast<ptrdiff_t>(bottomUp ? height - 1 - y : y) * stride;
  }
  // B, G, R, A packed as 0xAARRGGBB; a 24-bit pixel reads with alpha 0.
  uint32_t Get(int x, int y) const {
    const BYTE* p = Row(y) + x * storeBytes;
    return p[0] | (p[1] << 8) | (p[2] << 16) | (storeBytes == 4 ? static_cast<uint32_t>(p[3]) << 24 : 0u);
  }
  void Set(int x, int y, uint32_t v) {
    BYTE* p = Row(y) + x * storeBytes;
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    if (storeBytes == 4) p[3] = static_cast<BYTE>(v >> 24);
  }
};

// Allocates a zeroed bitmap; null for a zero, negative or too large size.
std::shared_ptr<Bitmap> MakeBitmap(int width, int height, int storeBytes, bool bottomUp);

struct Region : Object {
  Region() : Object(Kind::Region) {}
  std::vector<RECT> rects;  // bands, each band's rectangles left to right, bands top to bottom
};

// Region arithmetic on band lists.
std::vector<RECT> CombineRects(const std::vector<RECT>& a, const std::vector<RECT>& b, int mode);
std::vector<RECT> IntersectRects(const std::vector<RECT>& a, const RECT& r);
RECT BoundsOf(const std::vector<RECT>& rects);

struct Brush : Object {
  Brush() : Object(Kind::Brush) {}
  UINT style = BS_SOLID;
  COLORREF colour = 0;
  int hatch = 0;
};

struct Pen : Object {
  Pen() : Object(Kind::Pen) {}
  int style = PS_SOLID;
  int width = 1;
  COLORREF colour = 0;
};

struct Palette : Object {
  Palette() : Object(Kind::Palette) {}
  std::vector<PALETTEENTRY> entries;
};

struct FaceData;

struct Font : Object {
  Font() : Object(Kind::Font) {}
  LOGFONTW log{};
};

struct DCState {
  std::shared_ptr<Font> font;
  std::shared_ptr<Brush> brush;
  std::shared_ptr<Pen> pen;
  std::shared_ptr<Palette> palette;
  COLORREF textColour = 0;
  COLORREF bkColour = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  int stretchMode = BLACKONWHITE;
  POINT viewport{0, 0};
  POINT pen_pos{0, 0};
  std::optional<std::vector<RECT>> clip;  // device coordinates of the DC
  std::shared_ptr<Bitmap> bitmap;
  HBITMAP bitmapHandle = nullptr;
};

struct DC : Object {
  DC() : Object(Kind::DC) {}
  bool memory = false;
  bool display = false;
  POINT origin{0, 0};                            // the DC's (0, 0) on the bitmap
  std::optional<std::vector<RECT>> surfaceClip;  // device coordinates of the DC
  DCState s;
  std::vector<DCState> saved;

  // The drawable area in bitmap coordinates.
  std::vector<RECT> Clip() const;
  // Logical to bitmap coordinates.
  POINT ToBitmap(int x, int y) const { return {x + s.viewport.x + origin.x, y + s.viewport.y + origin.y}; }
};

HGDIOBJ Register(std::shared_ptr<Object> object);
std::shared_ptr<Object> Lookup(HGDIOBJ handle);
bool Unregister(HGDIOBJ handle);
// The handle registered for an object, or null (objects keep their handle while registered).
HGDIOBJ HandleOf(const Object* object);

template <typename T>
std::shared_ptr<T> Get(HGDIOBJ handle, Kind kind) {
  auto o = Lookup(handle);
  if (!o || o->kind != kind) return nullptr;
  return std::static_pointer_cast<T>(o);
}
inline std::shared_ptr<DC> GetDC(HDC dc) {
  return Get<DC>(dc, Kind::DC);
}
inline std::shared_ptr<Bitmap> GetBitmap(HGDIOBJ h) {
  return Get<Bitmap>(h, Kind::Bitmap);
}
inline std::shared_ptr<Region> GetRegion(HGDIOBJ h) {
  return Get<Region>(h, Kind::Region);
}

// GDI writes colour without alpha: pixels it draws get 0 in their fourth byte, as on Windows.
inline uint32_t ColourToPixel(COLORREF c) {
  return GetBValue(c) | (GetGValue(c) << 8) | (GetRValue(c) << 16);
}
inline COLORREF PixelToColour(uint32_t p) {
  return RGB(static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8), static_cast<BYTE>(p));
}

// Fills a rectangle (bitmap coordinates) with a pixel value inside a clip.
void FillPixels(Bitmap& bmp, const std::vector<RECT>& clip, RECT r, uint32_t pixel);

}  // namespace tx::gdi
