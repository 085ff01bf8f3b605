// The installed font families and a private font collection of the mirror build, through GDI+
// (which must have been started). Not locked: the main thread uses them.
#pragma once

#include <map>
#include <vector>

#include "platform/base/base.h"
#include "platform/gdi/gdiplus.h"

// Filled on the first call that finds it empty, in the order GDI+ lists the families.
std::vector<CString>& GetInstalledFontFamilies();
Gdiplus::PrivateFontCollection& GetPrivateFontCollection();
// Family name -> its place in the private collection.
std::map<CString, int>& GetPrivateFontMap();
// FALSE, nothing added, for a missing path or a file that cannot be read; FALSE when GDI+ refuses
// the file; else the result of rebuilding the map.
BOOL AddPrivateFontFile(LPCWSTR szPath);
// The caller keeps the data alive while the collection uses it.
BOOL AddPrivateMemoryFont(const void* pData, int nSize);
// At most the first 100 families; TRUE when one was entered.
BOOL RebuildPrivateFontMap();
