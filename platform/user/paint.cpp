/*
 * Keeps what windows draw and composes it into finished pictures. GetDCEx hands out device
 * contexts that draw into the back buffer of the top-level window, clipped to what is visible of
 * the window; ReleaseDC records the touched box as damage and reports the change. Frames from
 * PresentWindowFrame stay apart from that buffer and are laid over it only when RenderInto
 * composes a picture. RenderInto also fills in marks, with which PatchFrames can later bring the
 * same picture up to date by copying just the new damage and the new frames.
 */
#include "platform/user/paint.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/base/result.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/objects.h"
#include "platform/kernel/threads.h"
#include "platform/user/display.h"
#include "platform/user/input.h"
#include "platform/user/state.h"
#include "platform/user/surface.h"
#include "platform/user/testing.h"

using namespace tx::user;

namespace {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB
};

// An entry can exist without a buffer: the layered-window calls create one merely to hold their
// settings, and SurfaceLocked adds the buffer when a context or a render needs it. A picture from
// UpdateLayeredWindow takes the buffer's place in renders while its size is the window's.
struct Surface {
  HBITMAP buffer = nullptr;
  int width = 0;
  int height = 0;
  DWORD layeredFlags = 0;  // LWA_*
  BYTE alpha = 255;
  COLORREF key = 0;
  bool hasPicture = false;  // set by UpdateLayeredWindow
  Picture picture;
  DWORD pictureFlags = 0;  // ULW_*
  BYTE pictureAlpha = 255;
  COLORREF pictureKey = 0;
  // While one thread draws through a device context, the others see the buffer as it was last
  // read, not half drawn: the release asks for the next frame.
  Picture lastRead;
  // Counts the chances to draw on the buffer (a device context made or released, the buffer
  // remade); while it stands at the count last read and no context is open, lastRead is the
  // buffer, and a frame of video need not read it again.
  uint64_t drawn = 1;
  // Starts unequal to drawn, so the first render has to read the buffer.
  uint64_t read = 0;
  // The buffer's pixels, rows top first; and where they were drawn, each place with the count it
  // was drawn at, so that a kept render can take what changed alone. A render that has seen less
  // than damageFloor cannot: the buffer was remade, or the list grew too long and was dropped.
  uint32_t* bits = nullptr;
  std::vector<std::pair<uint64_t, RECT>> damage;
  uint64_t damageSerial = 0;
  uint64_t damageFloor = 0;
};

// Serials only grow, so a render that has seen serial 5 needs just the entries above 5. When 64
// entries are stored, the next one empties the list instead of joining it: if it gets serial 66,
// the floor becomes 66 and a render marked 65 must be made whole again. Empty rectangles use up no
// serial.
void AddDamage(Surface& s, const RECT& r) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  ++s.damageSerial;
  if (s.damage.size() >= 64) {
    s.damage.clear();
    s.damageFloor = s.damageSerial;
    return;
  }
  s.damage.emplace_back(s.damageSerial, r);
}

struct Frame {
  // In client coordinates of the window; renders shift it by the place of the client area within
  // the top-level window.
  RECT area{};
  Picture picture;  // scaled to the area, opaque; its pixels are shared's when there are any
  std::shared_ptr<const std::vector<uint32_t>> shared;  // a frame of the area's size, not copied
  // The buffer the next frame is scaled into, outside the lock, before the two trade places.
  Picture spare;
  uint64_t serial = 0;  // which present it shows
};

// Guards everything below. Taken after the window table's lock, never before it. Never destroyed:
// the display thread may still read them while the process exits.
std::mutex& g_lock = *new std::mutex;
std::map<uint32_t, Surface>& g_surfaces = *new std::map<uint32_t, Surface>;
// No entry means a window without a shape; an entry with an empty list is a shape that hides the
// whole window.
std::map<uint32_t, std::vector<RECT>>& g_shapes =
    *new std::map<uint32_t, std::vector<RECT>>;  // window coordinates
std::map<uint32_t, Frame>& g_frames = *new std::map<uint32_t, Frame>;
// Counts the frames presented into areas that were already showing one: those change the pixels
// of their area alone, and a render need not be made again whole for them.
std::atomic<uint64_t> g_frameSerial{0};
// Lives from GetDCEx to ReleaseDC. RenderInto compares the drawer with its own thread to decide
// whether the buffer may be half drawn, and PatchFrames gives up while any entry has the render's
// root.
struct OpenDC {
  uint32_t window = 0;
  uint32_t root = 0;  // whose surface it draws into; 0 for the screen's
  std::thread::id drawer;
  RECT box{};  // what it may draw on, in the surface's coordinates
};
std::map<HDC, OpenDC>& g_dcs = *new std::map<HDC, OpenDC>;
// The one window held by LockWindowUpdate, 0 for none. Its descendants count as locked too, which
// LockedLocked finds out by walking up the parents.
uint32_t g_locked = 0;
// Windows that drew through a DC while locked: their drawing was clipped away, so unlocking
// repaints them whole.
std::vector<uint32_t>& g_drawnWhileLocked = *new std::vector<uint32_t>;

RECT Offset(RECT r, LONG dx, LONG dy) {
  return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

bool Empty(const RECT& r) {
  return r.right <= r.left || r.bottom <= r.top;
}

std::vector<RECT> Intersect(const std::vector<RECT>& a, const RECT& r) {
  return tx::gdi::IntersectRects(a, r);
}

std::vector<RECT> Subtract(const std::vector<RECT>& a, const RECT& r) {
  if (Empty(r)) return a;
  return tx::gdi::CombineRects(a, {r}, RGN_DIFF);
}

// The window's rectangle in its top-level window's coordinates.
RECT RectInRootLocked(Table& t, const Window& w, const Window& root) {
  // Taking the difference of two origins cancels the position of the top-level window itself:
  // origins (130, 90) and (100, 50) put the window at (30, 40).
  POINT o = WindowOriginLocked(t, w);
  POINT r = WindowOriginLocked(t, root);
  return RECT{o.x - r.x, o.y - r.y, o.x - r.x + (w.rect.right - w.rect.left),
              o.y - r.y + (w.rect.bottom - w.rect.top)};
}

// Adds the insets of the frame to the window's place. For a window at (30, 40) with insets of 4
// and 26, a client rectangle of (0, 0, 200, 100) becomes (34, 66, 234, 166).
RECT ClientInRootLocked(Table& t, const Window& w, const Window& root) {
  RECT r = RectInRootLocked(t, w, root);
  RECT c = ClientRectOf(w);
  return Offset(c, r.left + w.clientInset.left, r.top + w.clientInset.top);
}

// Joins the rectangles one at a time; the caller owns the result and must delete it. An empty list
// gives an empty region, which as a clip lets nothing through, unlike a null region.
HRGN MakeRegion(const std::vector<RECT>& rects) {
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  for (const RECT& r : rects) {
    HRGN one = CreateRectRgnIndirect(&r);
    CombineRgn(rgn, rgn, one, RGN_OR);
    DeleteObject(one);
  }
  return rgn;
}

std::vector<RECT> RegionRects(HRGN rgn) {
  return tx::gdi::GetRegionRects(rgn);
}

// The back buffer of a top-level window, sized to its rectangle (g_lock held).
Surface& SurfaceLocked(uint32_t handle, int width, int height) {
  Surface& s = g_surfaces[handle];
  // A window of no width or height still gets a buffer of one pixel, since a bitmap cannot be
  // empty.
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (!s.buffer || s.width != width || s.height != height) {
    void* bits = nullptr;
    HBITMAP next = tx::gdi::CreateDib32(width, height, &bits);
    if (next && s.buffer) {
      // Keep what was drawn where the old and new buffers overlap.
      HDC from = CreateCompatibleDC(nullptr);
      HDC to = CreateCompatibleDC(nullptr);
      HGDIOBJ oldFrom = SelectObject(from, s.buffer);
      HGDIOBJ oldTo = SelectObject(to, next);
      BitBlt(to, 0, 0, std::min(width, s.width), std::min(height, s.height), from, 0, 0, SRCCOPY);
      SelectObject(from, oldFrom);
      SelectObject(to, oldTo);
      DeleteDC(from);
      DeleteDC(to);
      DeleteObject(s.buffer);
    }
    // If the new bitmap could not be made, the old buffer stays together with its old size, so
    // callers that index the pixels compare the size first.
    if (next) {
      s.buffer = next;
      s.bits = static_cast<uint32_t*>(bits);
      s.width = width;
      s.height = height;
      // A new buffer makes every earlier reading stale. Serial and floor move up together, say
      // from 7 to 8, so that marks taken at 7 fall below the floor and PatchFrames refuses them.
      ++s.drawn;
      s.damage.clear();
      s.damageFloor = ++s.damageSerial;
    }
  }
  return s;
}

// The buffer pixels as 0xAARRGGBB, copied out.
Picture ReadBitmap(HBITMAP bitmap, int width, int height) {
  Picture p;
  p.width = width;
  p.height = height;
  p.pixels.assign(static_cast<size_t>(width) * height, 0);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height makes GetDIBits deliver the rows top first, the order in which all pictures
  // here are indexed.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  HDC dc = CreateCompatibleDC(nullptr);
  GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), p.pixels.data(), &info, DIB_RGB_COLORS);
  DeleteDC(dc);
  return p;
}

// Ignores the alpha of the pixel and uses the given one. Adding 127 before the division rounds to
// the nearest: a channel of 200 at alpha 128 gives (25600 + 127) / 255 = 100.
uint32_t Premultiply(uint32_t argb, unsigned alpha) {
  auto ch = [&](int shift) { return (((argb >> shift) & 0xFF) * alpha + 127) / 255; };
  return (alpha << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
}

// Alpha shrinks along with the colours, as premultiplied pixels require: 0x80404040 at alpha 128
// becomes 0x40202020.
uint32_t Scale(uint32_t premultiplied, unsigned alpha) {
  auto ch = [&](int shift) { return (((premultiplied >> shift) & 0xFF) * alpha + 127) / 255; };
  return (ch(24) << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
}

// In blocks of a fixed count, which the compilers vectorise at -O2.
void MakeOpaque(uint32_t* pixels, size_t count) {
  size_t i = 0;
  for (; i + 8 <= count; i += 8)
    for (size_t j = 0; j < 8; ++j) pixels[i + j] |= 0xFF000000u;
  for (; i < count; ++i) pixels[i] |= 0xFF000000u;
}

// One pass for both, as MakeOpaque.
void CopyOpaque(const uint32_t* from, uint32_t* to, size_t count) {
  size_t i = 0;
  for (; i + 8 <= count; i += 8)
    for (size_t j = 0; j < 8; ++j) to[i + j] = from[i + j] | 0xFF000000u;
  for (; i < count; ++i) to[i] = from[i] | 0xFF000000u;
}

// A COLORREF has red in its low byte while pixels have blue there, so the two trade places:
// RGB(255, 128, 0), which is 0x000080FF, becomes 0xFF8000.
uint32_t KeyOf(COLORREF c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// The window's own copy of a frame, scaled to the area by nearest neighbour, into a buffer kept
// from frame to frame; a frame of the area's size is copied as it is.
void ScaleFrame(Picture& p, const void* pixels, int width, int height, int stride, int toWidth, int toHeight) {
  p.width = toWidth;
  p.height = toHeight;
  p.pixels.resize(static_cast<size_t>(toWidth) * toHeight);
  const auto* base = static_cast<const BYTE*>(pixels);
  // The source column of each target column, found once per frame rather than once per pixel.
  thread_local std::vector<int> columns;
  const bool same = toWidth == width;
  if (!same) {
    columns.resize(static_cast<size_t>(toWidth));
    // The product is formed in 64 bits so that it cannot overflow for large sizes. Stretching 4
    // columns to 8 picks the source columns 0, 0, 1, 1, 2, 2, 3, 3.
    for (int x = 0; x < toWidth; ++x) columns[x] = static_cast<int>(static_cast<int64_t>(x) * width / toWidth);
  }
  for (int y = 0; y < toHeight; ++y) {
    const int line = toHeight == height ? y : static_cast<int>(static_cast<int64_t>(y) * height / toHeight);
    const BYTE* row = base + static_cast<ptrdiff_t>(line) * stride;
    uint32_t* out = &p.pixels[static_cast<size_t>(y) * toWidth];
    if (same) {
      // The address and stride come from the caller, so a row may start off a four-byte boundary.
      // Such a row must not be read through a uint32_t pointer and goes through memcpy instead.
      if (reinterpret_cast<uintptr_t>(row) % alignof(uint32_t) == 0) {
        CopyOpaque(reinterpret_cast<const uint32_t*>(row), out, static_cast<size_t>(toWidth));
      } else {
        std::memcpy(out, row, static_cast<size_t>(toWidth) * 4);
        MakeOpaque(out, static_cast<size_t>(toWidth));
      }
      continue;
    }
    for (int x = 0; x < toWidth; ++x) {
      uint32_t v;
      std::memcpy(&v, row + static_cast<ptrdiff_t>(columns[x]) * 4, 4);
      out[x] = v | 0xFF000000u;
    }
  }
}

}  // namespace

namespace tx::user {

// Gives null when a parent on the way up is no longer in the table; the callers then treat the
// window as having nothing to show.
const Window* RootLocked(Table& t, const Window& w) {
  const Window* cur = &w;
  while (!IsTopLevel(*cur)) {
    auto it = t.windows.find(cur->parent);
    if (it == t.windows.end()) return nullptr;
    cur = it->second.get();
  }
  return cur;
}

// True for the locked window and for everything inside it. The handle is copied under g_lock and
// the walk relies on the table lock the caller holds; calling this with g_lock held would
// deadlock, as the mutex is not recursive.
bool LockedLocked(Table& t, const Window& w) {
  uint32_t locked;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    locked = g_locked;
  }
  if (!locked) return false;
  const Window* cur = &w;
  for (;;) {
    if (cur->handle == locked) return true;
    if (IsTopLevel(*cur)) return false;
    auto it = t.windows.find(cur->parent);
    if (it == t.windows.end()) return false;
    cur = it->second.get();
  }
}

// Starts with the window's own rectangle and only ever takes away: its shape, what lies outside
// the top-level window, its visible children if it clips them, then at each level upwards the
// parent's bounds and the siblings above. The result is in the top-level window's coordinates, and
// empty for a hidden or locked window. It takes g_lock itself, so the caller must hold the table
// lock alone.
std::vector<RECT> VisibleRectsLocked(Table& t, const Window& w, bool client) {
  const Window* root = RootLocked(t, w);
  if (!root || !VisibleLocked(t, w) || LockedLocked(t, w)) return {};
  RECT own = client ? ClientInRootLocked(t, w, *root) : RectInRootLocked(t, w, *root);
  std::vector<RECT> rects;
  if (!Empty(own)) rects.push_back(own);
  {
    std::lock_guard<std::mutex> guard(g_lock);
    auto shape = g_shapes.find(w.handle);
    if (shape != g_shapes.end()) {
      // Shapes count from the corner of the whole window, so they are shifted by that corner even
      // when only the client area is asked for.
      RECT at = RectInRootLocked(t, w, *root);
      std::vector<RECT> moved;
      for (const RECT& r : shape->second) moved.push_back(Offset(r, at.left, at.top));
      rects = tx::gdi::CombineRects(rects, moved, RGN_AND);
    }
  }
  rects =
      Intersect(rects, RECT{0, 0, root->rect.right - root->rect.left, root->rect.bottom - root->rect.top});
  if (w.style & WS_CLIPCHILDREN) {
    for (uint32_t h : w.children) {
      auto it = t.windows.find(h);
      if (it != t.windows.end() && (it->second->style & WS_VISIBLE))
        rects = Subtract(rects, RectInRootLocked(t, *it->second, *root));
    }
  }
  // Each step cuts by the client area of one ancestor, so a child can never draw on its parent's
  // frame or past any ancestor. An empty result ends the walk early.
  const Window* cur = &w;
  while (!IsTopLevel(*cur) && !rects.empty()) {
    auto pit = t.windows.find(cur->parent);
    if (pit == t.windows.end()) return {};
    const Window& parent = *pit->second;
    rects = Intersect(rects, ClientInRootLocked(t, parent, *root));
    // Children are listed topmost first: with children A, B and C, only A is taken away from B.
    // The test is made again for each ancestor, whose own siblings can cover it.
    if (cur->style & WS_CLIPSIBLINGS) {
      for (uint32_t h : parent.children) {
        if (h == cur->handle) break;  // the rest lie below
        auto it = t.windows.find(h);
        if (it != t.windows.end() && (it->second->style & WS_VISIBLE))
          rects = Subtract(rects, RectInRootLocked(t, *it->second, *root));
      }
    }
    cur = &parent;
  }
  return rects;
}

// The point is in window coordinates, and right and bottom edges are exclusive: a shape from 0 to
// 10 holds 9 but not 10. A window without a shape holds every point.
bool InShape(uint32_t handle, POINT point) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = g_shapes.find(handle);
  if (it == g_shapes.end()) return true;
  return std::any_of(it->second.begin(), it->second.end(), [&](const RECT& r) {
    return point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom;
  });
}

// Drops all that is kept for a window besides its open contexts. The bitmap is only taken out
// under the lock and is deleted after it, when no render can find it in the map any more.
void ForgetSurface(uint32_t handle) {
  HBITMAP buffer = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_surfaces.find(handle);
    if (it != g_surfaces.end()) {
      buffer = it->second.buffer;
      g_surfaces.erase(it);
    }
    g_shapes.erase(handle);
    g_frames.erase(handle);
    if (g_locked == handle) {
      g_locked = 0;
      g_drawnWhileLocked.clear();  // they lay inside it
    }
    std::erase(g_drawnWhileLocked, handle);
  }
  if (buffer) DeleteObject(buffer);
}

}  // namespace tx::user

HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags) {
  // With either region flag the clip region belongs to this function, so every way out has to pass
  // here; without those flags the caller keeps it.
  auto dropClip = [&] {
    if (clip && (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN))) DeleteObject(clip);
  };
  if (!hwnd) {
    dropClip();
    HDC dc = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    if (dc) {
      std::lock_guard<std::mutex> guard(g_lock);
      // Recorded with root 0, so that ReleaseDC knows the context but finds no surface to mark as
      // damaged.
      g_dcs[dc] = {};
    }
    return dc;
  }
  std::shared_ptr<Window> w = LookupWindow(hwnd);
  if (!w) {
    dropClip();
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  bool client = !(flags & DCX_WINDOW);
  std::vector<RECT> rects;
  uint32_t rootHandle = 0;
  int width = 0, height = 0;
  POINT origin{};
  bool locked = false;
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    const Window* root = RootLocked(t, *w);
    if (!root) {
      dropClip();
      return nullptr;
    }
    locked = LockedLocked(t, *w);
    rootHandle = root->handle;
    width = root->rect.right - root->rect.left;
    height = root->rect.bottom - root->rect.top;
    RECT at = client ? ClientInRootLocked(t, *w, *root) : RectInRootLocked(t, *w, *root);
    origin = POINT{at.left, at.top};
    // Has to run before g_lock is taken below, because it takes that lock itself.
    rects = VisibleRectsLocked(t, *w, client);
  }
  // The bounding box of the visible parts, still in surface coordinates as the damage list wants
  // it: (10, 10, 20, 20) and (30, 5, 40, 15) give (10, 5, 40, 20). The caller's clip region is
  // left out, so the damage may cover more than was drawn.
  RECT box{};
  for (const RECT& r : rects) box = Empty(box) ? r : RECT{std::min(box.left, r.left), std::min(box.top, r.top),
                                                           std::max(box.right, r.right), std::max(box.bottom, r.bottom)};
  // The context counts from the corner of the window or client area, not from that of the surface,
  // so the clip is moved to match after the box has been taken.
  for (RECT& r : rects) r = Offset(r, -origin.x, -origin.y);
  HRGN rgn = MakeRegion(rects);
  if (clip && (flags & DCX_INTERSECTRGN)) CombineRgn(rgn, rgn, clip, RGN_AND);
  if (clip && (flags & DCX_EXCLUDERGN)) CombineRgn(rgn, rgn, clip, RGN_DIFF);
  dropClip();
  HDC dc;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    Surface& s = SurfaceLocked(rootHandle, width, height);
    dc = tx::gdi::CreateSurfaceDC(s.buffer, origin, rgn);
    if (dc) {
      g_dcs[dc] = {w->handle, rootHandle, std::this_thread::get_id(), box};
      ++s.drawn;
    }
    if (dc && locked &&
        std::find(g_drawnWhileLocked.begin(), g_drawnWhileLocked.end(), w->handle) ==
            g_drawnWhileLocked.end())
      g_drawnWhileLocked.push_back(w->handle);
  }
  DeleteObject(rgn);
  return dc;
}

HDC GetDC(HWND hwnd) {
  return GetDCEx(hwnd, nullptr, 0);
}

HDC GetWindowDC(HWND hwnd) {
  return GetDCEx(hwnd, nullptr, DCX_WINDOW);
}

// The record made by GetDCEx, not the window argument, says which surface was drawn on. A context
// without a record gives 0 and is left alone. The surface may be gone if the window was forgotten
// in the meantime; the context is deleted all the same.
int ReleaseDC(HWND, HDC dc) {
  {
    std::lock_guard<std::mutex> guard(g_lock);
    auto open = g_dcs.find(dc);
    if (open == g_dcs.end()) return 0;
    auto surface = g_surfaces.find(open->second.root);
    if (surface != g_surfaces.end()) {
      ++surface->second.drawn;
      AddDamage(surface->second, open->second.box);
    }
    g_dcs.erase(open);
  }
  DeleteDC(dc);
  PixelsChanged();
  return 1;
}

HWND WindowFromDC(HDC dc) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = g_dcs.find(dc);
  return it == g_dcs.end() ? nullptr : ToHwnd(it->second.window);
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
  std::shared_ptr<Window> w = OwnWindow(hwnd);
  if (!w || !paint) return nullptr;
  RECT update{};
  std::vector<RECT> region;
  bool erase = false;
  {
    std::lock_guard<std::mutex> guard(TheTable().lock);
    if (w->hasUpdate) {
      update = w->update;
      region = w->updateRects;
    }
    erase = w->erase;
  }
  // Comes after the copy above, since it empties the update region. Coming before the painting, it
  // also lets an invalidation made by the paint handler count for the next paint instead of being
  // wiped out with this one.
  ValidateRect(hwnd, nullptr);
  // The flag hands the region over to GetDCEx, which deletes it. With no update pending the region
  // is empty, and the context clips away all drawing.
  HDC dc = GetDCEx(hwnd, MakeRegion(region), DCX_INTERSECTRGN);
  *paint = PAINTSTRUCT{};
  paint->hdc = dc;
  paint->rcPaint = update;
  paint->fErase = FALSE;
  // A top-level window's caption and border are drawn with its background: nothing else paints
  // them, and the surface below would show through.
  if (dc && erase && !(w->style & WS_CHILD) && (w->style & WS_CAPTION) == WS_CAPTION)
    SendMessageW(hwnd, WM_NCPAINT, 1, 0);
  // A handler that answers 0 has not erased the background, and fErase then tells the painting
  // code to do it.
  if (dc && erase)
    paint->fErase = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  if (!paint) return FALSE;
  ReleaseDC(hwnd, paint->hdc);
  return TRUE;
}

// Null stands for the whole window, whereas a region without rectangles changes nothing and still
// gives TRUE.
BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase) {
  if (!region) return InvalidateRect(hwnd, nullptr, erase);
  if (!OwnWindow(hwnd)) return FALSE;
  for (const RECT& r : RegionRects(region)) InvalidateRect(hwnd, &r, erase);
  return TRUE;
}

BOOL ValidateRgn(HWND hwnd, HRGN region) {
  if (!region) return ValidateRect(hwnd, nullptr);
  if (!OwnWindow(hwnd)) return FALSE;
  for (const RECT& r : RegionRects(region)) ValidateRect(hwnd, &r);
  return TRUE;
}

// Leaves the update pending, in contrast to BeginPaint. Without one the caller's region becomes
// empty, and the result is the kind that CombineRgn reports for it.
int GetUpdateRgn(HWND hwnd, HRGN region, BOOL) {
  std::shared_ptr<Window> w = OwnWindow(hwnd);
  if (!w || !region) return ERROR;
  std::vector<RECT> rects;
  {
    std::lock_guard<std::mutex> guard(TheTable().lock);
    if (w->hasUpdate) rects = w->updateRects;
  }
  HRGN made = MakeRegion(rects);
  int kind = CombineRgn(region, made, nullptr, RGN_COPY);
  DeleteObject(made);
  return kind;
}

BOOL RedrawWindow(HWND hwnd, const RECT* update, HRGN region, UINT flags) {
  if (!hwnd) hwnd = GetDesktopWindow();
  std::shared_ptr<Window> w = OwnWindow(hwnd);
  if (!w) return FALSE;
  RECT box{};
  const RECT* area = update;
  // The rectangle wins when both are given. A region is reduced to its bounding box, so an
  // L-shaped one redraws its inner corner too.
  if (!area && region) {
    GetRgnBox(region, &box);
    area = &box;
  }
  std::vector<HWND> family{hwnd};
  if (flags & RDW_ALLCHILDREN) {
    EnumChildWindows(
        hwnd,
        [](HWND child, LPARAM p) {
          reinterpret_cast<std::vector<HWND>*>(p)->push_back(child);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&family));
  }
  for (HWND h : family) {
    // Children get the whole of their part: the area is the first window's.
    const RECT* part = h == hwnd ? area : nullptr;
    if (h != hwnd && area) {
      RECT r = *area;
      // Passing two points moves both corners of the rectangle from the first window's client
      // coordinates to the child's.
      MapWindowPoints(hwnd, h, reinterpret_cast<POINT*>(&r), 2);
      if (flags & RDW_INVALIDATE) InvalidateRect(h, &r, (flags & RDW_ERASE) != 0);
      if (flags & RDW_VALIDATE) ValidateRect(h, &r);
      continue;
    }
    if (flags & RDW_INVALIDATE) InvalidateRect(h, part, (flags & RDW_ERASE) != 0);
    if (flags & RDW_VALIDATE) ValidateRect(h, part);
  }
  // Painting starts once the whole family has been invalidated. The list is gathered anew because
  // it follows another flag: children are updated unless RDW_NOCHILDREN is set, even if
  // RDW_ALLCHILDREN was not given and they only have older updates waiting.
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
    std::vector<HWND> all{hwnd};
    if (!(flags & RDW_NOCHILDREN)) {
      EnumChildWindows(
          hwnd,
          [](HWND child, LPARAM p) {
            reinterpret_cast<std::vector<HWND>*>(p)->push_back(child);
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&all));
    }
    for (HWND h : all) UpdateWindow(h);
  }
  return TRUE;
}

// While locked, invalidations only collect in the update regions and no WM_PAINT is generated;
// unlocking paints what collected, each window once.
BOOL LockWindowUpdate(HWND hwnd) {
  uint32_t previous;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    previous = g_locked;
    if (hwnd) {
      if (previous || !IsHandleValue(hwnd)) return FALSE;
    }
  }
  if (hwnd) {
    std::shared_ptr<Window> w = LookupWindow(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    {
      std::lock_guard<std::mutex> guard(g_lock);
      // Tested again because the lock was let go for the lookup, and another thread may have
      // locked a window in between; only one can be locked at a time.
      if (g_locked) return FALSE;
      g_locked = ToValue(hwnd);
    }
    RefreshPaintMarks(w);  // a paint already waiting is held too
    return TRUE;
  }
  if (!previous) return FALSE;
  std::vector<uint32_t> drawn;
  {
    // The lock is lifted before the invalidations below, so that the paints they ask for are no
    // longer held back. The swap empties the shared list and lets the loop run without g_lock.
    std::lock_guard<std::mutex> guard(g_lock);
    g_locked = 0;
    drawn.swap(g_drawnWhileLocked);
  }
  for (uint32_t h : drawn) {
    if (LookupWindow(ToHwnd(h))) InvalidateRect(ToHwnd(h), nullptr, TRUE);
  }
  if (std::shared_ptr<Window> w = LookupWindow(ToHwnd(previous))) RefreshPaintMarks(w);
  return TRUE;
}

// Takes over the region and deletes it on failure as well as on success; only its rectangles are
// kept. A null region removes the shape. The redraw merely invalidates, so the painting comes
// later with the message loop.
int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
  std::shared_ptr<Window> w = LookupWindow(hwnd);
  if (!w) {
    if (region) DeleteObject(region);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  {
    std::lock_guard<std::mutex> guard(g_lock);
    if (region)
      g_shapes[w->handle] = RegionRects(region);
    else
      g_shapes.erase(w->handle);
  }
  if (region) DeleteObject(region);
  PixelsChanged();
  if (redraw) RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
  return 1;
}

// ERROR means a window without a shape, so the caller's region is left as it was in that case.
int GetWindowRgn(HWND hwnd, HRGN region) {
  if (!region) return ERROR;
  std::vector<RECT> rects;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_shapes.find(ToValue(hwnd));
    if (it == g_shapes.end()) return ERROR;
    rects = it->second;
  }
  HRGN made = MakeRegion(rects);
  int kind = CombineRgn(region, made, nullptr, RGN_COPY);
  DeleteObject(made);
  return kind;
}

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags) {
  std::shared_ptr<Window> w = LookupWindow(hwnd);
  if (!w || !(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED)) {
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(g_lock);
  // Creates the entry if the window has not drawn yet, without a buffer.
  Surface& s = g_surfaces[w->handle];
  s.layeredFlags = flags & (LWA_ALPHA | LWA_COLORKEY);
  s.alpha = alpha;
  s.key = key;
  // Puts the window back from UpdateLayeredWindow's picture to the buffer it draws in, to which
  // the key and alpha set here apply.
  s.hasPicture = false;
  PixelsChanged();
  return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags) {
  std::shared_ptr<Window> w = LookupWindow(hwnd);
  if (!w || !(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED)) return FALSE;
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = g_surfaces.find(w->handle);
  // Nothing is reported while a picture from UpdateLayeredWindow is in force, or when no colour
  // key or alpha flag has been set.
  if (it == g_surfaces.end() || it->second.hasPicture || !it->second.layeredFlags) return FALSE;
  if (key) *key = it->second.key;
  if (alpha) *alpha = it->second.alpha;
  if (flags) *flags = it->second.layeredFlags;
  return TRUE;
}

BOOL UpdateLayeredWindow(HWND hwnd, HDC, POINT* position, SIZE* size, HDC source, POINT* sourcePoint,
                         COLORREF key, BLENDFUNCTION* blend, DWORD flags) {
  std::shared_ptr<Window> w = LookupWindow(hwnd);
  if (!w || !(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED) || !IsTopLevel(*w)) {
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  RECT now;
  GetWindowRect(hwnd, &now);
  // Without a size the window's present size is used, so that the picture fits it.
  SIZE target = size ? *size : SIZE{now.right - now.left, now.bottom - now.top};
  if (target.cx <= 0 || target.cy <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Picture picture;
  // Without a source the earlier picture stays and only its key, alpha and flags change.
  if (source) {
    HBITMAP bitmap = tx::gdi::GetDCBitmap(source);
    BITMAP bm{};
    if (!bitmap || !GetObjectW(bitmap, sizeof(bm), &bm)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    POINT from = sourcePoint ? *sourcePoint : POINT{0, 0};
    Picture all = ReadBitmap(bitmap, bm.bmWidth, bm.bmHeight);
    picture.width = target.cx;
    picture.height = target.cy;
    picture.pixels.assign(static_cast<size_t>(target.cx) * target.cy, 0);
    // Pixels beyond the source stay 0, which is fully transparent. With a source 100 wide read
    // from x = 90 into a target 20 wide, columns 0 to 9 are filled and 10 to 19 stay 0.
    for (int y = 0; y < target.cy; ++y) {
      int sy = from.y + y;
      if (sy < 0 || sy >= all.height) continue;
      for (int x = 0; x < target.cx; ++x) {
        int sx = from.x + x;
        if (sx < 0 || sx >= all.width) continue;
        picture.pixels[static_cast<size_t>(y) * target.cx + x] =
            all.pixels[static_cast<size_t>(sy) * all.width + sx];
      }
    }
  }
  {
    std::lock_guard<std::mutex> guard(g_lock);
    Surface& s = g_surfaces[w->handle];
    if (source) {
      s.picture = std::move(picture);
      s.hasPicture = true;
    }
    s.pictureFlags = flags;
    s.pictureAlpha = blend ? blend->SourceConstantAlpha : 255;
    s.pictureKey = key;
    // Without AC_SRC_ALPHA the alpha bytes of the source mean nothing. The opaque flag makes
    // RenderInto set them to 255 before it applies the constant alpha.
    if (blend && !(blend->AlphaFormat & AC_SRC_ALPHA)) s.pictureFlags |= ULW_OPAQUE;
  }
  PixelsChanged();
  UINT swp = SWP_NOZORDER | SWP_NOACTIVATE;
  if (!position) swp |= SWP_NOMOVE;
  if (!size) swp |= SWP_NOSIZE;
  // Renders use the picture only while its size equals the window's, so a new size has to reach
  // the window as well.
  if (position || size)
    SetWindowPos(hwnd, nullptr, position ? position->x : 0, position ? position->y : 0, target.cx, target.cy,
                 swp);
  return TRUE;
}

DWORD GetSysColor(int index) {
  switch (index) {
    case COLOR_WINDOW:
    case COLOR_HIGHLIGHTTEXT:
    case COLOR_BTNHIGHLIGHT:
      return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT:
      return RGB(0, 0, 0);
    case COLOR_BTNFACE:
    case COLOR_SCROLLBAR:
      return RGB(240, 240, 240);
    case COLOR_BTNSHADOW:
      return RGB(160, 160, 160);
    case COLOR_GRAYTEXT:
      return RGB(109, 109, 109);
    case COLOR_HIGHLIGHT:
    case COLOR_ACTIVECAPTION:
      return RGB(0, 120, 215);
    case COLOR_CAPTIONTEXT:
      return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME:
      return RGB(100, 100, 100);
    case COLOR_BACKGROUND:
      return RGB(0, 0, 0);
    default:
      return 0;
  }
}

HBRUSH GetSysColorBrush(int index) {
  // One brush per colour for the life of the process, as the system's are.
  static std::mutex lock;
  static std::map<int, HBRUSH> brushes;
  std::lock_guard<std::mutex> guard(lock);
  // The handle is shared by all callers and must not be deleted by them. A brush that could not be
  // made stays null in the map and is tried again at the next call.
  HBRUSH& b = brushes[index];
  if (!b) b = CreateSolidBrush(GetSysColor(index));
  return b;
}

namespace {

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Compares lengths and order too. The same area cut into other rectangles counts as different,
// which costs no more than a whole render.
bool SameRects(const std::vector<RECT>& a, const std::vector<RECT>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameRect);
}

// Copies a frame's picture into a render of its top-level window where it shows.
void PutFrame(const Frame& f, const RECT& at, const std::vector<RECT>& visible, uint32_t* pixels, int width,
              std::vector<RECT>* changed) {
  // The visible rectangles are in the coordinates of the render, so the frame's corner is
  // subtracted to find the source: with the frame at column 20 and a visible part from 25, copying
  // starts at the frame's column 5. The row length is picture.width for shared pixels too.
  const uint32_t* from = f.shared ? f.shared->data() : f.picture.pixels.data();
  for (const RECT& v : tx::gdi::IntersectRects(visible, at)) {
    for (LONG y = v.top; y < v.bottom; ++y)
      CopyOpaque(&from[static_cast<size_t>(y - at.top) * f.picture.width + (v.left - at.left)],
                 &pixels[static_cast<size_t>(y) * width + v.left], static_cast<size_t>(v.right - v.left));
    if (changed) changed->push_back(v);
  }
}

// The windows of a top-level window that show frames, where they lie (table lock held).
void PlaceFramesLocked(Table& t, const Window& root, std::vector<ShownFrame>* placed) {
  // The handles are copied out first because VisibleRectsLocked takes g_lock itself; holding it
  // through the loop below would deadlock.
  std::vector<uint32_t> framed;
  {
    std::lock_guard<std::mutex> g(g_lock);
    for (auto& [h, f] : g_frames) framed.push_back(h);
  }
  for (uint32_t h : framed) {
    auto it = t.windows.find(h);
    if (it == t.windows.end() || RootLocked(t, *it->second) != &root) continue;
    // Serial and area stay blank here; RenderInto fills them in under the same lock under which it
    // reads the frame's pixels.
    placed->push_back({h, 0, ClientInRootLocked(t, *it->second, root), {}, VisibleRectsLocked(t, *it->second, true)});
  }
}

}  // namespace

namespace tx::user {

uint64_t FrameGeneration() {
  return g_frameSerial.load();
}

// Gathers the geometry under the table lock, then the pixels under g_lock. The pixels come from
// one of three ways: the layered picture, a direct copy of a child's rectangle, or the last
// reading of the buffer with frames laid over it. The shape is cut out last, since filling in
// alpha would otherwise make the outside opaque again.
void RenderInto(HWND hwnd, RenderedWindow& out, FrameMarks& marks) {
  // Reset first, so that each early return leaves marks that PatchFrames turns down.
  marks = FrameMarks{};
  std::shared_ptr<Window> w = LookupWindow(hwnd);
  if (!w) {
    out = RenderedWindow{};
    return;
  }
  uint32_t rootHandle;
  RECT crop;
  int width, height;
  std::vector<ShownFrame> frames;
  std::vector<RECT> shapeAt;
  bool shaped = false;
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    const Window* root = RootLocked(t, *w);
    if (!root) {
      out = RenderedWindow{};
      return;
    }
    rootHandle = root->handle;
    width = root->rect.right - root->rect.left;
    height = root->rect.bottom - root->rect.top;
    crop = RectInRootLocked(t, *w, *root);
    PlaceFramesLocked(t, *root, &frames);
    std::lock_guard<std::mutex> g(g_lock);
    auto shape = g_shapes.find(rootHandle);
    if (shape != g_shapes.end()) {
      shapeAt = shape->second;
      shaped = true;
    }
  }
  if (width <= 0 || height <= 0) {
    out = RenderedWindow{};
    return;
  }
  // A child may stick out of its top-level window: one reaching from -10 to 50 is cut to 0 to 50,
  // and one wholly outside ends up empty.
  crop = RECT{std::max<LONG>(crop.left, 0), std::max<LONG>(crop.top, 0), std::min<LONG>(crop.right, width),
              std::min<LONG>(crop.bottom, height)};
  const bool whole = crop.left == 0 && crop.top == 0 && crop.right == width && crop.bottom == height;
  // A render of the whole top-level window is composed in place, in the caller's kept buffer.
  std::vector<uint32_t> cropped;
  std::vector<uint32_t>& all = whole ? out.pixels : cropped;
  bool patchable = false;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    Surface& s = SurfaceLocked(rootHandle, width, height);
    if (s.hasPicture && s.picture.width == width && s.picture.height == height) {
      all = s.picture.pixels;
      for (uint32_t& p : all) {
        // The key is compared without the alpha byte and comes before any blending, so a matching
        // pixel becomes fully transparent whatever its own alpha.
        if ((s.pictureFlags & ULW_COLORKEY) && (p & 0xFFFFFF) == KeyOf(s.pictureKey)) {
          p = 0;
        } else if (s.pictureFlags & ULW_OPAQUE) {
          p = Scale(p | 0xFF000000u, s.pictureAlpha);
        } else if (s.pictureFlags & ULW_ALPHA) {
          p = Scale(p, s.pictureAlpha);
        } else {
          p |= 0xFF000000u;
        }
      }
    } else {
      bool open = false, drawnElsewhere = false;
      // A context held by this thread does no harm to a reading, as the thread cannot draw while
      // it renders. One held by another thread may be in the middle of a drawing.
      for (const auto& [dc, o] : g_dcs) {
        if (o.root != rootHandle) continue;
        open = true;
        drawnElsewhere = drawnElsewhere || o.drawer != std::this_thread::get_id();
      }
      // A render of one window of an opaque top-level window reads and finishes only its own
      // rectangle, straight from the buffer.
      if (!whole && !drawnElsewhere && !(s.layeredFlags & (LWA_COLORKEY | LWA_ALPHA)) && s.bits &&
          s.width == width && s.height == height) {
        const LONG cropWidth = crop.right - crop.left, cropHeight = crop.bottom - crop.top;
        if (cropWidth <= 0 || cropHeight <= 0) {
          out = RenderedWindow{};
          return;
        }
        out.width = cropWidth;
        out.height = cropHeight;
        out.pixels.resize(static_cast<size_t>(cropWidth) * cropHeight);
        for (LONG y = 0; y < cropHeight; ++y)
          std::copy_n(s.bits + static_cast<size_t>(crop.top + y) * width + crop.left, cropWidth,
                      out.pixels.data() + static_cast<size_t>(y) * cropWidth);
        for (ShownFrame& placed : frames) {
          auto f = g_frames.find(placed.handle);
          if (f == g_frames.end()) continue;
          std::vector<RECT> visible;
          // The output begins at the corner of the crop, so everything is moved there: with a crop
          // starting at column 100, a visible part from 120 to 150 lands at 20 to 50.
          for (const RECT& v : tx::gdi::IntersectRects(placed.visible, crop))
            visible.push_back(Offset(v, -crop.left, -crop.top));
          const RECT at = Offset(f->second.area, placed.client.left - crop.left, placed.client.top - crop.top);
          PutFrame(f->second, at, visible, out.pixels.data(), cropWidth, nullptr);
        }
        MakeOpaque(out.pixels.data(), out.pixels.size());
        if (shaped) {
          // Starts out all transparent and takes back only what lies inside the shape of the
          // top-level window.
          std::vector<uint32_t> masked(out.pixels.size(), 0);
          for (const RECT& r : tx::gdi::IntersectRects(shapeAt, crop))
            for (LONG y = r.top; y < r.bottom; ++y) {
              const size_t at = static_cast<size_t>(y - crop.top) * cropWidth + (r.left - crop.left);
              std::copy_n(&out.pixels[at], r.right - r.left, &masked[at]);
            }
          out.pixels = std::move(masked);
        }
        return;
      }
      // While another thread draws, the earlier reading is kept. While this thread has a context
      // open, the buffer is read each time, because drawing through a context does not move the
      // count.
      if (!drawnElsewhere && (open || s.read != s.drawn || s.lastRead.width != width ||
                              s.lastRead.height != height)) {
        s.lastRead = ReadBitmap(s.buffer, width, height);
        // With a context still open more may be drawn, so this reading is not noted as up to date.
        if (!open) s.read = s.drawn;
      }
      // Only a render of the buffer as it stands now can take later drawing by itself.
      marks.damageSeen = s.damageSerial;
      const bool current = !open && s.read == s.drawn;
      // A render of one window copies and finishes only its own rectangle of the buffer.
      if (s.lastRead.width == width && s.lastRead.height == height && whole) {
        all.assign(s.lastRead.pixels.begin(), s.lastRead.pixels.end());
      } else {
        // Blank when there is no reading of the right size yet, as when another thread holds a
        // context on a buffer that has never been read.
        all.assign(static_cast<size_t>(width) * height, 0);
        if (s.lastRead.width == width && s.lastRead.height == height) {
          for (LONG y = crop.top; y < crop.bottom; ++y) {
            const size_t row = static_cast<size_t>(y) * width;
            std::copy(s.lastRead.pixels.begin() + row + crop.left, s.lastRead.pixels.begin() + row + crop.right,
                      all.begin() + row + crop.left);
          }
        }
      }
      for (ShownFrame& placed : frames) {
        auto f = g_frames.find(placed.handle);
        if (f == g_frames.end()) continue;
        // Tells PatchFrames which present of this window the render already shows.
        placed.serial = f->second.serial;
        placed.area = f->second.area;
        PutFrame(f->second, Offset(placed.area, placed.client.left, placed.client.top), placed.visible, all.data(),
                 width, nullptr);
      }
      if (!(s.layeredFlags & (LWA_COLORKEY | LWA_ALPHA))) {
        if (whole) {
          MakeOpaque(all.data(), all.size());
        } else if (crop.right > crop.left) {
          for (LONG y = crop.top; y < crop.bottom; ++y)
            MakeOpaque(all.data() + static_cast<size_t>(y) * width + crop.left,
                       static_cast<size_t>(crop.right - crop.left));
        }
        // PatchFrames copies pixels as opaque ones, so it can only continue a whole render made
        // without colour key and alpha, from a buffer nobody was drawing on.
        patchable = whole && current;
      } else {
        // Keyed pixels vanish, the others get the window's alpha: white at alpha 128 becomes
        // 0x80808080.
        for (uint32_t& p : all) {
          p |= 0xFF000000u;
          if ((s.layeredFlags & LWA_COLORKEY) && (p & 0xFFFFFF) == KeyOf(s.key))
            p = 0;
          else if (s.layeredFlags & LWA_ALPHA)
            p = Premultiply(p, s.alpha);
        }
      }
    }
  }
  if (shaped) {
    std::vector<uint32_t> masked(all.size(), 0);
    for (const RECT& r : tx::gdi::IntersectRects(shapeAt, RECT{0, 0, width, height}))
      for (LONG y = r.top; y < r.bottom; ++y)
        std::copy_n(&all[static_cast<size_t>(y) * width + r.left], r.right - r.left,
                    &masked[static_cast<size_t>(y) * width + r.left]);
    all = std::move(masked);
  }
  // The frames' visible parts are cut by the shape here, because PatchFrames writes into the
  // finished picture, where a copy past the shape would bring back pixels that were masked out.
  if (patchable) {
    marks.patchable = true;
    marks.root = rootHandle;
    marks.shaped = shaped;
    marks.shape = std::move(shapeAt);
    for (ShownFrame& f : frames)
      f.shown = shaped ? tx::gdi::CombineRects(f.visible, marks.shape, RGN_AND) : f.visible;
    marks.frames = std::move(frames);
  }
  if (whole) {
    out.width = width;
    out.height = height;
    return;
  }
  if (Empty(crop)) {
    out = RenderedWindow{};
    return;
  }
  out.width = crop.right - crop.left;
  out.height = crop.bottom - crop.top;
  out.pixels.resize(static_cast<size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y)
    std::copy_n(&all[static_cast<size_t>(y + crop.top) * width + crop.left], out.width,
                &out.pixels[static_cast<size_t>(y) * out.width]);
}

// Brings a render made by RenderInto up to date in place and lists the rectangles it wrote. It
// first checks that places, shape and buffer are what the marks say, then copies damage, then
// frames. False asks for a whole render; by then some pixels may have been replaced already, so
// the picture must not be used until it is remade.
bool PatchFrames(HWND hwnd, RenderedWindow& out, FrameMarks& marks, std::vector<RECT>* changed) {
  changed->clear();
  if (!marks.patchable || ToValue(hwnd) != marks.root) return false;
  std::shared_ptr<Window> w = LookupWindow(hwnd);
  if (!w) return false;
  std::vector<ShownFrame> now;
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    if (!IsTopLevel(*w) || w->rect.right - w->rect.left != out.width || w->rect.bottom - w->rect.top != out.height)
      return false;
    PlaceFramesLocked(t, *w, &now);
  }
  // Only the same frames at the same places, showing through the same rectangles, can go into
  // the render by themselves.
  auto same = [](const ShownFrame& a, const ShownFrame& b) {
    return a.handle == b.handle && SameRect(a.client, b.client) && SameRects(a.visible, b.visible);
  };
  // Lengths are compared too, so a frame added or cleared since fails here. Both lists come from
  // the same map in handle order, which lets them be compared pair by pair.
  if (!std::equal(now.begin(), now.end(), marks.frames.begin(), marks.frames.end(), same)) return false;
  std::lock_guard<std::mutex> guard(g_lock);
  auto shape = g_shapes.find(marks.root);
  if ((shape != g_shapes.end()) != marks.shaped || (marks.shaped && !SameRects(shape->second, marks.shape)))
    return false;
  // The buffer: not remade, no drawing under way, and what was drawn since, if anything, taken
  // in place, opaque, cut by the shape.
  auto surface = g_surfaces.find(marks.root);
  if (surface == g_surfaces.end()) return false;
  Surface& s = surface->second;
  if (s.hasPicture || (s.layeredFlags & (LWA_COLORKEY | LWA_ALPHA)) || !s.bits || s.width != out.width ||
      s.height != out.height || marks.damageSeen < s.damageFloor)
    return false;
  // Any open context rules a patch out, even one of this thread: its box joins the damage list
  // only on release.
  for (const auto& [dc, o] : g_dcs)
    if (o.root == marks.root) return false;
  std::vector<RECT> drawn;
  // With serial 7 seen and entries 6, 8 and 9 in the list, 8 and 9 are copied.
  for (const auto& [serial, r] : s.damage)
    if (serial > marks.damageSeen) drawn.push_back(r);
  drawn = tx::gdi::IntersectRects(drawn, RECT{0, 0, out.width, out.height});
  if (marks.shaped) drawn = tx::gdi::CombineRects(drawn, marks.shape, RGN_AND);
  for (const RECT& r : drawn) {
    for (LONG y = r.top; y < r.bottom; ++y) {
      const size_t at = static_cast<size_t>(y) * out.width + r.left;
      CopyOpaque(s.bits + at, out.pixels.data() + at, static_cast<size_t>(r.right - r.left));
    }
    changed->push_back(r);
  }
  marks.damageSeen = s.damageSerial;
  for (ShownFrame& placed : marks.frames) {
    auto f = g_frames.find(placed.handle);
    if (f == g_frames.end()) return false;
    const RECT at = Offset(placed.area, placed.client.left, placed.client.top);
    // The damage was copied from the buffer, which does not hold the frames, so a frame it touches
    // has been painted over and must be put back even if it is not new.
    const bool under = std::any_of(drawn.begin(), drawn.end(), [&](const RECT& r) {
      return r.left < at.right && at.left < r.right && r.top < at.bottom && at.top < r.bottom;
    });
    if (f->second.serial == placed.serial && !under) continue;
    // A frame that moved or changed size uncovers pixels of the buffer that no damage entry lists,
    // so only a whole render will do.
    if (!SameRect(f->second.area, placed.area)) return false;
    placed.serial = f->second.serial;
    PutFrame(f->second, Offset(placed.area, placed.client.left, placed.client.top), placed.shown,
             out.pixels.data(), out.width, changed);
  }
  return true;
}

}  // namespace tx::user

namespace tx {

namespace {

// Puts a frame into the window: shared when it has the area's size, else scaled into the window's
// own buffer, outside the lock.
BOOL PresentFrame(HWND hwnd, const RECT& area, std::shared_ptr<const std::vector<uint32_t>> shared,
                  const void* pixels, int width, int height, int stride) {
  // The stride counts bytes and must cover a full row of four-byte pixels: 640 pixels need at
  // least 2560. This also rules out bottom-up pictures with a negative stride.
  if (!pixels || width <= 0 || height <= 0 || stride < width * 4 || Empty(area)) return FALSE;
  std::shared_ptr<user::Window> w = LookupWindow(hwnd);
  if (!w) return FALSE;
  const int toWidth = area.right - area.left, toHeight = area.bottom - area.top;
  if (toWidth != width || toHeight != height) shared.reset();
  Picture next;
  if (!shared) {
    {
      std::lock_guard<std::mutex> guard(g_lock);
      auto it = g_frames.find(w->handle);
      // Takes the spare out of the entry, so a second thread presenting to the same window finds
      // none and fills a buffer of its own.
      if (it != g_frames.end()) next = std::move(it->second.spare);
    }
    ScaleFrame(next, pixels, width, height, stride, toWidth, toHeight);
  }
  bool moved;
  std::shared_ptr<const std::vector<uint32_t>> dropped;  // let go outside the lock
  {
    std::lock_guard<std::mutex> guard(g_lock);
    auto [it, fresh] = g_frames.try_emplace(w->handle);
    Frame& f = it->second;
    moved = fresh || !SameRect(f.area, area);
    f.area = area;
    dropped = std::move(f.shared);
    if (shared) {
      f.shared = std::move(shared);
      // PutFrame takes its row length from here even when the pixels are the shared ones.
      f.picture.width = toWidth;
      f.picture.height = toHeight;
    } else {
      // After the swap next holds the picture shown until now, which becomes the spare. Two
      // buffers thus take turns and need no new memory while the size stays the same.
      std::swap(f.picture, next);
      f.spare = std::move(next);
    }
    // Gives each present a number of its own: with the counter at 4, the frame gets 5.
    f.serial = g_frameSerial.fetch_add(1) + 1;
  }
  // A frame in the area of the one before changes that area alone; any other changes the window.
  if (moved) PixelsChanged();
  return TRUE;
}

}  // namespace

// The pixels are copied before the return, so the caller may reuse its buffer at once.
BOOL PresentWindowFrame(HWND hwnd, const RECT& area, const void* pixels, int width, int height, int stride) {
  return PresentFrame(hwnd, area, nullptr, pixels, width, height, stride);
}

BOOL PresentWindowFrame(HWND hwnd, const RECT& area, std::shared_ptr<const std::vector<uint32_t>> pixels, int width,
                        int height) {
  // A frame of 640 by 480 needs 307200 pixels. A negative height counts as 0 here, as it would
  // otherwise turn into a huge unsigned number; PresentFrame then refuses it.
  if (!pixels || width <= 0 || pixels->size() < static_cast<size_t>(width) * std::max(height, 0)) return FALSE;
  const uint32_t* data = pixels->data();
  return PresentFrame(hwnd, area, std::move(pixels), data, width, height, width * 4);
}

// With the entry gone, renders show the window's own drawing again, and the next present counts as
// a first one and reports a change.
void ClearWindowFrame(HWND hwnd) {
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_frames.erase(ToValue(hwnd));
  }
  PixelsChanged();
}

RenderedWindow RenderWindow(HWND hwnd) {
  RenderedWindow out;
  user::FrameMarks marks;
  user::RenderInto(hwnd, out, marks);
  return out;
}

}  // namespace tx
