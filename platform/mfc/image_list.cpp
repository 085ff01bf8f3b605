/*
 * Cuts bitmaps into equal images held as plain pixel arrays, and turns an image back into a
 * temporary DIB section whenever it is drawn. Drawing is reached through Draw or through the
 * callback registered for the list's handle, and both end in DrawOn. The drag image is separate,
 * process-wide state behind one mutex: BeginDrag copies the pixels, DragEnter and DragMove place a
 * layered window, DragLeave hides it and EndDrag frees everything.
 */
#include "platform/mfc/image_list.h"

#include <cstring>
#include <mutex>

namespace {

// Holds its own copy of the pixels, so the list may change or go away during the drag. The window
// stays null until the image is first presented.
struct Drag {
  std::vector<uint32_t> pixels;
  int cx = 0, cy = 0;
  CPoint hotSpot;
  HWND window = nullptr;
  HWND lock = nullptr;
  bool shown = false;
};
// Guards g_drag and what it points to; a null g_drag means that no drag runs.
std::mutex g_dragLock;
Drag* g_drag = nullptr;

HBITMAP MakeDib(int w, int h, void** bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  // A negative height puts the top row first, matching the order in m_images. Rows of 32-bit
  // pixels have no padding, so pixel (x, y) is at y * w + x.
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

// The layered window shows the image at the point less the hot spot.
void Present(Drag& d, POINT screen) {
  if (!d.window) {
    d.window = CreateWindowExW(
        WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
        AfxRegisterWndClass(0), u"", WS_POPUP, 0, 0, d.cx, d.cy, nullptr, nullptr, nullptr, nullptr);
    // The drag itself goes on, and the next DragEnter or DragMove tries to make the window again.
    if (!d.window) return;
  }
  void* bits = nullptr;
  HBITMAP dib = MakeDib(d.cx, d.cy, &bits);
  if (!dib) return;
  std::memcpy(bits, d.pixels.data(), d.pixels.size() * sizeof(uint32_t));
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, dib);
  // With the pointer at (300, 200) and a hot spot of (8, 8), the window's corner lands at (292,
  // 192).
  POINT at{screen.x - d.hotSpot.x, screen.y - d.hotSpot.y};
  SIZE size{d.cx, d.cy};
  POINT origin{0, 0};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 0xFF, AC_SRC_ALPHA};
  UpdateLayeredWindow(d.window, nullptr, &at, &size, mem, &origin, 0, &blend, ULW_ALPHA);
  // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(dib);
  // False on the first call and after DragLeave. The window is shown after its content has been
  // set, so it appears with the image in place.
  if (!d.shown) {
    ShowWindow(d.window, SW_SHOWNOACTIVATE);
    d.shown = true;
  }
}

POINT ToScreen(HWND lock, POINT p) {
  // DragEnter and DragMove take points in the lock window's coordinates (its window rectangle).
  if (lock) {
    // A lock window at (100, 50) turns the point (10, 20) into (110, 70). Without one the point is
    // taken as a screen position.
    RECT r;
    GetWindowRect(lock, &r);
    p.x += r.left;
    p.y += r.top;
  }
  return p;
}

}  // namespace

BOOL CImageList::Create(int cx, int cy, UINT nFlags, int, int) {
  if (cx <= 0 || cy <= 0) return FALSE;
  m_cx = cx;
  m_cy = cy;
  m_flags = nFlags;
  m_images.clear();
  // Creating again empties the list and replaces its handle, so a control that was given the old
  // handle must be given the new one.
  if (m_hImageList) tx::UnregisterImageList(m_hImageList);
  // The callback keeps a bare this. That holds because the list cannot be copied and its
  // destructor unregisters the handle.
  m_hImageList = tx::RegisterImageList(SIZE{cx, cy}, [this](int image, HDC dc, int x, int y, UINT style) {
    return DrawOn(dc, image, POINT{x, y}, style);
  });
  return TRUE;
}

BOOL CImageList::DeleteImageList() {
  if (!IsCreated()) return FALSE;
  m_images.clear();
  // A zero width is what IsCreated tests, so a second call, or the destructor after an explicit
  // delete, returns early.
  m_cx = m_cy = 0;
  tx::UnregisterImageList(m_hImageList);
  m_hImageList = nullptr;
  return TRUE;
}

int CImageList::Add(CBitmap* pbmImage, COLORREF crMask) {
  if (!IsCreated() || !pbmImage || !pbmImage->GetSafeHandle()) return -1;
  BITMAP bm{};
  if (!pbmImage->GetBitmap(&bm) || bm.bmWidth < m_cx) return -1;
  int w = bm.bmWidth, h = std::abs(bm.bmHeight);
  void* bits = nullptr;
  HBITMAP dib = MakeDib(w, h, &bits);
  if (!dib) return -1;
  HDC src = CreateCompatibleDC(nullptr), dst = CreateCompatibleDC(nullptr);
  // GDI allows a bitmap in one DC at a time, so the caller must not have this one selected
  // elsewhere.
  HGDIOBJ oldSrc = SelectObject(src, pbmImage->GetSafeHandle());
  HGDIOBJ oldDst = SelectObject(dst, dib);
  BitBlt(dst, 0, 0, w, h, src, 0, 0, SRCCOPY);
  SelectObject(src, oldSrc);
  SelectObject(dst, oldDst);
  DeleteDC(src);
  DeleteDC(dst);
  const auto* px = static_cast<const uint32_t*>(bits);
  // A COLORREF has red in its low byte, the DIB has blue there. RGB(255, 0, 128) is 0x8000FF as a
  // COLORREF and becomes 0xFF0080 for the comparison.
  uint32_t mask =
      (static_cast<uint32_t>(GetRValue(crMask)) << 16) | (GetGValue(crMask) << 8) | GetBValue(crMask);
  bool useMask = (m_flags & ILC_MASK) && crMask != static_cast<COLORREF>(-1);
  int first = GetImageCount();
  // A bitmap 70 wide in a list of width 16 gives four images, at 0, 16, 32 and 48; the last 6
  // columns are left out.
  for (int x0 = 0; x0 + m_cx <= w; x0 += m_cx) {
    // Starting from zero leaves the rows below a shorter bitmap transparent.
    std::vector<uint32_t> image(static_cast<size_t>(m_cx) * m_cy, 0);
    for (int y = 0; y < m_cy && y < h; ++y) {
      for (int x = 0; x < m_cx; ++x) {
        uint32_t c = px[static_cast<size_t>(y) * w + x0 + x] & 0xFFFFFF;
        // Alpha is either 0 or 255 here, so the colour already equals its premultiplied form.
        image[static_cast<size_t>(y) * m_cx + x] = useMask && c == mask ? 0 : (0xFF000000u | c);
      }
    }
    m_images.push_back(std::move(image));
  }
  DeleteObject(dib);
  return GetImageCount() > first ? first : -1;
}

int CImageList::Add(CBitmap* pbmImage, CBitmap*) {
  return Add(pbmImage, static_cast<COLORREF>(-1));
}

BOOL CImageList::Remove(int nImage) {
  if (nImage == -1) {
    m_images.clear();
    return TRUE;
  }
  if (nImage < 0 || nImage >= GetImageCount()) return FALSE;
  // The images behind the removed one move down by one index.
  m_images.erase(m_images.begin() + nImage);
  return TRUE;
}

// The caller must have checked the index, and owns the bitmap it gets. The bits belong to that
// bitmap and end with it.
HBITMAP CImageList::ImageBitmap(int nImage, void** bits) const {
  HBITMAP dib = MakeDib(m_cx, m_cy, bits);
  if (dib)
    std::memcpy(*bits, m_images[static_cast<size_t>(nImage)].data(),
                m_images[static_cast<size_t>(nImage)].size() * 4);
  return dib;
}

BOOL CImageList::Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle) {
  return pDC ? DrawOn(pDC->GetSafeHdc(), nImage, pt, nStyle) : FALSE;
}

BOOL CImageList::DrawOn(HDC dc, int nImage, POINT pt, UINT) const {
  if (!dc || nImage < 0 || nImage >= GetImageCount()) return FALSE;
  void* bits = nullptr;
  HBITMAP dib = ImageBitmap(nImage, &bits);
  if (!dib) return FALSE;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, dib);
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 0xFF, AC_SRC_ALPHA};
  BOOL ok = ::AlphaBlend(dc, pt.x, pt.y, m_cx, m_cy, mem, 0, 0, m_cx, m_cy, blend);
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(dib);
  return ok;
}

BOOL CImageList::BeginDrag(int nImage, CPoint ptHotSpot) {
  if (nImage < 0 || nImage >= GetImageCount()) return FALSE;
  std::lock_guard<std::mutex> guard(g_dragLock);
  // A drag already running is left as it is; EndDrag has to come before the next BeginDrag.
  if (g_drag) return FALSE;
  g_drag = new Drag{m_images[static_cast<size_t>(nImage)], m_cx, m_cy, ptHotSpot};
  return TRUE;
}

BOOL CImageList::DragEnter(CWnd* pWndLock, CPoint point) {
  std::lock_guard<std::mutex> guard(g_dragLock);
  if (!g_drag) return FALSE;
  // Remembered because DragMove receives a point but no window.
  g_drag->lock = CWnd::HwndOf(pWndLock);
  Present(*g_drag, ToScreen(g_drag->lock, point));
  return TRUE;
}

BOOL CImageList::DragMove(CPoint pt) {
  std::lock_guard<std::mutex> guard(g_dragLock);
  if (!g_drag) return FALSE;
  Present(*g_drag, ToScreen(g_drag->lock, pt));
  return TRUE;
}

BOOL CImageList::DragLeave(CWnd*) {
  std::lock_guard<std::mutex> guard(g_dragLock);
  if (!g_drag) return FALSE;
  if (g_drag->window) ShowWindow(g_drag->window, SW_HIDE);
  g_drag->shown = false;
  return TRUE;
}

BOOL CImageList::DragShowNolock(BOOL bShow) {
  std::lock_guard<std::mutex> guard(g_dragLock);
  // There is nothing to show or hide until DragEnter or DragMove has made the window.
  if (!g_drag || !g_drag->window) return FALSE;
  ShowWindow(g_drag->window, bShow ? SW_SHOWNOACTIVATE : SW_HIDE);
  g_drag->shown = bShow != FALSE;
  return TRUE;
}

void CImageList::EndDrag() {
  std::lock_guard<std::mutex> guard(g_dragLock);
  if (!g_drag) return;
  // Windows lets only the creating thread destroy a window, so this belongs on the thread that
  // first presented the image.
  if (g_drag->window) DestroyWindow(g_drag->window);
  delete g_drag;
  g_drag = nullptr;
}

HWND CImageList::DragWindow() {
  std::lock_guard<std::mutex> guard(g_dragLock);
  return g_drag ? g_drag->window : nullptr;
}
