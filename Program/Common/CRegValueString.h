// One text setting stored as a REG_SZ value under one registry key.
#pragma once

#include "platform/base/base.h"

class CRegValueString {
 public:
  CRegValueString(HKEY hRoot, LPCWSTR szKey, LPCWSTR szName, BOOL bAutoWrite);
  virtual ~CRegValueString();

  BOOL Read();
  BOOL Write();
  LPCWSTR GetValue() const;
  CRegValueString& SetValue(const CString& strValue);
  CRegValueString& SetValue(LPCWSTR szValue);
  BOOL IsEqual(LPCWSTR szValue) const;

 private:
  BOOL m_bAutoWrite;
  WCHAR m_szKey[512];
  WCHAR m_szName[128];
  HKEY m_hRoot;
  WCHAR m_szValue[1024];
};
