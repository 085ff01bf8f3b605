// UTF-16 text functions under their Windows names, and UTF-8 conversion at OS boundaries.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/types.h"

// Lengths, copies and comparisons over NUL-terminated UTF-16.
int lstrlenW(LPCWSTR s);
int lstrlenA(LPCSTR s);
LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src);
// Copies at most max - 1 characters and always terminates (max > 0).
LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int max);
LPWSTR lstrcatW(LPWSTR dst, LPCWSTR src);
int lstrcmpW(LPCWSTR a, LPCWSTR b);
int lstrcmpiW(LPCWSTR a, LPCWSTR b);
int _wcsicmp(LPCWSTR a, LPCWSTR b);
int _wcsnicmp(LPCWSTR a, LPCWSTR b, size_t n);
int _stricmp(LPCSTR a, LPCSTR b);
// Safe copy: fails with a non-zero result and an empty destination when src does not fit.
int wcscpy_s(LPWSTR dst, size_t count, LPCWSTR src);
int wcscat_s(LPWSTR dst, size_t count, LPCWSTR src);
const WCHAR* TxWcsChr(LPCWSTR s, WCHAR c);
const WCHAR* TxWcsRChr(LPCWSTR s, WCHAR c);
const WCHAR* TxWcsStr(LPCWSTR s, LPCWSTR sub);

// Decimal readers as the C library has them: blanks, sign, digits; 0 without digits.
int _wtoi(LPCWSTR s);
int64_t _wtoi64(LPCWSTR s);
long wcstol16(LPCWSTR s, const WCHAR** end, int base);
unsigned long wcstoul16(LPCWSTR s, const WCHAR** end, int base);

// Simple (one-to-one) Unicode case mapping of one UTF-16 unit.
WCHAR TxToUpper(WCHAR c);
WCHAR TxToLower(WCHAR c);
LPWSTR CharUpperW(LPWSTR s);
LPWSTR CharLowerW(LPWSTR s);

namespace tx {

std::string ToUtf8(std::u16string_view s);
std::u16string FromUtf8(std::string_view s);
// Names as the file system holds them, which need not be UTF-8: a byte that starts no valid UTF-8
// sequence reads as the lone surrogate U+DC00 + byte and is written back as that byte, so that
// every name survives the round trip. ToUtf8 shows such a byte as U+FFFD.
std::u16string FromNativePath(std::string_view bytes);
std::string ToNativePath(std::u16string_view path);
// Case-insensitive comparison with the same simple case mapping.
int CompareNoCase(std::u16string_view a, std::u16string_view b);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
std::u16string ToUpper(std::u16string_view s);
std::u16string ToLower(std::u16string_view s);
// A path's bytes as a URL path: unreserved bytes and '/' stay, every other byte is %XX.
std::string PercentEncodePath(std::string_view path);

}  // namespace tx

// Code pages: the "ANSI" code page is UTF-8.
constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_UTF8 = 65001;
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst, int dstLen);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLen, LPSTR dst, int dstLen,
                        LPCSTR defaultChar, LPBOOL usedDefault);
