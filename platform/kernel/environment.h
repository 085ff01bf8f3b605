// The process environment under its Windows names. Names match without regard to case, as on
// Windows: "Path" finds PATH.
#pragma once

#include "platform/base/types.h"

// The value's length without the terminator when it fits, else the size needed with it; 0 (and
// ERROR_ENVVAR_NOT_FOUND) when the variable is not set.
DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
// A null value removes the variable.
BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);

constexpr LONG ERROR_ENVVAR_NOT_FOUND = 203;
