#include "platform/gdi/raster.h"

#include <algorithm>
#include <cmath>

namespace tx::gdi {

uint32_t Canvas::Get(int x, int y) const {
  const BYTE* p = Row(y) + x * bytes;
  return p[0] | (p[1] << 8) | (p[2] << 16) | (bytes == 4 ? static_cast<uint32_t>(p[3]) << 24 : 0xFF000000u);
}

void Canvas::Set(int x, int y, uint32_t v) {
  BYTE* p = Row(y) + x * bytes;
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
  p[2] = static_cast<BYTE>(v >> 16);
  if (bytes == 4) p[3] = static_cast<BYTE>(v >> 24);
}

Canvas CanvasOf(DC& dc, AlphaMode mode) {
  Canvas c;
  Bitmap& b = *dc.s.bitmap;
  c.width = b.width;
  c.height = b.height;
  c.bytes = b.storeBytes;
  c.row0 = b.Row(0);
  c.stride = b.bottomUp ? -static_cast<ptrdiff_t>(b.stride) : b.stride;
  c.alpha = b.storeBytes == 3 ? AlphaMode::None : mode;
  c.clip = dc.Clip();
  return c;
}

Mask MakeMask(RECT area) {
  Mask m;
  m.x0 = area.left;
  m.y0 = area.top;
  m.w = std::max<int>(0, area.right - area.left);
  m.h = std::max<int>(0, area.bottom - area.top);
  m.stride = m.w > 0 ? cairo_format_stride_for_width(CAIRO_FORMAT_A8, m.w) : 0;
  m.a.assign(static_cast<size_t>(m.stride) * m.h, 0);
  return m;
}

void Rasterize(Mask& mask, bool antialias, const std::function<void(cairo_t*)>& draw) {
  if (mask.w <= 0 || mask.h <= 0) return;
  cairo_surface_t* s =
      cairo_image_surface_create_for_data(mask.a.data(), CAIRO_FORMAT_A8, mask.w, mask.h, mask.stride);
  cairo_t* cr = cairo_create(s);
  cairo_set_antialias(cr, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  draw(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  cairo_surface_destroy(s);
}

namespace {

inline uint32_t Div255(uint32_t v) {
  return (v + 128 + ((v + 128) >> 8)) >> 8;
}

}  // namespace

void Composite(Canvas& canvas, const Mask& mask, uint32_t argb, bool copy) {
  const uint32_t sa = argb >> 24;
  const uint32_t sc[3] = {argb & 0xFF, (argb >> 8) & 0xFF, (argb >> 16) & 0xFF};
  RECT area{mask.x0, mask.y0, mask.x0 + mask.w, mask.y0 + mask.h};
  RECT bounds{0, 0, canvas.width, canvas.height};
  for (RECT c : IntersectRects(canvas.clip, area)) {
    c = {std::max(c.left, bounds.left), std::max(c.top, bounds.top), std::min(c.right, bounds.right),
         std::min(c.bottom, bounds.bottom)};
    for (LONG y = c.top; y < c.bottom; ++y) {
      const uint8_t* m = mask.a.data() + static_cast<size_t>(y - mask.y0) * mask.stride;
      for (LONG x = c.left; x < c.right; ++x) {
        uint32_t cov = m[x - mask.x0];
        if (cov == 0) continue;
        uint32_t d = canvas.Get(x, y);
        uint32_t da = canvas.alpha == AlphaMode::Straight ? d >> 24 : 255;
        uint32_t a = Div255(sa * cov);  // source alpha through the mask
        uint32_t out[4];
        if (copy) {
          // SourceCopy: the covered part takes the colour with its alpha as it is.
          for (int k = 0; k < 3; ++k) out[k] = Div255(sc[k] * cov + ((d >> (8 * k)) & 0xFF) * (255 - cov));
          out[3] = Div255(sa * cov + da * (255 - cov));
        } else {
          uint32_t oa = a + Div255(da * (255 - a));
          for (int k = 0; k < 3; ++k) {
            uint32_t dc = (d >> (8 * k)) & 0xFF;
            out[k] = oa ? (sc[k] * a + Div255(dc * da * (255 - a)) + oa / 2) / oa : 0;
            out[k] = std::min<uint32_t>(out[k], 255);
          }
          out[3] = oa;
        }
        switch (canvas.alpha) {
          case AlphaMode::Opaque:
            out[3] = 255;
            break;
          case AlphaMode::Zero:
            out[3] = 0;
            break;
          default:
            break;
        }
        canvas.Set(x, y, out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24));
      }
    }
  }
}

std::u32string ToUtf32(const char16_t* text, int count) {
  std::u32string out;
  if (!text) return out;
  if (count < 0) count = lstrlenW(text);
  for (int i = 0; i < count; ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // a lone half, such as a file name's byte that is no UTF-8, shows as replaced
    }
    out.push_back(c);
  }
  return out;
}

double TextWidth(const SizedFont& font, const std::u32string& text) {
  double w = 0;
  for (char32_t c : text) w += font.Advance(c);
  return w;
}

namespace {

void AppendWrapped(const SizedFont& font, const std::u32string& para, double maxWidth, bool breakWords,
                   std::vector<LaidLine>& out) {
  std::vector<std::u32string> words;
  std::u32string cur;
  for (char32_t c : para) {
    if (c == U' ') {
      words.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  words.push_back(cur);
  std::u32string line;
  bool any = false;
  auto push = [&](const std::u32string& l) { out.push_back({l, TextWidth(font, l)}); };
  for (std::u32string& word : words) {
    std::u32string candidate = any ? line + U" " + word : word;
    if (TextWidth(font, candidate) <= maxWidth || (!any && !breakWords)) {
      line = candidate;
      any = true;
      continue;
    }
    if (any) push(line);
    // The word starts a new line; one wider than the line is cut between characters if allowed.
    line.clear();
    any = true;
    if (breakWords) {
      for (char32_t c : word) {
        if (!line.empty() && TextWidth(font, line + c) > maxWidth) {
          push(line);
          line.clear();
        }
        line.push_back(c);
      }
    } else {
      line = word;
    }
  }
  push(line);
}

}  // namespace

std::vector<LaidLine> LayoutText(const SizedFont& font, const std::u32string& text, double maxWidth,
                                 bool wrap, bool singleLine, bool ellipsis, bool breakWords) {
  std::vector<std::u32string> paras;
  if (singleLine) {
    std::u32string t;
    for (char32_t c : text)
      if (c != U'\r' && c != U'\n') t.push_back(c);
    paras.push_back(t);
  } else {
    std::u32string cur;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == U'\r' || text[i] == U'\n') {
        paras.push_back(cur);
        cur.clear();
        if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
      } else {
        cur.push_back(text[i]);
      }
    }
    paras.push_back(cur);
  }
  std::vector<LaidLine> lines;
  for (const auto& p : paras) {
    if (wrap && maxWidth > 0 && !singleLine)
      AppendWrapped(font, p, maxWidth, breakWords, lines);
    else
      lines.push_back({p, TextWidth(font, p)});
  }
  if (ellipsis && maxWidth > 0) {
    const std::u32string dots = U"...";
    double dotsWidth = TextWidth(font, dots);
    for (LaidLine& l : lines) {
      if (l.width <= maxWidth) continue;
      std::u32string t = l.text;
      while (!t.empty() && TextWidth(font, t) + dotsWidth > maxWidth) t.pop_back();
      l.text = t + dots;
      l.width = TextWidth(font, l.text);
    }
  }
  return lines;
}

void DrawLine(Mask& mask, const SizedFont& font, const std::u32string& text, double x, double baseline) {
  if (!font.face || text.empty()) return;
  std::lock_guard g(FontLock());
  std::vector<cairo_glyph_t> glyphs;
  double pen = x;
  for (char32_t c : text) {
    glyphs.push_back({font.face->GlyphOf(c), pen, baseline});
    pen += font.Advance(c);
  }
  Rasterize(mask, font.antialias, [&](cairo_t* cr) {
    cairo_set_font_face(cr, font.face->cairo);
    cairo_set_font_size(cr, font.em);
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_antialias(o, font.antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, o);
    cairo_font_options_destroy(o);
    if (font.italic && font.face->face && !(font.face->face->style_flags & FT_STYLE_FLAG_ITALIC)) {
      cairo_matrix_t m;
      cairo_matrix_init(&m, font.em, 0, -0.2 * font.em, font.em, 0, 0);
      cairo_set_font_matrix(cr, &m);
    }
    cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    double thick = std::max(1.0, std::round(font.em / 14));
    if (font.underline) {
      cairo_rectangle(cr, x, std::round(baseline + font.Descent() / 2), pen - x, thick);
      cairo_fill(cr);
    }
    if (font.strikeout) {
      cairo_rectangle(cr, x, std::round(baseline - font.Ascent() / 3), pen - x, thick);
      cairo_fill(cr);
    }
  });
}

SizedFont SizedFontOf(const LOGFONTW& log) {
  SizedFont f;
  f.face = ResolveFace(log.lfFaceName, log.lfWeight, log.lfItalic != 0);
  f.em = f.face ? EmFromLogHeight(*f.face, log.lfHeight) : 12;
  f.gdi = true;
  f.bold = log.lfWeight >= 600;
  f.italic = log.lfItalic != 0;
  f.underline = log.lfUnderline != 0;
  f.strikeout = log.lfStrikeOut != 0;
  f.antialias = log.lfQuality != NONANTIALIASED_QUALITY;
  return f;
}

}  // namespace tx::gdi
