// Regions as band lists, and the clip of a DC.
#include <algorithm>
#include <cmath>

#include "platform/gdi/objects.h"

using namespace tx::gdi;

namespace {

int KindOf(const std::vector<RECT>& rects) {
  return rects.empty() ? NULLREGION : rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

HRGN MakeRegion(std::vector<RECT> rects) {
  auto r = std::make_shared<Region>();
  r->rects = CombineRects(rects, {}, RGN_OR);  // normalise into bands
  return static_cast<HRGN>(Register(r));
}

RECT Ordered(int left, int top, int right, int bottom) {
  return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

// One rectangle per row of an ellipse inside the box, rounded as GDI rounds them.
std::vector<RECT> EllipseRows(RECT box, double rx, double ry, bool roundRect) {
  std::vector<RECT> rows;
  int w = box.right - box.left, h = box.bottom - box.top;
  if (w <= 0 || h <= 0) return rows;
  if (!roundRect) {
    rx = w / 2.0;
    ry = h / 2.0;
  }
  rx = std::min(rx, w / 2.0);
  ry = std::min(ry, h / 2.0);
  for (int y = 0; y < h; ++y) {
    double cy = y + 0.5;
    double inset = 0;
    double dy = cy < ry ? ry - cy : (cy > h - ry ? cy - (h - ry) : -1);
    if (dy >= 0 && ry > 0) inset = rx - rx * std::sqrt(std::max(0.0, 1 - (dy / ry) * (dy / ry)));
    LONG l = box.left + static_cast<LONG>(std::lround(inset));
    LONG r = box.right - static_cast<LONG>(std::lround(inset));
    if (l < r) rows.push_back({l, box.top + y, r, box.top + y + 1});
  }
  return rows;
}

}  // namespace

namespace tx::gdi {

std::vector<RECT> GetRegionRects(HRGN region) {
  auto r = GetRegion(region);
  return r ? r->rects : std::vector<RECT>{};
}

}  // namespace tx::gdi

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  return MakeRegion({Ordered(left, top, right, bottom)});
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
  return MakeRegion(EllipseRows(Ordered(left, top, right, bottom), 0, 0, false));
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int widthEllipse, int heightEllipse) {
  return MakeRegion(
      EllipseRows(Ordered(left, top, right, bottom), widthEllipse / 2.0, heightEllipse / 2.0, true));
}

int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode) {
  auto d = GetRegion(dst);
  auto a = GetRegion(src1);
  if (!d || !a) return ERROR;
  if (mode == RGN_COPY) {
    d->rects = a->rects;
    return KindOf(d->rects);
  }
  auto b = GetRegion(src2);
  if (!b || mode < RGN_AND || mode > RGN_DIFF) return ERROR;
  d->rects = CombineRects(a->rects, b->rects, mode);
  return KindOf(d->rects);
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
  auto r = GetRegion(region);
  if (!r) return FALSE;
  r->rects = CombineRects({Ordered(left, top, right, bottom)}, {}, RGN_OR);
  return TRUE;
}

int OffsetRgn(HRGN region, int dx, int dy) {
  auto r = GetRegion(region);
  if (!r) return ERROR;
  for (RECT& x : r->rects) {
    x.left += dx;
    x.right += dx;
    x.top += dy;
    x.bottom += dy;
  }
  return KindOf(r->rects);
}

int GetRgnBox(HRGN region, RECT* out) {
  auto r = GetRegion(region);
  if (!r || !out) return ERROR;
  *out = BoundsOf(r->rects);
  return KindOf(r->rects);
}

BOOL PtInRegion(HRGN region, int x, int y) {
  auto r = GetRegion(region);
  if (!r) return FALSE;
  for (const RECT& c : r->rects)
    if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) return TRUE;
  return FALSE;
}

BOOL RectInRegion(HRGN region, const RECT* rect) {
  auto r = GetRegion(region);
  if (!r || !rect) return FALSE;
  return IntersectRects(r->rects, *rect).empty() ? FALSE : TRUE;
}

BOOL EqualRgn(HRGN a, HRGN b) {
  auto ra = GetRegion(a), rb = GetRegion(b);
  if (!ra || !rb) return ERROR;
  return CombineRects(ra->rects, rb->rects, RGN_XOR).empty() ? TRUE : FALSE;
}

BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush) {
  auto d = GetDC(dc);
  auto r = GetRegion(region);
  auto b = Get<Brush>(brush, Kind::Brush);
  if (!d || !r || !b || !d->s.bitmap) return FALSE;
  if (b->style == BS_NULL) return TRUE;
  std::vector<RECT> clip = d->Clip();
  for (RECT c : r->rects) {
    POINT p = d->ToBitmap(c.left, c.top);
    RECT t{p.x, p.y, p.x + (c.right - c.left), p.y + (c.bottom - c.top)};
    FillPixels(*d->s.bitmap, clip, t, ColourToPixel(b->colour));
  }
  return TRUE;
}

int SelectClipRgn(HDC dc, HRGN region) {
  auto d = GetDC(dc);
  if (!d) return ERROR;
  if (!region) {
    d->s.clip.reset();
    return SIMPLEREGION;
  }
  auto r = GetRegion(region);
  if (!r) return ERROR;
  d->s.clip = r->rects;
  return KindOf(r->rects);
}

namespace {

// A logical rectangle in DC device coordinates (clip regions ignore the surface origin).
RECT ToDevice(const DC& d, int left, int top, int right, int bottom) {
  RECT r = Ordered(left, top, right, bottom);
  r.left += d.s.viewport.x;
  r.right += d.s.viewport.x;
  r.top += d.s.viewport.y;
  r.bottom += d.s.viewport.y;
  return r;
}

std::vector<RECT> CurrentClip(const DC& d) {
  if (d.s.clip) return *d.s.clip;
  // Without a clip the whole drawable area is in.
  std::vector<RECT> all = d.Clip();
  for (RECT& r : all) {
    r.left -= d.origin.x;
    r.right -= d.origin.x;
    r.top -= d.origin.y;
    r.bottom -= d.origin.y;
  }
  return all;
}

}  // namespace

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  auto d = GetDC(dc);
  if (!d) return ERROR;
  d->s.clip = CombineRects(CurrentClip(*d), {ToDevice(*d, left, top, right, bottom)}, RGN_AND);
  return KindOf(*d->s.clip);
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
  auto d = GetDC(dc);
  if (!d) return ERROR;
  d->s.clip = CombineRects(CurrentClip(*d), {ToDevice(*d, left, top, right, bottom)}, RGN_DIFF);
  return KindOf(*d->s.clip);
}

int GetClipBox(HDC dc, RECT* out) {
  auto d = GetDC(dc);
  if (!d || !out) return ERROR;
  std::vector<RECT> clip = d->Clip();
  RECT b = BoundsOf(clip);
  // Back to logical coordinates.
  LONG dx = d->origin.x + d->s.viewport.x, dy = d->origin.y + d->s.viewport.y;
  *out = {b.left - dx, b.top - dy, b.right - dx, b.bottom - dy};
  return KindOf(clip);
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
  if (!points || count < 3 || (fillMode != ALTERNATE && fillMode != WINDING)) return nullptr;
  LONG top = points[0].y, bottom = points[0].y;
  for (int i = 0; i < count; ++i) {
    top = std::min(top, points[i].y);
    bottom = std::max(bottom, points[i].y);
  }
  std::vector<RECT> rows;
  struct Crossing {
    double x;
    int direction;
  };
  for (LONG y = top; y < bottom; ++y) {
    double cy = y + 0.5;
    std::vector<Crossing> xs;
    for (int i = 0; i < count; ++i) {
      POINT a = points[i], b = points[(i + 1) % count];
      if ((a.y <= cy) == (b.y <= cy)) continue;
      xs.push_back({a.x + (cy - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y), b.y > a.y ? 1 : -1});
    }
    std::sort(xs.begin(), xs.end(), [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
    int winding = 0;
    for (size_t k = 0; k + 1 < xs.size(); ++k) {
      winding += fillMode == WINDING ? xs[k].direction : 1;
      bool inside = fillMode == WINDING ? winding != 0 : (winding & 1) != 0;
      // Pixels whose centre lies between the two crossings.
      LONG left = static_cast<LONG>(std::ceil(xs[k].x - 0.5)), right = static_cast<LONG>(std::ceil(xs[k + 1].x - 0.5));
      if (inside && left < right) rows.push_back({left, y, right, y + 1});
    }
  }
  return MakeRegion(rows);
}
