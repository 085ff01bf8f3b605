/*
 * Keeps a list in a key as values named 0, 1, 2 and so on; recreating the key drops the old items
 * before new ones are written.
 */
#include "Mirror/Common/RegValueList.h"

#include "platform/registry/registry.h"

BOOL RegListEnumValue(HKEY hKey, DWORD dwIndex, BYTE* pData, DWORD cbData) {
  WCHAR szName[256];
  DWORD cchName = _countof(szName);
  // The name is dropped after the call, so the caller gets the data without its index.
  return RegEnumValueW(hKey, dwIndex, szName, &cchName, nullptr, nullptr, pData, &cbData) == ERROR_SUCCESS;
}

HKEY RegListRecreateKey(HKEY hRoot, LPCWSTR szKey) {
  if (szKey && szKey[0]) RegDeleteKeyW(hRoot, szKey);
  HKEY hKey = nullptr;
  if (RegCreateKeyExW(hRoot, szKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &hKey, nullptr) !=
      ERROR_SUCCESS) {
    return nullptr;
  }
  return hKey;
}

void RegListSetValue(HKEY hKey, int nIndex, DWORD dwType, const BYTE* pData, DWORD cbData) {
  WCHAR szName[16];
  swprintf_s(szName, _countof(szName), u"%d", nIndex);
  RegSetValueExW(hKey, szName, 0, dwType, pData, cbData);
}
