// The registry steps that the two list classes share: values named by their index.
#pragma once

#include "platform/base/base.h"

// Value dwIndex in the registry's order into pData (cbData bytes offered); FALSE at the end or
// when the value is wider, leaving pData as it was.
BOOL RegListEnumValue(HKEY hKey, DWORD dwIndex, BYTE* pData, DWORD cbData);
// Deletes the key (one with sub-keys stays) and creates it again for writing; null on failure.
// An empty path names the root itself, which is never deleted.
HKEY RegListRecreateKey(HKEY hRoot, LPCWSTR szKey);
// Writes item nIndex as the value named by the index in decimal; failures are not reported.
void RegListSetValue(HKEY hKey, int nIndex, DWORD dwType, const BYTE* pData, DWORD cbData);
