// The litehtml container: fonts, text, boxes, borders, pictures and clipping as GDI calls.
#include <litehtml.h>
#include <litehtml/url.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/html/html.h"
#include "platform/html/master_css.h"

namespace tx::html {

namespace {

constexpr int kDefaultFontSize = 14;

struct FontEntry {
  HFONT font;
  unsigned decoration;
  int ascent;
  int descent;
};

COLORREF ToColorRef(const litehtml::web_color& c) {
  return RGB(c.red, c.green, c.blue);
}

// The first family of a CSS list, without quotes; the generic families become faces of the system.
std::u16string FaceOf(const char* list) {
  std::string face = list ? list : "";
  face = face.substr(0, face.find(','));
  face.erase(std::remove(face.begin(), face.end(), '"'), face.end());
  face.erase(std::remove(face.begin(), face.end(), '\''), face.end());
  size_t a = face.find_first_not_of(" \t"), b = face.find_last_not_of(" \t");
  face = a == std::string::npos ? "" : face.substr(a, b - a + 1);
  std::string lower = face;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.empty() || lower == "sans-serif") return u"Arial";
  if (lower == "serif") return u"Times New Roman";
  if (lower == "monospace") return u"Courier New";
  return tx::FromUtf8(face);
}

std::string PercentDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Elements that close themselves when a sibling starts, and those without content: neither deepens
// the tree as a page nests them.
bool Shallow(const std::string& name) {
  static const char* const names[] = {"p",     "li",    "dt",  "dd",    "tr",    "td",       "th",   "option",
                                      "thead", "tbody", "tfoot", "colgroup", "html", "head", "body", "br",
                                      "img",   "hr",    "meta", "link", "input", "area",     "base", "col",
                                      "embed", "param", "source", "track", "wbr"};
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

// Whether the tags of a text nest deeper than a page ever needs. The parser's work and the
// layout's recursion grow with the depth, so such a text is not parsed at all.
bool NestsTooDeep(std::string_view html) {
  constexpr int kMaxDepth = 512;
  int depth = 0;
  for (size_t i = html.find('<'); i != std::string_view::npos; i = html.find('<', i + 1)) {
    bool closing = i + 1 < html.size() && html[i + 1] == '/';
    size_t at = i + (closing ? 2 : 1);
    std::string name;
    while (at < html.size() && std::isalnum(static_cast<unsigned char>(html[at])) && name.size() < 16)
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(html[at++])));
    if (name.empty() || Shallow(name)) continue;
    size_t end = html.find('>', at);
    if (!closing && end != std::string_view::npos && end > 0 && html[end - 1] == '/') continue;
    depth = closing ? std::max(depth - 1, 0) : depth + 1;
    if (depth > kMaxDepth) return true;
  }
  return false;
}

}  // namespace

std::string FileUrl(const std::string& path) {
  std::error_code ec;
  std::string absolute = std::filesystem::absolute(path, ec).lexically_normal().string();
  return "file://" + tx::PercentEncodePath(absolute);
}

std::string FilePath(const std::string& url) {
  litehtml::url u(url);
  std::string scheme = u.scheme();
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "file") return "";
  return PercentDecode(u.path());
}

std::string Resolve(const std::string& base, const std::string& reference) {
  if (base.empty()) return reference;
  std::string resolved = litehtml::resolve(litehtml::url(base), litehtml::url(reference)).string();
  // File addresses keep their empty authority and their path's escapes.
  std::string path = FilePath(resolved);
  return path.empty() ? resolved : FileUrl(path);
}

bool ReadLocalFile(const std::string& path, size_t limit, std::string* out) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return false;
  auto size = std::filesystem::file_size(path, ec);
  if (ec || size > limit) return false;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out->assign(static_cast<size_t>(size), '\0');
  size_t got = size ? std::fread(out->data(), 1, out->size(), f) : 0;
  std::fclose(f);
  out->resize(got);
  return got == size;
}

struct Page::Impl final : litehtml::document_container {
  litehtml::context context;
  litehtml::document::ptr document;
  std::string base;
  int viewWidth = 0;
  int viewHeight = 0;
  HDC measure = CreateCompatibleDC(nullptr);
  std::map<std::string, HBITMAP> pictures;  // by resolved address; null: unreadable
  std::vector<RECT> clips;
  std::string clicked;
  bool pointer = false;

  Impl() { context.load_master_stylesheet(kMasterCss); }
  ~Impl() {
    document.reset();
    ForgetPictures();
    DeleteDC(measure);
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  void ForgetPictures() {
    for (auto& [address, bitmap] : pictures)
      if (bitmap) DeleteObject(bitmap);
    pictures.clear();
  }

  static FontEntry* Font(litehtml::uint_ptr h) { return reinterpret_cast<FontEntry*>(h); }

  litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                 litehtml::font_style italic, unsigned int decoration,
                                 litehtml::font_metrics* fm) override {
    LOGFONTW lf{};
    lf.lfHeight = -std::max(size, 1);
    lf.lfWeight = weight;
    lf.lfItalic = italic == litehtml::fontStyleItalic ? 1 : 0;
    lstrcpynW(lf.lfFaceName, FaceOf(faceName).c_str(), LF_FACESIZE);
    auto* entry = new FontEntry{CreateFontIndirectW(&lf), decoration, 0, 0};
    HGDIOBJ old = SelectObject(measure, entry->font);
    TEXTMETRICW tm{};
    GetTextMetricsW(measure, &tm);
    SIZE x{};
    GetTextExtentPoint32W(measure, u"x", 1, &x);
    SelectObject(measure, old);
    entry->ascent = tm.tmAscent;
    entry->descent = tm.tmDescent;
    if (fm) {
      fm->ascent = tm.tmAscent;
      fm->descent = tm.tmDescent;
      fm->height = tm.tmHeight;
      fm->x_height = std::max<int>(1, tm.tmAscent / 2);
      fm->draw_spaces = (decoration & litehtml::font_decoration_underline) != 0;
    }
    return reinterpret_cast<litehtml::uint_ptr>(entry);
  }
  void delete_font(litehtml::uint_ptr h) override {
    if (FontEntry* f = Font(h)) {
      DeleteObject(f->font);
      delete f;
    }
  }
  int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr h) override {
    std::u16string w = tx::FromUtf8(text ? text : "");
    HGDIOBJ old = SelectObject(measure, Font(h)->font);
    SIZE s{};
    GetTextExtentPoint32W(measure, w.c_str(), static_cast<int>(w.size()), &s);
    SelectObject(measure, old);
    return s.cx;
  }
  void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr h,
                 litehtml::web_color color, const litehtml::position& pos) override {
    auto dc = reinterpret_cast<HDC>(hdc);
    FontEntry* f = Font(h);
    std::u16string w = tx::FromUtf8(text ? text : "");
    HGDIOBJ old = SelectObject(dc, f->font);
    SetTextColor(dc, ToColorRef(color));
    SetBkMode(dc, TRANSPARENT);
    TextOutW(dc, pos.x, pos.y, w.c_str(), static_cast<int>(w.size()));
    SelectObject(dc, old);
    int thickness = std::max(1, (f->ascent + f->descent) / 14);
    auto line = [&](int y) {
      RECT r{pos.x, y, pos.x + pos.width, y + thickness};
      HBRUSH b = CreateSolidBrush(ToColorRef(color));
      FillRect(dc, &r, b);
      DeleteObject(b);
    };
    if (f->decoration & litehtml::font_decoration_underline) line(pos.y + f->ascent + 1);
    if (f->decoration & litehtml::font_decoration_linethrough) line(pos.y + f->ascent * 2 / 3);
    if (f->decoration & litehtml::font_decoration_overline) line(pos.y);
  }
  int pt_to_px(int pt) const override { return pt * 96 / 72; }
  int get_default_font_size() const override { return kDefaultFontSize; }
  const litehtml::tchar_t* get_default_font_name() const override { return "Arial"; }
  void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override {
    auto dc = reinterpret_cast<HDC>(hdc);
    const litehtml::position& p = marker.pos;
    HBRUSH b = CreateSolidBrush(ToColorRef(marker.color));
    RECT r{p.x, p.y, p.x + p.width, p.y + p.height};
    if (marker.marker_type == litehtml::list_style_type_square) {
      FillRect(dc, &r, b);
    } else {
      HGDIOBJ oldBrush = SelectObject(dc, b);
      HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
      Ellipse(dc, r.left, r.top, r.right, r.bottom);
      SelectObject(dc, oldPen);
      SelectObject(dc, oldBrush);
    }
    DeleteObject(b);
  }

  // Pictures from local files only, each read once.
  HBITMAP Picture(const char* src, const char* baseurl) {
    std::string address = Resolve(baseurl && *baseurl ? baseurl : base, src ? src : "");
    auto it = pictures.find(address);
    if (it != pictures.end()) return it->second;
    std::string bytes;
    HBITMAP bitmap = nullptr;
    if (ReadLocalFile(FilePath(address), kMaxPictureBytes, &bytes))
      bitmap = tx::gdi::CreateBitmapFromPicture(bytes.data(), bytes.size());
    pictures[address] = bitmap;
    return bitmap;
  }
  void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool) override {
    Picture(src, baseurl);
  }
  void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) override {
    sz.width = sz.height = 0;
    if (HBITMAP b = Picture(src, baseurl)) {
      BITMAP bm{};
      GetObjectW(b, sizeof bm, &bm);
      sz.width = bm.bmWidth;
      sz.height = std::abs(bm.bmHeight);
    }
  }
  void DrawPicture(HDC dc, HBITMAP bitmap, int x, int y, int w, int h) {
    BITMAP bm{};
    GetObjectW(bitmap, sizeof bm, &bm);
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, bitmap);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, x, y, w, h, source, 0, 0, bm.bmWidth, std::abs(bm.bmHeight), blend);
    SelectObject(source, old);
    DeleteDC(source);
  }
  void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override {
    auto dc = reinterpret_cast<HDC>(hdc);
    int saved = SaveDC(dc);
    const litehtml::position& c = bg.clip_box;
    IntersectClipRect(dc, c.x, c.y, c.x + c.width, c.y + c.height);
    if (bg.color.alpha > 0) {
      RECT r{c.x, c.y, c.x + c.width, c.y + c.height};
      HBRUSH b = CreateSolidBrush(ToColorRef(bg.color));
      FillRect(dc, &r, b);
      DeleteObject(b);
    }
    HBITMAP picture = bg.image.empty() ? nullptr : Picture(bg.image.c_str(), bg.baseurl.c_str());
    int w = bg.image_size.width, h = bg.image_size.height;
    if (picture && w > 0 && h > 0) {
      bool repeatX = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_x;
      bool repeatY = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_y;
      int x0 = bg.position_x, y0 = bg.position_y;
      if (repeatX) x0 -= ((x0 - c.x) / w + 1) * w;
      if (repeatY) y0 -= ((y0 - c.y) / h + 1) * h;
      for (int y = y0; y < c.y + c.height && (repeatY || y == y0); y += h)
        for (int x = x0; x < c.x + c.width && (repeatX || x == x0); x += w) DrawPicture(dc, picture, x, y, w, h);
    }
    RestoreDC(dc, saved);
  }
  void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& p,
                    bool) override {
    auto dc = reinterpret_cast<HDC>(hdc);
    auto side = [&](const litehtml::border& b, RECT r) {
      if (b.width <= 0 || b.style == litehtml::border_style_none || b.style == litehtml::border_style_hidden) return;
      HBRUSH brush = CreateSolidBrush(ToColorRef(b.color));
      FillRect(dc, &r, brush);
      DeleteObject(brush);
    };
    int l = p.x, t = p.y, r = p.x + p.width, bt = p.y + p.height;
    side(borders.top, RECT{l, t, r, t + borders.top.width});
    side(borders.bottom, RECT{l, bt - borders.bottom.width, r, bt});
    side(borders.left, RECT{l, t, l + borders.left.width, bt});
    side(borders.right, RECT{r - borders.right.width, t, r, bt});
  }
  void set_caption(const litehtml::tchar_t*) override {}
  void set_base_url(const litehtml::tchar_t* url) override {
    if (url && *url) base = Resolve(base, url);
  }
  void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
  void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr&) override {
    clicked = url ? Resolve(base, url) : "";
  }
  void set_cursor(const litehtml::tchar_t* cursor) override {
    pointer = cursor && std::string(cursor) == "pointer";
  }
  void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override {
    if (tt == litehtml::text_transform_uppercase)
      for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (tt == litehtml::text_transform_lowercase)
      for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) override {
    std::string address = Resolve(baseurl.empty() ? base : baseurl, url);
    text.clear();
    if (ReadLocalFile(FilePath(address), kMaxDocumentBytes, &text)) baseurl = address;
  }
  void set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool) override {
    clips.push_back(RECT{pos.x, pos.y, pos.x + pos.width, pos.y + pos.height});
  }
  void del_clip() override {
    if (!clips.empty()) clips.pop_back();
  }
  void get_client_rect(litehtml::position& client) const override {
    client = litehtml::position(0, 0, viewWidth, viewHeight);
  }
  std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t*, const litehtml::string_map&,
                                                    const std::shared_ptr<litehtml::document>&) override {
    return nullptr;
  }
  void get_media_features(litehtml::media_features& media) const override {
    media.type = litehtml::media_type_screen;
    media.width = viewWidth;
    media.height = viewHeight;
    media.device_width = 1024;
    media.device_height = 768;
    media.color = 8;
    media.monochrome = 0;
    media.color_index = 256;
    media.resolution = 96;
  }
  void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
    language = "en";
    culture = "";
  }
};

Page::Page() : m_impl(std::make_unique<Impl>()) {}
Page::~Page() = default;

void Page::Load(std::string_view html, const std::string& base) {
  Clear();
  m_impl->base = base;
  if (NestsTooDeep(html)) return;
  std::string text(html);
  m_impl->document = litehtml::document::createFromUTF8(text.c_str(), m_impl.get(), &m_impl->context);
}

void Page::Clear() {
  m_impl->document.reset();
  m_impl->ForgetPictures();
  m_impl->base.clear();
}

int Page::Layout(int width, int height) {
  m_impl->viewWidth = width;
  m_impl->viewHeight = height;
  if (!m_impl->document) return 0;
  m_impl->document->media_changed();
  m_impl->document->render(std::max(width, 1));
  return m_impl->document->height();
}

int Page::Height() const {
  return m_impl->document ? m_impl->document->height() : 0;
}

void Page::Draw(HDC dc, int top, const RECT& clip) {
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(dc, &clip, white);
  DeleteObject(white);
  if (!m_impl->document) return;
  litehtml::position area(clip.left, clip.top + top, clip.right - clip.left, clip.bottom - clip.top);
  m_impl->document->draw(reinterpret_cast<litehtml::uint_ptr>(dc), 0, -top, &area);
}

std::string Page::Click(int x, int y) {
  if (!m_impl->document) return "";
  m_impl->clicked.clear();
  litehtml::position::vector redraw;
  m_impl->document->on_lbutton_down(x, y, x, y, redraw);
  m_impl->document->on_lbutton_up(x, y, x, y, redraw);
  return m_impl->clicked;
}

bool Page::OverLink(int x, int y) {
  if (!m_impl->document) return false;
  m_impl->pointer = false;
  litehtml::position::vector redraw;
  m_impl->document->on_mouse_over(x, y, x, y, redraw);
  return m_impl->pointer;
}

}  // namespace tx::html
