// Where the skin lies: the skin folder beside the program (or two levels above it, as in a build
// tree), its layout folder, and the resource header that names the controls.
#pragma once

#include "platform/base/base.h"

// Each takes a buffer of at least MAX_PATH characters.
HRESULT GetSkinFolder(WCHAR* szOut);
HRESULT GetSkinLayoutFolder(WCHAR* szOut);
HRESULT GetResourceHeaderPath(WCHAR* szOut);

// Multiplies blue, green and red of every pixel of a 32-bit DIB section by its alpha; other
// bitmaps are left alone.
void PremultiplyBitmapAlpha(HBITMAP hBitmap);
