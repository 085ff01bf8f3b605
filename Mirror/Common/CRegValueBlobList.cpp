/*
 * Keeps a list of heap blobs, all m_nBlobSize bytes long, and moves it between memory and one
 * registry key. The pointer array owns the blobs: data are copied in through NewBlob, and a blob
 * is freed when it is replaced, removed or the list is emptied. Changes stay in memory until Write
 * is called.
 */
#include "Mirror/Common/CRegValueBlobList.h"

#include <cstring>
#include <new>

#include "Mirror/Common/RegValueList.h"
#include "platform/registry/registry.h"

CRegValueBlobList::CRegValueBlobList() : CRegValueBlobList(HKEY_LOCAL_MACHINE, nullptr, 2048) {}

// A null key becomes an empty path; a longer one is cut to 511 characters and the terminator.
CRegValueBlobList::CRegValueBlobList(HKEY hRoot, LPCWSTR szKey, unsigned nBlobSize)
    : m_pCurrentBlob(nullptr), m_nBlobSize(nBlobSize), m_hRoot(hRoot) {
  lstrcpynW(m_szKey, szKey ? szKey : u"", _countof(m_szKey));
}

CRegValueBlobList::~CRegValueBlobList() {
  FreeAll();
}

// Copies m_nBlobSize bytes whatever pData points to, so the public methods compare the caller's
// size first.
BYTE* CRegValueBlobList::NewBlob(const BYTE* pData) {
  m_pCurrentBlob = new (std::nothrow) BYTE[m_nBlobSize];
  if (m_pCurrentBlob) std::memcpy(m_pCurrentBlob, pData, m_nBlobSize);
  return m_pCurrentBlob;
}

BOOL CRegValueBlobList::Read() {
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(m_hRoot, m_szKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return FALSE;
  // Emptied only once the key is open: a missing key leaves the old list as it was, while a failed
  // work buffer leaves it empty.
  FreeAll();
  BYTE* pWork = new (std::nothrow) BYTE[m_nBlobSize];
  if (!pWork) {
    RegCloseKey(hKey);
    return FALSE;
  }
  for (DWORD dwIndex = 0;; ++dwIndex) {
    // A stored value shorter than a blob fills only its start: the rest must not be the last one's.
    std::memset(pWork, 0, m_nBlobSize);
    if (!RegListEnumValue(hKey, dwIndex, pWork, m_nBlobSize)) break;
    if (!NewBlob(pWork)) break;
    m_arrBlobs.Add(m_pCurrentBlob);
  }
  delete[] pWork;
  RegCloseKey(hKey);
  return TRUE;
}

BOOL CRegValueBlobList::Write() {
  HKEY hKey = RegListRecreateKey(m_hRoot, m_szKey);
  if (!hKey) return FALSE;
  for (int i = 0; i < GetCount(); ++i) {
    RegListSetValue(hKey, i, REG_BINARY, GetAt(i), m_nBlobSize);
  }
  RegCloseKey(hKey);
  return TRUE;
}

int CRegValueBlobList::GetCount() const {
  return static_cast<int>(m_arrBlobs.GetSize());
}

// The index is not checked here, and the list keeps ownership: the pointer ends with the next
// SetAt or RemoveAt of that entry, or with FreeAll.
BYTE* CRegValueBlobList::GetAt(int nIndex) const {
  return static_cast<BYTE*>(m_arrBlobs.GetAt(nIndex));
}

BOOL CRegValueBlobList::SetAt(int nIndex, const BYTE* pData, unsigned nSize) {
  if (nIndex < 0 || nIndex > GetCount() - 1 || !pData || nSize != m_nBlobSize) return FALSE;
  // The copy is made before the old blob is freed, so a failed allocation keeps the entry and
  // pData may even point into that old blob.
  if (!NewBlob(pData)) return FALSE;
  delete[] GetAt(nIndex);
  m_arrBlobs.SetAt(nIndex, m_pCurrentBlob);
  return TRUE;
}

int CRegValueBlobList::Add(const BYTE* pData, unsigned nSize) {
  if (!pData || nSize != m_nBlobSize || !NewBlob(pData)) return -1;
  return static_cast<int>(m_arrBlobs.Add(m_pCurrentBlob));
}

void CRegValueBlobList::InsertAt(int nIndex, const BYTE* pData, unsigned nSize) {
  if (nIndex < 0 || !pData || nSize != m_nBlobSize || !NewBlob(pData)) return;
  // Past the end the blob is appended, so the list never holds a gap.
  m_arrBlobs.InsertAt(nIndex < GetCount() ? nIndex : GetCount(), m_pCurrentBlob);
}

void CRegValueBlobList::RemoveAt(int nIndex) {
  if (nIndex < 0 || nIndex > GetCount() - 1) return;
  m_pCurrentBlob = GetAt(nIndex);
  // The array holds bare pointers and frees nothing itself, so the blob goes first.
  delete[] m_pCurrentBlob;
  m_arrBlobs.RemoveAt(nIndex);
}

void CRegValueBlobList::FreeAll() {
  for (int i = 0; i < GetCount(); ++i) {
    m_pCurrentBlob = GetAt(i);
    delete[] m_pCurrentBlob;
  }
  m_pCurrentBlob = nullptr;
  m_arrBlobs.RemoveAll();
}
