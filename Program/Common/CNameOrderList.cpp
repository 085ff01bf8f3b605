#include "Program/Common/CNameOrderList.h"

namespace {
CString& FreeMarker() {
  static CString s_strMarker;
  return s_strMarker;
}
}  // namespace

CNameOrderList::CNameOrderList(LPCWSTR szFreeMarker, int nCapacity)
    : m_positions(static_cast<size_t>(std::max(nCapacity, 0))), m_nCount(0) {
  FreeMarker() = szFreeMarker;
}

CNameOrderList::~CNameOrderList() {
  m_fixed.clear();
  m_positions.clear();
  m_remembered.clear();
}

int CNameOrderList::IndexOf(const CString& strName) const {
  for (size_t i = 0; i < m_positions.size(); ++i) {
    if (m_positions[i] == strName) return static_cast<int>(i);
  }
  return -1;
}

const CString& CNameOrderList::GetFreeMarker() {
  return FreeMarker();
}
