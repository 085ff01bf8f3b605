// Picture files of the virtual camera: the encoder chosen by the file's extension and a save with
// an encoder quality.
#pragma once

#include "platform/base/base.h"
#include "platform/gdi/gdiplus.h"

// ".BMP", ".JPG", ".GIF", ".TIFF" and ".PNG" (any case); false for any other extension.
bool GetEncoderForFile(LPCWSTR szPath, CLSID* pClsid);
// false when the extension has no encoder or the save failed (the bitmap keeps the status).
bool SaveImageWithQuality(Gdiplus::Image* pImage, LPCWSTR szPath, LONG nQuality);
