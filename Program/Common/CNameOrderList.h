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

  int GetCount() const { return m_nCount; }
  const CString& GetAt(int nPosition) const;
  BOOL IsFixed(int nPosition) const { return m_fixed.count(nPosition) != 0; }
  // The first free position, growing the list when there is none.
  int FirstFreePosition();
  // Where the name stood in the last run, forgotten there; -1 when it did not.
  int TakeRemembered(const CString& strName);
  void Remember(int nPosition, const CString& strName);
  // Puts the name at a position: a new name pushes the names there along (insert) or moves the
  // one there to the end; a placed name moves there (insert) or swaps. FALSE when already there.
  BOOL Place(const CString& strName, int nPosition, BOOL bInsert, BOOL bFixed);
  void Move(int nFrom, int nTo);
  void RemoveAt(int nPosition);
  // Empties the positions; the remembered ones stay.
  void Clear();
  // The positions and count of another list.
  void CopyPositions(const CNameOrderList& other);

 protected:
  void GrowTo(int nPosition);
  BOOL IsFree(int nPosition) const;

  std::vector<CString> m_positions;
  std::vector<CString> m_remembered;
  std::set<int> m_fixed;
  int m_nCount;
};
