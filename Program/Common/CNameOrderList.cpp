#include "Program/Common/CNameOrderList.h"

#include <algorithm>

namespace {
CString& FreeMarker() {
  static CString s_strMarker;
  return s_strMarker;
}

constexpr int kInitialPositions = 100;
constexpr int kGrowth = 10;
}  // namespace

CNameOrderList::CNameOrderList(LPCWSTR szFreeMarker, int nCapacity)
    : m_positions(static_cast<size_t>(std::max(nCapacity, 0)), CString(szFreeMarker)), m_nCount(0) {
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

const CString& CNameOrderList::GetAt(int nPosition) const {
  if (nPosition < 0 || nPosition >= static_cast<int>(m_positions.size())) return FreeMarker();
  return m_positions[static_cast<size_t>(nPosition)];
}

BOOL CNameOrderList::IsFree(int nPosition) const {
  return GetAt(nPosition) == FreeMarker();
}

// Grows in steps, so that a position and a few beyond it exist.
void CNameOrderList::GrowTo(int nPosition) {
  if (nPosition < static_cast<int>(m_positions.size())) return;
  m_positions.resize(static_cast<size_t>(nPosition) + kGrowth, FreeMarker());
}

int CNameOrderList::FirstFreePosition() {
  for (;;) {
    for (size_t i = 0; i < m_positions.size(); ++i)
      if (m_positions[i] == FreeMarker()) return static_cast<int>(i);
    GrowTo(m_nCount + kGrowth - 1);
    if (m_positions.empty()) GrowTo(0);
  }
}

int CNameOrderList::TakeRemembered(const CString& strName) {
  for (size_t i = 0; i < m_remembered.size(); ++i) {
    if (m_remembered[i] == strName && strName != FreeMarker()) {
      m_remembered[i] = FreeMarker();
      return static_cast<int>(i);
    }
  }
  return -1;
}

void CNameOrderList::Remember(int nPosition, const CString& strName) {
  if (nPosition < 0 || strName == FreeMarker()) return;
  if (nPosition >= static_cast<int>(m_remembered.size()))
    m_remembered.resize(static_cast<size_t>(nPosition) + kGrowth, FreeMarker());
  m_remembered[static_cast<size_t>(nPosition)] = strName;
}

BOOL CNameOrderList::Place(const CString& strName, int nPosition, BOOL bInsert, BOOL bFixed) {
  if (nPosition < 0) return FALSE;
  if (bFixed) m_fixed.insert(nPosition);
  GrowTo(std::max(nPosition, m_nCount));
  auto at = [this](int i) -> CString& { return m_positions[static_cast<size_t>(i)]; };
  int nPlaced = IndexOf(strName);
  if (nPlaced < 0) {
    if (nPosition >= m_nCount) {
      at(nPosition) = strName;
      m_nCount = std::max(m_nCount, nPosition + 1);
    } else if (bInsert) {
      GrowTo(m_nCount);
      for (int i = m_nCount; i > nPosition; --i) at(i) = at(i - 1);
      at(nPosition) = strName;
      ++m_nCount;
    } else if (IsFree(nPosition)) {
      // A free position inside the used ones is simply filled: moving the free marker to the
      // end would only leave an empty position behind.
      at(nPosition) = strName;
    } else {
      at(m_nCount) = at(nPosition);
      at(nPosition) = strName;
      ++m_nCount;
    }
    return TRUE;
  }
  if (nPlaced == nPosition) return FALSE;
  if (bInsert)
    Move(nPlaced, nPosition);
  else
    std::swap(at(nPosition), at(nPlaced));
  return TRUE;
}

// A name moved beyond the used positions extends them, so that it is saved.
void CNameOrderList::Move(int nFrom, int nTo) {
  if (nFrom < 0 || nTo < 0 || nFrom == nTo) return;
  GrowTo(std::max(nFrom, nTo));
  auto first = m_positions.begin();
  if (nFrom < nTo)
    std::rotate(first + nFrom, first + nFrom + 1, first + nTo + 1);
  else
    std::rotate(first + nTo, first + nFrom, first + nFrom + 1);
  if (nTo >= m_nCount && !IsFree(nTo)) m_nCount = nTo + 1;
}

void CNameOrderList::RemoveAt(int nPosition) {
  if (m_nCount == 0 || nPosition < 0 || nPosition >= m_nCount) return;
  for (int i = nPosition; i + 1 < m_nCount; ++i)
    m_positions[static_cast<size_t>(i)] = m_positions[static_cast<size_t>(i) + 1];
  m_positions[static_cast<size_t>(m_nCount) - 1] = FreeMarker();
  --m_nCount;
}

void CNameOrderList::Clear() {
  m_fixed.clear();
  m_positions.assign(kInitialPositions, FreeMarker());
  m_nCount = 0;
}

void CNameOrderList::CopyPositions(const CNameOrderList& other) {
  if (&other == this) return;
  m_positions = other.m_positions;
  m_nCount = other.m_nCount;
}
