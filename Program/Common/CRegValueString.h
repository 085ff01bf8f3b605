// One text setting stored as a REG_SZ value under one registry key.
#pragma once

#include "platform/base/base.h"

class CRegValueString {
 public:
  // Below HKEY_LOCAL_MACHINE, no key path or name, auto-write off, empty text.
  CRegValueString();
  CRegValueString(HKEY hRoot, LPCWSTR szKey, LPCWSTR szName, BOOL bAutoWrite);
  virtual ~CRegValueString();

  BOOL Read();
  BOOL Write();
  LPCWSTR GetValue() const;
  CRegValueString& SetValue(const CString& strValue);
  CRegValueString& SetValue(LPCWSTR szValue);
  BOOL IsEqual(LPCWSTR szValue) const;
  BOOL IsEqual(const CString& strValue) const;
  // Deletes the stored value (a missing one is no error) and keeps the text held here.
  BOOL DeleteValue();
  BOOL IsEmpty() const;
  int GetLength() const;

 private:
  BOOL m_bAutoWrite;
  WCHAR m_szKey[512];
  WCHAR m_szName[128];
  HKEY m_hRoot;
  WCHAR m_szValue[1024];
};
