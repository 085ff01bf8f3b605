// The fixed-width registry values of the mirror build: one value of a plain type under one key,
// read per object root with a HKEY_LOCAL_MACHINE fall-back and written to the root only. A stored
// value wider than the type fails the read rather than being cut.
#pragma once

#include "Program/Common/RegValueIO.h"
#include "platform/base/base.h"
#include "platform/registry/registry.h"

// TTraits names the value's type (Value), its registry type (dwRegType) and its value before any
// read (tInitial); a traits type rather than non-type arguments, since a double cannot be one
// under every compiler we build with.
template <typename TTraits>
class CRegValueScalar {
  using TValue = typename TTraits::Value;

 public:
  CRegValueScalar() : CRegValueScalar(HKEY_LOCAL_MACHINE, nullptr, nullptr, FALSE) {}
  CRegValueScalar(HKEY hRoot, LPCWSTR szKey, LPCWSTR szName, BOOL bAutoWrite)
      : m_bAutoWrite(bAutoWrite), m_hRoot(hRoot), m_value(TTraits::tInitial) {
    RegValueCopyNames(m_szKey, m_szName, szKey, szName);
  }
  virtual ~CRegValueScalar() = default;

  BOOL Read() {
    return RegValueReadField(m_hRoot, m_szKey, m_szName, reinterpret_cast<BYTE*>(&m_value), sizeof(m_value));
  }
  BOOL Write() {
    return RegValueWriteField(m_hRoot, m_szKey, m_szName, TTraits::dwRegType, reinterpret_cast<const BYTE*>(&m_value),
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

template <typename TValue, DWORD dwType>
struct CRegScalarTraits {
  using Value = TValue;
  static constexpr DWORD dwRegType = dwType;
};
struct CRegDoubleTraits : CRegScalarTraits<double, REG_BINARY> {
  static constexpr double tInitial = 0.0;
};
struct CRegLongTraits : CRegScalarTraits<LONG, REG_DWORD> {
  static constexpr LONG tInitial = -1;
};
struct CRegBinary4Traits : CRegScalarTraits<DWORD, REG_BINARY> {
  static constexpr DWORD tInitial = 0u;
};
struct CRegInt64Traits : CRegScalarTraits<LONGLONG, REG_BINARY> {
  static constexpr LONGLONG tInitial = 0ll;
};

using CRegValueDouble = CRegValueScalar<CRegDoubleTraits>;
using CRegValueLong = CRegValueScalar<CRegLongTraits>;
// The 4-byte REG_BINARY value whose GetValue does not read (unlike CRegValueBinary's).
using CRegValueBinary4 = CRegValueScalar<CRegBinary4Traits>;
using CRegValueInt64 = CRegValueScalar<CRegInt64Traits>;

static_assert(sizeof(CRegValueDouble().GetValue()) == 8 && sizeof(CRegValueLong().GetValue()) == 4 &&
              sizeof(CRegValueBinary4().GetValue()) == 4 && sizeof(CRegValueInt64().GetValue()) == 8);
