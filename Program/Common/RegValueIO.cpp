#include "Program/Common/RegValueIO.h"

#include <vector>

#include "platform/registry/registry.h"

namespace {

BOOL QueryInto(HKEY hRoot, LPCWSTR szKey, LPCWSTR szName, BYTE* pField, DWORD cbField) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(hRoot, szKey, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS) return FALSE;
  DWORD cbData = cbField;
  LONG lResult = RegQueryValueExW(hKey, szName, nullptr, nullptr, pField, &cbData);
  RegCloseKey(hKey);
  return lResult == ERROR_SUCCESS;
}

}  // namespace

void RegValueCopyNames(WCHAR (&szKeyField)[512], WCHAR (&szNameField)[128], LPCWSTR szKey, LPCWSTR szName) {
  lstrcpynW(szKeyField, szKey ? szKey : u"", _countof(szKeyField));
  lstrcpynW(szNameField, szName ? szName : u"", _countof(szNameField));
}

BOOL RegValueReadField(HKEY hRoot, LPCWSTR szKey, LPCWSTR szName, BYTE* pField, DWORD cbField) {
  if (QueryInto(hRoot, szKey, szName, pField, cbField)) return TRUE;
  return QueryInto(HKEY_LOCAL_MACHINE, szKey, szName, pField, cbField);
}

BOOL RegValueWriteField(HKEY hRoot, LPCWSTR szKey, LPCWSTR szName, DWORD dwType, const BYTE* pData,
                        DWORD cbData) {
  HKEY hKey = nullptr;
  if (RegCreateKeyExW(hRoot, szKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &hKey,
                      nullptr) != ERROR_SUCCESS) {
    return FALSE;
  }
  LONG lResult = RegSetValueExW(hKey, szName, 0, dwType, pData, cbData);
  RegCloseKey(hKey);
  return lResult == ERROR_SUCCESS;
}
