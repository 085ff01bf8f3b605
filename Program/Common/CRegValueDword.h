// One DWORD setting stored as a 4-byte REG_DWORD value under one registry key.
#pragma once

#include "platform/base/base.h"

class CRegValueDword {
 public:
  CRegValueDword(HKEY hRoot, LPCWSTR szKey, LPCWSTR szName, BOOL bAutoWrite);
  virtual ~CRegValueDword();

  BOOL Read();
  BOOL Write();
  // The value of the last Read or SetValue.
  DWORD GetValue();
  CRegValueDword& SetValue(DWORD value);

 private:
  BOOL m_bAutoWrite;
  WCHAR m_szKey[512];
  WCHAR m_szName[128];
  HKEY m_hRoot;
  DWORD m_value;
};
