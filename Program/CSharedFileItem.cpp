/*
 * Settles an item's kind and the path it is shared by, the path following from the kind.
 */
#include "Program/CSharedFileItem.h"

CSharedFileItem::CSharedFileItem(LPCWSTR szName, const FILETIME& ftCreation, LPCWSTR szFolder,
                                 DWORD dwAttributes)
    : CFileItem(szName, ftCreation, szFolder, dwAttributes) {}

// A null path counts as empty too.
CSharedFileItem::CSharedFileItem(LPCWSTR szPath) : CFileItem(szPath), m_bFunction(!szPath || !*szPath) {}

CSharedFileItem::CSharedFileItem(HBITMAP hBitmap, LPCWSTR szLabel) : CFileItem(hBitmap, szLabel) {}

int CSharedFileItem::GetKind() const {
  return m_bFunction ? static_cast<int>(FILE_KIND_FUNCTION) : CFileItem::GetKind();
}

CString CSharedFileItem::GetPath() const {
  // Without SetSharedPath, anything but a photo gives an empty path.
  return GetKind() == FILE_KIND_PHOTO ? GetFullPath() : m_strSharedPath;
}
