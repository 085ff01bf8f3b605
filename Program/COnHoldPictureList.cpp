/*
 * Checks picture files before it lists them, owns the resulting items and hands a list view
 * pointers to them.
 */
#include "Program/COnHoldPictureList.h"

#include "Program/Component/IListView.h"
#include "Program/FileKind.h"
#include "Program/Helper/ImageHelper.h"
#include "platform/shell/path.h"

BOOL COnHoldPictureList::AddPhotoIfExists(LPCWSTR szPath) {
  if (!szPath || !PathFileExistsW(szPath) || PathIsDirectoryW(szPath)) return FALSE;
  if (GetFileKind(szPath) != FILE_KIND_PHOTO) return FALSE;
  UINT nWidth = 0, nHeight = 0;
  GetImageFileSize(szPath, &nWidth, &nHeight);
  // Both sizes start at 0, so a picture whose size was not read is refused here.
  if (nWidth == 0 || nHeight == 0) return FALSE;
  m_items.push_back(std::make_unique<CSharedFileItem>(szPath));
  return TRUE;
}

const CFileItem* COnHoldPictureList::GetItem(int nIndex) const {
  if (nIndex < 0 || nIndex >= GetCount()) return nullptr;
  return m_items[static_cast<size_t>(nIndex)].get();
}

void COnHoldPictureList::FillListView(IListView* pList) const {
  if (!pList) return;
  pList->DeleteAllItems();
  for (const auto& pItem : m_items) {
    // The cast to CThumbItem comes before the cast to a number, because a base class pointer can
    // differ from the pointer to the whole object.
    pList->InsertItem(reinterpret_cast<DWORD_PTR>(static_cast<const CThumbItem*>(pItem.get())), -1, FALSE);
  }
}
