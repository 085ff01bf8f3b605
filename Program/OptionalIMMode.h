// The IM mode object for the frame's IM paths, where it is part of the build; TX_HAVE_IM_MODE says
// whether it is. Without it an IM layout builds but cannot load the filter's information file.
#pragma once

#if __has_include("Program/CIMMode.h")
#define TX_HAVE_IM_MODE 1
#include "Program/CIMMode.h"
#else
#define TX_HAVE_IM_MODE 0
#endif
