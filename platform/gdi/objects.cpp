#include "platform/gdi/objects.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace tx::gdi {
namespace {

struct Table {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects;
  std::unordered_map<const Object*, uintptr_t> handles;
  uintptr_t next = 0x10000;
};

Table& TheTable() {
  static Table* t = new Table;  // lives to the end of the process: objects may be freed at exit
  return *t;
}

}  // namespace

HGDIOBJ Register(std::shared_ptr<Object> object) {
  if (!object) return nullptr;
  Table& t = TheTable();
  std::lock_guard g(t.lock);
  uintptr_t id = t.next;
  t.next += 4;
  t.handles[object.get()] = id;
  t.objects.emplace(id, std::move(object));
  return reinterpret_cast<HGDIOBJ>(id);
}

std::shared_ptr<Object> Lookup(HGDIOBJ handle) {
  if (!handle) return nullptr;
  Table& t = TheTable();
  std::lock_guard g(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == t.objects.end() ? nullptr : it->second;
}

bool Unregister(HGDIOBJ handle) {
  std::shared_ptr<Object> doomed;  // released outside the lock
  Table& t = TheTable();
  std::lock_guard g(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.objects.end()) return false;
  doomed = std::move(it->second);
  t.handles.erase(doomed.get());
  t.objects.erase(it);
  return true;
}

HGDIOBJ HandleOf(const Object* object) {
  Table& t = TheTable();
  std::lock_guard g(t.lock);
  auto it = t.handles.find(object);
  return it == t.handles.end() ? nullptr : reinterpret_cast<HGDIOBJ>(it->second);
}

std::shared_ptr<Bitmap> MakeBitmap(int width, int height, int storeBytes, bool bottomUp) {
  if (width <= 0 || height <= 0) return nullptr;
  // Rows are padded to 4 bytes, as DIB rows are; 256 MiB is far above any picture the system makes.
  int64_t stride = (static_cast<int64_t>(width) * storeBytes + 3) & ~int64_t{3};
  int64_t bytes = stride * height;
  if (stride > INT32_MAX || bytes > (int64_t{1} << 28)) return nullptr;
  auto b = std::make_shared<Bitmap>();
  b->storage.reset(static_cast<BYTE*>(std::calloc(static_cast<size_t>(bytes), 1)));
  if (!b->storage) return nullptr;
  b->bits = b->storage.get();
  b->width = width;
  b->height = height;
  b->storeBytes = storeBytes;
  b->bitsPixel = storeBytes * 8;
  b->stride = static_cast<int>(stride);
  b->bottomUp = bottomUp;
  return b;
}

// ---- Regions as band lists ----

namespace {

struct Span {
  LONG l, r;
};

// The x spans of a band list over [y0, y1), which lies inside one band of it.
std::vector<Span> SpansAt(const std::vector<RECT>& rects, LONG y0, LONG y1) {
  std::vector<Span> spans;
  for (const RECT& r : rects)
    if (r.top <= y0 && r.bottom >= y1 && r.left < r.right) spans.push_back({r.left, r.right});
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.l < b.l; });
  std::vector<Span> merged;
  for (const Span& s : spans) {
    if (!merged.empty() && s.l <= merged.back().r)
      merged.back().r = std::max(merged.back().r, s.r);
    else
      merged.push_back(s);
  }
  return merged;
}

bool Inside(const std::vector<Span>& spans, LONG x) {
  for (const Span& s : spans)
    if (x >= s.l && x < s.r) return true;
  return false;
}

std::vector<Span> Combine(const std::vector<Span>& a, const std::vector<Span>& b, int mode) {
  std::vector<LONG> xs;
  for (const Span& s : a) xs.insert(xs.end(), {s.l, s.r});
  for (const Span& s : b) xs.insert(xs.end(), {s.l, s.r});
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  std::vector<Span> out;
  for (size_t i = 0; i + 1 < xs.size(); ++i) {
    bool ia = Inside(a, xs[i]), ib = Inside(b, xs[i]);
    bool in = mode == RGN_AND   ? (ia && ib)
              : mode == RGN_OR  ? (ia || ib)
              : mode == RGN_XOR ? (ia != ib)
                                : (ia && !ib);
    if (!in) continue;
    if (!out.empty() && out.back().r == xs[i])
      out.back().r = xs[i + 1];
    else
      out.push_back({xs[i], xs[i + 1]});
  }
  return out;
}

}  // namespace

std::vector<RECT> CombineRects(const std::vector<RECT>& a, const std::vector<RECT>& b, int mode) {
  std::vector<LONG> ys;
  for (const RECT& r : a)
    if (r.left < r.right && r.top < r.bottom) ys.insert(ys.end(), {r.top, r.bottom});
  for (const RECT& r : b)
    if (r.left < r.right && r.top < r.bottom) ys.insert(ys.end(), {r.top, r.bottom});
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  std::vector<RECT> out;
  std::vector<Span> lastSpans;
  size_t lastBandStart = 0;
  LONG lastBottom = INT32_MIN;
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    LONG y0 = ys[i], y1 = ys[i + 1];
    std::vector<Span> spans = Combine(SpansAt(a, y0, y1), SpansAt(b, y0, y1), mode);
    if (spans.empty()) continue;
    bool same = lastBottom == y0 && spans.size() == lastSpans.size() &&
                std::equal(spans.begin(), spans.end(), lastSpans.begin(),
                           [](const Span& p, const Span& q) { return p.l == q.l && p.r == q.r; });
    if (same) {
      for (size_t k = lastBandStart; k < out.size(); ++k) out[k].bottom = y1;
    } else {
      lastBandStart = out.size();
      for (const Span& s : spans) out.push_back({s.l, y0, s.r, y1});
    }
    lastSpans = std::move(spans);
    lastBottom = y1;
  }
  return out;
}

std::vector<RECT> IntersectRects(const std::vector<RECT>& a, const RECT& r) {
  std::vector<RECT> out;
  for (const RECT& x : a) {
    RECT c{std::max(x.left, r.left), std::max(x.top, r.top), std::min(x.right, r.right),
           std::min(x.bottom, r.bottom)};
    if (c.left < c.right && c.top < c.bottom) out.push_back(c);
  }
  return out;
}

RECT BoundsOf(const std::vector<RECT>& rects) {
  if (rects.empty()) return {0, 0, 0, 0};
  RECT b = rects.front();
  for (const RECT& r : rects) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

std::vector<RECT> DC::Clip() const {
  if (!s.bitmap) return {};
  // In DC device coordinates: the bitmap's area, the surface's clip and the selected clip.
  std::vector<RECT> area{{-origin.x, -origin.y, s.bitmap->width - origin.x, s.bitmap->height - origin.y}};
  if (surfaceClip) area = CombineRects(area, *surfaceClip, RGN_AND);
  if (s.clip) area = CombineRects(area, *s.clip, RGN_AND);
  for (RECT& r : area) {
    r.left += origin.x;
    r.right += origin.x;
    r.top += origin.y;
    r.bottom += origin.y;
  }
  return area;
}

void FillPixels(Bitmap& bmp, const std::vector<RECT>& clip, RECT r, uint32_t pixel) {
  for (const RECT& c : IntersectRects(clip, r)) {
    for (LONG y = c.top; y < c.bottom; ++y) {
      if (bmp.storeBytes == 4) {
        uint32_t* row = reinterpret_cast<uint32_t*>(bmp.Row(y));
        std::fill(row + c.left, row + c.right, pixel);
      } else {
        for (LONG x = c.left; x < c.right; ++x) bmp.Set(x, y, pixel);
      }
    }
  }
}

}  // namespace tx::gdi

using namespace tx::gdi;

BOOL DeleteObject(HGDIOBJ object) {
  auto o = Lookup(object);
  if (!o) return FALSE;
  if (o->stock) return TRUE;
  // Objects still selected into a DC stay alive there until it lets them go.
  return Unregister(object) ? TRUE : FALSE;
}

DWORD GetObjectType(HGDIOBJ object) {
  auto o = Lookup(object);
  if (!o) return 0;
  switch (o->kind) {
    case Kind::Bitmap:
      return OBJ_BITMAP;
    case Kind::Font:
      return OBJ_FONT;
    case Kind::Region:
      return OBJ_REGION;
    case Kind::Brush:
      return OBJ_BRUSH;
    case Kind::Pen:
      return OBJ_PEN;
    case Kind::Palette:
      return OBJ_PAL;
    case Kind::DC:
      return static_cast<DC*>(o.get())->memory ? OBJ_MEMDC : OBJ_DC;
  }
  return 0;
}

namespace {

template <typename T>
int CopyOut(const T& value, int size, LPVOID out) {
  if (!out) return sizeof(T);
  if (size < static_cast<int>(sizeof(T))) return 0;
  std::memcpy(out, &value, sizeof(T));
  return sizeof(T);
}

}  // namespace

int GetObjectW(HGDIOBJ object, int size, LPVOID out) {
  auto o = Lookup(object);
  if (!o) return 0;
  switch (o->kind) {
    case Kind::Bitmap: {
      auto* b = static_cast<Bitmap*>(o.get());
      DIBSECTION ds{};
      ds.dsBm.bmWidth = b->width;
      ds.dsBm.bmHeight = b->height;
      ds.dsBm.bmPlanes = 1;
      ds.dsBm.bmBitsPixel = static_cast<WORD>(b->bitsPixel);
      ds.dsBm.bmWidthBytes = b->dib ? b->stride : ((b->width * b->bitsPixel + 15) / 16) * 2;
      ds.dsBm.bmBits = b->dib ? b->bits : nullptr;
      if (b->dib && out && size >= static_cast<int>(sizeof(DIBSECTION))) {
        ds.dsBmih = b->header;
        return CopyOut(ds, size, out);
      }
      return CopyOut(ds.dsBm, size, out);
    }
    case Kind::Font:
      return CopyOut(static_cast<Font*>(o.get())->log, size, out);
    case Kind::Brush: {
      auto* br = static_cast<Brush*>(o.get());
      LOGBRUSH lb{br->style, br->colour, static_cast<ULONG_PTR>(br->hatch)};
      return CopyOut(lb, size, out);
    }
    case Kind::Pen: {
      auto* p = static_cast<Pen*>(o.get());
      LOGPEN lp{static_cast<UINT>(p->style), {p->width, 0}, p->colour};
      return CopyOut(lp, size, out);
    }
    case Kind::Palette: {
      WORD n = static_cast<WORD>(static_cast<Palette*>(o.get())->entries.size());
      return CopyOut(n, size, out);
    }
    default:
      return 0;
  }
}

HGDIOBJ GetStockObject(int which) {
  static std::mutex lock;
  static std::unordered_map<int, HGDIOBJ> stock;
  std::lock_guard g(lock);
  auto it = stock.find(which);
  if (it != stock.end()) return it->second;
  std::shared_ptr<Object> o;
  auto brush = [](UINT style, COLORREF c) {
    auto b = std::make_shared<Brush>();
    b->style = style;
    b->colour = c;
    return b;
  };
  auto pen = [](int style, COLORREF c) {
    auto p = std::make_shared<Pen>();
    p->style = style;
    p->colour = c;
    return p;
  };
  switch (which) {
    case WHITE_BRUSH:
      o = brush(BS_SOLID, RGB(255, 255, 255));
      break;
    case LTGRAY_BRUSH:
      o = brush(BS_SOLID, RGB(192, 192, 192));
      break;
    case GRAY_BRUSH:
      o = brush(BS_SOLID, RGB(128, 128, 128));
      break;
    case DKGRAY_BRUSH:
      o = brush(BS_SOLID, RGB(64, 64, 64));
      break;
    case BLACK_BRUSH:
      o = brush(BS_SOLID, 0);
      break;
    case NULL_BRUSH:
      o = brush(BS_NULL, 0);
      break;
    case DC_BRUSH:
      o = brush(BS_SOLID, RGB(255, 255, 255));
      break;
    case WHITE_PEN:
      o = pen(PS_SOLID, RGB(255, 255, 255));
      break;
    case BLACK_PEN:
    case DC_PEN:
      o = pen(PS_SOLID, 0);
      break;
    case NULL_PEN:
      o = pen(PS_NULL, 0);
      break;
    case DEFAULT_GUI_FONT:
    case SYSTEM_FONT: {
      auto f = std::make_shared<Font>();
      f->log.lfHeight = which == SYSTEM_FONT ? 16 : -11;
      f->log.lfWeight = which == SYSTEM_FONT ? FW_BOLD : FW_NORMAL;
      f->log.lfCharSet = DEFAULT_CHARSET;
      const char16_t* face = which == SYSTEM_FONT ? u"System" : u"MS Shell Dlg";
      std::char_traits<char16_t>::copy(f->log.lfFaceName, face, std::char_traits<char16_t>::length(face));
      o = f;
      break;
    }
    default:
      return nullptr;
  }
  o->stock = true;
  HGDIOBJ h = Register(o);
  stock[which] = h;
  return h;
}
