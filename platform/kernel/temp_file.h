// Temporary file names as Windows makes them: folder, at most three characters of the prefix,
// four upper-case hexadecimal digits and ".TMP".
#pragma once

#include "platform/base/types.h"

constexpr LONG ERROR_BUFFER_OVERFLOW = 111;

// With unique 0 a free number is chosen and the file is created empty (answering that number);
// any other unique gives its low 16 bits as the digits, and nothing is created or tested. The
// result buffer must hold MAX_PATH characters; 0 on failure with the last error set.
UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefix, UINT unique, LPWSTR tempFileName);
