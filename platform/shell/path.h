// Path helpers under their shell names, over native '/' paths of at most MAX_PATH characters.
#pragma once

#include "platform/base/types.h"

// Joins with exactly one separator; leading separators of more are dropped, as the shell does.
// FALSE (path unchanged) when the result would not fit MAX_PATH.
BOOL PathAppendW(LPWSTR path, LPCWSTR more);
LPWSTR PathCombineW(LPWSTR dest, LPCWSTR dir, LPCWSTR file);
// Removes the last component and the separator before it ("/a/b" -> "/a", "/a" -> "/").
BOOL PathRemoveFileSpecW(LPWSTR path);
// Removes one trailing separator unless the path is the root; answers the end of the path.
LPWSTR PathRemoveBackslashW(LPWSTR path);
LPWSTR PathAddBackslashW(LPWSTR path);
// Resolves "." and ".." components.
BOOL PathCanonicalizeW(LPWSTR dest, LPCWSTR src);
BOOL PathFileExistsW(LPCWSTR path);
BOOL PathIsDirectoryW(LPCWSTR path);
BOOL PathIsRelativeW(LPCWSTR path);
// The extension of the last component, with its dot, or the end of the path.
LPCWSTR PathFindExtensionW(LPCWSTR path);
LPCWSTR PathFindFileNameW(LPCWSTR path);
LPWSTR PathFindFileNameW(LPWSTR path);
BOOL PathRenameExtensionW(LPWSTR path, LPCWSTR ext);
void PathRemoveExtensionW(LPWSTR path);
void PathStripPathW(LPWSTR path);

// Character classes of long file names, as Windows has them, so that names stay portable.
constexpr UINT GCT_INVALID = 0x0000;
constexpr UINT GCT_LFNCHAR = 0x0001;
constexpr UINT GCT_SHORTCHAR = 0x0002;
constexpr UINT GCT_WILD = 0x0004;
constexpr UINT GCT_SEPARATOR = 0x0008;
UINT PathGetCharTypeW(WCHAR ch);

constexpr WCHAR kPathSeparator = u'/';
