// The window class of each program's main window: byte-aligned, own DC, double clicks, redrawn
// on resize, the default window procedure, the program's icon 128, the arrow and the window brush.
#pragma once

#include "platform/base/base.h"

BOOL RegisterProgramWindowClass(LPCWSTR szClassName);
