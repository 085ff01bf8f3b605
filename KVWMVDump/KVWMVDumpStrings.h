// The module's string table and dialog templates.
#pragma once

#include "platform/base/base.h"

constexpr UINT IDS_KVWMVDUMP_PROPERTY_PAGE_TITLE = 101;
constexpr UINT IDD_KVWMVDUMP_PROPERTY_PAGE = 106;

// Copies string id into szBuffer (cut at cchMax - 1, terminated); its length, 0 for no such string.
int LoadKVWMVDumpString(UINT id, WCHAR* szBuffer, int cchMax);
// Resource text of kind ("dialog") and id, the module export's contract: the full length, copied
// (cut and terminated) when szBuffer has room; 0 for none.
int LoadKVWMVDumpResourceText(const char* szKind, UINT id, WCHAR* szBuffer, int cchMax);
// Makes the strings and templates the resources of hModule, for the filter linked into a program
// rather than loaded as its module.
void RegisterKVWMVDumpResources(HINSTANCE hModule);
