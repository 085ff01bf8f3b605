#include "Program/Common/CRegValueBinary.h"

#include "Program/Common/RegValueIO.h"
#include "platform/registry/registry.h"

CRegValueBinary::CRegValueBinary(HKEY hRoot, LPCWSTR szKey, LPCWSTR szName, BOOL bAutoWrite)
    : m_bAutoWrite(bAutoWrite), m_hRoot(hRoot), m_value(FALSE) {
  RegValueCopyNames(m_szKey, m_szName, szKey, szName);
}

CRegValueBinary::CRegValueBinary() : CRegValueBinary(HKEY_LOCAL_MACHINE, nullptr, nullptr, FALSE) {}

CRegValueBinary::~CRegValueBinary() = default;

BOOL CRegValueBinary::Read() {
  return RegValueReadField(m_hRoot, m_szKey, m_szName, reinterpret_cast<BYTE*>(&m_value), sizeof(m_value));
}

BOOL CRegValueBinary::Write() {
  return RegValueWriteField(m_hRoot, m_szKey, m_szName, REG_BINARY, reinterpret_cast<const BYTE*>(&m_value),
                            sizeof(m_value));
}

BOOL CRegValueBinary::GetValue() {
  if (m_bAutoWrite) Read();
  return m_value;
}

CRegValueBinary& CRegValueBinary::SetValue(BOOL value) {
  m_value = value;
  if (m_bAutoWrite) Write();
  return *this;
}
