// GDI+ graphics on images and DCs, fonts and strings. Shapes and glyphs are rendered by cairo
// into coverage masks; pictures are drawn by cairo on a premultiplied copy of the area they
// touch, and only the pixels they change go back, so straight alpha elsewhere stays exact.
#include <algorithm>
#include <cmath>

#include "platform/gdi/gdiplus_internal.h"
#include "platform/gdi/raster.h"

using namespace Gdiplus;
using tx::gdi::AlphaMode;
using tx::gdi::Canvas;
using tx::gdi::Mask;

// Draws rectangles, ellipses, lines, pictures and text onto an image's pixels or the bitmap of a
// device context, and keeps the pens, font collections and fonts that the drawing uses. A drawing
// method checks its arguments, resolves its target afresh through TX_TARGET, which also applies
// the clip and builds the matrix, and then limits its work to a box of canvas pixels. Shapes go on
// through PaintShape and text through LayoutString, both ending in a mask that Composite colours;
// pictures take their own route through two cairo surfaces. The transform, clip and mode members
// are state shared by successive calls, so they must be set before the drawing they should affect.
struct Graphics::Target {
  Canvas canvas;
  POINT offset{0, 0};  // the graphics' (0, 0) on the canvas
  bool ok = false;
};

namespace {

// Finds where to draw: the device context wins if both are given, and a result with ok still false
// means there is nothing to draw on. The caller must test ok before it uses the canvas.
Graphics::Target Resolve(HDC dc, Image* image) {
  Graphics::Target t;
  if (dc) {
    auto d = tx::gdi::GetDC(dc);
    // A device context without a bitmap has no pixels, so t goes back with ok false.
    if (!d || !d->s.bitmap) return t;
    t.canvas = tx::gdi::CanvasOf(*d, AlphaMode::Opaque);
    t.offset = d->ToBitmap(0, 0);
    t.ok = true;
    return t;
  }
  if (!image || !image->pixels()) return t;
  const Image::Pixels& p = *image->pixels();
  // The canvas points straight into the image's own pixels, so drawing changes the image itself
  // and the canvas must not outlive them.
  t.canvas.row0 = p.scan0;
  t.canvas.stride = p.stride;
  t.canvas.width = p.width;
  t.canvas.height = p.height;
  t.canvas.bytes = p.Bytes();
  // Two formats have no usable alpha: 24 bit pixels have no such byte, and 32 bit RGB counts as
  // opaque. The remaining formats are handled as straight alpha, which decides how DrawImage reads
  // and writes them.
  t.canvas.alpha = p.format == PixelFormat24bppRGB   ? AlphaMode::None
                   : p.format == PixelFormat32bppRGB ? AlphaMode::Opaque
                                                     : AlphaMode::Straight;
  t.canvas.clip = {{0, 0, p.width, p.height}};
  t.ok = true;
  return t;
}

// Straight ARGB to premultiplied, each channel times alpha over 255 rounded down.
inline uint32_t Premultiplied(uint32_t v) {
  // For example 0x80FF4000 has alpha 128, so 255 becomes 128 and 64 becomes 32, which gives
  // 0x80802000.
  const uint32_t a = v >> 24;
  if (a == 255) return v;
  return (a << 24) | ((((v >> 16) & 0xFF) * a / 255) << 16) | ((((v >> 8) & 0xFF) * a / 255) << 8) |
         ((v & 0xFF) * a / 255);
}

cairo_matrix_t MatrixOf(const REAL m[6], POINT offset) {
  cairo_matrix_t world, shift, out;
  // The six elements are in the order cairo wants: elements 0 and 1 say where the x axis goes, 2
  // and 3 where the y axis goes, and 4 and 5 are the translation.
  cairo_matrix_init(&world, m[0], m[1], m[2], m[3], m[4], m[5]);
  cairo_matrix_init_translate(&shift, offset.x, offset.y);
  cairo_matrix_multiply(&out, &world, &shift);  // world first, then onto the canvas
  return out;
}

// The canvas pixels that a box in world units may touch, inside the clip.
RECT DeviceBox(const cairo_matrix_t& m, double x0, double y0, double x1, double y1, double grow,
               const Canvas& c) {
  // All four corners are transformed, because a rotation can make any of them the outermost one.
  // Taking minimum and maximum afterwards also sorts the edges when a size or a scale is negative.
  double xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
  double l = 1e18, t = 1e18, r = -1e18, b = -1e18;
  // NaN has to be tracked apart from the extent: std::min and std::max keep their first argument
  // when the second is NaN, so the bad corner would simply drop out of l, t, r and b.
  bool bNumbers = !std::isnan(grow);
  for (int i = 0; i < 4; ++i) {
    double x = xs[i], y = ys[i];
    cairo_matrix_transform_point(&m, &x, &y);
    bNumbers = bNumbers && !std::isnan(x) && !std::isnan(y);
    l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
  }
  // A shape with a coordinate that is not a number touches nothing; far or infinite edges are
  // held to just outside the canvas before they become integers.
  if (!bNumbers) return RECT{0, 0, 0, 0};
  // Converting a double that LONG cannot hold is undefined, so the clamp comes before the cast. On
  // a canvas 100 wide a right edge of 1e12 becomes 101, and the final minimum brings it to 100.
  auto edge = [](double v, double limit) { return static_cast<LONG>(std::clamp(v, -1.0, limit)); };
  // grow is added after the transform, so it counts canvas pixels and not world units. Rounding
  // goes outwards, to keep pixels that are partly covered.
  RECT box{edge(std::floor(l - grow), c.width + 1.0), edge(std::floor(t - grow), c.height + 1.0),
           edge(std::ceil(r + grow), c.width + 1.0), edge(std::ceil(b + grow), c.height + 1.0)};
  // This is the bounding box of the whole clip list, so the result may still hold pixels that lie
  // between the clip rectangles.
  RECT bounds = tx::gdi::BoundsOf(c.clip);
  // The result may be empty, with left at or beyond right. PaintShape and DrawImage test for that
  // before they allocate anything.
  return {std::max({box.left, bounds.left, LONG{0}}), std::max({box.top, bounds.top, LONG{0}}),
          std::min({box.right, bounds.right, static_cast<LONG>(c.width)}),
          std::min({box.bottom, bounds.bottom, static_cast<LONG>(c.height)})};
}

double PixelsOf(REAL size, Unit unit) {
  switch (unit) {
    case UnitPoint:
      return size * 96.0 / 72.0;
    case UnitInch:
      return size * 96.0;
    case UnitMillimeter:
      return size * 96.0 / 25.4;
    case UnitDocument:
      return size * 96.0 / 300.0;
    default:
      return size;
  }
}

}  // namespace

namespace Gdiplus {

// The target is resolved here just to report a bad device context early. The result is dropped,
// since each drawing call resolves again and so sees the bitmap that is selected at that time.
Graphics::Graphics(HDC dc) : m_dc(dc) {
  if (!Resolve(dc, nullptr).ok) m_last = InvalidParameter;
}

// The image is not owned: the destructor frees nothing, so the caller must keep the image alive
// for as long as this object draws on it.
Graphics::Graphics(Image* image) : m_image(image) {
  if (!image || !image->pixels()) m_last = InvalidParameter;
}

Graphics::~Graphics() = default;

Status Graphics::TranslateTransform(REAL dx, REAL dy, MatrixOrder order) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, m_elements[0], m_elements[1], m_elements[2], m_elements[3], m_elements[4],
                    m_elements[5]);
  if (order == MatrixOrderPrepend) {
    // Prepending makes the shift happen before the existing matrix, so it is scaled and rotated
    // with it. Under a scale of 2, a dx of 5 moves the origin by 10.
    cairo_matrix_translate(&m, dx, dy);
  } else {
    // Appending shifts the finished result, so a dx of 5 moves the origin by exactly 5 whatever
    // the scale.
    m.x0 += dx;
    m.y0 += dy;
  }
  m_elements[0] = static_cast<REAL>(m.xx), m_elements[1] = static_cast<REAL>(m.yx),
  m_elements[2] = static_cast<REAL>(m.xy);
  m_elements[3] = static_cast<REAL>(m.yy), m_elements[4] = static_cast<REAL>(m.x0),
  m_elements[5] = static_cast<REAL>(m.y0);
  return Ok;
}

Status Graphics::ScaleTransform(REAL sx, REAL sy, MatrixOrder order) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, m_elements[0], m_elements[1], m_elements[2], m_elements[3], m_elements[4],
                    m_elements[5]);
  if (order == MatrixOrderPrepend) {
    // A prepended scale leaves the translation as it was and changes just the axes.
    cairo_matrix_scale(&m, sx, sy);
  } else {
    cairo_matrix_t s;
    cairo_matrix_init_scale(&s, sx, sy);
    // An appended scale also multiplies the translation: an x0 of 10 with an sx of 2 becomes 20.
    // cairo allows the result to be one of the operands.
    cairo_matrix_multiply(&m, &m, &s);
  }
  m_elements[0] = static_cast<REAL>(m.xx), m_elements[1] = static_cast<REAL>(m.yx),
  m_elements[2] = static_cast<REAL>(m.xy);
  m_elements[3] = static_cast<REAL>(m.yy), m_elements[4] = static_cast<REAL>(m.x0),
  m_elements[5] = static_cast<REAL>(m.y0);
  return Ok;
}

Status Graphics::ResetTransform() {
  const REAL identity[6] = {1, 0, 0, 1, 0, 0};
  // Only the matrix is reset; a clip set earlier stays in force.
  std::copy(identity, identity + 6, m_elements);
  return Ok;
}

Status Graphics::SetClip(const Rect& rect) {
  m_clipped = true;
  // The rectangle is stored with the translation of this moment added, so later transform calls do
  // not move the clip. A new rectangle replaces the old one and is not intersected with it.
  m_clip = Rect(rect.X + static_cast<INT>(m_elements[4]), rect.Y + static_cast<INT>(m_elements[5]),
                rect.Width, rect.Height);
  return Ok;
}

Status Graphics::ResetClip() {
  // m_clip keeps its old numbers, which do not matter because TX_TARGET reads them only while
  // m_clipped is set.
  m_clipped = false;
  return Ok;
}

namespace {

struct Drawing {
  Graphics::Target target;
  cairo_matrix_t matrix;
};

}  // namespace

// Shapes: the path drawn by fill or stroke into a mask, then the colour through it.
static Status PaintShape(Graphics::Target t, const cairo_matrix_t& m, bool antialias, bool copy, ARGB colour,
                         RECT box, const std::function<void(cairo_t*)>& path) {
  // A shape that lies wholly outside the canvas or the clip counts as drawn, not as an error.
  if (box.left >= box.right || box.top >= box.bottom) return Ok;
  // The mask covers just the box, so memory and time follow the visible part of the shape and not
  // the size of the canvas.
  Mask mask = tx::gdi::MakeMask(box);
  tx::gdi::Rasterize(mask, antialias, [&](cairo_t* cr) {
    // cairo applies the last call first to a point: m takes world units to the canvas, then this
    // shift takes the canvas to the mask. With mask.x0 at 100, canvas column 103 falls on mask
    // column 3.
    cairo_translate(cr, -mask.x0, -mask.y0);
    cairo_transform(cr, &m);
    // The callback both builds the path and fills or strokes it, all in world units, so pen widths
    // go through the matrix as well.
    path(cr);
  });
  tx::gdi::Composite(t.canvas, mask, colour, copy);
  return Ok;
}

// Declares t and m in the calling method and may return from it, so it fits only Graphics methods
// that return Status and have no such names yet. The clip rectangle is moved by t.offset alone,
// because SetClip has already added the translation.
#define TX_TARGET()                                                                                         \
  Target t = Resolve(m_dc, m_image);                                                                        \
  if (!t.ok) return Set(InvalidParameter);                                                                  \
  if (m_clipped)                                                                                            \
    t.canvas.clip = tx::gdi::IntersectRects(                                                                \
        t.canvas.clip, {t.offset.x + m_clip.X, t.offset.y + m_clip.Y, t.offset.x + m_clip.X + m_clip.Width, \
                        t.offset.y + m_clip.Y + m_clip.Height});                                            \
  cairo_matrix_t m = MatrixOf(m_elements, t.offset)

static bool Smooth(SmoothingMode s) {
  return s == SmoothingModeAntiAlias || s == SmoothingModeHighQuality;
}

Status Graphics::Clear(const Color& colour) {
  TX_TARGET();
  (void)m;
  Mask mask = tx::gdi::MakeMask({0, 0, t.canvas.width, t.canvas.height});
  // Full coverage over the whole canvas leaves the clip as the only limit, and the transform plays
  // no part. Copying is asked for whatever the compositing mode, so the colour replaces the old
  // pixels and their alpha instead of blending with them.
  std::fill(mask.a.begin(), mask.a.end(), 255);
  tx::gdi::Composite(t.canvas, mask, colour.GetValue(), true);
  return Ok;
}

Status Graphics::FillRectangle(const Brush* brush, const RectF& r) {
  // Negative sizes are refused here, while a size of zero goes through and fills nothing. NaN
  // passes these comparisons, but DeviceBox then returns an empty box and the call ends with Ok.
  if (!brush || r.Width < 0 || r.Height < 0) return Set(InvalidParameter);
  TX_TARGET();
  // The extra pixel on each side leaves room for edges that cover a pixel partly.
  RECT box = DeviceBox(m, r.X, r.Y, r.X + r.Width, r.Y + r.Height, 1, t.canvas);
  return PaintShape(t, m, Smooth(m_smoothing), m_compositing == CompositingModeSourceCopy, brush->Argb(), box,
                    [&](cairo_t* cr) {
                      cairo_rectangle(cr, r.X, r.Y, r.Width, r.Height);
                      cairo_fill(cr);
                    });
}

Status Graphics::FillRectangle(const Brush* brush, const Rect& r) {
  return FillRectangle(brush, RectF(static_cast<REAL>(r.X), static_cast<REAL>(r.Y),
                                    static_cast<REAL>(r.Width), static_cast<REAL>(r.Height)));
}
Status Graphics::FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height) {
  return FillRectangle(brush, Rect(x, y, width, height));
}
Status Graphics::FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height) {
  return FillRectangle(brush, RectF(x, y, width, height));
}

static void Stroke(cairo_t* cr, const Pen* pen) {
  // The width is in the units of the matrix in force at cairo_stroke, so any scaling used just to
  // build the path must be undone before this runs.
  cairo_set_line_width(cr, std::max(pen->GetWidth(), 0.0f));
  // cairo has a single cap setting for both ends of a line, and the pen's start cap supplies it.
  cairo_set_line_cap(cr, pen->StartCap() == LineCapRound    ? CAIRO_LINE_CAP_ROUND
                         : pen->StartCap() == LineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                            : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, pen->Join() == LineJoinRound   ? CAIRO_LINE_JOIN_ROUND
                          : pen->Join() == LineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                         : CAIRO_LINE_JOIN_MITER);
  cairo_stroke(cr);
}

Status Graphics::DrawRectangle(const Pen* pen, REAL x, REAL y, REAL width, REAL height) {
  if (!pen) return Set(InvalidParameter);
  TX_TARGET();
  // A stroke is centred on the outline, with half its width outside, hence a larger margin than
  // for a fill. A negative width or height is accepted, as DeviceBox sorts the corners.
  RECT box = DeviceBox(m, x, y, x + width, y + height, pen->GetWidth() + 2, t.canvas);
  return PaintShape(t, m, Smooth(m_smoothing), m_compositing == CompositingModeSourceCopy, pen->Argb(), box,
                    [&](cairo_t* cr) {
                      cairo_rectangle(cr, x, y, width, height);
                      Stroke(cr, pen);
                    });
}

Status Graphics::DrawRectangle(const Pen* pen, const Rect& r) {
  return DrawRectangle(pen, static_cast<REAL>(r.X), static_cast<REAL>(r.Y), static_cast<REAL>(r.Width),
                       static_cast<REAL>(r.Height));
}

static void EllipsePath(cairo_t* cr, REAL x, REAL y, REAL w, REAL h) {
  // Scaling by zero would give a matrix that cannot be inverted and put the cairo context into an
  // error state. With no path added, the fill or stroke that follows draws nothing.
  if (w <= 0 || h <= 0) return;
  cairo_save(cr);
  // The ellipse is a unit circle moved and scaled: an x of 10 and a w of 20 put the centre at 20
  // with a radius of 10.
  cairo_translate(cr, x + w / 2.0, y + h / 2.0);
  cairo_scale(cr, w / 2.0, h / 2.0);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  // The path outlives the restore, but the scale does not. Otherwise Stroke would use a pen
  // stretched along with the circle, thicker along the longer axis.
  cairo_restore(cr);
}

Status Graphics::FillEllipse(const Brush* brush, REAL x, REAL y, REAL width, REAL height) {
  if (!brush) return Set(InvalidParameter);
  TX_TARGET();
  RECT box = DeviceBox(m, x, y, x + width, y + height, 1, t.canvas);
  return PaintShape(t, m, Smooth(m_smoothing), m_compositing == CompositingModeSourceCopy, brush->Argb(), box,
                    [&](cairo_t* cr) {
                      EllipsePath(cr, x, y, width, height);
                      cairo_fill(cr);
                    });
}

Status Graphics::DrawEllipse(const Pen* pen, REAL x, REAL y, REAL width, REAL height) {
  if (!pen) return Set(InvalidParameter);
  TX_TARGET();
  RECT box = DeviceBox(m, x, y, x + width, y + height, pen->GetWidth() + 2, t.canvas);
  return PaintShape(t, m, Smooth(m_smoothing), m_compositing == CompositingModeSourceCopy, pen->Argb(), box,
                    [&](cairo_t* cr) {
                      EllipsePath(cr, x, y, width, height);
                      Stroke(cr, pen);
                    });
}

Status Graphics::DrawLines(const Pen* pen, const PointF* points, INT count) {
  // One point makes no line, so at least two are required; this also makes reading points[0] below
  // valid.
  if (!pen || !points || count < 2) return Set(InvalidParameter);
  TX_TARGET();
  REAL l = points[0].X, tp = points[0].Y, r = l, b = tp;
  for (INT i = 0; i < count; ++i) {
    l = std::min(l, points[i].X), r = std::max(r, points[i].X);
    tp = std::min(tp, points[i].Y), b = std::max(b, points[i].Y);
  }
  RECT box = DeviceBox(m, l, tp, r, b, pen->GetWidth() + 2, t.canvas);
  return PaintShape(t, m, Smooth(m_smoothing), m_compositing == CompositingModeSourceCopy, pen->Argb(), box,
                    [&](cairo_t* cr) {
                      cairo_move_to(cr, points[0].X, points[0].Y);
                      // The path is left open, so the first and last points get caps and the
                      // points between them get joins.
                      for (INT i = 1; i < count; ++i) cairo_line_to(cr, points[i].X, points[i].Y);
                      Stroke(cr, pen);
                    });
}

Status Graphics::DrawLine(const Pen* pen, const PointF& from, const PointF& to) {
  PointF points[2] = {from, to};
  return DrawLines(pen, points, 2);
}
Status Graphics::DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2) {
  return DrawLine(pen, PointF(x1, y1), PointF(x2, y2));
}
Status Graphics::DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2) {
  return DrawLine(pen, PointF(static_cast<REAL>(x1), static_cast<REAL>(y1)),
                  PointF(static_cast<REAL>(x2), static_cast<REAL>(y2)));
}

// ---- Pictures ----

Status Graphics::DrawImage(Image* image, const RectF& dst, REAL srcX, REAL srcY, REAL srcWidth,
                           REAL srcHeight, Unit unit, const ImageAttributes* attributes, void* callback,
                           void* data) {
  if (!image || !image->pixels()) return Set(InvalidParameter);
  // An empty source or destination is a success that draws nothing. A negative destination size is
  // let through: the scale further down becomes negative and the picture comes out mirrored.
  if (srcWidth <= 0 || srcHeight <= 0 || dst.Width == 0 || dst.Height == 0) return Ok;
  TX_TARGET();
  const Image::Pixels& src = *image->pixels();
  // The source rectangle in whole pixels, inside the picture.
  int sx0 = std::max(0, static_cast<int>(std::floor(srcX))),
      sy0 = std::max(0, static_cast<int>(std::floor(srcY)));
  // The rectangle is widened to whole pixels: an srcX of 1.5 with a width of 2 takes columns 1 to
  // 3, with sx1 at 4. The fraction is put back by the last translate before painting.
  int sx1 = std::min(src.width, static_cast<int>(std::ceil(srcX + srcWidth)));
  int sy1 = std::min(src.height, static_cast<int>(std::ceil(srcY + srcHeight)));
  // A source rectangle that misses the picture altogether is an error, unlike a destination that
  // misses the canvas, which returns Ok below.
  if (sx0 >= sx1 || sy0 >= sy1) return Set(InvalidParameter);
  RECT box = DeviceBox(m, dst.X, dst.Y, dst.X + dst.Width, dst.Y + dst.Height, 1, t.canvas);
  if (box.left >= box.right || box.top >= box.bottom) return Ok;

  const ColorMatrix* cm = attributes ? attributes->Matrix() : nullptr;
  int sw = sx1 - sx0, sh = sy1 - sy0;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sw, sh);
  // cairo reports failure through a surface in an error state and not through a null pointer, so
  // the status must be read before the data, and the surface is destroyed even then.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return Set(OutOfMemory);
  }
  BYTE* sdata = cairo_image_surface_get_data(s);
  int sstride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < sh; ++y) {
    // An ARGB32 pixel is one 32 bit word in the machine's byte order, so whole words are written
    // and not single bytes. The stride is in bytes and may be larger than the width needs.
    uint32_t* row = reinterpret_cast<uint32_t*>(sdata + static_cast<ptrdiff_t>(y) * sstride);
    if (!cm) {
      // Without a matrix the rule below is whole numbers: each channel times alpha over 255,
      // rounded down (the same values, without a float per channel).
      for (int x = 0; x < sw; ++x) row[x] = Premultiplied(src.Get(sx0 + x, sy0 + y));
      continue;
    }
    for (int x = 0; x < sw; ++x) {
      uint32_t v = src.Get(sx0 + x, sy0 + y);
      // The order red, green, blue, alpha matches the rows and columns of the colour matrix, so
      // the loops can use the same index for both.
      double c[4] = {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0,
                     (v >> 24) / 255.0};
      if (cm) {
        // Row vector (r, g, b, a, 1) times the matrix, as GDI+ applies it.
        double o[4];
        for (int k = 0; k < 4; ++k) {
          // The fifth row is the constant that is added, which is why the sum starts with it.
          o[k] = cm->m[4][k];
          for (int i = 0; i < 4; ++i) o[k] += c[i] * cm->m[i][k];
          // A matrix can push a channel outside 0 to 1, which would spill into the neighbouring
          // byte when the pixel is packed.
          o[k] = std::clamp(o[k], 0.0, 1.0);
        }
        std::copy(o, o + 4, c);
      }
      // Alpha is rounded first and the colours are multiplied by that rounded value, so no channel
      // can exceed alpha, as premultiplied pixels require. White with its alpha halved has 127.5,
      // rounded to 128, and packs to 0x80808080.
      uint32_t a = static_cast<uint32_t>(std::lround(c[3] * 255));
      auto pm = [&](double ch) { return static_cast<uint32_t>(std::lround(ch * 255)) * a / 255; };
      row[x] = (a << 24) | (pm(c[0]) << 16) | (pm(c[1]) << 8) | pm(c[2]);
    }
  }
  // The pixels were written behind cairo's back, so it has to be told before it uses the surface.
  cairo_surface_mark_dirty(s);

  // The touched area, premultiplied; opaque canvases count as alpha 255.
  int dw = box.right - box.left, dh = box.bottom - box.top;
  cairo_surface_t* d = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, dw, dh);
  BYTE* ddata = cairo_image_surface_get_data(d);
  int dstride = cairo_image_surface_get_stride(d);
  auto premultiplied = [&](int x, int y) {
    uint32_t v = t.canvas.Get(x, y);
    // Without straight alpha the top byte has no meaning as opacity, so it is forced to 255 and
    // cairo blends onto a solid background.
    if (t.canvas.alpha != AlphaMode::Straight) return (v & 0x00FFFFFF) | 0xFF000000u;
    uint32_t a = v >> 24;
    uint32_t out = a << 24;
    // This rounds to the nearest value: a channel of 64 under alpha 128 becomes 32. It need not
    // match the rounding of the source, because each side is compared only with itself.
    for (int k = 0; k < 24; k += 8) out |= ((((v >> k) & 0xFF) * a + 127) / 255) << k;
    return out;
  };
  // Keeps the pixels as they were before painting, so that the write-back can tell which ones the
  // picture changed.
  std::vector<uint32_t> before(static_cast<size_t>(dw) * dh);
  for (int y = 0; y < dh; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(ddata + static_cast<ptrdiff_t>(y) * dstride);
    for (int x = 0; x < dw; ++x)
      row[x] = before[static_cast<size_t>(y) * dw + x] = premultiplied(box.left + x, box.top + y);
  }
  cairo_surface_mark_dirty(d);
  cairo_t* cr = cairo_create(d);
  cairo_translate(cr, -box.left, -box.top);
  cairo_transform(cr, &m);
  // Without antialiasing the clip edge follows whole pixels, so the border of the picture is not
  // blended with the background.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_rectangle(cr, dst.X, dst.Y, dst.Width, dst.Height);
  // The clip must be set before the picture's own scaling, while coordinates are still world
  // units. It is needed because the padded source has no end, and cairo_paint would otherwise fill
  // the whole box.
  cairo_clip(cr);
  cairo_translate(cr, dst.X, dst.Y);
  cairo_scale(cr, dst.Width / srcWidth, dst.Height / srcHeight);
  // Makes up for the cropped source surface: picture position srcX must land on dst.X, though the
  // surface begins at sx0. With an srcX of 1.5 and an sx0 of 1 the surface moves back by half a
  // source pixel.
  cairo_translate(cr, sx0 - srcX, sy0 - srcY);
  cairo_set_source_surface(cr, s, 0, 0);
  // The pattern is borrowed from the context and not owned here, so it is not destroyed. The
  // extend and filter settings apply to this source, so they must come after it is set.
  cairo_pattern_t* pat = cairo_get_source(cr);
  // Repeats the border pixels outwards. Without this the smoothing filters would mix in
  // transparency and fade the picture's edges.
  cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
  cairo_filter_t filter = CAIRO_FILTER_BILINEAR;
  switch (m_interpolation) {
    case InterpolationModeNearestNeighbor:
      filter = CAIRO_FILTER_NEAREST;
      break;
    case InterpolationModeHighQuality:
    case InterpolationModeBicubic:
    case InterpolationModeHighQualityBicubic:
      filter = CAIRO_FILTER_BEST;
      break;
    case InterpolationModeHighQualityBilinear:
      filter = CAIRO_FILTER_GOOD;
      break;
    default:
      break;
  }
  cairo_pattern_set_filter(pat, filter);
  // Source copy replaces the pixels, alpha included, where the usual mode lays the picture over
  // them.
  cairo_set_operator(
      cr, m_compositing == CompositingModeSourceCopy ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
  cairo_paint(cr);
  cairo_destroy(cr);
  // Drawing has to be finished before the pixels are read directly through ddata.
  cairo_surface_flush(d);
  cairo_surface_destroy(s);

  // Back to the canvas in its own convention, only where the picture changed something.
  for (const RECT& c : tx::gdi::IntersectRects(t.canvas.clip, box)) {
    for (LONG y = c.top; y < c.bottom; ++y) {
      const uint32_t* row =
          reinterpret_cast<const uint32_t*>(ddata + static_cast<ptrdiff_t>(y - box.top) * dstride);
      for (LONG x = c.left; x < c.right; ++x) {
        uint32_t v = row[x - box.left];
        // Skipping equal pixels avoids a lossy round trip. At alpha 3 a channel of 200
        // premultiplies to 2 and would come back as 170, although the picture never touched it.
        if (v == before[static_cast<size_t>(y - box.top) * dw + (x - box.left)]) continue;
        uint32_t a = v >> 24;
        uint32_t out = 0;
        if (t.canvas.alpha == AlphaMode::Straight) {
          // Dividing by alpha undoes the premultiplication, rounded to nearest: 64 under alpha 128
          // returns to 128. With alpha 0 there is nothing to divide by, and the pixel becomes 0.
          out = a << 24;
          if (a)
            for (int k = 0; k < 24; k += 8)
              out |= std::min<uint32_t>(255, (((v >> k) & 0xFF) * 255 + a / 2) / a) << k;
        } else {
          // These canvases were treated as solid, so the colours need no division. The top byte
          // becomes 255 for an opaque canvas and 0 for one without alpha.
          out = (v & 0x00FFFFFF) | (t.canvas.alpha == AlphaMode::Opaque ? 0xFF000000u : 0);
        }
        t.canvas.Set(x, y, out);
      }
    }
  }
  // ddata points into this surface, so it has to live until the write-back is done.
  cairo_surface_destroy(d);
  return Ok;
}

Status Graphics::DrawImage(Image* image, const Rect& dst, INT srcX, INT srcY, INT srcWidth, INT srcHeight,
                           Unit unit, const ImageAttributes* attributes, void* callback, void* data) {
  return DrawImage(image,
                   RectF(static_cast<REAL>(dst.X), static_cast<REAL>(dst.Y), static_cast<REAL>(dst.Width),
                         static_cast<REAL>(dst.Height)),
                   static_cast<REAL>(srcX), static_cast<REAL>(srcY), static_cast<REAL>(srcWidth),
                   static_cast<REAL>(srcHeight), unit, attributes, callback, data);
}

Status Graphics::DrawImage(Image* image, const RectF& dst) {
  // The check has to be repeated here, because the picture's size is read before the main overload
  // gets to test anything.
  if (!image || !image->pixels()) return Set(InvalidParameter);
  return DrawImage(image, dst, 0, 0, static_cast<REAL>(image->pixels()->width),
                   static_cast<REAL>(image->pixels()->height), UnitPixel);
}

Status Graphics::DrawImage(Image* image, const Rect& dst) {
  return DrawImage(image, RectF(static_cast<REAL>(dst.X), static_cast<REAL>(dst.Y),
                                static_cast<REAL>(dst.Width), static_cast<REAL>(dst.Height)));
}

Status Graphics::DrawImage(Image* image, INT x, INT y, INT width, INT height) {
  return DrawImage(image, Rect(x, y, width, height));
}

Status Graphics::DrawImage(Image* image, INT x, INT y) {
  if (!image || !image->pixels()) return Set(InvalidParameter);
  // The size is taken in pixels, one canvas pixel for each picture pixel before the transform; the
  // picture's resolution plays no part.
  return DrawImage(image, Rect(x, y, image->pixels()->width, image->pixels()->height));
}

// ---- Text ----

namespace {

// The result of LayoutString, with its lengths in pixels. LineX and TopY place its lines, and both
// drawing and measuring start from it, so the two agree on line breaks.
struct TextLayout {
  tx::gdi::SizedFont font;
  double lineHeight = 0;
  double ascent = 0;
  double pad = 0;
  std::vector<tx::gdi::LaidLine> lines;
};

bool LayoutString(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                  const StringFormat* format, TextLayout& out) {
  // False means nothing usable was put into out. The callers then ask the font whether it is
  // available, to choose between a bad argument and a general error.
  if (!text || !font || !font->IsAvailable()) return false;
  INT style = font->GetStyle();
  tx::gdi::SizedFont& f = out.font;
  f.face = tx::gdi::ResolveFace(font->FamilyName(), (style & FontStyleBold) ? FW_BOLD : FW_NORMAL,
                                (style & FontStyleItalic) != 0);
  if (!f.face) return false;
  f.em = font->PixelSize();
  f.gdi = false;
  f.bold = (style & FontStyleBold) != 0;
  f.italic = (style & FontStyleItalic) != 0;
  f.underline = (style & FontStyleUnderline) != 0;
  f.strikeout = (style & FontStyleStrikeout) != 0;
  const tx::gdi::FaceData& face = *f.face;
  // Turns font units into pixels: an ascender of 1900 in a face of 2048 units per em, at an em of
  // 16, gives about 14.84.
  out.ascent = face.ascender * f.em / face.unitsPerEm;
  // The descender is added and not subtracted, so it counts here as a positive depth below the
  // baseline.
  out.lineHeight = (face.ascender + face.descender + face.lineGap) * f.em / face.unitsPerEm;
  // GDI+ keeps a sixth of the em free on either side of a line.
  out.pad = f.em / 6;
  INT flags = format ? format->GetFormatFlags() : 0;
  // A layout width of zero or less means no limit, which also turns off wrapping and the ellipsis.
  // Otherwise both margins come off: a width of 96 at an em of 24 leaves 88 for the text.
  double width = layout.Width > 0 ? layout.Width - 2 * out.pad : 0;
  bool wrap = layout.Width > 0 && !(flags & StringFormatFlagsNoWrap);
  bool ellipsis = format && format->GetTrimming() == StringTrimmingEllipsisCharacter && layout.Width > 0;
  // The width is held to at least 1, as a box narrower than its two margins would give a negative
  // one.
  out.lines = tx::gdi::LayoutText(f, tx::gdi::ToUtf32(text, length), std::max(width, 1.0), wrap, false,
                                  ellipsis, true);
  if (layout.Height > 0) {
    // Only lines that fit wholly into the box are laid out, but always the first.
    size_t fit = static_cast<size_t>(std::max(1.0, std::floor(layout.Height / out.lineHeight + 1e-6)));
    // A box 50 high with lines of 20 keeps two lines. The tiny amount added before rounding down
    // stops a box of exactly n lines from losing one to rounding error.
    if (out.lines.size() > fit) out.lines.resize(fit);
  }
  return true;
}

// Gives the left edge of one line. For a box at 10, 100 wide, with a margin of 4 and a line of 40,
// near gives 14, centre 40 and far 66. Without a width, layout.X is an anchor that the line starts
// at, is centred on or ends at.
double LineX(const TextLayout& l, const tx::gdi::LaidLine& line, const RectF& layout, StringAlignment a) {
  if (layout.Width > 0) {
    if (a == StringAlignmentCenter) return layout.X + (layout.Width - line.width) / 2;
    if (a == StringAlignmentFar) return layout.X + layout.Width - l.pad - line.width;
    return layout.X + l.pad;
  }
  if (a == StringAlignmentCenter) return layout.X - line.width / 2;
  if (a == StringAlignmentFar) return layout.X - line.width - l.pad;
  return layout.X + l.pad;
}

// Gives the top of the block of lines as a whole. Without a height, layout.Y is the anchor. Text
// taller than its box gets a top above the box when it is centred or aligned to the far side.
double TopY(const TextLayout& l, const RectF& layout, StringAlignment a) {
  double total = l.lineHeight * static_cast<double>(l.lines.size());
  if (layout.Height > 0) {
    if (a == StringAlignmentCenter) return layout.Y + (layout.Height - total) / 2;
    if (a == StringAlignmentFar) return layout.Y + layout.Height - total;
    return layout.Y;
  }
  if (a == StringAlignmentCenter) return layout.Y - total / 2;
  if (a == StringAlignmentFar) return layout.Y - total;
  return layout.Y;
}

}  // namespace

Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                            const StringFormat* format, const Brush* brush) {
  if (!text || !font || !brush) return Set(InvalidParameter);
  TextLayout l;
  // Layout comes before the target is resolved, so a font problem is reported ahead of a bad
  // target.
  if (!LayoutString(text, length, font, layout, format, l))
    return Set(font->IsAvailable() ? GenericError : InvalidParameter);
  TX_TARGET();
  // This is set after the layout, so the rendering hint has no influence on where lines break.
  l.font.antialias = m_textHint != TextRenderingHintSingleBitPerPixel &&
                     m_textHint != TextRenderingHintSingleBitPerPixelGridFit;
  StringAlignment align = format ? format->GetAlignment() : StringAlignmentNear;
  StringAlignment lineAlign = format ? format->GetLineAlignment() : StringAlignmentNear;
  double dx = m.x0, dy = m.y0;  // text follows the translation of the transform
  INT flags = format ? format->GetFormatFlags() : 0;
  // Text is cut to its box only when the box has both sizes. A layout made from a point has
  // neither, so just the canvas clip applies to it.
  if (layout.Width > 0 && layout.Height > 0 && !(flags & StringFormatFlagsNoClip)) {
    t.canvas.clip =
        tx::gdi::IntersectRects(t.canvas.clip, {static_cast<LONG>(std::floor(layout.X + dx)),
                                                static_cast<LONG>(std::floor(layout.Y + dy)),
                                                static_cast<LONG>(std::ceil(layout.X + layout.Width + dx)),
                                                static_cast<LONG>(std::ceil(layout.Y + layout.Height + dy))});
  }
  double top = TopY(l, layout, lineAlign);
  double left = 1e18, right = -1e18;
  for (const auto& line : l.lines) {
    double x = LineX(l, line, layout, align);
    left = std::min(left, x), right = std::max(right, x + line.width);
  }
  // Glyphs can reach beyond their line's measured width, as slanted ones do, so a whole em is
  // allowed on either side. Above and below, one pixel is added.
  RECT box{static_cast<LONG>(std::floor(left + dx - l.font.em)), static_cast<LONG>(std::floor(top + dy - 1)),
           static_cast<LONG>(std::ceil(right + dx + l.font.em)),
           static_cast<LONG>(std::ceil(top + dy + l.lineHeight * static_cast<double>(l.lines.size()) + 1))};
  RECT bounds = tx::gdi::BoundsOf(t.canvas.clip);
  box = {std::max(box.left, bounds.left), std::max(box.top, bounds.top), std::min(box.right, bounds.right),
         std::min(box.bottom, bounds.bottom)};
  if (box.left >= box.right || box.top >= box.bottom) return Ok;
  Mask mask = tx::gdi::MakeMask(box);
  for (size_t i = 0; i < l.lines.size(); ++i) {
    double x = LineX(l, l.lines[i], layout, align) + dx - mask.x0;
    // Each baseline lies one line height below the previous one: with a top of 0, lines of 20 and
    // an ascent of 15, the second is at 35. Subtracting the mask's origin turns canvas positions
    // into mask positions.
    double baseline = top + dy + l.lineHeight * static_cast<double>(i) + l.ascent - mask.y0;
    tx::gdi::DrawLine(mask, l.font, l.lines[i].text, x, baseline);
  }
  // All lines share one mask and are coloured once, so a translucent brush does not blend twice
  // where lines overlap.
  tx::gdi::Composite(t.canvas, mask, brush->Argb(), m_compositing == CompositingModeSourceCopy);
  return Ok;
}

Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                            const StringFormat* format, const Brush* brush) {
  // A size of zero marks the layout as an anchor point: no wrapping, no trimming and no clipping
  // to a box.
  return DrawString(text, length, font, RectF(origin.X, origin.Y, 0, 0), format, brush);
}

Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                            const Brush* brush) {
  return DrawString(text, length, font, RectF(origin.X, origin.Y, 0, 0), nullptr, brush);
}

Status Graphics::MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                               const StringFormat* format, RectF* bounds, INT* codepointsFitted,
                               INT* linesFilled) {
  if (!text || !font || !bounds) return Set(InvalidParameter);
  // Measuring needs no canvas and ignores the transform, so the bounds are in the same units as
  // the layout.
  TextLayout l;
  if (!LayoutString(text, length, font, layout, format, l))
    return Set(font->IsAvailable() ? GenericError : InvalidParameter);
  double widest = 0;
  INT fitted = 0;
  for (const auto& line : l.lines) {
    widest = std::max(widest, line.width);
    fitted += static_cast<INT>(line.text.size());
  }
  // The margins are added back, so a box of this width leaves exactly the widest line for the text
  // when it is laid out again. Text without any width gets no margins either.
  double w = widest > 0 ? widest + 2 * l.pad : 0;
  if (layout.Width > 0) w = std::min(w, static_cast<double>(layout.Width));
  double h = l.lineHeight * static_cast<double>(l.lines.size());
  StringAlignment align = format ? format->GetAlignment() : StringAlignmentNear;
  double x = layout.X;
  // The bounds are moved in the same way as the lines: in a layout at 10 that is 100 wide, a
  // measured width of 40 starts at 40 when centred and at 70 when aligned to the far side.
  if (layout.Width > 0 && align == StringAlignmentCenter) x = layout.X + (layout.Width - w) / 2;
  if (layout.Width > 0 && align == StringAlignmentFar) x = layout.X + layout.Width - w;
  *bounds = RectF(static_cast<REAL>(x), layout.Y, static_cast<REAL>(w), static_cast<REAL>(h));
  if (codepointsFitted) *codepointsFitted = fitted;
  if (linesFilled) *linesFilled = static_cast<INT>(l.lines.size());
  return Ok;
}

Status Graphics::MeasureString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                               RectF* bounds) {
  return MeasureString(text, length, font, RectF(origin.X, origin.Y, 0, 0), nullptr, bounds);
}

// ---- Pens, attributes, fonts ----

Status Pen::SetWidth(REAL width) {
  // The test is written as a negation so that NaN, for which each comparison is false, is refused
  // too. A refused width leaves the old one in place.
  if (!(width >= 0) || std::isinf(width)) return InvalidParameter;
  m_width = width;
  return Ok;
}

Status Pen::SetBrush(const Brush* brush) {
  if (!brush) return InvalidParameter;
  // Only the brush's present colour is taken, so the brush may be changed or destroyed afterwards
  // without affecting the pen.
  m_colour = Color(brush->Argb());
  return Ok;
}

Status ImageAttributes::SetColorMatrix(const ColorMatrix* matrix, ColorMatrixFlags flags,
                                       ColorAdjustType type) {
  if (!matrix) return InvalidParameter;
  // The matrix is copied, so the caller's one need not live on.
  m_matrix = *matrix;
  m_has = true;
  return Ok;
}

INT FontCollection::GetFamilyCount() {
  return static_cast<INT>(m_families.size());
}

Status FontCollection::GetFamilies(INT wanted, FontFamily* out, INT* found) {
  if (!out || !found || wanted < 0) return InvalidParameter;
  // Copies no more than the collection holds: asking for 10 out of 3 families fills 3 entries and
  // reports 3. The array must have room for the number asked for.
  INT n = std::min(wanted, static_cast<INT>(m_families.size()));
  for (INT i = 0; i < n; ++i) {
    out[i].m_name = m_families[static_cast<size_t>(i)];
    out[i].m_status = Ok;
  }
  *found = n;
  return Ok;
}

InstalledFontCollection::InstalledFontCollection() {
  // The list is taken once, so fonts installed later do not show up in this object.
  m_families = tx::gdi::InstalledFamilies();
}

PrivateFontCollection::~PrivateFontCollection() {
  // The fonts were registered from memory by this collection, and each handle is given back once
  // when it goes.
  for (HANDLE h : m_memory) RemoveFontMemResourceEx(h);
}

Status PrivateFontCollection::AddFontFile(const WCHAR* path) {
  if (!path || !*path) return m_last = InvalidParameter;
  std::string p = tx::ToNativePath(path);
  std::vector<BYTE> data;
  {
    FILE* f = std::fopen(p.c_str(), "rb");
    if (!f) return m_last = FileNotFound;
    BYTE buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    std::fclose(f);
  }
  // The bytes live only until this method returns, so AddMemoryFont must not hold on to the
  // pointer. An empty file fails there on its length, and any failure is reported here as
  // FileNotFound.
  return AddMemoryFont(data.data(), static_cast<INT>(data.size())) == Ok ? Ok : (m_last = FileNotFound);
}

Status PrivateFontCollection::AddMemoryFont(const void* data, INT length) {
  if (!data || length <= 0) return m_last = InvalidParameter;
  DWORD count = 0;
  HANDLE h = AddFontMemResourceEx(const_cast<void*>(data), static_cast<DWORD>(length), nullptr, &count);
  if (!h) return m_last = FileNotFound;
  // The handle is stored before the names are read, so the destructor releases the font even if
  // FreeType cannot open the data. In that case the call still returns Ok but adds no family.
  m_memory.push_back(h);
  // The families the data holds, read back through FreeType.
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) == 0) {
    FT_Face face = nullptr;
    // A font file can be a collection of several faces, so the index runs until the last face or
    // the first one that does not open.
    for (FT_Long i = 0; FT_New_Memory_Face(lib, static_cast<const FT_Byte*>(data), length, i, &face) == 0;
         ++i) {
      std::u16string fam = tx::FromUtf8(face->family_name ? face->family_name : "");
      // The count has to be read before FT_Done_Face, which frees the face.
      long faces = face->num_faces;
      FT_Done_Face(face);
      // Regular and bold faces commonly share a family name, so a name already listed is not added
      // again.
      if (!fam.empty() && std::find(m_families.begin(), m_families.end(), fam) == m_families.end())
        m_families.push_back(fam);
      if (i + 1 >= faces) break;
    }
    FT_Done_FreeType(lib);
  }
  return Ok;
}

FontFamily::FontFamily(const WCHAR* name, const FontCollection* collection) : m_name(name ? name : u"") {
  bool found = false;
  // With a collection, only its own families count and the system is not asked. The name is kept
  // even if it is not found, and the status tells the difference.
  if (collection) {
    for (const auto& f : collection->m_families)
      if (tx::EqualsNoCase(f, m_name)) found = true;
  } else {
    found = tx::gdi::FamilyExists(m_name);
  }
  m_status = found ? Ok : FontFamilyNotFound;
}

Status FontFamily::GetFamilyName(WCHAR name[LF_FACESIZE], WCHAR language) const {
  if (!name) return InvalidParameter;
  // Longer names are cut to 31 characters, and the result always ends in a null.
  lstrcpynW(name, m_name.c_str(), LF_FACESIZE);
  return Ok;
}

Font::Font(const WCHAR* family, REAL emSize, INT style, Unit unit, const FontCollection* collection)
    : m_family(family ? family : u""), m_size(emSize), m_style(style), m_unit(unit) {
  // The family object serves just to check the name. The font keeps the name, and the face is
  // looked up again when text is laid out or a height is asked for.
  FontFamily f(family, collection);
  m_status = emSize <= 0 ? InvalidParameter : f.GetLastStatus();
}

Font::Font(const FontFamily* family, REAL emSize, INT style, Unit unit)
    : m_family(family ? family->Name() : u""), m_size(emSize), m_style(style), m_unit(unit) {
  // The null test comes first, so the family is not read when there is none; the initialiser list
  // guards the name in the same way.
  m_status = !family || emSize <= 0 ? InvalidParameter : family->GetLastStatus();
}

Font::Font(HDC dc, HFONT font) {
  LOGFONTW lf{};
  // GetObjectW returns the number of bytes it filled in, so any other size means the handle is not
  // a font of this kind.
  if (!font || GetObjectW(font, sizeof lf, &lf) != sizeof lf) {
    m_status = InvalidParameter;
    return;
  }
  m_family = lf.lfFaceName;
  auto face = tx::gdi::ResolveFace(m_family, lf.lfWeight, lf.lfItalic != 0);
  // A logical height can stand for the cell or for the em, depending on its sign, so the face's
  // metrics are needed to get the em. The fixed size is a filler for the case where no face is
  // found and the status reports failure.
  m_size = face ? static_cast<REAL>(tx::gdi::EmFromLogHeight(*face, lf.lfHeight)) : 12.0f;
  m_unit = UnitPixel;
  // The weight is reduced to a yes or no: 500 counts as regular and 600 or 700 as bold. Later
  // lookups then ask for normal or bold and not for the exact weight.
  m_style = (lf.lfWeight >= 600 ? FontStyleBold : 0) | (lf.lfItalic ? FontStyleItalic : 0) |
            (lf.lfUnderline ? FontStyleUnderline : 0) | (lf.lfStrikeOut ? FontStyleStrikeout : 0);
  m_status = face ? Ok : FontFamilyNotFound;
}

Status Font::GetFamily(FontFamily* out) const {
  if (!out) return InvalidParameter;
  *out = FontFamily(m_family.c_str());
  return Ok;
}

REAL Font::PixelSize() const {
  // Layout and line height both take the size from here, so a unit conversion changed in PixelsOf
  // changes both alike.
  return static_cast<REAL>(PixelsOf(m_size, m_unit));
}

REAL Font::GetHeight(REAL dpi) const {
  auto face = tx::gdi::ResolveFace(m_family, (m_style & FontStyleBold) ? FW_BOLD : FW_NORMAL,
                                   (m_style & FontStyleItalic) != 0);
  if (!face) return 0;
  // The same sum as the line height in LayoutString, so it matches the line spacing of drawn text.
  // Without a face the height is 0.
  return static_cast<REAL>((face->ascender + face->descender + face->lineGap) * PixelSize() /
                           face->unitsPerEm);
}

}  // namespace Gdiplus
