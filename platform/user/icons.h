// Icons: pictures with alpha by handle. A module's icons are its binary resources of kind "icon"
// (a PNG file each, read through its TxLoadResourceData export); the programs' own icons live in
// their resource library, so a module without icons of its own hands the request to the resource
// module (AfxGetResourceHandle). Icons are drawn with AlphaBlend, scaled to the size asked.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/types.h"
#include "platform/gdi/gdi.h"
#include "platform/user/window.h"

constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT IMAGE_CURSOR = 2;

constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_LOADFROMFILE = 0x0010;
constexpr UINT LR_DEFAULTSIZE = 0x0040;
constexpr UINT LR_SHARED = 0x8000;

constexpr UINT DI_MASK = 0x0001;
constexpr UINT DI_IMAGE = 0x0002;
constexpr UINT DI_NORMAL = 0x0003;
constexpr UINT DI_DEFAULTSIZE = 0x0008;

constexpr UINT WM_GETICON = 0x007F;
constexpr UINT WM_SETICON = 0x0080;
constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;
constexpr WPARAM ICON_SMALL2 = 2;

// At the system icon size (SM_CXICON), shared: the same icon answers the same handle, and
// DestroyIcon leaves it alone. The layer has no standard icons (a null instance answers null).
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
// IMAGE_ICON: by number from instance, or from a picture file with LR_LOADFROMFILE. cx, cy 0
// keep the picture's size, or take the system icon size with LR_DEFAULTSIZE. IMAGE_BITMAP: by
// number from instance (its resources of kind "bitmap", a PNG file each, or the resource
// module's as for icons) or from a picture file, at its own size unless cx and cy are both given;
// the caller owns it.
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
// A bitmap by number, as LoadImageW(IMAGE_BITMAP) at its own size.
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
// cx, cy 0: the icon's own size (or the system size with DI_DEFAULTSIZE). The step and brush of
// animated cursors are not used.
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flickerFree, UINT flags);
HICON CopyIcon(HICON icon);
BOOL DestroyIcon(HICON icon);

namespace tx {

// An icon's size; {0, 0} for a handle that is no icon.
SIZE GetIconSize(HICON icon);
// An icon's pixels, straight (not premultiplied) 0xAARRGGBB, rows top first; false for a handle
// that is no icon. For display backends that show icons themselves.
bool GetIconPixels(HICON icon, SIZE* size, std::vector<uint32_t>* pixels);

}  // namespace tx
