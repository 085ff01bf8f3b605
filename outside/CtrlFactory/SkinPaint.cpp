/*
 * Holds the bitmap work behind the skinned controls. The drawing functions select the bitmap into
 * a temporary memory DC, copy or blend it and undo the selection; FitCells instead reads the
 * pixels directly and writes a new bitmap. Faces hold their cells side by side in equal widths, so
 * a cell is found by its index times the cell width.
 */
#include "outside/CtrlFactory/SkinPaint.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace skinpaint {

namespace {

void Blend(HDC dc, HDC source, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh, BYTE opacity = 255) {
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  // AC_SRC_ALPHA takes the source's colours as already multiplied by their alpha; opacity then
  // scales the whole.
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, opacity, AC_SRC_ALPHA};
  AlphaBlend(dc, dx, dy, dw, dh, source, sx, sy, sw, sh, blend);
}

// Pixels of a 32-bit section, rows top first.
bool ReadPixels(HBITMAP bitmap, int* w, int* h, std::vector<uint32_t>* out) {
  DIBSECTION ds = {};
  // Only a DIB section fills the whole structure; for other bitmaps GetObjectW returns a smaller
  // size, and they are refused.
  if (GetObjectW(bitmap, sizeof ds, &ds) != static_cast<int>(sizeof ds) || !ds.dsBm.bmBits ||
      ds.dsBm.bmBitsPixel != 32) {
    return false;
  }
  *w = ds.dsBm.bmWidth;
  *h = ds.dsBm.bmHeight;
  // A positive height means that the last row is stored first: with 4 rows, row 0 is read from
  // stored row 3.
  bool bottomUp = ds.dsBmih.biHeight > 0;
  out->resize(static_cast<size_t>(*w) * *h);
  for (int y = 0; y < *h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const BYTE*>(ds.dsBm.bmBits) +
                                                        static_cast<size_t>(bottomUp ? *h - 1 - y : y) *
                                                            ds.dsBm.bmWidthBytes);
    std::copy(row, row + *w, out->begin() + static_cast<size_t>(y) * *w);
  }
  return true;
}

// Mixes the four pixels around (fx, fy), channel by channel; fx = 1.25 takes three quarters of
// column 1 and one quarter of column 2. Coordinates are relative to the cell starting at column x0
// and are clamped to it, so that a neighbouring cell never bleeds into the edge. stride counts
// pixels, not bytes.
uint32_t Sample(const std::vector<uint32_t>& px, int stride, float fx, float fy, int x0, int cw, int ch) {
  fx = std::clamp(fx, 0.0f, static_cast<float>(cw - 1));
  fy = std::clamp(fy, 0.0f, static_cast<float>(ch - 1));
  int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  int jx = std::min(ix + 1, cw - 1), jy = std::min(iy + 1, ch - 1);
  float ax = fx - ix, ay = fy - iy;
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) {
    auto c = [&](int x, int y) {
      return static_cast<float>((px[static_cast<size_t>(y) * stride + x0 + x] >> s) & 0xFF);
    };
    float top = c(ix, iy) * (1 - ax) + c(jx, iy) * ax;
    float bottom = c(ix, jy) * (1 - ax) + c(jx, jy) * ax;
    out |= static_cast<uint32_t>(top * (1 - ay) + bottom * ay + 0.5f) << s;
  }
  return out;
}

}  // namespace

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP bm = {};
  if (!bitmap || !GetObjectW(bitmap, sizeof bm, &bm)) return {0, 0};
  return {bm.bmWidth, bm.bmHeight};
}

void DrawParentBackdrop(const CWnd* control, HDC dc, HBITMAP background) {
  CWnd* parent = control->GetParent();
  if (!background || !parent) return;
  CRect rect;
  control->GetWindowRect(&rect);
  // In the parent's client coordinates the control's corner is also the place to copy from, as the
  // background is taken to start at the client origin, unscaled.
  parent->ScreenToClient(&rect);
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, background);
  BitBlt(dc, 0, 0, rect.Width(), rect.Height(), memory, rect.left, rect.top, SRCCOPY);
  // A bitmap can be selected into only one DC at a time, so it must be released for the next
  // drawing.
  SelectObject(memory, old);
  DeleteDC(memory);
}

void DrawCell(HDC dc, HBITMAP face, int cells, int index, const RECT& dst) {
  SIZE size = BitmapSize(face);
  cells = std::max(1, cells);
  int cw = size.cx / cells, ch = size.cy;
  if (cw <= 0 || ch <= 0) return;
  index = std::clamp(index, 0, cells - 1);
  int sx = index * cw;
  int dw = dst.right - dst.left, dh = dst.bottom - dst.top;
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, face);
  // A cell of 60 x 20 drawn 100 wide has caps of 10: both ends keep their width and the middle 40
  // columns stretch to 80. Below 20 wide the caps would overlap, so the cell is scaled as a whole.
  if (dw == cw || dw < 2 * std::min(ch / 2, cw / 2)) {
    Blend(dc, memory, dst.left, dst.top, dw, dh, sx, 0, cw, ch);
  } else {
    int cap = std::min(ch / 2, cw / 2);
    Blend(dc, memory, dst.left, dst.top, cap, dh, sx, 0, cap, ch);
    Blend(dc, memory, dst.left + cap, dst.top, dw - 2 * cap, dh, sx + cap, 0, cw - 2 * cap, ch);
    Blend(dc, memory, dst.right - cap, dst.top, cap, dh, sx + cw - cap, 0, cap, ch);
  }
  SelectObject(memory, old);
  DeleteDC(memory);
}

void DrawPicture(HDC dc, HBITMAP picture, int x, int y, BYTE opacity) {
  SIZE size = BitmapSize(picture);
  if (size.cx <= 0) return;
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, picture);
  Blend(dc, memory, x, y, size.cx, size.cy, 0, 0, size.cx, size.cy, opacity);
  SelectObject(memory, old);
  DeleteDC(memory);
}

HBITMAP FitCells(HBITMAP source, int cells, int w, int h) {
  int sw = 0, sh = 0;
  std::vector<uint32_t> px;
  cells = std::max(1, cells);
  if (w <= 0 || h <= 0 || !ReadPixels(source, &sw, &sh, &px)) return nullptr;
  // Columns left over by the division are ignored: 62 columns in 3 cells make cells of 20.
  // DrawCell divides in the same way.
  int cw = sw / cells;
  if (cw <= 0 || sh <= 0) return nullptr;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w * cells;
  // A negative height stores the top row first, so the loops below can index rows directly.
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP out = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!out) return nullptr;
  auto* dst = static_cast<uint32_t*>(bits);
  // Source pixels per target pixel. The half-pixel shifts below align pixel centres: shrinking 20
  // columns to 10 samples x = 0 at 0.5, midway between the first two columns.
  float kx = static_cast<float>(cw) / w, ky = static_cast<float>(sh) / h;
  for (int c = 0; c < cells; ++c) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        dst[static_cast<size_t>(y) * w * cells + c * w + x] =
            Sample(px, sw, (x + 0.5f) * kx - 0.5f, (y + 0.5f) * ky - 0.5f, c * cw, cw, sh);
      }
    }
  }
  return out;
}

}  // namespace skinpaint
