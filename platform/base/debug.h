// Debugger output: the file named by TX_DEBUG_OUTPUT_FILE (/dev/stderr for the terminal), plus a
// sink that tests can install to capture it. Without either it goes nowhere.
#pragma once

#include <functional>
#include <string_view>

#include "platform/base/types.h"

void OutputDebugStringA(LPCSTR text);
void OutputDebugStringW(LPCWSTR text);

namespace tx {

// A descriptor (close-on-exec) for what a child process prints, both its output and its errors: the
// trace's file when TX_DEBUG_OUTPUT_FILE names one, else /dev/null. The programs print nothing, so
// neither do the openers and tools they start. -1 when neither can be opened; the caller closes it.
int OpenChildOutput();

using DebugSink = std::function<void(std::u16string_view text)>;
// Replaces the capture sink (empty: none); returns the previous one.
DebugSink SetDebugSink(DebugSink sink);

}  // namespace tx
