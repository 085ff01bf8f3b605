// Device contexts, drawing tools, palettes and the screen bitmap.
#include <mutex>

#include "platform/gdi/objects.h"

namespace tx::gdi {
namespace {

struct Screen {
  std::mutex lock;
  std::shared_ptr<Bitmap> bitmap;
  HBITMAP handle = nullptr;
};

Screen& TheScreen() {
  static Screen* s = new Screen;
  return *s;
}

std::shared_ptr<Bitmap> ScreenBitmap(HBITMAP* handle = nullptr) {
  Screen& s = TheScreen();
  std::lock_guard g(s.lock);
  if (!s.bitmap) {
    s.bitmap = MakeBitmap(1024, 768, 4, false);
    s.handle = static_cast<HBITMAP>(Register(s.bitmap));
  }
  if (handle) *handle = s.handle;
  return s.bitmap;
}

std::shared_ptr<Bitmap> DefaultMemoryBitmap(HBITMAP* handle) {
  // A memory DC starts with a 1 x 1 bitmap selected, as on Windows.
  static HBITMAP h = [] {
    auto b = MakeBitmap(1, 1, 4, false);
    b->bitsPixel = 1;
    b->stock = true;
    return static_cast<HBITMAP>(Register(b));
  }();
  *handle = h;
  return GetBitmap(h);
}

void DefaultTools(DCState& s) {
  s.font = Get<Font>(GetStockObject(SYSTEM_FONT), Kind::Font);
  s.brush = Get<Brush>(GetStockObject(WHITE_BRUSH), Kind::Brush);
  s.pen = Get<Pen>(GetStockObject(BLACK_PEN), Kind::Pen);
}

}  // namespace

HDC CreateSurfaceDC(HBITMAP target, POINT origin, HRGN clip) {
  auto b = GetBitmap(target);
  if (!b) return nullptr;
  auto dc = std::make_shared<DC>();
  DefaultTools(dc->s);
  dc->s.bitmap = b;
  dc->s.bitmapHandle = target;
  dc->origin = origin;
  if (auto r = GetRegion(clip)) dc->surfaceClip = r->rects;
  return static_cast<HDC>(Register(dc));
}

void SetScreenBitmap(HBITMAP screen) {
  auto b = GetBitmap(screen);
  if (!b) return;
  Screen& s = TheScreen();
  std::lock_guard g(s.lock);
  s.bitmap = b;
  s.handle = screen;
}

HBITMAP GetScreenBitmap() {
  HBITMAP h = nullptr;
  ScreenBitmap(&h);
  return h;
}

HBITMAP GetDCBitmap(HDC dc) {
  auto d = GetDC(dc);
  return d ? d->s.bitmapHandle : nullptr;
}

}  // namespace tx::gdi

using namespace tx::gdi;

HDC CreateCompatibleDC(HDC dc) {
  auto d = std::make_shared<DC>();
  d->memory = true;
  DefaultTools(d->s);
  d->s.bitmap = DefaultMemoryBitmap(&d->s.bitmapHandle);
  return static_cast<HDC>(Register(d));
}

HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const void* devMode) {
  if (!driver || !tx::EqualsNoCase(driver, u"DISPLAY")) return nullptr;
  auto d = std::make_shared<DC>();
  d->display = true;
  DefaultTools(d->s);
  d->s.bitmap = ScreenBitmap(&d->s.bitmapHandle);
  return static_cast<HDC>(Register(d));
}

BOOL DeleteDC(HDC dc) {
  if (!GetDC(dc)) return FALSE;
  return Unregister(dc) ? TRUE : FALSE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  auto d = GetDC(dc);
  auto o = Lookup(object);
  if (!d || !o) return nullptr;
  DCState& s = d->s;
  switch (o->kind) {
    case Kind::Bitmap: {
      if (!d->memory) return nullptr;
      HGDIOBJ previous = s.bitmapHandle;
      s.bitmap = std::static_pointer_cast<Bitmap>(o);
      s.bitmapHandle = static_cast<HBITMAP>(object);
      return previous;
    }
    case Kind::Font: {
      HGDIOBJ previous = s.font ? HandleOf(s.font.get()) : nullptr;
      s.font = std::static_pointer_cast<Font>(o);
      return previous;
    }
    case Kind::Brush: {
      HGDIOBJ previous = s.brush ? HandleOf(s.brush.get()) : nullptr;
      s.brush = std::static_pointer_cast<Brush>(o);
      return previous;
    }
    case Kind::Pen: {
      HGDIOBJ previous = s.pen ? HandleOf(s.pen.get()) : nullptr;
      s.pen = std::static_pointer_cast<Pen>(o);
      return previous;
    }
    case Kind::Region: {
      // Selecting a region sets the clip to a copy and answers the region's kind.
      s.clip = std::static_pointer_cast<Region>(o)->rects;
      return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(s.clip->empty()       ? NULLREGION
                                                             : s.clip->size() == 1 ? SIMPLEREGION
                                                                                   : COMPLEXREGION));
    }
    default:
      return nullptr;
  }
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
  auto d = GetDC(dc);
  if (!d) return nullptr;
  switch (type) {
    case OBJ_BITMAP:
      return d->s.bitmapHandle;
    case OBJ_FONT:
      return d->s.font ? HandleOf(d->s.font.get()) : nullptr;
    case OBJ_BRUSH:
      return d->s.brush ? HandleOf(d->s.brush.get()) : nullptr;
    case OBJ_PEN:
      return d->s.pen ? HandleOf(d->s.pen.get()) : nullptr;
    case OBJ_PAL:
      return d->s.palette ? HandleOf(d->s.palette.get()) : nullptr;
    default:
      return nullptr;
  }
}

int SaveDC(HDC dc) {
  auto d = GetDC(dc);
  if (!d) return 0;
  d->saved.push_back(d->s);
  return static_cast<int>(d->saved.size());
}

BOOL RestoreDC(HDC dc, int saved) {
  auto d = GetDC(dc);
  if (!d) return FALSE;
  int n = static_cast<int>(d->saved.size());
  int index = saved < 0 ? n + saved : saved - 1;  // negative: relative to the latest
  if (index < 0 || index >= n) return FALSE;
  d->s = d->saved[static_cast<size_t>(index)];
  d->saved.resize(static_cast<size_t>(index));
  return TRUE;
}

int GetDeviceCaps(HDC dc, int index) {
  auto d = GetDC(dc);
  if (!d) return 0;
  switch (index) {
    case HORZRES:
      return ScreenBitmap()->width;
    case VERTRES:
      return ScreenBitmap()->height;
    case BITSPIXEL:
      return 32;
    case PLANES:
      return 1;
    case NUMCOLORS:
      return -1;
    case RASTERCAPS:
      return RC_BITBLT | RC_STRETCHBLT;  // a true-colour device: no palette
    case LOGPIXELSX:
    case LOGPIXELSY:
      return 96;
    case SIZEPALETTE:
    case NUMRESERVED:
      return 0;
    case COLORRES:
      return 24;
    default:
      return 0;
  }
}

#define TX_DC_SETTER(Name, Type, field) \
  Type Name(HDC dc, Type value) {       \
    auto d = GetDC(dc);                 \
    if (!d) return 0;                   \
    Type previous = d->s.field;         \
    d->s.field = value;                 \
    return previous;                    \
  }
#define TX_DC_GETTER(Name, Type, field) \
  Type Name(HDC dc) {                   \
    auto d = GetDC(dc);                 \
    return d ? d->s.field : 0;          \
  }

COLORREF SetTextColor(HDC dc, COLORREF colour) {
  auto d = GetDC(dc);
  if (!d) return CLR_INVALID;
  COLORREF previous = d->s.textColour;
  d->s.textColour = colour;
  return previous;
}
TX_DC_GETTER(GetTextColor, COLORREF, textColour)
COLORREF SetBkColor(HDC dc, COLORREF colour) {
  auto d = GetDC(dc);
  if (!d) return CLR_INVALID;
  COLORREF previous = d->s.bkColour;
  d->s.bkColour = colour;
  return previous;
}
TX_DC_GETTER(GetBkColor, COLORREF, bkColour)
TX_DC_SETTER(SetBkMode, int, bkMode)
TX_DC_GETTER(GetBkMode, int, bkMode)
TX_DC_SETTER(SetStretchBltMode, int, stretchMode)
TX_DC_GETTER(GetStretchBltMode, int, stretchMode)

BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous) {
  auto d = GetDC(dc);
  if (!d) return FALSE;
  if (previous) *previous = d->s.viewport;
  d->s.viewport = {x, y};
  return TRUE;
}

BOOL GetViewportOrgEx(HDC dc, POINT* out) {
  auto d = GetDC(dc);
  if (!d || !out) return FALSE;
  *out = d->s.viewport;
  return TRUE;
}

BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* previous) {
  auto d = GetDC(dc);
  if (!d) return FALSE;
  if (previous) *previous = d->s.viewport;
  d->s.viewport.x += dx;
  d->s.viewport.y += dy;
  return TRUE;
}

BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* previous) {
  if (previous) *previous = {0, 0};
  return GetDC(dc) ? TRUE : FALSE;
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  auto b = std::make_shared<Brush>();
  b->colour = colour;
  return static_cast<HBRUSH>(Register(b));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF colour) {
  auto b = std::make_shared<Brush>();
  b->style = BS_HATCHED;
  b->hatch = hatch;
  b->colour = colour;
  return static_cast<HBRUSH>(Register(b));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (!brush) return nullptr;
  auto b = std::make_shared<Brush>();
  b->style = brush->lbStyle;
  b->colour = brush->lbColor;
  b->hatch = static_cast<int>(brush->lbHatch);
  return static_cast<HBRUSH>(Register(b));
}

HPEN CreatePen(int style, int width, COLORREF colour) {
  auto p = std::make_shared<Pen>();
  p->style = style;
  p->width = width < 1 ? 1 : width;
  p->colour = colour;
  return static_cast<HPEN>(Register(p));
}

HPALETTE CreatePalette(const LOGPALETTE* palette) {
  if (!palette || palette->palNumEntries == 0) return nullptr;
  auto p = std::make_shared<Palette>();
  p->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
  return static_cast<HPALETTE>(Register(p));
}

HPALETTE CreateHalftonePalette(HDC dc) {
  // The 6 x 6 x 6 colour cube with a grey ramp, as a halftone palette has it.
  auto p = std::make_shared<Palette>();
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        p->entries.push_back(
            {static_cast<BYTE>(r * 51), static_cast<BYTE>(g * 51), static_cast<BYTE>(b * 51), 0});
  for (int i = 1; i <= 40; ++i) {
    BYTE v = static_cast<BYTE>(i * 255 / 41);
    p->entries.push_back({v, v, v, 0});
  }
  return static_cast<HPALETTE>(Register(p));
}

UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* out) {
  return 0;  // a true-colour device has no system palette
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground) {
  auto d = GetDC(dc);
  auto p = Get<Palette>(palette, Kind::Palette);
  if (!d || !p) return nullptr;
  HPALETTE previous = d->s.palette ? static_cast<HPALETTE>(HandleOf(d->s.palette.get())) : nullptr;
  d->s.palette = p;
  return previous;
}

UINT RealizePalette(HDC dc) {
  return 0;
}
