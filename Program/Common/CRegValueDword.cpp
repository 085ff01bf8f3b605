#include "Program/Common/CRegValueDword.h"

#include "Program/Common/RegValueIO.h"
#include "platform/registry/registry.h"

CRegValueDword::CRegValueDword(HKEY hRoot, LPCWSTR szKey, LPCWSTR szName, BOOL bAutoWrite)
    : m_bAutoWrite(bAutoWrite), m_hRoot(hRoot), m_value(0) {
  RegValueCopyNames(m_szKey, m_szName, szKey, szName);
}

CRegValueDword::~CRegValueDword() = default;

BOOL CRegValueDword::Read() {
  return RegValueReadField(m_hRoot, m_szKey, m_szName, reinterpret_cast<BYTE*>(&m_value), sizeof(m_value));
}

BOOL CRegValueDword::Write() {
  return RegValueWriteField(m_hRoot, m_szKey, m_szName, REG_DWORD, reinterpret_cast<const BYTE*>(&m_value),
                            sizeof(m_value));
}

DWORD CRegValueDword::GetValue() {
  return m_value;
}

CRegValueDword& CRegValueDword::SetValue(DWORD value) {
  m_value = value;
  if (m_bAutoWrite) Write();
  return *this;
}
