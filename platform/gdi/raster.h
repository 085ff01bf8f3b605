// Inside the GDI area: drawing through coverage masks. cairo renders shapes and glyphs into an
// 8-bit mask; the mask is then composited onto pixels in their own convention (straight alpha,
// opaque or GDI's zeroed fourth byte), so cairo's premultiplied form never reaches a bitmap.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <cairo/cairo.h>

#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"

namespace tx::gdi {

enum class AlphaMode {
  Straight,  // 32-bit ARGB, straight alpha
  Opaque,    // 32-bit RGB: the fourth byte becomes 255
  Zero,      // GDI on a 32-bit bitmap: the fourth byte becomes 0
  None,      // 24-bit
};

struct Canvas {
  BYTE* row0 = nullptr;  // the top row
  ptrdiff_t stride = 0;  // may be negative (bottom-up memory)
  int width = 0;
  int height = 0;
  int bytes = 4;
  AlphaMode alpha = AlphaMode::Straight;
  std::vector<RECT> clip;  // canvas coordinates

  BYTE* Row(int y) const { return row0 + y * stride; }
  uint32_t Get(int x, int y) const;
  void Set(int x, int y, uint32_t v);
};

// A DC's bitmap with its clip; canvas coordinates are bitmap coordinates.
Canvas CanvasOf(DC& dc, AlphaMode mode = AlphaMode::Zero);

struct Mask {
  int x0 = 0, y0 = 0, w = 0, h = 0, stride = 0;
  std::vector<uint8_t> a;
};

Mask MakeMask(RECT area);
// Draws into the mask with cairo; the context's origin is the mask's top-left corner.
void Rasterize(Mask& mask, bool antialias, const std::function<void(cairo_t*)>& draw);
// Paints a straight ARGB colour through the mask; copy replaces (SourceCopy) instead of blending.
void Composite(Canvas& canvas, const Mask& mask, uint32_t argb, bool copy);

struct LaidLine {
  std::u32string text;
  double width = 0;
};

// Breaks text into lines: hard breaks unless singleLine, words wrapped at maxWidth when wrap
// (a word wider than a line is broken between characters when breakWords), and with ellipsis
// a line that does not fit ends in "...".
std::vector<LaidLine> LayoutText(const SizedFont& font, const std::u32string& text, double maxWidth,
                                 bool wrap, bool singleLine, bool ellipsis, bool breakWords);
double TextWidth(const SizedFont& font, const std::u32string& text);
// Renders a line with its left end at x and its baseline at y (mask coordinates).
void DrawLine(Mask& mask, const SizedFont& font, const std::u32string& text, double x, double baseline);

std::u32string ToUtf32(const char16_t* text, int count);

// The DC's selected font at its size.
SizedFont SizedFontOf(const LOGFONTW& log);

}  // namespace tx::gdi
