// printf-style formatting with the Windows meaning of the conversions: in a wide format %s is a
// wide string and %S a narrow one (the reverse in a narrow format); %hs is always narrow and
// %ls/%ws always wide; %I64d, %I32d and %Id size prefixes are understood.
#pragma once

#include <cstdarg>
#include <string>

#include "platform/base/types.h"

namespace tx {

std::u16string FormatWideV(const char16_t* format, va_list args);
std::u16string FormatWide(const char16_t* format, ...);
std::string FormatNarrowV(const char* format, va_list args);
std::string FormatNarrow(const char* format, ...);

}  // namespace tx

constexpr size_t _TRUNCATE = static_cast<size_t>(-1);

// Formats into buf of count units. With maxCount == _TRUNCATE the text is cut at count - 1 and
// terminated, and the result is -1 when it was cut; otherwise the number of units written.
int _vsnwprintf_s(WCHAR* buf, size_t count, size_t maxCount, const WCHAR* format, va_list args);
int _snwprintf_s(WCHAR* buf, size_t count, size_t maxCount, const WCHAR* format, ...);
int _vsnprintf_s(char* buf, size_t count, size_t maxCount, const char* format, va_list args);
int _snprintf_s(char* buf, size_t count, size_t maxCount, const char* format, ...);
// Cut and terminated at count - 1; returns the number of units written.
int swprintf_s(WCHAR* buf, size_t count, const WCHAR* format, ...);
int vswprintf_s(WCHAR* buf, size_t count, const WCHAR* format, va_list args);
int wsprintfW(WCHAR* buf, const WCHAR* format, ...);  // buffer of 1,024 units, as Windows limits it
