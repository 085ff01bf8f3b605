// All values of one registry key as a list of texts, stored as REG_SZ values named "0", "1", ...
// in list order, each written in exactly the item size. Writing the list replaces the key.
#pragma once

#include <vector>

#include "platform/base/base.h"
#include "platform/mfc/collections.h"

class CRegValueStringList {
 public:
  // Below HKEY_LOCAL_MACHINE, no key path, items of 128 bytes.
  CRegValueStringList();
  CRegValueStringList(HKEY hRoot, LPCWSTR szKey, unsigned nItemSize);
  virtual ~CRegValueStringList();

  // Reads the key's values in the registry's order up to the first that cannot be read (the end,
  // or one wider than an item); FALSE only when the key cannot be opened.
  BOOL Read();
  BOOL Write();

  int GetCount() const;
  CString GetAt(int nIndex) const;
  BOOL SetAt(int nIndex, LPCWSTR szText, unsigned nSize);
  int Add(LPCWSTR szText);
  void InsertAt(int nIndex, LPCWSTR szText, unsigned nSize);
  void RemoveAt(int nIndex);
  void RemoveAll();

 private:
  CStringArray m_arrItems;
  unsigned m_nItemSize;
  WCHAR m_szKey[512];
  WCHAR m_szName[128];
  HKEY m_hRoot;
  // One item of the item size and a terminator that no stored value can overwrite.
  std::vector<WCHAR> m_vecItemBuffer;
};
