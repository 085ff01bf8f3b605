// Painting: update regions and WM_PAINT, paint and window DCs, window regions, layered windows and
// the frames a video renderer puts into a window.
//
// Every top-level window has a back buffer (a 32-bit bitmap the size of its window rectangle);
// child windows are not native windows but rectangles of it. A DC of a window draws into its
// top-level window's back buffer at the window's place, clipped to what of the window shows:
// its parent's client area, less the siblings above it with WS_CLIPSIBLINGS and less its
// children when it has WS_CLIPCHILDREN. The display backend presents the back buffer, shaped by
// the window region and blended by the layered window's alpha.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/types.h"
#include "platform/gdi/gdi.h"
#include "platform/user/window.h"

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;  // the background still needs erasing (WM_ERASEBKGND answered 0)
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

// Sends WM_ERASEBKGND when the invalidation asked for it,
// validates the update region and answers a DC clipped to it. EndPaint releases that DC.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);

// A DC over the client area (GetDC; null: the screen) or the whole window (GetWindowDC), in the
// window's coordinates. Release every one with ReleaseDC.
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
constexpr DWORD DCX_WINDOW = 0x00000001;
constexpr DWORD DCX_CACHE = 0x00000002;
constexpr DWORD DCX_CLIPCHILDREN = 0x00000008;
constexpr DWORD DCX_CLIPSIBLINGS = 0x00000010;
constexpr DWORD DCX_PARENTCLIP = 0x00000020;
constexpr DWORD DCX_EXCLUDERGN = 0x00000040;
constexpr DWORD DCX_INTERSECTRGN = 0x00000080;
// The region is owned by the call when given (DCX_INTERSECTRGN or DCX_EXCLUDERGN).
HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags);
int ReleaseDC(HWND hwnd, HDC dc);
HWND WindowFromDC(HDC dc);

// Update regions kept as regions; a null region or rectangle means the whole client area.
BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase);
BOOL ValidateRgn(HWND hwnd, HRGN region);
// Copies the update region into region (client coordinates); answers its kind.
int GetUpdateRgn(HWND hwnd, HRGN region, BOOL erase);

constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_INTERNALPAINT = 0x0002;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_VALIDATE = 0x0008;
constexpr UINT RDW_NOINTERNALPAINT = 0x0010;
constexpr UINT RDW_NOERASE = 0x0020;
constexpr UINT RDW_NOCHILDREN = 0x0040;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_ERASENOW = 0x0200;
constexpr UINT RDW_FRAME = 0x0400;
constexpr UINT RDW_NOFRAME = 0x0800;
// Rectangle or region in client coordinates (the rectangle wins when both are given).
BOOL RedrawWindow(HWND hwnd, const RECT* update, HRGN region, UINT flags);

// One window at a time may be locked: it and its children draw nothing (their DCs clip
// everything) and invalidations of them collect until unlocking repaints the window. Locking a
// second window while one is locked fails; null unlocks.
BOOL LockWindowUpdate(HWND hwnd);

// The window's shape in window coordinates; the system owns the region afterwards (do not delete
// it). Null removes the shape. Pixels outside are not drawn and input there falls through.
int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw);
// Copies the shape into region; ERROR when the window has none.
int GetWindowRgn(HWND hwnd, HRGN region);

// Layered windows (WS_EX_LAYERED).
constexpr DWORD LWA_COLORKEY = 0x00000001;
constexpr DWORD LWA_ALPHA = 0x00000002;
constexpr DWORD ULW_COLORKEY = 0x00000001;
constexpr DWORD ULW_ALPHA = 0x00000002;
constexpr DWORD ULW_OPAQUE = 0x00000004;
// The window's back buffer shows through one constant alpha, or with one colour transparent.
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags);
BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags);
// Sets the whole picture of the window from a DC's pixels (premultiplied B, G, R, A with
// ULW_ALPHA and AC_SRC_ALPHA), and optionally its position and size. Any thread may call it.
BOOL UpdateLayeredWindow(HWND hwnd, HDC screenDc, POINT* position, SIZE* size, HDC source, POINT* sourcePoint,
                         COLORREF key, BLENDFUNCTION* blend, DWORD flags);

// System colours; a class background of (HBRUSH)(COLOR_x + 1) paints in that colour.
constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_3DFACE = 15;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
DWORD GetSysColor(int index);
HBRUSH GetSysColorBrush(int index);

namespace tx {

// Puts one frame (32-bit B, G, R, X rows, top first, stride bytes apart) into area (client
// coordinates) of a window, scaled to fit; any thread may call it. The frame stays there, over
// what the window paints, until the next frame or until ClearWindowFrame.
BOOL PresentWindowFrame(HWND hwnd, const RECT& area, const void* pixels, int width, int height, int stride);
// The same for a frame of width x height pixels (rows width apart) that the window shares rather
// than copies: the caller must not change them while the window keeps them, which is until the
// next frame presented into the window, ClearWindowFrame or the window's end.
BOOL PresentWindowFrame(HWND hwnd, const RECT& area, std::shared_ptr<const std::vector<uint32_t>> pixels, int width,
                        int height);
void ClearWindowFrame(HWND hwnd);

}  // namespace tx
