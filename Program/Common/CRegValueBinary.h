// One BOOL setting stored as a 4-byte REG_BINARY value under one registry key.
#pragma once

#include "platform/base/base.h"

class CRegValueBinary {
 public:
  // Below HKEY_LOCAL_MACHINE, no key path or name, auto-write off.
  CRegValueBinary();
  CRegValueBinary(HKEY hRoot, LPCWSTR szKey, LPCWSTR szName, BOOL bAutoWrite);
  virtual ~CRegValueBinary();

  BOOL Read();
  BOOL Write();
  // Reads first when the auto-write flag is set.
  BOOL GetValue();
  CRegValueBinary& SetValue(BOOL value);

 private:
  BOOL m_bAutoWrite;
  WCHAR m_szKey[512];
  WCHAR m_szName[128];
  HKEY m_hRoot;
  BOOL m_value;
};
