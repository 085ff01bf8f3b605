// Item names by position, the ground of the list views' item order. A slot holding the free-slot
// marker is free.
#pragma once

#include <set>
#include <vector>

#include "platform/base/base.h"

class CNameOrderList {
 public:
  CNameOrderList(LPCWSTR szFreeMarker, int nCapacity);
  virtual ~CNameOrderList();

  // The first position whose name equals the text exactly; -1 when none does.
  int IndexOf(const CString& strName) const;
  static const CString& GetFreeMarker();

 protected:
  std::vector<CString> m_positions;
  std::vector<CString> m_remembered;
  std::set<int> m_fixed;
  int m_nCount;
};
