#include "platform/gdi/fonts.h"

#include <cairo/cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <tuple>

#include "platform/gdi/objects.h"

namespace tx::gdi {
namespace {

struct PrivateFont {
  std::u16string family;  // lower case
  bool bold = false;
  bool italic = false;
  std::shared_ptr<std::vector<BYTE>> data;
  int index = 0;
  uintptr_t owner = 0;  // the AddFontMemResourceEx handle, or 0 for a file
  std::string path;     // for fonts added from a file
};

struct FontState {
  FT_Library library = nullptr;
  std::map<std::pair<std::string, int>, std::weak_ptr<FaceData>> fileFaces;
  // The installed faces asked for by family, weight and italic: each text drawn asked fontconfig
  // again and opened the file again once the text before had let go of it.
  std::map<std::tuple<std::string, int, bool>, std::shared_ptr<FaceData>> installedFaces;
  std::shared_ptr<FaceData> pinnedFace;
  std::vector<PrivateFont> privateFonts;
  std::string pinned;
  bool pinnedRead = false;
  uintptr_t nextMemHandle = 0x7F000000;
};

std::atomic<bool> g_fontconfigShared{false};

FontState& State() {
  static FontState* s = [] {
    auto* st = new FontState;
    FT_Init_FreeType(&st->library);
    FcInit();
    // Fontconfig keeps its configuration until FcFini; leak checkers count it otherwise.
    std::atexit([] {
      if (!g_fontconfigShared.load()) FcFini();
    });
    return st;
  }();
  return *s;
}

// Faces that stand in for Windows families by metrics (fontconfig maps them the same way).
const std::map<std::u16string, std::u16string>& MetricAliases() {
  static const std::map<std::u16string, std::u16string> m = {
      {u"arial", u"liberation sans"},
      {u"helvetica", u"liberation sans"},
      {u"times new roman", u"liberation serif"},
      {u"times", u"liberation serif"},
      {u"courier new", u"liberation mono"},
      {u"courier", u"liberation mono"},
  };
  return m;
}

const std::string& Pinned() {
  FontState& st = State();
  if (!st.pinnedRead) {
    st.pinnedRead = true;
    if (const char* env = std::getenv("TX_FONT_FILE")) st.pinned = env;
  }
  return st.pinned;
}

// cairo may keep a face in its caches after we let go, so the FT_Face and its data are released
// when cairo destroys its face.
struct FaceKeep {
  FT_Face face;
  std::shared_ptr<std::vector<BYTE>> memory;
};

void CairoFaceDone(void* data) {
  auto* keep = static_cast<FaceKeep*>(data);
  std::lock_guard g(FontLock());
  FT_Done_Face(keep->face);
  delete keep;
}

std::shared_ptr<FaceData> Wrap(FT_Face face, std::shared_ptr<std::vector<BYTE>> memory) {
  auto fd = std::make_shared<FaceData>();
  fd->face = face;
  fd->memory = std::move(memory);
  fd->family = face->family_name ? face->family_name : "";
  fd->unitsPerEm = face->units_per_EM ? face->units_per_EM : 2048;
  fd->ascender = face->ascender;
  fd->descender = -face->descender;
  fd->lineGap = std::max(0, face->height - face->ascender + face->descender);
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFF && (os2->usWinAscent + os2->usWinDescent) > 0) {
    fd->winAscent = os2->usWinAscent;
    fd->winDescent = os2->usWinDescent;
  } else {
    fd->winAscent = fd->ascender;
    fd->winDescent = fd->descender;
  }
  fd->cairo = cairo_ft_font_face_create_for_ft_face(face, 0);
  static cairo_user_data_key_t key;
  cairo_font_face_set_user_data(fd->cairo, &key, new FaceKeep{face, fd->memory}, CairoFaceDone);
  return fd;
}

std::shared_ptr<FaceData> OpenFile(const std::string& path, int index) {
  FontState& st = State();
  auto key = std::make_pair(path, index);
  if (auto it = st.fileFaces.find(key); it != st.fileFaces.end())
    if (auto live = it->second.lock()) return live;
  FT_Face face = nullptr;
  if (FT_New_Face(st.library, path.c_str(), index, &face) != 0) return nullptr;
  auto fd = Wrap(face, nullptr);
  st.fileFaces[key] = fd;
  return fd;
}

std::shared_ptr<FaceData> OpenMemory(const std::shared_ptr<std::vector<BYTE>>& data, int index) {
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(State().library, data->data(), static_cast<FT_Long>(data->size()), index, &face) !=
      0)
    return nullptr;
  return Wrap(face, data);
}

const PrivateFont* FindPrivate(const std::u16string& lower, bool bold, bool italic) {
  const PrivateFont* best = nullptr;
  int bestScore = -1;
  for (const PrivateFont& p : State().privateFonts) {
    if (p.family != lower) continue;
    int score = (p.bold == bold ? 2 : 0) + (p.italic == italic ? 1 : 0);
    if (score > bestScore) {
      best = &p;
      bestScore = score;
    }
  }
  return best;
}

struct Match {
  std::string file;
  int index = 0;
  std::string family;
};

bool FcMatchFamily(const std::string& family, int weight, bool italic, Match& out) {
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pat, FC_WEIGHT, weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  FcPattern* m = FcFontMatch(nullptr, pat, &result);
  FcPatternDestroy(pat);
  if (!m) return false;
  FcChar8* file = nullptr;
  FcChar8* fam = nullptr;
  int index = 0;
  bool ok = FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch;
  if (ok) {
    out.file = reinterpret_cast<char*>(file);
    FcPatternGetInteger(m, FC_INDEX, 0, &index);
    out.index = index;
    if (FcPatternGetString(m, FC_FAMILY, 0, &fam) == FcResultMatch) out.family = reinterpret_cast<char*>(fam);
  }
  FcPatternDestroy(m);
  return ok;
}

}  // namespace

void ShareFontconfig() {
  g_fontconfigShared = true;
}

FaceData::~FaceData() {
  if (cairo) cairo_font_face_destroy(cairo);
}

int FaceData::AdvanceUnits(uint32_t glyph) {
  auto it = advances.find(glyph);
  if (it != advances.end()) return it->second;
  int adv = 0;
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0)
    adv = static_cast<int>(face->glyph->advance.x);
  advances.emplace(glyph, adv);
  return adv;
}

std::recursive_mutex& FontLock() {
  static std::recursive_mutex m;
  return m;
}

std::shared_ptr<FaceData> ResolveFace(std::u16string_view family, int weight, bool italic) {
  std::lock_guard g(FontLock());
  bool bold = weight >= 600;
  std::u16string lower = tx::ToLower(family);
  if (const PrivateFont* p = FindPrivate(lower, bold, italic)) {
    if (p->data) return OpenMemory(p->data, p->index);
    return OpenFile(p->path, p->index);
  }
  FontState& st = State();
  if (!Pinned().empty()) {
    if (!st.pinnedFace) st.pinnedFace = OpenFile(Pinned(), 0);
    return st.pinnedFace;
  }
  std::string name = tx::ToUtf8(family);
  if (name.empty()) name = "sans-serif";
  auto [it, fresh] = st.installedFaces.try_emplace(std::make_tuple(name, weight, italic));
  if (fresh) {
    Match m;
    if (FcMatchFamily(name, weight, italic, m)) it->second = OpenFile(m.file, m.index);
  }
  return it->second;
}

bool FamilyExists(std::u16string_view family) {
  std::lock_guard g(FontLock());
  std::u16string lower = tx::ToLower(family);
  if (lower.empty()) return false;
  if (FindPrivate(lower, false, false)) return true;
  std::u16string target = lower;
  if (auto it = MetricAliases().find(lower); it != MetricAliases().end()) target = it->second;
  for (const std::u16string& f : InstalledFamilies())
    if (tx::ToLower(f) == target) return true;
  return false;
}

std::vector<std::u16string> InstalledFamilies() {
  std::lock_guard g(FontLock());
  State();
  std::vector<std::u16string> out;
  FcPattern* pat = FcPatternCreate();
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* set = FcFontList(nullptr, pat, os);
  if (set) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* fam = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &fam) == FcResultMatch) {
        std::u16string f = tx::FromUtf8(reinterpret_cast<char*>(fam));
        if (std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
      }
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  return out;
}

double EmFromLogHeight(const FaceData& face, LONG height) {
  if (height < 0) return -static_cast<double>(height);
  if (height == 0) return 12.0;
  int cell = face.winAscent + face.winDescent;
  if (cell <= 0) return height;
  return static_cast<double>(height) * face.unitsPerEm / cell;
}

double SizedFont::Advance(char32_t c) const {
  std::lock_guard g(FontLock());
  if (!face) return 0;
  double units = face->AdvanceUnits(face->GlyphOf(c));
  double px = units * em / face->unitsPerEm;
  return gdi ? std::round(px) : px;
}

double SizedFont::Ascent() const {
  if (!face) return 0;
  double a = (gdi ? face->winAscent : face->ascender) * em / face->unitsPerEm;
  // GDI rounds the cell to whole pixels and gives the ascent the larger share.
  return gdi ? std::ceil(a - 1e-9) : a;
}

double SizedFont::Descent() const {
  if (!face) return 0;
  if (gdi) {
    double cell = std::round((face->winAscent + face->winDescent) * em / face->unitsPerEm);
    return std::max(0.0, cell - Ascent());
  }
  return face->descender * em / face->unitsPerEm;
}

void PinFontFile(const std::string& path) {
  std::lock_guard g(FontLock());
  State().pinnedRead = true;
  State().pinned = path;
  State().pinnedFace.reset();
}

}  // namespace tx::gdi

using namespace tx::gdi;

HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (!font) return nullptr;
  auto f = std::make_shared<Font>();
  f->log = *font;
  f->log.lfFaceName[LF_FACESIZE - 1] = 0;
  return static_cast<HFONT>(Register(f));
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCWSTR face) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  if (face) lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
  return CreateFontIndirectW(&lf);
}

namespace {

// Reads every face of a font blob; false when FreeType does not take it as a font.
bool ReadFaces(const std::shared_ptr<std::vector<BYTE>>& data, const std::string& path, uintptr_t owner,
               std::vector<PrivateFont>& out) {
  FontState& st = State();
  FT_Face probe = nullptr;
  auto open = [&](int index, FT_Face* f) {
    if (data)
      return FT_New_Memory_Face(st.library, data->data(), static_cast<FT_Long>(data->size()), index, f);
    return FT_New_Face(st.library, path.c_str(), index, f);
  };
  if (open(0, &probe) != 0) return false;
  long count = probe->num_faces;
  FT_Done_Face(probe);
  for (int i = 0; i < count; ++i) {
    FT_Face f = nullptr;
    if (open(i, &f) != 0) continue;
    PrivateFont p;
    p.family = tx::ToLower(tx::FromUtf8(f->family_name ? f->family_name : ""));
    p.bold = (f->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    p.italic = (f->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    p.data = data;
    p.path = path;
    p.index = i;
    p.owner = owner;
    FT_Done_Face(f);
    if (!p.family.empty()) out.push_back(std::move(p));
  }
  return !out.empty();
}

}  // namespace

HANDLE AddFontMemResourceEx(PVOID data, DWORD size, PVOID reserved, DWORD* count) {
  if (count) *count = 0;
  if (!data || size == 0 || !count) return nullptr;
  std::lock_guard g(FontLock());
  FontState& st = State();
  // Windows copies the data: the caller may free its buffer at once.
  auto blob = std::make_shared<std::vector<BYTE>>(static_cast<BYTE*>(data), static_cast<BYTE*>(data) + size);
  uintptr_t handle = st.nextMemHandle++;
  std::vector<PrivateFont> faces;
  if (!ReadFaces(blob, {}, handle, faces)) return nullptr;
  *count = static_cast<DWORD>(faces.size());
  for (auto& f : faces) st.privateFonts.push_back(std::move(f));
  return reinterpret_cast<HANDLE>(handle);
}

BOOL RemoveFontMemResourceEx(HANDLE fonts) {
  std::lock_guard g(FontLock());
  auto& list = State().privateFonts;
  uintptr_t h = reinterpret_cast<uintptr_t>(fonts);
  auto before = list.size();
  list.erase(
      std::remove_if(list.begin(), list.end(), [&](const PrivateFont& p) { return h && p.owner == h; }),
      list.end());
  return list.size() != before ? TRUE : FALSE;
}

int AddFontResourceExW(LPCWSTR path, DWORD flags, PVOID reserved) {
  if (!path || !*path) return 0;
  std::lock_guard g(FontLock());
  std::vector<PrivateFont> faces;
  if (!ReadFaces(nullptr, tx::ToNativePath(path), 0, faces)) return 0;
  int n = static_cast<int>(faces.size());
  for (auto& f : faces) State().privateFonts.push_back(std::move(f));
  return n;
}

BOOL RemoveFontResourceExW(LPCWSTR path, DWORD flags, PVOID reserved) {
  if (!path) return FALSE;
  std::lock_guard g(FontLock());
  std::string p8 = tx::ToNativePath(path);
  auto& list = State().privateFonts;
  auto before = list.size();
  list.erase(
      std::remove_if(list.begin(), list.end(), [&](const PrivateFont& p) { return !p.data && p.path == p8; }),
      list.end());
  return list.size() != before ? TRUE : FALSE;
}
