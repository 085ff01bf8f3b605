// A second layout manager of the skin for miscellaneous pictures ("skin_Misc.xml"), which windows
// without a layout of their own take their images and rectangles from.
#pragma once

#include "platform/base/base.h"
#include "platform/gdi/gdi.h"
#include "platform/mfc/geometry.h"

// Replaces the previous manager; answers 0.
int InitMiscSkinLayout();
// Each answers FALSE while there is no manager, else the manager's answer.
BOOL GetMiscSkinRect(LPCWSTR szTag, CRect& rect);
// The bitmap stays the manager's.
BOOL LoadMiscSkinImageTag(LPCWSTR szTag, HBITMAP& hBitmap);
// A picture file below the skin folder, as a new bitmap the caller owns (premultiplied when nFlag
// is 1); the Rect form keeps the rectangle of it only.
BOOL LoadMiscSkinImage(LPCWSTR szName, HBITMAP& hBitmap, int nFlag);
BOOL LoadMiscSkinImageRect(LPCWSTR szName, int x, int y, int cx, int cy, HBITMAP& hBitmap, int nFlag);
