// All values of one registry key as a list of equal-sized blobs, stored as REG_BINARY values
// named "0", "1", ... in list order. The key holds nothing else: writing the list replaces it.
#pragma once

#include "platform/base/base.h"
#include "platform/mfc/collections.h"

class CRegValueBlobList {
 public:
  // Below HKEY_LOCAL_MACHINE, no key path, blobs of 2048 bytes.
  CRegValueBlobList();
  CRegValueBlobList(HKEY hRoot, LPCWSTR szKey, unsigned nBlobSize);
  virtual ~CRegValueBlobList();

  // Reads the key's values in the registry's order up to the first that cannot be read (the end,
  // or one wider than a blob); FALSE only when the key cannot be opened.
  BOOL Read();
  BOOL Write();

  int GetCount() const;
  BYTE* GetAt(int nIndex) const;
  BOOL SetAt(int nIndex, const BYTE* pData, unsigned nSize);
  int Add(const BYTE* pData, unsigned nSize);
  void InsertAt(int nIndex, const BYTE* pData, unsigned nSize);
  void RemoveAt(int nIndex);
  void FreeAll();

 private:
  // A copy of the data in a new blob; null when there is no memory for one.
  BYTE* NewBlob(const BYTE* pData);

  BYTE* m_pCurrentBlob;
  CPtrArray m_arrBlobs;
  unsigned m_nBlobSize;
  WCHAR m_szKey[512];
  HKEY m_hRoot;
};
