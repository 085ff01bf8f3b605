// Debug trace: formatted lines to the debugger output while the settings value DumpMsg is 1.
#pragma once

#include "platform/base/base.h"

BOOL IsDumpMsgEnabled();
void DumpMsgA(const char* format, ...);
void DumpMsgW(const WCHAR* format, ...);

// The first call of a trace entry: "[source: line] ".
#define DUMP_MSG_HEADER(source) DumpMsgA("[%s: %d] ", source, __LINE__)
