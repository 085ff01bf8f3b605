// The four video renderers: one class under the four class ids, each taking the input types its
// Windows namesake takes in a window of a 32-bit desktop. The picture goes into the owner window
// through the window layer's video entry, so a headless render and a desktop window show it alike.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dshow/formats.h"
#include "platform/dshow/pixel_rows.h"
#include "platform/dshow/renderer.h"
#include "platform/dshow/system_filters.h"
#include "platform/dshow/video_window.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

namespace tx::dshow {

namespace {

struct RendererKind {
  const CLSID* clsid;
  const char16_t* name;
  std::vector<GUID> subtypes;
  // The Enhanced Video Renderer leaves its window control to a filter beside it.
  bool answersWindowControl;
};

const RendererKind& KindOf(REFCLSID clsid) {
  static const RendererKind kKinds[] = {
      {&CLSID_VideoMixingRenderer, u"Video Mixing Renderer 7",
       {MEDIASUBTYPE_RGB32, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB565, MEDIASUBTYPE_YUY2}, true},
      {&CLSID_VideoMixingRenderer9, u"Video Mixing Renderer 9",
       {MEDIASUBTYPE_RGB32, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_YUY2}, true},
      {&CLSID_VideoRenderer, u"Video Renderer", {MEDIASUBTYPE_RGB32, MEDIASUBTYPE_RGB565}, true},
      {&CLSID_EnhancedVideoRenderer, u"Enhanced Video Renderer", {MEDIASUBTYPE_RGB32, MEDIASUBTYPE_YUY2}, false},
  };
  for (const RendererKind& kind : kKinds)
    if (*kind.clsid == clsid) return kind;
  return kKinds[2];
}

BYTE Clamp(int v) {
  return static_cast<BYTE>(std::clamp(v, 0, 255));
}

// One row of the connected type as 32-bit B, G, R, X.
void ToBgrx(REFGUID subtype, const BYTE* src, uint32_t* dst, int width) {
  if (subtype == MEDIASUBTYPE_RGB32) {
    for (int x = 0; x < width; ++x) {
      uint32_t v;
      std::memcpy(&v, src + 4 * x, 4);
      dst[x] = 0xFF000000u | (v & 0xFFFFFF);
    }
  } else if (subtype == MEDIASUBTYPE_RGB24) {
    Row24To32(src, reinterpret_cast<BYTE*>(dst), width);
  } else if (subtype == MEDIASUBTYPE_RGB565) {
    for (int x = 0; x < width; ++x, src += 2) {
      const unsigned v = src[0] | (src[1] << 8);
      const unsigned b = (v & 0x1F) << 3, g = ((v >> 5) & 0x3F) << 2, r = ((v >> 11) & 0x1F) << 3;
      dst[x] = 0xFF000000u | b | (g << 8) | (r << 16);
    }
  } else {  // YUY2, BT.601 studio range
    for (int x = 0; x < width; x += 2, src += 4) {
      const int u = src[1] - 128, v = src[3] - 128;
      for (int i = 0; i < 2 && x + i < width; ++i) {
        const int c = 298 * (src[i * 2] - 16);
        dst[x + i] = 0xFF000000u | Clamp((c + 516 * u + 128) >> 8) | (Clamp((c - 100 * u - 208 * v + 128) >> 8) << 8) |
                     (Clamp((c + 409 * v + 128) >> 8) << 16);
      }
    }
  }
}

class CWindowRenderer : public CBaseRenderer, public IVideoWindow, public IBasicVideo, public IEVRWindowControl {
 public:
  CWindowRenderer(REFCLSID clsid, LPUNKNOWN outer, HRESULT* phr)
      : CBaseRenderer(clsid, KindOf(clsid).name, outer, phr), m_kind(KindOf(clsid)) {}
  ~CWindowRenderer() override {
    if (m_shownIn) ClearWindowFrame(m_shownIn);
  }

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (m_kind.answersWindowControl) {
      if (riid == IID_IVideoWindow) return GetInterface(static_cast<IVideoWindow*>(this), ppv);
      if (riid == IID_IBasicVideo) return GetInterface(static_cast<IBasicVideo*>(this), ppv);
    } else if (riid == IID_IEVRWindowControl) {
      return GetInterface(static_cast<IEVRWindowControl*>(this), ppv);
    }
    return CBaseRenderer::NonDelegatingQueryInterface(riid, ppv);
  }

  HRESULT CheckMediaType(const CMediaType* mt) override {
    if (!mt || mt->majortype != MEDIATYPE_Video || mt->formattype != FORMAT_VideoInfo ||
        mt->cbFormat < sizeof(VIDEOINFOHEADER) || !mt->pbFormat)
      return VFW_E_TYPE_NOT_ACCEPTED;
    if (std::find(m_kind.subtypes.begin(), m_kind.subtypes.end(), mt->subtype) == m_kind.subtypes.end())
      return VFW_E_TYPE_NOT_ACCEPTED;
    const BITMAPINFOHEADER& b = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader;
    if (b.biWidth <= 0 || b.biWidth > 8192 || b.biHeight == 0 || b.biHeight > 8192 || b.biHeight < -8192)
      return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
  }
  HRESULT SetMediaType(const CMediaType* mt) override {
    const BITMAPINFOHEADER& b = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader;
    std::lock_guard<std::mutex> hold(m_lock);
    m_subtype = mt->subtype;
    m_videoWidth = b.biWidth;
    m_videoHeight = b.biHeight < 0 ? -b.biHeight : b.biHeight;
    // YUV has no orientation; RGB with a positive height is stored bottom row first.
    m_bottomUp = b.biHeight > 0 && mt->subtype != MEDIASUBTYPE_YUY2;
    const int bits = mt->subtype == MEDIASUBTYPE_RGB32 ? 32 : mt->subtype == MEDIASUBTYPE_RGB24 ? 24 : 16;
    m_stride = ((m_videoWidth * bits / 8) + 3) & ~3;
    if (mt->subtype == MEDIASUBTYPE_YUY2) m_stride = m_videoWidth * 2;
    return S_OK;
  }

  HRESULT DoRenderSample(IMediaSample* sample) override {
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || !data) return S_OK;
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_videoWidth <= 0 || sample->GetActualDataLength() < m_stride * m_videoHeight) return S_OK;
    const RECT src = Clipped(m_source, m_videoWidth, m_videoHeight);
    const int w = src.right - src.left, h = src.bottom - src.top;
    if (w <= 0 || h <= 0) return S_OK;
    // Into the buffer the window does not keep: it holds the one handed to it last, if any.
    std::shared_ptr<std::vector<uint32_t>>& buffer = m_buffers[m_buffers[0] == m_handed ? 1 : 0];
    if (!buffer) buffer = std::make_shared<std::vector<uint32_t>>();
    std::vector<uint32_t>& frame = *buffer;
    frame.resize(static_cast<size_t>(w) * h);
    m_frame = buffer;
    const int bytesPerPixel = m_subtype == MEDIASUBTYPE_RGB32 ? 4 : m_subtype == MEDIASUBTYPE_RGB24 ? 3 : 2;
    // YUY2 pairs start on even pixels.
    const int left = m_subtype == MEDIASUBTYPE_YUY2 ? src.left & ~1 : src.left;
    // Rows go straight into the frame; only a YUY2 source starting on an odd pixel converts the
    // pixel before it too, into a row of its own.
    const bool odd = left != src.left;
    if (odd) m_row.resize(static_cast<size_t>(w) + 1);
    for (int y = 0; y < h; ++y) {
      const int line = m_bottomUp ? m_videoHeight - 1 - (src.top + y) : src.top + y;
      const BYTE* from = data + static_cast<size_t>(line) * m_stride + left * bytesPerPixel;
      uint32_t* to = &frame[static_cast<size_t>(y) * w];
      if (!odd) {
        ToBgrx(m_subtype, from, to, w);
        continue;
      }
      ToBgrx(m_subtype, from, m_row.data(), w + 1);
      std::memcpy(to, m_row.data() + 1, w * sizeof(uint32_t));
    }
    Present(w, h);
    return S_OK;
  }

  // --- IVideoWindow
  HRESULT put_AutoShow(LONG v) override { return Set(&m_autoShow, v); }
  HRESULT get_AutoShow(LONG* v) override { return Get(m_autoShow, v); }
  HRESULT put_WindowStyle(LONG v) override { return Set(&m_style, v); }
  HRESULT get_WindowStyle(LONG* v) override { return Get(m_style, v); }
  HRESULT put_Visible(LONG v) override {
    Set(&m_visible, v ? -1 : 0);
    Represent();
    return S_OK;
  }
  HRESULT get_Visible(LONG* v) override { return Get(m_visible, v); }
  HRESULT put_Left(LONG v) override { return Place(&m_left, v); }
  HRESULT get_Left(LONG* v) override { return Get(m_left, v); }
  HRESULT put_Width(LONG v) override { return v < 0 ? E_INVALIDARG : Place(&m_width, v); }
  HRESULT get_Width(LONG* v) override { return Get(m_width, v); }
  HRESULT put_Top(LONG v) override { return Place(&m_top, v); }
  HRESULT get_Top(LONG* v) override { return Get(m_top, v); }
  HRESULT put_Height(LONG v) override { return v < 0 ? E_INVALIDARG : Place(&m_height, v); }
  HRESULT get_Height(LONG* v) override { return Get(m_height, v); }
  HRESULT put_Owner(OAHWND owner) override {
    const HWND hwnd = reinterpret_cast<HWND>(owner);
    if (hwnd && !IsWindow(hwnd)) return E_INVALIDARG;
    {
      std::lock_guard<std::mutex> hold(m_lock);
      if (m_shownIn && m_shownIn != hwnd) ClearWindowFrame(m_shownIn);
      m_shownIn = nullptr;
      m_owner = hwnd;
    }
    Represent();
    return S_OK;
  }
  HRESULT get_Owner(OAHWND* v) override {
    if (!v) return E_POINTER;
    std::lock_guard<std::mutex> hold(m_lock);
    *v = reinterpret_cast<OAHWND>(m_owner);
    return S_OK;
  }
  HRESULT put_MessageDrain(OAHWND drain) override {
    std::lock_guard<std::mutex> hold(m_lock);
    m_drain = reinterpret_cast<HWND>(drain);
    return S_OK;
  }
  HRESULT get_MessageDrain(OAHWND* v) override {
    if (!v) return E_POINTER;
    std::lock_guard<std::mutex> hold(m_lock);
    *v = reinterpret_cast<OAHWND>(m_drain);
    return S_OK;
  }

  // --- IBasicVideo
  HRESULT SetSourcePosition(LONG l, LONG t, LONG w, LONG h) override {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      if (l < 0 || t < 0 || w <= 0 || h <= 0 || (m_videoWidth > 0 && (l + w > m_videoWidth || t + h > m_videoHeight)))
        return E_INVALIDARG;
      m_source = RECT{l, t, l + w, t + h};
    }
    return S_OK;
  }
  HRESULT GetSourcePosition(LONG* l, LONG* t, LONG* w, LONG* h) override {
    std::lock_guard<std::mutex> hold(m_lock);
    return Out(Clipped(m_source, m_videoWidth, m_videoHeight), l, t, w, h);
  }
  HRESULT SetDestinationPosition(LONG l, LONG t, LONG w, LONG h) override {
    if (w <= 0 || h <= 0) return E_INVALIDARG;
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_destination = RECT{l, t, l + w, t + h};
    }
    Represent();
    return S_OK;
  }
  HRESULT GetDestinationPosition(LONG* l, LONG* t, LONG* w, LONG* h) override {
    std::lock_guard<std::mutex> hold(m_lock);
    return Out(Clipped(m_destination, m_width, m_height), l, t, w, h);
  }
  HRESULT GetVideoSize(LONG* w, LONG* h) override {
    if (!w || !h) return E_POINTER;
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_videoWidth <= 0) return VFW_E_NOT_CONNECTED;
    *w = m_videoWidth;
    *h = m_videoHeight;
    return S_OK;
  }

  // --- IEVRWindowControl
  HRESULT GetWindowControl(IVideoWindow** window, IBasicVideo** video) override {
    if (!window || !video) return E_POINTER;
    *window = static_cast<IVideoWindow*>(this);
    *video = static_cast<IBasicVideo*>(this);
    GetOwner()->AddRef();
    GetOwner()->AddRef();
    return S_OK;
  }

 private:
  // A rectangle not set (empty) is the whole of width x height.
  static RECT Clipped(const RECT& r, LONG width, LONG height) {
    if (r.right <= r.left || r.bottom <= r.top) return RECT{0, 0, width, height};
    return r;
  }
  static HRESULT Out(const RECT& r, LONG* l, LONG* t, LONG* w, LONG* h) {
    if (!l || !t || !w || !h) return E_POINTER;
    *l = r.left;
    *t = r.top;
    *w = r.right - r.left;
    *h = r.bottom - r.top;
    return S_OK;
  }
  HRESULT Set(LONG* field, LONG v) {
    std::lock_guard<std::mutex> hold(m_lock);
    *field = v;
    return S_OK;
  }
  HRESULT Get(const LONG& field, LONG* v) {
    if (!v) return E_POINTER;
    std::lock_guard<std::mutex> hold(m_lock);
    *v = field;
    return S_OK;
  }
  HRESULT Place(LONG* field, LONG v) {
    Set(field, v);
    Represent();
    return S_OK;
  }
  void Represent() {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_frame) return;
    const RECT src = Clipped(m_source, m_videoWidth, m_videoHeight);
    if (static_cast<size_t>(src.right - src.left) * (src.bottom - src.top) != m_frame->size()) return;
    Present(src.right - src.left, src.bottom - src.top);
  }
  // The video window is the rectangle left, top, width, height of the owner's client area; the
  // destination lies inside it. Called with m_lock held.
  void Present(int w, int h) {
    if (!m_owner || !m_visible || m_width <= 0 || m_height <= 0) {
      if (m_shownIn) ClearWindowFrame(m_shownIn);
      m_shownIn = nullptr;
      return;
    }
    const RECT dst = Clipped(m_destination, m_width, m_height);
    RECT area{m_left + dst.left, m_top + dst.top, m_left + dst.right, m_top + dst.bottom};
    area.left = std::max(area.left, m_left);
    area.top = std::max(area.top, m_top);
    area.right = std::min(area.right, m_left + m_width);
    area.bottom = std::min(area.bottom, m_top + m_height);
    if (area.right <= area.left || area.bottom <= area.top) return;
    if (PresentWindowFrame(m_owner, area, m_frame, w, h)) {
      m_shownIn = m_owner;
      m_handed = m_frame;
    }
  }

  const RendererKind& m_kind;
  std::mutex m_lock;
  GUID m_subtype = GUID_NULL;
  LONG m_videoWidth = 0, m_videoHeight = 0, m_stride = 0;
  bool m_bottomUp = true;
  // Two buffers taking turns: the window shares the frame last handed to it, which stays as it
  // is until the next one replaces it there (the window lets go of the one before then).
  std::shared_ptr<std::vector<uint32_t>> m_buffers[2];
  std::shared_ptr<std::vector<uint32_t>> m_frame;   // the last frame, which a move shows again
  std::shared_ptr<std::vector<uint32_t>> m_handed;  // the one the window may hold
  std::vector<uint32_t> m_row;
  LONG m_autoShow = -1, m_style = 0, m_visible = 0;
  LONG m_left = 0, m_top = 0, m_width = 0, m_height = 0;
  HWND m_owner = nullptr, m_drain = nullptr, m_shownIn = nullptr;
  RECT m_source{}, m_destination{};
};

}  // namespace

CUnknown* CreateVideoRenderer(LPUNKNOWN outer, HRESULT* phr) {
  return new (std::nothrow) CWindowRenderer(CLSID_VideoRenderer, outer, phr);
}
CUnknown* CreateVideoMixingRenderer7(LPUNKNOWN outer, HRESULT* phr) {
  return new (std::nothrow) CWindowRenderer(CLSID_VideoMixingRenderer, outer, phr);
}
CUnknown* CreateVideoMixingRenderer9(LPUNKNOWN outer, HRESULT* phr) {
  return new (std::nothrow) CWindowRenderer(CLSID_VideoMixingRenderer9, outer, phr);
}
CUnknown* CreateEnhancedVideoRenderer(LPUNKNOWN outer, HRESULT* phr) {
  return new (std::nothrow) CWindowRenderer(CLSID_EnhancedVideoRenderer, outer, phr);
}

}  // namespace tx::dshow
