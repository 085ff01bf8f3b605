#include "Program/Common/CRegValueString.h"

#include "Program/Common/RegValueIO.h"
#include "platform/registry/registry.h"

CRegValueString::CRegValueString(HKEY hRoot, LPCWSTR szKey, LPCWSTR szName, BOOL bAutoWrite)
    : m_bAutoWrite(bAutoWrite), m_hRoot(hRoot) {
  RegValueCopyNames(m_szKey, m_szName, szKey, szName);
  m_szValue[0] = 0;
}

CRegValueString::CRegValueString() : CRegValueString(HKEY_LOCAL_MACHINE, nullptr, nullptr, FALSE) {}

CRegValueString::~CRegValueString() = default;

BOOL CRegValueString::Read() {
  // A text stored without its terminator fills the field; the last unit then ends it.
  WCHAR szRead[_countof(m_szValue)] = {};
  if (!RegValueReadField(m_hRoot, m_szKey, m_szName, reinterpret_cast<BYTE*>(szRead), sizeof(szRead)))
    return FALSE;
  szRead[_countof(szRead) - 1] = 0;
  lstrcpyW(m_szValue, szRead);
  return TRUE;
}

BOOL CRegValueString::Write() {
  DWORD cbData = static_cast<DWORD>((lstrlenW(m_szValue) + 1) * sizeof(WCHAR));
  return RegValueWriteField(m_hRoot, m_szKey, m_szName, REG_SZ, reinterpret_cast<const BYTE*>(m_szValue),
                            cbData);
}

LPCWSTR CRegValueString::GetValue() const {
  return m_szValue;
}

CRegValueString& CRegValueString::SetValue(const CString& strValue) {
  return SetValue(strValue.GetString());
}

CRegValueString& CRegValueString::SetValue(LPCWSTR szValue) {
  lstrcpynW(m_szValue, szValue ? szValue : u"", _countof(m_szValue));
  if (m_bAutoWrite) Write();
  return *this;
}

BOOL CRegValueString::IsEqual(LPCWSTR szValue) const {
  return lstrcmpW(m_szValue, szValue ? szValue : u"") == 0;
}

BOOL CRegValueString::IsEqual(const CString& strValue) const {
  return IsEqual(strValue.GetString());
}

BOOL CRegValueString::DeleteValue() {
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(m_hRoot, m_szKey, 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS) return FALSE;
  RegDeleteValueW(hKey, m_szName);
  RegCloseKey(hKey);
  return TRUE;
}

BOOL CRegValueString::IsEmpty() const {
  return m_szValue[0] == 0;
}

int CRegValueString::GetLength() const {
  return lstrlenW(m_szValue);
}
