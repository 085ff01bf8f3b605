#include "Program/Common/CIniKeyMap.h"

const CString& CIniKeyMap::Lookup(const CString& strKey) const {
  static const CString s_strEmpty;
  CString strUpper(strKey);
  strUpper.MakeUpper();
  auto it = m_map.find(strUpper);
  return it == m_map.end() ? s_strEmpty : it->second;
}

void CIniKeyMap::SetAt(const CString& strKey, const CString& strValue) {
  CString strUpper(strKey);
  strUpper.MakeUpper();
  m_map[strUpper] = strValue;
}
