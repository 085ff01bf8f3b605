// One section of an INI file, read once at construction.
#pragma once

#include "Program/Common/CIniKeyMap.h"
#include "platform/base/base.h"

class CIniSection {
 public:
  // With bCreate, a missing file is created empty.
  CIniSection(LPCWSTR szFilePath, LPCWSTR szSection, BOOL bCreate);
  virtual ~CIniSection();

  const CIniKeyMap& GetKeys() const { return m_keys; }
  int GetCount() const { return m_keys.GetCount(); }

 private:
  void __Read();

  CString m_strFilePath;
  CString m_strSection;
  CIniKeyMap m_keys;
};
