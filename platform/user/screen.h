// What the screen shows, as the layer composes it: the desktop with the process's top-level windows
// over it. Programs that read "the screen" (a copy of what lies under a window) read this, never
// the display server's root window, so a headless run and a desktop run see the same pixels.
#pragma once

#include "platform/base/types.h"
#include "platform/gdi/gdi.h"

namespace tx {

// Copies the screen's rectangle (screenX, screenY, width, height) to dst at (x, y): the desktop's
// colour (COLOR_BACKGROUND) with the visible top-level windows over it, bottom first, each as
// RenderWindow composes it (back buffer, video frames, shape and layered alpha).
BOOL CopyFromScreen(HDC dst, int x, int y, int width, int height, int screenX, int screenY);

}  // namespace tx
