// WM_COPYDATA dwData values with which the effect-pack extractor reports to the main window.
#pragma once

#include "platform/base/types.h"

enum : DWORD {
  // lpData: the NUL-terminated UTF-16 path of the folder that received the pack.
  COPYDATA_EXTRACTOR_OP_SUCCESS = 0x1001,
  // lpData is not read.
  COPYDATA_EXTRACTOR_OP_FAIL = 0x1002,
};
