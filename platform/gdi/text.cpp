// GDI text: DrawText, TextOut and measuring, with whole-pixel advances as GDI has them.
#include <algorithm>
#include <cmath>

#include "platform/gdi/raster.h"

using namespace tx::gdi;

namespace {

SizedFont DCFont(const DC& d) {
  LOGFONTW log{};
  if (d.s.font) log = d.s.font->log;
  return SizedFontOf(log);
}

// Removes mnemonic markers: "&&" stays as "&", a lone "&" goes.
std::u32string StripPrefix(const std::u32string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == U'&') {
      if (++i >= text.size()) break;
    }
    out.push_back(text[i]);
  }
  return out;
}

struct PlacedLine {
  std::u32string text;
  LONG x, top, width;
};

void Paint(DC& d, const SizedFont& font, const std::vector<PlacedLine>& lines, LONG lineHeight,
           const RECT* clipRect) {
  if (!d.s.bitmap || lines.empty()) return;
  Canvas canvas = CanvasOf(d);
  if (clipRect) {
    POINT a = d.ToBitmap(clipRect->left, clipRect->top), z = d.ToBitmap(clipRect->right, clipRect->bottom);
    canvas.clip = IntersectRects(canvas.clip, {a.x, a.y, z.x, z.y});
  }
  RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const PlacedLine& l : lines) {
    POINT p = d.ToBitmap(l.x, l.top);
    box.left = std::min(box.left, p.x);
    box.top = std::min(box.top, p.y);
    // Glyphs may reach past their advance (italics, overhangs)...
    box.right = std::max<LONG>(box.right, p.x + l.width + static_cast<LONG>(font.em));
    // and below their cell: the cell's whole-pixel descent can be shorter than a descender.
    box.bottom = std::max<LONG>(box.bottom, p.y + lineHeight + static_cast<LONG>(font.em / 4));
    if (d.s.bkMode == OPAQUE) {
      Mask bg = MakeMask({p.x, p.y, p.x + l.width, p.y + lineHeight});
      std::fill(bg.a.begin(), bg.a.end(), 255);
      Composite(canvas, bg, 0xFF000000u | ColourToPixel(d.s.bkColour), true);
    }
  }
  box.left -= static_cast<LONG>(font.em / 2);
  RECT bounds = BoundsOf(canvas.clip);
  box = {std::max(box.left, bounds.left), std::max(box.top, bounds.top), std::min(box.right, bounds.right),
         std::min(box.bottom, bounds.bottom)};
  if (box.left >= box.right || box.top >= box.bottom) return;
  Mask mask = MakeMask(box);
  for (const PlacedLine& l : lines) {
    POINT p = d.ToBitmap(l.x, l.top);
    DrawLine(mask, font, l.text, p.x - mask.x0, p.y - mask.y0 + font.Ascent());
  }
  Composite(canvas, mask, 0xFF000000u | ColourToPixel(d.s.textColour), false);
}

}  // namespace

int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format) {
  auto d = GetDC(dc);
  if (!d || !text || !rect) return 0;
  SizedFont font = DCFont(*d);
  std::u32string s = ToUtf32(text, count);
  if (!(format & DT_NOPREFIX)) s = StripPrefix(s);
  LONG boxWidth = rect->right - rect->left;
  bool single = (format & DT_SINGLELINE) != 0;
  bool ellipsis = (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) != 0;
  bool calc = (format & DT_CALCRECT) != 0;
  std::vector<LaidLine> lines = LayoutText(font, s, boxWidth, (format & DT_WORDBREAK) != 0, single,
                                           ellipsis && !calc, (format & DT_EDITCONTROL) != 0);
  LONG lineHeight = static_cast<LONG>(font.LineHeight());
  LONG total = lineHeight * static_cast<LONG>(lines.size());
  LONG widest = 0;
  for (const LaidLine& l : lines) widest = std::max(widest, static_cast<LONG>(std::ceil(l.width)));
  if (calc) {
    rect->right = rect->left + widest;
    rect->bottom = rect->top + total;
    return total;
  }
  LONG top = rect->top;
  if (single && (format & DT_VCENTER)) top = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
  if (single && (format & DT_BOTTOM)) top = rect->bottom - lineHeight;
  std::vector<PlacedLine> placed;
  for (size_t i = 0; i < lines.size(); ++i) {
    LONG w = static_cast<LONG>(std::ceil(lines[i].width));
    LONG x = rect->left;
    if (format & DT_CENTER)
      x = rect->left + (boxWidth - w) / 2;
    else if (format & DT_RIGHT)
      x = rect->right - w;
    placed.push_back({lines[i].text, x, top + lineHeight * static_cast<LONG>(i), w});
  }
  Paint(*d, font, placed, lineHeight, (format & DT_NOCLIP) ? nullptr : rect);
  return top - rect->top + total;
}

BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count) {
  auto d = GetDC(dc);
  if (!d || !text) return FALSE;
  SizedFont font = DCFont(*d);
  std::u32string s = ToUtf32(text, count);
  LONG w = static_cast<LONG>(std::ceil(TextWidth(font, s)));
  Paint(*d, font, {{s, x, y, w}}, static_cast<LONG>(font.LineHeight()), nullptr);
  return TRUE;
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* out) {
  auto d = GetDC(dc);
  if (!d || !out || (!text && count > 0)) return FALSE;
  SizedFont font = DCFont(*d);
  out->cx = static_cast<LONG>(std::ceil(TextWidth(font, ToUtf32(text ? text : u"", count))));
  out->cy = static_cast<LONG>(font.LineHeight());
  return TRUE;
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* out) {
  auto d = GetDC(dc);
  if (!d || !out) return FALSE;
  SizedFont font = DCFont(*d);
  *out = {};
  out->tmAscent = static_cast<LONG>(font.Ascent());
  out->tmDescent = static_cast<LONG>(font.Descent());
  out->tmHeight = out->tmAscent + out->tmDescent;
  out->tmInternalLeading = std::max<LONG>(0, out->tmHeight - static_cast<LONG>(std::lround(font.em)));
  out->tmAveCharWidth = static_cast<LONG>(font.Advance(U'x'));
  out->tmMaxCharWidth = static_cast<LONG>(font.Advance(U'W'));
  out->tmWeight = d->s.font ? (d->s.font->log.lfWeight ? d->s.font->log.lfWeight : FW_NORMAL) : FW_NORMAL;
  out->tmItalic = font.italic;
  out->tmUnderlined = font.underline;
  out->tmStruckOut = font.strikeout;
  out->tmFirstChar = 0x20;
  out->tmLastChar = 0xFFFC;
  out->tmDefaultChar = 0x1F;
  out->tmBreakChar = 0x20;
  out->tmPitchAndFamily = VARIABLE_PITCH | 0x04;  // TMPF_TRUETYPE
  out->tmCharSet = d->s.font ? d->s.font->log.lfCharSet : DEFAULT_CHARSET;
  out->tmDigitizedAspectX = out->tmDigitizedAspectY = 96;
  return TRUE;
}

int GetTextFaceW(HDC dc, int count, LPWSTR out) {
  auto d = GetDC(dc);
  if (!d || !d->s.font) return 0;
  const WCHAR* face = d->s.font->log.lfFaceName;
  if (!out) return lstrlenW(face) + 1;
  if (count <= 0) return 0;
  lstrcpynW(out, face, count);
  return lstrlenW(out);
}
