// Inside the GDI area: font faces resolved through private fonts, a pinned file or fontconfig,
// and their metrics. FreeType faces are not thread-safe, so every use holds FontLock().
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <cairo/cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/base/base.h"

namespace tx::gdi {

struct FaceData {
  FT_Face face = nullptr;
  std::shared_ptr<std::vector<BYTE>> memory;  // data of a memory font
  cairo_font_face_t* cairo = nullptr;
  std::string family;
  int unitsPerEm = 2048;
  int winAscent = 0;  // font units, as GDI measures cells
  int winDescent = 0;
  int ascender = 0;   // typographic (hhea), as GDI+ measures lines
  int descender = 0;  // positive
  int lineGap = 0;
  std::unordered_map<uint32_t, int> advances;  // glyph index -> font units

  ~FaceData();
  uint32_t GlyphOf(char32_t c) const { return FT_Get_Char_Index(face, c); }
  int AdvanceUnits(uint32_t glyph);
};

std::recursive_mutex& FontLock();
// The face for a family, weight and slant: private fonts first, then fontconfig's match (which
// maps "Arial" to a metric-compatible face). With the pinned file set, that file is the face.
std::shared_ptr<FaceData> ResolveFace(std::u16string_view family, int weight, bool italic);
// Whether a family is installed or private under that name, or is a known metric alias of one.
bool FamilyExists(std::u16string_view family);
// Installed family names in fontconfig's order.
std::vector<std::u16string> InstalledFamilies();

// A face at a pixel size, with integer GDI metrics or fractional GDI+ ones.
struct SizedFont {
  std::shared_ptr<FaceData> face;
  double em = 12;   // pixels
  bool gdi = true;  // GDI rounds advances and cells to whole pixels
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeout = false;
  bool antialias = true;

  double Advance(char32_t c) const;
  double Ascent() const;
  double Descent() const;
  double LineHeight() const { return Ascent() + Descent(); }
};

// Pixel em size of a LOGFONT height (negative: character height, positive: cell height).
double EmFromLogHeight(const FaceData& face, LONG height);

// Fontconfig is shared from now on with a toolkit (the display's) that keeps its caches to the
// end: it is then not released at exit, where its release would fail on those caches.
void ShareFontconfig();

}  // namespace tx::gdi
