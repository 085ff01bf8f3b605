// Blits, pixels and the simple shapes GDI draws without anti-aliasing.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi/objects.h"

using namespace tx::gdi;

namespace {

// Draws by changing bitmap pixels directly. A call looks up its device context, converts logical
// coordinates with ToBitmap and limits its writes to the rectangles of Clip, which are in bitmap
// pixels. Blits combine source, destination and brush through ApplyRop or blend them by alpha,
// while shapes are broken down into brush fills, strips and pen dots. The selected pen, brush,
// bitmap and pen position live in the context's state, so they carry over from one call to the
// next.
bool InClip(const std::vector<RECT>& clip, LONG x, LONG y) {
  for (const RECT& c : clip)
    if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) return true;
  return false;
}

uint32_t ApplyRop(DWORD rop, uint32_t src, uint32_t dst, uint32_t pattern) {
  // CAPTUREBLT is a modifier and not part of the operation, so it is masked off before the
  // comparison.
  switch (rop & ~CAPTUREBLT) {
    case SRCCOPY:
      return src;
    case SRCPAINT:
      return src | dst;
    case SRCAND:
      return src & dst;
    case SRCERASE_INVERTED:
      return dst & ~src;
    case SRCINVERT:
      return src ^ dst;
    case NOTSRCCOPY:
      // The mask keeps the fourth byte at zero after inverting: 0x00FF0000 becomes 0x0000FFFF.
      return ~src & 0x00FFFFFF;
    case DSTINVERT:
      return ~dst & 0x00FFFFFF;
    case PATCOPY:
      return pattern;
    case BLACKNESS:
      return 0;
    case WHITENESS:
      return 0x00FFFFFF;
    default:
      return src;
  }
}

// Must agree with ApplyRop: an operation listed here ignores src there. Any other code counts as
// needing a source, including unknown ones, which ApplyRop treats as a copy.
bool NeedsSource(DWORD rop) {
  DWORD r = rop & ~CAPTUREBLT;
  return r != PATCOPY && r != BLACKNESS && r != WHITENESS && r != DSTINVERT;
}

uint32_t BrushPixel(const DC& d) {
  // Without a selected brush the pattern is black. Only the brush's colour is used here, not its
  // hatch.
  return d.s.brush ? ColourToPixel(d.s.brush->colour) : 0;
}

// A copy of the source pixels a blit reads, so that overlapping blits within one bitmap work.
struct SourceCopy {
  // The area in source bitmap coordinates after clipping to the bitmap, so it may be smaller than
  // what was asked for, or empty.
  int x0, y0, w, h;
  std::vector<uint32_t> px;
  bool Has(int x, int y) const { return x >= x0 && y >= y0 && x < x0 + w && y < y0 + h; }
  // Has no bounds check. Call Has first unless the rectangle is known to lie wholly inside the
  // bitmap.
  uint32_t At(int x, int y) const { return px[static_cast<size_t>(y - y0) * w + (x - x0)]; }
};

SourceCopy CopySource(const Bitmap& b, int x, int y, int w, int h) {
  SourceCopy s;
  s.x0 = std::max(0, x);
  s.y0 = std::max(0, y);
  // For x = -5 and w = 20 on a bitmap 100 wide, x0 is 0 and 15 columns remain. For x = 120 the
  // difference is negative and becomes 0.
  s.w = std::max(0, std::min(b.width, x + w) - s.x0);
  s.h = std::max(0, std::min(b.height, y + h) - s.y0);
  s.px.resize(static_cast<size_t>(s.w) * s.h);
  for (int j = 0; j < s.h; ++j)
    for (int i = 0; i < s.w; ++i) s.px[static_cast<size_t>(j) * s.w + i] = b.Get(s.x0 + i, s.y0 + j);
  return s;
}

void PutPixel(Bitmap& b, const std::vector<RECT>& clip, LONG x, LONG y, uint32_t v) {
  if (InClip(clip, x, y)) b.Set(x, y, v);
}

void FillLogical(DC& d, RECT r, uint32_t pixel) {
  // Both corners are converted separately, so r is in logical units while the fill works in bitmap
  // pixels.
  POINT a = d.ToBitmap(r.left, r.top), z = d.ToBitmap(r.right, r.bottom);
  FillPixels(*d.s.bitmap, d.Clip(), {a.x, a.y, z.x, z.y}, pixel);
}

void FillWithBrush(DC& d, RECT r, const Brush& brush) {
  if (brush.style == BS_NULL) return;
  if (brush.style != BS_HATCHED) {
    FillLogical(d, r, ColourToPixel(brush.colour));
    return;
  }
  std::vector<RECT> clip = d.Clip();
  uint32_t fg = ColourToPixel(brush.colour), bg = ColourToPixel(d.s.bkColour);
  for (LONG y = r.top; y < r.bottom; ++y) {
    for (LONG x = r.left; x < r.right; ++x) {
      POINT p = d.ToBitmap(x, y);
      // The 8 by 8 hatch is anchored to the bitmap and not to the rectangle, so neighbouring fills
      // join without a seam. The mask also works for negative positions: -1 gives 7.
      int u = p.x & 7, v = p.y & 7;
      bool on = false;
      switch (brush.hatch) {
        case HS_HORIZONTAL:
          on = v == 0;
          break;
        case HS_VERTICAL:
          on = u == 0;
          break;
        case HS_FDIAGONAL:
          on = u == v;
          break;
        case HS_BDIAGONAL:
          on = u == 7 - v;
          break;
        case HS_CROSS:
          on = u == 0 || v == 0;
          break;
        // Both diagonals together, for HS_DIAGCROSS and any hatch value not listed above.
        default:
          on = u == v || u == 7 - v;
          break;
      }
      if (on)
        PutPixel(*d.s.bitmap, clip, p.x, p.y, fg);
      else if (d.s.bkMode == OPAQUE)
        PutPixel(*d.s.bitmap, clip, p.x, p.y, bg);
    }
  }
}

// A pen dot: a square of the pen's width centred on the point.
void PenDot(DC& d, const std::vector<RECT>& clip, LONG x, LONG y, int width, uint32_t v) {
  POINT p = d.ToBitmap(x, y);
  // An odd width is centred and an even one leans right and down: 3 covers -1 to 1, and 4 covers
  // -1 to 2. Widths 0 and 1 both give a single pixel.
  int lo = -(width - 1) / 2, hi = width / 2;
  for (int j = lo; j <= hi; ++j)
    for (int i = lo; i <= hi; ++i) PutPixel(*d.s.bitmap, clip, p.x + i, p.y + j, v);
}

void PenLine(DC& d, POINT from, POINT to) {
  // A missing bitmap is tested here too, because LineTo calls this without checking.
  if (!d.s.pen || d.s.pen->style == PS_NULL || !d.s.bitmap) return;
  std::vector<RECT> clip = d.Clip();
  uint32_t v = ColourToPixel(d.s.pen->colour);
  int width = d.s.pen->width;
  // Bresenham; GDI leaves the last point out.
  LONG x = from.x, y = from.y;
  LONG dx = std::abs(to.x - from.x), dy = -std::abs(to.y - from.y);
  int sx = from.x < to.x ? 1 : -1, sy = from.y < to.y ? 1 : -1;
  // From (0,0) to (3,1), dx is 3, dy is -1 and err starts at 2. The dots fall on (0,0), (1,0) and
  // (2,1), and the loop ends on reaching (3,1) without drawing it. Equal end points draw nothing.
  LONG err = dx + dy;
  while (x != to.x || y != to.y) {
    PenDot(d, clip, x, y, width, v);
    LONG e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

}  // namespace

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
  auto d = GetDC(dst);
  if (!d || !d->s.bitmap) return FALSE;
  // An empty or negative extent draws nothing and counts as success; mirroring is left to
  // StretchBlt.
  if (width <= 0 || height <= 0) return TRUE;
  std::shared_ptr<DC> s;
  // The source context is looked up only when the operation reads it, which is why PatBlt can pass
  // null.
  if (NeedsSource(rop)) {
    s = GetDC(src);
    if (!s || !s->s.bitmap) return FALSE;
  }
  POINT dp = d->ToBitmap(x, y);
  POINT sp = s ? s->ToBitmap(srcX, srcY) : POINT{0, 0};
  Bitmap& db = *d->s.bitmap;
  SourceCopy copy;
  // Rows can be copied as they are only for a plain copy between two different bitmaps that both
  // hold 4 bytes a pixel. Within one bitmap, memcpy could overlap and rows could be overwritten
  // before they are read.
  bool direct = s && s->s.bitmap.get() != &db && (rop & ~CAPTUREBLT) == SRCCOPY &&
                s->s.bitmap->storeBytes == 4 && db.storeBytes == 4;
  if (s && !direct) copy = CopySource(*s->s.bitmap, sp.x, sp.y, width, height);
  uint32_t pattern = BrushPixel(*d);
  for (const RECT& c : IntersectRects(d->Clip(), {dp.x, dp.y, dp.x + width, dp.y + height})) {
    for (LONG ty = c.top; ty < c.bottom; ++ty) {
      LONG syy = sp.y + (ty - dp.y);
      if (direct) {
        const Bitmap& sb = *s->s.bitmap;
        // Destination pixels whose source lies outside its bitmap keep their old value, on this
        // path and on the slower one below.
        if (syy < 0 || syy >= sb.height) continue;
        // sx0 is the source column that belongs to c.left. If c.left is 10 and sx0 is -5, copying
        // starts at 15. If sx0 is 90 in a source 100 wide, it stops at 20.
        LONG sx0 = sp.x + (c.left - dp.x);
        LONG from = std::max<LONG>(c.left, c.left - sx0),
             to = std::min<LONG>(c.right, c.left + (sb.width - sx0));
        if (from >= to) continue;
        std::memcpy(db.Row(ty) + from * 4, sb.Row(syy) + (sx0 + (from - c.left)) * 4,
                    static_cast<size_t>(to - from) * 4);
        continue;
      }
      for (LONG tx = c.left; tx < c.right; ++tx) {
        LONG sxx = sp.x + (tx - dp.x);
        uint32_t sv = 0;
        if (s) {
          if (!copy.Has(sxx, syy)) continue;
          sv = copy.At(sxx, syy);
        }
        db.Set(tx, ty, ApplyRop(rop, sv, db.Get(tx, ty), pattern));
      }
    }
  }
  return TRUE;
}

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, DWORD rop) {
  // Equal sizes need no scaling, so BitBlt does the work and its direct row copy can apply.
  if (width == srcWidth && height == srcHeight && width > 0 && height > 0)
    return BitBlt(dst, x, y, width, height, src, srcX, srcY, rop);
  auto d = GetDC(dst);
  auto s = GetDC(src);
  if (!d || !d->s.bitmap || !s || !s->s.bitmap) return FALSE;
  if (width == 0 || height == 0 || srcWidth == 0 || srcHeight == 0) return FALSE;
  // Negative extents mirror; the nearest source pixel is taken (COLORONCOLOR and every mode).
  bool mirrorX = (width < 0) != (srcWidth < 0), mirrorY = (height < 0) != (srcHeight < 0);
  int w = std::abs(width), h = std::abs(height), sw = std::abs(srcWidth), sh = std::abs(srcHeight);
  // The origin moves to the left edge of the area: x = 50 with width -20 becomes x = 30 with w =
  // 20. The next three lines do the same for the other extents.
  if (width < 0) x -= w;
  if (height < 0) y -= h;
  if (srcWidth < 0) srcX -= sw;
  if (srcHeight < 0) srcY -= sh;
  POINT dp = d->ToBitmap(x, y), sp = s->ToBitmap(srcX, srcY);
  SourceCopy copy = CopySource(*s->s.bitmap, sp.x, sp.y, sw, sh);
  Bitmap& db = *d->s.bitmap;
  uint32_t pattern = BrushPixel(*d);
  for (const RECT& c : IntersectRects(d->Clip(), {dp.x, dp.y, dp.x + w, dp.y + h})) {
    for (LONG ty = c.top; ty < c.bottom; ++ty) {
      int64_t j = ty - dp.y;
      // Maps the centre of the destination row to a source row. Stretching 2 rows to 4 gives 0, 0,
      // 1, 1, and shrinking 4 to 2 picks rows 1 and 3. The result stays within 0 to sh - 1.
      int64_t v = (2 * j + 1) * sh / (2 * h);
      if (mirrorY) v = sh - 1 - v;
      for (LONG tx = c.left; tx < c.right; ++tx) {
        int64_t i = tx - dp.x;
        int64_t u = (2 * i + 1) * sw / (2 * w);
        if (mirrorX) u = sw - 1 - u;
        LONG sxx = sp.x + static_cast<LONG>(u), syy = sp.y + static_cast<LONG>(v);
        if (!copy.Has(sxx, syy)) continue;
        db.Set(tx, ty, ApplyRop(rop, copy.At(sxx, syy), db.Get(tx, ty), pattern));
      }
    }
  }
  return TRUE;
}

BOOL AlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, BLENDFUNCTION blend) {
  auto d = GetDC(dst);
  auto s = GetDC(src);
  if (!d || !d->s.bitmap || !s || !s->s.bitmap) return FALSE;
  // Negative extents are refused, as this call has no mirroring.
  if (width < 0 || height < 0 || srcWidth < 0 || srcHeight < 0 || blend.BlendOp != AC_SRC_OVER) return FALSE;
  if (width == 0 || height == 0) return TRUE;
  POINT dp = d->ToBitmap(x, y), sp = s->ToBitmap(srcX, srcY);
  const Bitmap& sb = *s->s.bitmap;
  // Windows refuses a source rectangle that leaves the source bitmap.
  if (sp.x < 0 || sp.y < 0 || sp.x + srcWidth > sb.width || sp.y + srcHeight > sb.height) return FALSE;
  if (srcWidth == 0 || srcHeight == 0) return TRUE;
  Bitmap& db = *d->s.bitmap;
  // Only a blend within one bitmap reads from a copy; any other reads the source in place.
  const bool bSameBitmap = &sb == &db;
  SourceCopy copy;
  // The bounds test above guarantees that the copy covers the whole source rectangle, so At is
  // used below without Has.
  if (bSameBitmap) copy = CopySource(sb, sp.x, sp.y, srcWidth, srcHeight);
  const uint32_t k = blend.SourceConstantAlpha;
  // Per-pixel alpha needs a stored fourth byte; for a 24-bit source the flag is ignored and only
  // the constant alpha counts.
  const bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) && sb.storeBytes == 4;
  const std::vector<RECT> parts = IntersectRects(d->Clip(), {dp.x, dp.y, dp.x + width, dp.y + height});
  if (parts.empty()) return TRUE;
  // The source column of each destination column, worked out once rather than per pixel.
  const RECT bounds = BoundsOf(parts);
  // The table starts at bounds.left rather than dp.x, so each lookup must subtract the same
  // offset.
  std::vector<LONG> columns(static_cast<size_t>(bounds.right - bounds.left));
  for (LONG tx = bounds.left; tx < bounds.right; ++tx) {
    columns[static_cast<size_t>(tx - bounds.left)] =
        sp.x + static_cast<LONG>((2 * int64_t{tx - dp.x} + 1) * srcWidth / (2 * int64_t{width}));
  }
  for (const RECT& c : parts) {
    for (LONG ty = c.top; ty < c.bottom; ++ty) {
      LONG syy = sp.y + static_cast<LONG>((2 * int64_t{ty - dp.y} + 1) * srcHeight / (2 * int64_t{height}));
      const BYTE* pSourceRow = bSameBitmap ? nullptr : sb.Row(syy);
      BYTE* pTarget = db.Row(ty) + static_cast<ptrdiff_t>(c.left) * db.storeBytes;
      for (LONG tx = c.left; tx < c.right; ++tx, pTarget += db.storeBytes) {
        LONG sxx = columns[static_cast<size_t>(tx - bounds.left)];
        uint32_t sv;
        if (bSameBitmap) {
          sv = copy.At(sxx, syy);
        } else {
          const BYTE* p = pSourceRow + static_cast<ptrdiff_t>(sxx) * sb.storeBytes;
          sv = p[0] | (p[1] << 8) | (p[2] << 16) | (sb.storeBytes == 4 ? static_cast<uint32_t>(p[3]) << 24 : 0u);
        }
        const uint32_t dv = pTarget[0] | (pTarget[1] << 8) | (pTarget[2] << 16) |
                            (db.storeBytes == 4 ? static_cast<uint32_t>(pTarget[3]) << 24 : 0u);
        // Source premultiplied: dst = src * k + dst * (1 - srcAlpha * k).
        uint32_t sa = perPixel ? ((sv >> 24) * k + 127) / 255 : k;
        uint32_t out = 0;
        if (sa == 255 && k == 255) {
          // An opaque source pixel at full strength is the result, whatever lies beneath.
          out = sv | 0xFF000000u;
        } else {
          for (int shift = 0; shift < 32; shift += 8) {
            uint32_t sc = (sv >> shift) & 0xFF, dc = (dv >> shift) & 0xFF;
            // Without per-pixel alpha the source's fourth byte has no meaning, so the source
            // counts as opaque in that channel.
            if (!perPixel && shift == 24) sc = 0xFF;
            // Adding 127 rounds to the nearest value. With sc = 100, k = 255, dc = 200 and sa =
            // 128, the parts are 100 and 100, giving 200.
            uint32_t v = (sc * k + 127) / 255 + (dc * (255 - sa) + 127) / 255;
            // A colour larger than its alpha, which isn't truly premultiplied, can push the sum
            // past 255. The clamp keeps it from spilling into the next channel.
            out |= std::min<uint32_t>(v, 255) << shift;
          }
        }
        pTarget[0] = static_cast<BYTE>(out);
        pTarget[1] = static_cast<BYTE>(out >> 8);
        pTarget[2] = static_cast<BYTE>(out >> 16);
        // A 24-bit target has no fourth byte; writing one would overwrite the next pixel's first
        // byte.
        if (db.storeBytes == 4) pTarget[3] = static_cast<BYTE>(out >> 24);
      }
    }
  }
  return TRUE;
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  // Meant for operations that need no source, such as PATCOPY or DSTINVERT, since none is
  // supplied.
  return BitBlt(dc, x, y, width, height, nullptr, 0, 0, rop);
}

COLORREF GetPixel(HDC dc, int x, int y) {
  auto d = GetDC(dc);
  if (!d || !d->s.bitmap) return CLR_INVALID;
  POINT p = d->ToBitmap(x, y);
  // A point outside the clip region can't be read, just as SetPixel can't write it.
  if (!InClip(d->Clip(), p.x, p.y)) return CLR_INVALID;
  return PixelToColour(d->s.bitmap->Get(p.x, p.y));
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
  auto d = GetDC(dc);
  if (!d || !d->s.bitmap) return CLR_INVALID;
  POINT p = d->ToBitmap(x, y);
  if (!InClip(d->Clip(), p.x, p.y)) return CLR_INVALID;
  d->s.bitmap->Set(p.x, p.y, ColourToPixel(colour));
  // The top byte is cleared, so a successful result can't equal CLR_INVALID.
  return colour & 0x00FFFFFF;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  auto d = GetDC(dc);
  // The brush comes from the argument; the one selected in the context isn't used.
  auto b = Get<Brush>(brush, Kind::Brush);
  if (!d || !d->s.bitmap || !rect || !b) return 0;
  FillWithBrush(*d, *rect, *b);
  return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  auto d = GetDC(dc);
  auto b = Get<Brush>(brush, Kind::Brush);
  if (!d || !d->s.bitmap || !rect || !b) return 0;
  const RECT& r = *rect;
  // An empty rectangle has to stop here, because the strips below are always one unit thick and
  // would still be painted. It counts as success.
  if (r.right <= r.left || r.bottom <= r.top) return 1;
  FillWithBrush(*d, {r.left, r.top, r.right, r.top + 1}, *b);
  FillWithBrush(*d, {r.left, r.bottom - 1, r.right, r.bottom}, *b);
  FillWithBrush(*d, {r.left, r.top, r.left + 1, r.bottom}, *b);
  FillWithBrush(*d, {r.right - 1, r.top, r.right, r.bottom}, *b);
  return 1;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  auto d = GetDC(dc);
  if (!d || !d->s.bitmap) return FALSE;
  // The corners may come in any order; the insets below rely on left <= right and top <= bottom.
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  // A missing or null pen has thickness 0, so the brush then fills the area right up to its edges.
  int pw = (d->s.pen && d->s.pen->style != PS_NULL) ? d->s.pen->width : 0;
  // The fill stays inside the outline: from 0 to 10 with a pen of 2, the brush covers 2 to 8.
  if (d->s.brush) FillWithBrush(*d, {left + pw, top + pw, right - pw, bottom - pw}, *d->s.brush);
  if (pw > 0) {
    uint32_t v = ColourToPixel(d->s.pen->colour);
    FillLogical(*d, {left, top, right, top + pw}, v);
    FillLogical(*d, {left, bottom - pw, right, bottom}, v);
    FillLogical(*d, {left, top, left + pw, bottom}, v);
    FillLogical(*d, {right - pw, top, right, bottom}, v);
  }
  return TRUE;
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
  auto d = GetDC(dc);
  if (!d || !d->s.bitmap) return FALSE;
  int pw = (d->s.pen && d->s.pen->style != PS_NULL) ? d->s.pen->width : 0;
  HRGN outer = CreateEllipticRgn(left, top, right, bottom);
  // The outline is the outer ellipse minus this one, which is inset by the pen's width on each
  // side.
  HRGN inner = CreateEllipticRgn(left + pw, top + pw, right - pw, bottom - pw);
  std::vector<RECT> in = GetRegionRects(inner), out = GetRegionRects(outer);
  if (d->s.brush)
    for (const RECT& r : in) FillWithBrush(*d, r, *d->s.brush);
  if (pw > 0)
    for (const RECT& r : CombineRects(out, in, RGN_DIFF)) FillLogical(*d, r, ColourToPixel(d->s.pen->colour));
  // Both regions were created here and must be deleted here; the rectangles in use are separate
  // copies.
  DeleteObject(outer);
  DeleteObject(inner);
  return TRUE;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
  auto d = GetDC(dc);
  if (!d) return FALSE;
  if (previous) *previous = d->s.pen_pos;
  d->s.pen_pos = {x, y};
  return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
  auto d = GetDC(dc);
  if (!d) return FALSE;
  // The end point is left undrawn but becomes the new position, so a following LineTo starts on it
  // and joined lines have no gap.
  PenLine(*d, d->s.pen_pos, {x, y});
  d->s.pen_pos = {x, y};
  return TRUE;
}

BOOL Polygon(HDC dc, const POINT* points, int count) {
  auto d = GetDC(dc);
  if (!d || !d->s.bitmap || !points || count < 2) return FALSE;
  // Alternate fill: spans between pairs of edge crossings at each row's centre.
  if (d->s.brush && d->s.brush->style != BS_NULL) {
    LONG top = points[0].y, bottom = points[0].y;
    for (int i = 0; i < count; ++i) {
      top = std::min(top, points[i].y);
      bottom = std::max(bottom, points[i].y);
    }
    for (LONG y = top; y < bottom; ++y) {
      // Vertices have whole coordinates, so a row's centre never passes through one and each
      // crossing belongs to a single edge.
      double cy = y + 0.5;
      std::vector<double> xs;
      for (int i = 0; i < count; ++i) {
        // The modulo joins the last point to the first, so callers needn't repeat it.
        POINT a = points[i], b = points[(i + 1) % count];
        // Both ends on the same side means no crossing. This also drops horizontal edges, which
        // would divide by zero in the next line.
        if ((a.y <= cy) == (b.y <= cy)) continue;
        // For the edge from (0,0) to (4,8), row 3 has its centre at 3.5 and crosses at x = 1.75,
        // which is later rounded to 2.
        xs.push_back(a.x + (cy - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y));
      }
      std::sort(xs.begin(), xs.end());
      for (size_t k = 0; k + 1 < xs.size(); k += 2)
        FillWithBrush(
            *d, {static_cast<LONG>(std::lround(xs[k])), y, static_cast<LONG>(std::lround(xs[k + 1])), y + 1},
            *d->s.brush);
    }
  }
  // The outline comes after the fill so that it lies on top. Each line omits its last point, which
  // the next one draws as its first.
  for (int i = 0; i < count; ++i) PenLine(*d, points[i], points[(i + 1) % count]);
  return TRUE;
}
