// A map from key to value whose keys are kept in upper case, so look-ups ignore the case of keys.
#pragma once

#include <map>

#include "platform/base/base.h"

class CIniKeyMap {
 public:
  // The value under the key, or a process-wide empty text when it is absent.
  const CString& Lookup(const CString& strKey) const;
  void SetAt(const CString& strKey, const CString& strValue);
  int GetCount() const { return static_cast<int>(m_map.size()); }
  void RemoveAll() { m_map.clear(); }

 private:
  std::map<CString, CString> m_map;
};
