// The messages the file browsers post to their owner windows.
#pragma once

#include "platform/base/base.h"

// A load of the recorded-file browser has finished (wParam 0, lParam 0).
constexpr UINT WM_RECORDED_FILES_LOADED = 0xC41;
// The file-sharing list changed (wParam 0, lParam 0).
constexpr UINT WM_SHARING_LIST_CHANGED = 0xC4F;
