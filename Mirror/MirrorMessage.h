// The mirror's own window messages. Some numbers mean other things in the main program, so they
// live here and never in a header both programs include.
#pragma once

#include "platform/base/base.h"

namespace txmirror {

constexpr UINT WM_UI_ALL_UPDATED = 0xC37;
constexpr UINT WM_DEVICE_CHANGE_RECEIVED = 0xC38;
constexpr UINT WM_RESTART_STANDALONE_PREVIEW = 0xC39;
constexpr UINT WM_DEVICE_ERROR_REFRESH = 0xC3A;

}  // namespace txmirror
