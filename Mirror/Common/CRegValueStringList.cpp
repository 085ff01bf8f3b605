/*
 * Keeps a list of texts in memory and moves it to and from one registry key. Read and Write share
 * one item buffer, which is cleared before each value, so one object must not do both at once on
 * two threads. Edits reach the registry only through Write.
 */
#include "Mirror/Common/CRegValueStringList.h"

#include <algorithm>
#include <cstring>

#include "Mirror/Common/RegValueList.h"
#include "Program/Common/RegValueIO.h"
#include "platform/registry/registry.h"

CRegValueStringList::CRegValueStringList() : CRegValueStringList(HKEY_LOCAL_MACHINE, nullptr, 128) {}

// The buffer is always larger than an item: for 128 bytes it has 129 / 2 + 1 = 65 characters, or
// 130 bytes, so the last character stays zero even when a value fills all 128.
CRegValueStringList::CRegValueStringList(HKEY hRoot, LPCWSTR szKey, unsigned nItemSize)
    : m_nItemSize(nItemSize), m_hRoot(hRoot), m_vecItemBuffer((nItemSize + 1) / sizeof(WCHAR) + 1, 0) {
  RegValueCopyNames(m_szKey, m_szName, szKey, nullptr);
}

CRegValueStringList::~CRegValueStringList() = default;

BOOL CRegValueStringList::Read() {
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(m_hRoot, m_szKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return FALSE;
  // The old texts are dropped only after the key has opened; a failed open keeps them.
  RemoveAll();
  for (DWORD dwIndex = 0;; ++dwIndex) {
    std::fill(m_vecItemBuffer.begin(), m_vecItemBuffer.end(), 0);
    if (!RegListEnumValue(hKey, dwIndex, reinterpret_cast<BYTE*>(m_vecItemBuffer.data()), m_nItemSize)) break;
    m_arrItems.Add(CString(m_vecItemBuffer.data()));
  }
  RegCloseKey(hKey);
  return TRUE;
}

BOOL CRegValueStringList::Write() {
  HKEY hKey = RegListRecreateKey(m_hRoot, m_szKey);
  if (!hKey) return FALSE;
  for (int i = 0; i < GetCount(); ++i) {
    // The text, its terminator and zeros up to the item size; a longer text is cut to fit.
    std::fill(m_vecItemBuffer.begin(), m_vecItemBuffer.end(), 0);
    const CString& strItem = m_arrItems.GetAt(i);
    // With 128-byte items 126 bytes remain for text, so 70 characters (140 bytes) are cut to 63.
    // The test keeps the unsigned subtraction from wrapping for items under 2 bytes.
    size_t nRoom = m_nItemSize >= sizeof(WCHAR) ? m_nItemSize - sizeof(WCHAR) : 0;
    size_t nBytes = std::min(static_cast<size_t>(strItem.GetLength()) * sizeof(WCHAR), nRoom);
    std::memcpy(m_vecItemBuffer.data(), strItem.GetString(), nBytes);
    RegListSetValue(hKey, i, REG_SZ, reinterpret_cast<const BYTE*>(m_vecItemBuffer.data()), m_nItemSize);
  }
  RegCloseKey(hKey);
  return TRUE;
}

int CRegValueStringList::GetCount() const {
  return static_cast<int>(m_arrItems.GetSize());
}

CString CRegValueStringList::GetAt(int nIndex) const {
  return m_arrItems.GetAt(nIndex);
}

// nSize is compared with the item size and says nothing about the text's length; a longer text is
// kept whole in memory and cut only by Write.
BOOL CRegValueStringList::SetAt(int nIndex, LPCWSTR szText, unsigned nSize) {
  if (nIndex < 0 || nIndex > GetCount() - 1 || !szText || nSize != m_nItemSize) return FALSE;
  m_arrItems.SetAt(nIndex, CString(szText));
  return TRUE;
}

int CRegValueStringList::Add(LPCWSTR szText) {
  if (!szText) return -1;
  return static_cast<int>(m_arrItems.Add(CString(szText)));
}

// An index past the end appends, so no empty entries arise between.
void CRegValueStringList::InsertAt(int nIndex, LPCWSTR szText, unsigned nSize) {
  if (nIndex < 0 || !szText || nSize != m_nItemSize) return;
  m_arrItems.InsertAt(nIndex < GetCount() ? nIndex : GetCount(), CString(szText));
}

void CRegValueStringList::RemoveAt(int nIndex) {
  if (nIndex < 0 || nIndex > GetCount() - 1) return;
  m_arrItems.RemoveAt(nIndex);
}

void CRegValueStringList::RemoveAll() {
  m_arrItems.RemoveAll();
}
