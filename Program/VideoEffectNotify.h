// The channel client's messages to its owner window (the main frame).
#pragma once

#include "platform/base/base.h"

// Posted, wParam and lParam 0.
constexpr UINT WM_SNAPSHOT_FINISHED = 0xC36;
// Sent: wParam the 32-bit pixels of the camera-frame export, lParam its 64-bit time stamp
// (a LONGLONG on a 4-byte boundary: copy it out); both point into the frame memory and are valid
// during the call only.
constexpr UINT WM_OUTPUT_FRAME = 0xC38;
// Posted, wParam and lParam 0.
constexpr UINT WM_DEVICE_LIST_CHANGED = 0xC44;
constexpr UINT WM_SELECTED_DEVICE_CHANGED = 0xC45;
constexpr UINT WM_DEVICE_FIRST_SELECTED = 0xC46;
