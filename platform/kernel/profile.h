// Reading INI ("profile") files as Windows does: sections in brackets, key=value lines, ';'
// comments, names matched without regard to case, the first match winning.
#pragma once

#include "platform/base/types.h"

// With key NULL, the section's key names separated by NULs and ended by two; with section NULL,
// the section names. Answers the number of characters copied without the final NUL; a result cut
// by the buffer is nSize - 1 (nSize - 2 for lists). A missing key gives the default with its
// trailing blanks removed. Quotes around a whole value are removed.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD nSize,
                               LPCWSTR fileName);
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName);
