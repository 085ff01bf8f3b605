// The fixed-width registry values of the mirror build: one value of a plain type under one key,
// read per object root with a HKEY_LOCAL_MACHINE fall-back and written to the root only. A stored
// value wider than the type fails the read rather than being cut.
#pragma once

#include "Program/Common/RegValueIO.h"
#include "platform/base/base.h"
#include "platform/registry/registry.h"

template <typename TValue, DWORD dwRegType, TValue tInitial>
class CRegValueScalar {
 public:
  CRegValueScalar() : CRegValueScalar(HKEY_LOCAL_MACHINE, nullptr, nullptr, FALSE) {}
  CRegValueScalar(HKEY hRoot, LPCWSTR szKey, LPCWSTR szName, BOOL bAutoWrite)
      : m_bAutoWrite(bAutoWrite), m_hRoot(hRoot), m_value(tInitial) {
    RegValueCopyNames(m_szKey, m_szName, szKey, szName);
  }
  virtual ~CRegValueScalar() = default;

  BOOL Read() {
    return RegValueReadField(m_hRoot, m_szKey, m_szName, reinterpret_cast<BYTE*>(&m_value), sizeof(m_value));
  }
  BOOL Write() {
    return RegValueWriteField(m_hRoot, m_szKey, m_szName, dwRegType, reinterpret_cast<const BYTE*>(&m_value),
                              sizeof(m_value));
  }
  TValue GetValue() const { return m_value; }
  CRegValueScalar& SetValue(const TValue& value) {
    m_value = value;
    if (m_bAutoWrite) Write();
    return *this;
  }

 private:
  BOOL m_bAutoWrite;
  WCHAR m_szKey[512];
  WCHAR m_szName[128];
  HKEY m_hRoot;
  TValue m_value;
};

using CRegValueDouble = CRegValueScalar<double, REG_BINARY, 0.0>;
using CRegValueLong = CRegValueScalar<LONG, REG_DWORD, -1>;
// The 4-byte REG_BINARY value whose GetValue does not read (unlike CRegValueBinary's).
using CRegValueBinary4 = CRegValueScalar<DWORD, REG_BINARY, 0u>;
using CRegValueInt64 = CRegValueScalar<LONGLONG, REG_BINARY, 0ll>;

static_assert(sizeof(CRegValueDouble().GetValue()) == 8 && sizeof(CRegValueLong().GetValue()) == 4 &&
              sizeof(CRegValueBinary4().GetValue()) == 4 && sizeof(CRegValueInt64().GetValue()) == 8);
