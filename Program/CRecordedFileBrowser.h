// The main window's recorded-file list: the videos and snapshots of the capture folder. Its items
// are numbered file items, so that every listed capture raises the numbers new captures start
// from; its view deletes to the Trash.
#pragma once

#include "Program/CFileBrowserBase.h"
#include "Program/IFileBrowserView.h"

class CRecordedFileBrowser : public CFileBrowserBase, public IFileBrowserView {
 public:
  CRecordedFileBrowser() = default;
  ~CRecordedFileBrowser() override { StopLoader(); }

  CFileItem* CreateItem(LPCWSTR szName, const FILETIME* pftCreation, LPCWSTR szFolder,
                        DWORD dwAttributes) override;
  CFileItem* CreateItem(LPCWSTR szPath) override;

  // IFileBrowserView.
  CThumbItem* GetItem(int nIndex) override { return CFileBrowserBase::GetItem(nIndex); }
  const CThumbItem* GetItem(int nIndex) const override { return CFileBrowserBase::GetItem(nIndex); }
  int GetItemCount() const override { return CFileBrowserBase::GetItemCount(); }
  void DeleteFile(LPCWSTR lpszPath) override { CFileBrowserBase::DeleteFile(lpszPath); }
};
