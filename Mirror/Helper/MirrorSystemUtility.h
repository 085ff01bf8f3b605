// The mirror build's further system helpers: text conversion with the ANSI code page (UTF-8
// here), the monitor count, session identifiers, and file names and folders of the language layer.
#pragma once

#include "platform/base/base.h"

// A new[] buffer that the caller frees with delete[]; *ppOut is null on failure.
BOOL MultiByteToWideAlloc(const char* szText, WCHAR** ppOut);
BOOL WideToMultiByteAlloc(LPCWSTR szText, char** ppOut);
BOOL HasMultipleMonitors();
// FALSE, *pdwOut untouched, when the session library or its answer is missing.
BOOL GetCurrentSessionId(DWORD* pdwOut);
// All bits set when the system cannot tell.
DWORD GetActiveConsoleSessionId();

// Reports 1.
HRESULT GetMUIStubValue(int* pnOut);
// Forwarders to the language-layer object; without it 0 or E_FAIL.
int MUIGetLanguageCount();
HRESULT MUIGetLanguage(int nIndex, WCHAR* szName, WCHAR* szValue);
HRESULT MUISelectLanguage(LPCWSTR szName);

// "TitleTemplate" and "objectTemplate" with the language code, when there is one, and ".xml".
CString GetTitleTemplateFileName();
CString GetObjectTemplateFileName();
// "CharTemplate/" with the language code and a separator when there is one.
CString GetCharTemplateFolder();
// The language layer's entry "POU", else "Promotion/" in the program folder.
CString GetPromotionFolder();
// The language layer's entries "PlugIn" and "Skin" with a trailing separator; empty without.
CString GetPlugInFolder();
CString GetSkinEntryFolder();
