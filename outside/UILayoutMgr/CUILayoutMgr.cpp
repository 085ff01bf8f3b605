#include <algorithm>
#include <filesystem>

#include "outside/UILayoutMgr/UILayoutMgr.h"
#include "platform/base/debug.h"
#include "platform/base/wstr.h"
#include "platform/gdi/gdiplus.h"

namespace {

// Skin paths are written with either separator.
std::u16string NativePath(std::u16string path) {
  std::replace(path.begin(), path.end(), u'\\', u'/');
  return path;
}

std::u16string JoinPath(const std::u16string& folder, const std::u16string& file) {
  if (folder.empty() || folder.back() == u'/') return folder + NativePath(file);
  return folder + u"/" + NativePath(file);
}

std::u16string FileName(const std::u16string& path) {
  size_t slash = path.find_last_of(u'/');
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// The skin folder: the layout folder's parent.
std::u16string ParentFolder(std::u16string folder) {
  while (!folder.empty() && folder.back() == u'/') folder.pop_back();
  size_t slash = folder.find_last_of(u'/');
  return slash == std::u16string::npos ? std::u16string() : folder.substr(0, slash + 1);
}

HBITMAP LoadPicture(const std::u16string& path, bool premultiplied) {
  Gdiplus::Bitmap picture(path.c_str());
  if (picture.GetLastStatus() != Gdiplus::Ok || picture.GetWidth() == 0) return nullptr;
  HBITMAP bitmap = nullptr;
  // Over a transparent background the section holds premultiplied pixels; over opaque black
  // (the plain form) the colours come out unweighted only for opaque pictures, which is what the
  // callers of the plain form load.
  Gdiplus::Color background = premultiplied ? Gdiplus::Color(0, 0, 0, 0) : Gdiplus::Color(255, 0, 0, 0);
  if (picture.GetHBITMAP(background, &bitmap) != Gdiplus::Ok) return nullptr;
  return bitmap;
}

}  // namespace

CUILayoutMgr::CUILayoutMgr(LPCWSTR folder, LPCWSTR file, ViewTag* parent, CRect* rect)
    : m_folder(folder ? NativePath(folder) : std::u16string()),
      m_file(file ? NativePath(file) : std::u16string()),
      m_parent(parent ? parent->pLayout : nullptr) {
  m_viewTag.pLayout = this;
  if (rect) m_rect = *rect;
  std::u16string error;
  std::vector<std::u16string> warnings;
  m_loaded = uilayout::LoadSkinLayout(m_file.c_str(), &m_layout, &error, &warnings);
  if (!m_loaded) Trace(u"cannot be used: " + error);
  for (const std::u16string& w : warnings) Trace(w);
}

CUILayoutMgr::~CUILayoutMgr() {
  for (auto& [tag, bitmap] : m_bitmaps) {
    if (bitmap) DeleteObject(bitmap);
  }
}

void CUILayoutMgr::Trace(const std::u16string& text) const {
  std::u16string line =
      u"UILayoutMgr: " + (m_file.empty() ? u"(no file)" : FileName(m_file)) + u": " + text + u"\n";
  OutputDebugStringW(line.c_str());
}

long CUILayoutMgr::RefreshLayout(CRect* rect, float*, float*, float*, float*, int) {
  if (rect) m_rect = *rect;
  m_refreshed = true;
  return m_loaded ? 0 : -1;
}

const uilayout::ViewState* CUILayoutMgr::View(int state) const {
  for (const uilayout::ViewState& v : m_layout.views) {
    if (v.state == state) return &v;
  }
  return m_layout.views.empty() ? nullptr : &m_layout.views.front();
}

long CUILayoutMgr::SDPaintView(CDC* dc, CRect* rect, int state, HBITMAP* background, int* changed, int) {
  m_state = state;
  const uilayout::ViewState* view = View(state);
  HBITMAP bitmap = nullptr;
  // A call that only changes the state loads nothing: the picture waits for whoever shows it.
  if (view && !view->background.empty() && (background || dc)) LoadImageTag(view->background.c_str(), bitmap);
  if (background) *background = bitmap;
  if (!dc) return m_loaded ? 0 : -1;

  CRect area = rect ? *rect : m_rect;
  if (changed) {
    *changed = m_refreshed || !m_painted || state != m_paintedState || area != m_paintedRect;
  }
  m_refreshed = false;
  m_painted = true;
  m_paintedState = state;
  m_paintedRect = area;

  HDC hdc = dc->GetSafeHdc();
  if (!bitmap) {
    // No skin: a plain face, so that the window still shows where it is.
    CRect face = view ? CRect(0, 0, view->rect.Width(), view->rect.Height())
                      : CRect(0, 0, area.Width(), area.Height());
    HBRUSH brush = CreateSolidBrush(RGB(46, 50, 58));
    FillRect(hdc, &face, brush);
    DeleteObject(brush);
    return m_loaded ? 0 : -1;
  }
  BITMAP bm = {};
  GetObjectW(bitmap, sizeof bm, &bm);
  HDC memory = CreateCompatibleDC(hdc);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(hdc, 0, 0, bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  return 0;
}

BOOL CUILayoutMgr::GetViewRect(CRect& rect) const {
  const uilayout::ViewState* view = View(m_state);
  if (!view) {
    rect.SetRectEmpty();
    return FALSE;
  }
  rect = view->rect;
  return TRUE;
}

CString CUILayoutMgr::GetViewName() const {
  return CString(m_layout.view.c_str());
}

bool CUILayoutMgr::FindImage(const std::u16string& tag, HBITMAP* out) const {
  auto cached = m_bitmaps.find(tag);
  if (cached != m_bitmaps.end()) {
    *out = cached->second;
    return true;
  }
  auto entry = m_layout.images.find(tag);
  if (entry == m_layout.images.end()) return false;
  HBITMAP bitmap = LoadPicture(JoinPath(m_folder, entry->second), true);
  if (!bitmap) Trace(u"the image of " + tag + u", " + entry->second + u", cannot be loaded");
  m_bitmaps[tag] = bitmap;
  *out = bitmap;
  return true;
}

BOOL CUILayoutMgr::LoadImageTag(LPCWSTR tag, HBITMAP& bitmap) const {
  bitmap = nullptr;
  if (!tag) return FALSE;
  for (const CUILayoutMgr* layout = this; layout; layout = layout->m_parent) {
    if (layout->FindImage(tag, &bitmap)) return bitmap != nullptr;
  }
  if (!m_traced[tag]) {
    m_traced[tag] = true;
    Trace(u"no image tag " + std::u16string(tag));
  }
  return FALSE;
}

bool CUILayoutMgr::FindRect(const std::u16string& tag, CRect* out) const {
  for (const CUILayoutMgr* layout = this; layout; layout = layout->m_parent) {
    auto entry = layout->m_layout.rects.find(tag);
    if (entry != layout->m_layout.rects.end()) {
      *out = entry->second;
      return true;
    }
  }
  return false;
}

CRect CUILayoutMgr::GetRectTag(LPCWSTR tag) const {
  CRect rect;
  if (tag && FindRect(tag, &rect)) return rect;
  if (tag && !m_traced[tag]) {
    m_traced[tag] = true;
    Trace(u"no rectangle tag " + std::u16string(tag));
  }
  return CRect();
}

BOOL CUILayoutMgr::HasImageTag(LPCWSTR tag) const {
  if (!tag) return FALSE;
  for (const CUILayoutMgr* layout = this; layout; layout = layout->m_parent) {
    auto entry = layout->m_layout.images.find(tag);
    if (entry == layout->m_layout.images.end()) continue;
    std::error_code error;
    return std::filesystem::is_regular_file(tx::ToNativePath(JoinPath(layout->m_folder, entry->second)), error);
  }
  return FALSE;
}

BOOL CUILayoutMgr::HasRectTag(LPCWSTR tag) const {
  CRect rect;
  return tag && FindRect(tag, &rect);
}

HBITMAP CUILayoutMgr::LoadImage(LPCWSTR path, int flag) const {
  if (!path) return nullptr;
  HBITMAP bitmap = LoadPicture(JoinPath(ParentFolder(m_folder), path), flag == 1);
  if (!bitmap) Trace(u"the picture " + std::u16string(path) + u" cannot be loaded");
  return bitmap;
}

CRect CUILayoutMgr::ControlRect(const uilayout::ControlEntry& control, int state) const {
  const uilayout::Placement* chosen = nullptr;
  for (const uilayout::Placement& p : control.places) {
    if (p.state == state) chosen = &p;
    if (p.state == -1 && !chosen) chosen = &p;
  }
  if (!chosen) return CRect();
  if (chosen->rectTag.empty()) return chosen->rect;
  return GetRectTag(chosen->rectTag.c_str());
}

std::u16string CUILayoutMgr::ControlFace(const uilayout::ControlEntry& control, int state) const {
  for (const uilayout::Placement& p : control.places) {
    if (p.state == state && !p.face.empty()) return p.face;
  }
  return control.face;
}

BOOL CUILayoutMgr::UpdateCtrlPos(LPCWSTR name, const CRect& rect) {
  if (!name) return FALSE;
  for (uilayout::ControlEntry& control : m_layout.controls) {
    if (control.name != name) continue;
    auto place = std::find_if(control.places.begin(), control.places.end(),
                              [&](const uilayout::Placement& p) { return p.state == m_state; });
    if (place == control.places.end()) {
      uilayout::Placement p;
      p.state = m_state;
      control.places.push_back(p);
      place = control.places.end() - 1;
    }
    place->rectTag.clear();
    place->rect = rect;
    if (m_sink) m_sink->OnControlPlaced(control.name, rect);
    return TRUE;
  }
  if (!m_traced[name]) {
    m_traced[name] = true;
    Trace(u"no control " + std::u16string(name));
  }
  return FALSE;
}

BOOL CUILayoutMgr::UpdateCtrlPos(LPCWSTR name, LPCWSTR rectTag) {
  return UpdateCtrlPos(name, GetRectTag(rectTag));
}
