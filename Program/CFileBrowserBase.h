// The model behind a thumbnail list of files: an ordered list of file items, filled from a folder
// by a background loader, with single files added and removed, the children of an item (a
// presentation's slides) entered and left, and files deleted to the Trash. Derived browsers
// choose the item class and what an item's children are.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "Program/CFileItem.h"
#include "Program/FileBrowserMessages.h"
#include "platform/base/base.h"

class CFileBrowserBase {
 public:
  // A list's selection: (list position, item); only the item is used.
  using Selection = std::vector<std::pair<int, CThumbItem*>>;

  CFileBrowserBase();
  CFileBrowserBase(const CFileBrowserBase&) = delete;
  CFileBrowserBase& operator=(const CFileBrowserBase&) = delete;
  // Stops a running loader and waits for it: its items go to this browser's lists.
  virtual ~CFileBrowserBase();

  // 0 for a missing path; 1 for a file of unknown kind (not listed) or a plain file; for a folder
  // or presentation what LoadChildren answers.
  virtual int AddFile(LPCWSTR szPath);
  // Non-zero when the item has children: they become the current list.
  virtual int EnterChildren(CThumbItem* pItem);
  // 1 after going back up one level; 0 at the top.
  virtual int LeaveChildren();
  virtual CFileItem* CreateItem(LPCWSTR szName, const FILETIME* pftCreation, LPCWSTR szFolder,
                                DWORD dwAttributes);
  virtual CFileItem* CreateItem(LPCWSTR szPath);
  // The number of children loaded for a folder or presentation item.
  virtual int LoadChildren(CFileItem* pItem);

  int GetItemCount() const;
  CThumbItem* GetItem(int nIndex) const;
  void AddFunctionItem(HBITMAP hBitmap, LPCWSTR szLabel);
  // 1 when an item of the current list has exactly this full path: the first such is deleted.
  int RemoveItem(LPCWSTR szPath);
  // The path leaves the list; an existing file goes to the Trash, listed or not.
  void DeleteFile(LPCWSTR szPath);
  // The selected videos and photos leave the list; unless bKeepFiles, their files go to the Trash
  // in one operation. Other kinds stay listed. Answers how many of them were gone already.
  int DeleteFiles(const Selection& selection, BOOL bKeepFiles);
  void ClearItems();

  // Stores the folder and mask; starts a loader only when none runs.
  void StartLoader(LPCWSTR szFolder, DWORD dwMask);
  BOOL IsLoaderRunning() const { return m_bLoaderRunning.load(); }
  // The entries of the folder whose kind is in the mask, in the order the file system gives them.
  std::vector<CThumbItem*> ScanFolder(LPCWSTR szFolder, DWORD dwMask);
  // A running loader tells the owner it read when it started.
  void SetOwnerWindow(HWND hOwner);
  HWND GetOwnerWindow() const;

  int AddPhotoIfExists(LPCWSTR szPath);
  // The path is listed when it is no directory and has a picture extension.
  int AddPhotoFile(LPCWSTR szPath);

  // The shell's deletion to the Trash of every path in one operation.
  static void MoveFilesToTrash(const std::vector<CString>& paths);

 protected:
  // Stops a running loader and waits for it. The most derived browser's destructor calls it first:
  // the loader makes its items through the virtual CreateItem, which must not meet a half-destroyed
  // browser.
  void StopLoader();
  // The current list, for a derived class's own rules; the caller holds no loader race (main
  // thread only, with no loader running).
  std::vector<CThumbItem*>* GetCurrentList() const { return m_pCurrentList; }
  BOOL IsAtTop() const { return m_stack.empty(); }
  void AppendItem(CThumbItem* pItem);

 private:
  static DWORD __LoaderThread(LPVOID pParameter);
  void __RunLoader();

  std::vector<CThumbItem*> m_items;
  std::vector<CThumbItem*>* m_pCurrentList;
  std::deque<std::vector<CThumbItem*>*> m_stack;
  HANDLE m_hLoaderThread = nullptr;
  CString m_strLoaderFolder;
  DWORD m_dwLoaderMask = FILE_KIND_UNKNOWN;
  HWND m_hOwner = nullptr;
  // The loader appends under it while the main thread may read the list.
  mutable std::mutex m_listLock;
  std::atomic<bool> m_bLoaderRunning{false};
  std::atomic<bool> m_bStopLoader{false};
};
