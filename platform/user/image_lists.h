// Image lists by handle, as the list view and header take them (LVM_SETIMAGELIST). The images
// themselves live with their owner (the mfc area's CImageList), which registers how big they are
// and how to draw one.
#pragma once

#include <functional>

#include "platform/base/types.h"
#include "platform/gdi/gdi.h"

TX_DECLARE_HANDLE(HIMAGELIST);

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
// ILD_* styles as the owner understands them.
BOOL ImageList_Draw(HIMAGELIST list, int image, HDC dc, int x, int y, UINT style);

namespace tx {

using ImageListDrawFn = std::function<BOOL(int image, HDC dc, int x, int y, UINT style)>;
HIMAGELIST RegisterImageList(SIZE iconSize, ImageListDrawFn draw);
void UnregisterImageList(HIMAGELIST list);

}  // namespace tx
