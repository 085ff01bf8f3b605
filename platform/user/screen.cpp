/*
 * Composes a picture of the screen in memory and blits it to the caller's DC. CopyFromScreen lists
 * the visible windows under the table's lock, releases it, then renders each one and blends it
 * with Over onto a 32-bit bitmap filled with the desktop colour. Positions are therefore slightly
 * older than pixels.
 */
#include "platform/user/screen.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/user/paint.h"
#include "platform/user/state.h"
#include "platform/user/testing.h"

using namespace tx::user;

namespace tx {

namespace {

// The source is premultiplied, so only the destination is scaled: 0x80800000 over 0xFF0000FF gives
// 0xFF80007F.
uint32_t Over(uint32_t src, uint32_t dst) {
  uint32_t a = src >> 24;
  if (a == 255) return src;
  if (a == 0) return dst;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
    out |= std::min<uint32_t>(255, s + (d * (255 - a) + 127) / 255) << shift;
  }
  return out;
}

}  // namespace

BOOL CopyFromScreen(HDC dst, int x, int y, int width, int height, int screenX, int screenY) {
  if (!dst || width <= 0 || height <= 0) return FALSE;
  struct Placed {
    HWND hwnd;
    RECT rect;
  };
  std::vector<Placed> windows;
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    // The table lists the top window first, so walking it backwards paints upper windows last.
    for (auto it = t.topLevel.rbegin(); it != t.topLevel.rend(); ++it) {
      auto w = t.windows.find(*it);
      if (w == t.windows.end() || !VisibleLocked(t, *w->second) || (w->second->style & WS_MINIMIZE)) continue;
      windows.push_back({ToHwnd(*it), w->second->rect});
    }
  }
  COLORREF desk = GetSysColor(COLOR_BACKGROUND);
  // COLORREF keeps red in the low byte, the bitmap keeps blue there.
  uint32_t background = 0xFF000000u | (GetRValue(desk) << 16) | (GetGValue(desk) << 8) | GetBValue(desk);
  void* bits = nullptr;
  HBITMAP picture = tx::gdi::CreateDib32(width, height, &bits);
  if (!picture) return FALSE;
  auto* pixels = static_cast<uint32_t*>(bits);
  std::fill_n(pixels, static_cast<size_t>(width) * height, background);
  for (const Placed& p : windows) {
    RenderedWindow render = RenderWindow(p.hwnd);
    for (int ry = 0; ry < render.height; ++ry) {
      int py = p.rect.top + ry - screenY;
      if (py < 0 || py >= height) continue;
      for (int rx = 0; rx < render.width; ++rx) {
        int px = p.rect.left + rx - screenX;
        if (px < 0 || px >= width) continue;
        uint32_t& d = pixels[static_cast<size_t>(py) * width + px];
        d = Over(render.At(rx, ry), d);
      }
    }
  }
  HDC source = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(source, picture);
  BOOL done = BitBlt(dst, x, y, width, height, source, 0, 0, SRCCOPY);
  // The bitmap must be deselected before DeleteObject can free it.
  SelectObject(source, old);
  DeleteDC(source);
  DeleteObject(picture);
  return done;
}

}  // namespace tx
