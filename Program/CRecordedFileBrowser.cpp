/*
 * Makes each list entry a numbered file item, from a folder listing's fields or a path; a null
 * creation time becomes zero.
 */
#include "Program/CRecordedFileBrowser.h"

#include "Program/CNumberedFileItem.h"

CFileItem* CRecordedFileBrowser::CreateItem(LPCWSTR szName, const FILETIME* pftCreation, LPCWSTR szFolder,
                                            DWORD dwAttributes) {
  return new CNumberedFileItem(szName, pftCreation ? *pftCreation : FILETIME{}, szFolder, dwAttributes);
}

CFileItem* CRecordedFileBrowser::CreateItem(LPCWSTR szPath) {
  return new CNumberedFileItem(szPath);
}
