// The layout library: one CUILayoutMgr per skinned window reads the window's layout file, paints
// the window's view for a state, and hands out the layout's images and rectangles by tag.
// Coordinates are pixels of the view; a layout is never scaled to the rectangle it is given.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "outside/UILayoutMgr/SkinLayout.h"
#include "platform/base/types.h"
#include "platform/gdi/gdi.h"
#include "platform/mfc/dc.h"
#include "platform/mfc/geometry.h"

class CUILayoutMgr;

// The view under which a window's layout lies: a window's tag lookups that its own file cannot
// answer go on to the layout of the window it belongs to, up to the application's style layout.
struct ViewTag {
  const CUILayoutMgr* pLayout = nullptr;
};

// Told when a control's rectangle changes through UpdateCtrlPos (the control factory listens).
class ILayoutControlSink {
 public:
  virtual ~ILayoutControlSink() = default;
  virtual void OnControlPlaced(const std::u16string& name, const CRect& rect) = 0;
};

class CUILayoutMgr {
 public:
  // folder: the layout folder that image files are relative to; file: the layout file's full
  // path; parent: the view this layout belongs to (may be null); rect: the layout rectangle. A
  // layout that cannot be read is traced and leaves an empty view that paints a plain colour.
  CUILayoutMgr(LPCWSTR folder, LPCWSTR file, ViewTag* parent, CRect* rect);
  ~CUILayoutMgr();
  CUILayoutMgr(const CUILayoutMgr&) = delete;
  CUILayoutMgr& operator=(const CUILayoutMgr&) = delete;

  ViewTag* GetViewTag() { return &m_viewTag; }
  // Lays the view out for the rectangle; the next paint reports a changed layout. The scale
  // factors are accepted and not used.
  long RefreshLayout(CRect* rect, float* sx, float* sy, float* ox, float* oy, int repaint);
  // Without a DC: the state's background bitmap (owned here) into *background, loaded only when
  // asked for (a call without either only changes the state). With a DC: paints
  // the state's background and sets *changed to 1 when the state or the rectangle differs from
  // the last paint or RefreshLayout ran since, else 0. Negative when the layout could not be read.
  long SDPaintView(CDC* dc, CRect* rect, int state, HBITMAP* background, int* changed, int reserved);
  // The rectangle of the view in the state last painted (state 0 before any paint).
  BOOL GetViewRect(CRect& rect) const;
  CString GetViewName() const;
  // The bitmap of an image tag: a 32-bit top-down DIB section with premultiplied alpha, loaded
  // once and owned here. FALSE (traced once) when the tag or its file is missing.
  BOOL LoadImageTag(LPCWSTR tag, HBITMAP& bitmap) const;
  // A rectangle tag, relative to the view; the empty rectangle (traced once) when missing.
  CRect GetRectTag(LPCWSTR tag) const;
  BOOL HasRectTag(LPCWSTR tag) const;
  // Whether an image tag names a file that is there, without loading it.
  BOOL HasImageTag(LPCWSTR tag) const;
  // A picture file below the skin folder (the folder above the layout folder), as a new bitmap
  // that the caller owns; premultiplied when flag is 1. Null when it cannot be loaded.
  HBITMAP LoadImage(LPCWSTR path, int flag) const;
  // Gives a control of the layout a new rectangle for the current state, which later moves of
  // the controls keep.
  BOOL UpdateCtrlPos(LPCWSTR name, const CRect& rect);
  BOOL UpdateCtrlPos(LPCWSTR name, LPCWSTR rectTag);

  // For the control factory.
  const uilayout::SkinLayout& Layout() const { return m_layout; }
  bool IsLoaded() const { return m_loaded; }
  int CurrentState() const { return m_state; }
  void SetControlSink(ILayoutControlSink* sink) { m_sink = sink; }
  // The rectangle of a control in a state: its own place for that state, else its place for all
  // states, else the empty rectangle.
  CRect ControlRect(const uilayout::ControlEntry& control, int state) const;
  // The face of a control in a state.
  std::u16string ControlFace(const uilayout::ControlEntry& control, int state) const;
  // The image tag of the state's background, from the view of that state or of the first view.
  const uilayout::ViewState* View(int state) const;

 private:
  bool FindRect(const std::u16string& tag, CRect* out) const;
  bool FindImage(const std::u16string& tag, HBITMAP* out) const;
  void Trace(const std::u16string& text) const;

  std::u16string m_folder;
  std::u16string m_file;
  ViewTag m_viewTag;
  const CUILayoutMgr* m_parent = nullptr;
  uilayout::SkinLayout m_layout;
  bool m_loaded = false;
  CRect m_rect;
  int m_state = 0;
  bool m_refreshed = true;
  bool m_painted = false;
  int m_paintedState = 0;
  CRect m_paintedRect;
  ILayoutControlSink* m_sink = nullptr;
  // Loaded images; a null bitmap remembers a file that failed.
  mutable std::map<std::u16string, HBITMAP> m_bitmaps;
  mutable std::map<std::u16string, bool> m_traced;
};
