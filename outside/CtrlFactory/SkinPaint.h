// Drawing shared by the skinned controls: the parent's background under a control, one state cell
// of a face, and faces fitted to a new size.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/mfc/wnd.h"

namespace skinpaint {

// Copies the part of the parent's background that lies under the control into dc at (0, 0).
void DrawParentBackdrop(const CWnd* control, HDC dc, HBITMAP background);
// Blends state cell index of a face holding cells side by side into dst. A cell of another size
// is stretched, keeping its left and right ends (of half its height at most) unstretched.
void DrawCell(HDC dc, HBITMAP face, int cells, int index, const RECT& dst);
// Blends a whole picture at (x, y); an opacity below 255 fades it as a whole (a disabled
// control's icon).
void DrawPicture(HDC dc, HBITMAP picture, int x, int y, BYTE opacity = 255);
SIZE BitmapSize(HBITMAP bitmap);
// A new 32-bit bitmap of cells cells of w x h, each the matching cell of the source scaled
// (bilinear) from its origin; null when the source is not a 32-bit section.
HBITMAP FitCells(HBITMAP source, int cells, int w, int h);

}  // namespace skinpaint
