// The file-sharing list of IM mode: pictures the user can put into the picture the messenger
// receives, each a copy in the file-sharing temporary folder, and presentations as the folders of
// their slides exported as pictures. The list survives the program in "FileSharingSaving.xml" of
// that folder, read when the list is made and written whole when it goes after a change. Paths
// read back from the list file are used only when they name files of the program's own folders.
#pragma once

#include <memory>
#include <vector>

#include "Program/CFileBrowserBase.h"
#include "Program/Common/CNameOrderList.h"
#include "Program/Helper/IFileBrowserSink.h"
#include "Program/IFileBrowserView.h"

class CPowerPointExporter;
class IListView;

class CFileBrowser : public CFileBrowserBase, public IFileBrowserView, public IFileBrowserSink {
 public:
  CFileBrowser(HBITMAP hFunctionBitmap, HBITMAP hPptFunctionBitmap, IListView* pListView, HWND hOwner);
  // Leaves every entered level, then writes the list file when the list changed.
  ~CFileBrowser() override;

  // A picture is copied in (ImportPhoto), a presentation exported; 0 for folders and other files.
  int AddFile(LPCWSTR szPath) override { return AddSharingFile(szPath); }
  int AddSharingFile(LPCWSTR szPath);
  int EnterChildren(CThumbItem* pItem) override;
  int LeaveChildren() override;
  CFileItem* CreateItem(LPCWSTR szName, const FILETIME* pftCreation, LPCWSTR szFolder, DWORD dwAttributes) override;
  CFileItem* CreateItem(LPCWSTR szPath) override;
  int LoadChildren(CFileItem* pItem) override;

  // The copy's path is listed; 0 when the picture is missing or does not decode, or the disk is
  // short of space.
  int ImportPhoto(LPCWSTR szPath);
  int ExportPptSlides(CFileItem* pItem);
  // A presentation read back from its slides: the first names the item and its slide folder.
  void AddPptItem(const std::vector<CString>& slidePaths);
  // A picture leaves the list and its copy is deleted; a slide folder takes its presentation.
  void DeleteSharingFile(LPCWSTR szPath);
  // What the list file reader hands over: refused with a trace unless it names a file of the
  // program's own folders.
  int AddListedPhoto(LPCWSTR szPath);
  void AddListedPresentation(const std::vector<CString>& slidePaths);
  // Writes the list file whole: a new file, then renamed over the old one.
  void SaveSharingList(LPCWSTR szListFilePath);

  void OnSlideExported(BOOL bExported) override;

  void SetSlideExporter(CPowerPointExporter* pExporter) { m_pExporter = pExporter; }
  BOOL IsLowDisk() const { return m_bLowDisk; }
  BOOL IsChanged() const { return m_bChanged; }
  const CString& GetListFilePath() const { return m_strListFilePath; }

  // IFileBrowserView.
  CThumbItem* GetItem(int nIndex) override { return CFileBrowserBase::GetItem(nIndex); }
  const CThumbItem* GetItem(int nIndex) const override { return CFileBrowserBase::GetItem(nIndex); }
  int GetItemCount() const override { return CFileBrowserBase::GetItemCount(); }
  void DeleteFile(LPCWSTR lpszPath) override { DeleteSharingFile(lpszPath); }

 private:
  void __SortByListOrder();
  CPowerPointExporter* __Exporter() const;
  void __ReadListFile();

  CString m_strBackLabel;
  IListView* m_pListView;
  CString m_strListFilePath;
  BOOL m_bChanged = FALSE;
  CNameOrderList* m_pSavedOrder;
  HWND m_hOwner;
  CPowerPointExporter* m_pExporter = nullptr;
  // The exporter of the latest presentation when the owner gave none, made for it.
  std::unique_ptr<CPowerPointExporter> m_pOwnExporter;
  BOOL m_bLowDisk = FALSE;
};
