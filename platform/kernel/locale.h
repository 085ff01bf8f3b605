// Date and time formatting with Windows pictures ("yyyy/MM/dd", "HH:mm:ss", 'quoted' text). Every
// locale formats with English names; the locale identifier is accepted and not checked.
#pragma once

#include "platform/base/types.h"

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

// With a null time the current local time; with a null picture the short date (M/d/yyyy) or the
// time (h:mm:ss tt). Answers the characters written with the terminator, or the size needed when
// cch is 0; 0 with ERROR_INSUFFICIENT_BUFFER or ERROR_INVALID_PARAMETER on failure.
int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR picture, LPWSTR buffer, int cch);
int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR picture, LPWSTR buffer, int cch);

constexpr LONG ERROR_INVALID_FLAGS = 1004;
