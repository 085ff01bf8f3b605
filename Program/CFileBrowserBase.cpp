/*
 * Owns an ordered list of file items that the main thread reads and changes while a background
 * thread may be filling it. Adding, removing and counting work on the level m_pCurrentList points
 * at: the top list or, after EnterChildren, the child list of an item. StartLoader gives a thread
 * its folder and mask; the thread scans without the lock, appends its finds in one step and posts
 * a message to the owner window. m_listLock is not recursive, so no method that takes it may be
 * called while it is held.
 */
#include "Program/CFileBrowserBase.h"

#include <algorithm>

#include "Program/Common/DumpMsg.h"
#include "Program/Common/PathAux.h"
#include "Program/Definition/MediaEngine.h"
#include "Program/Helper/ImageHelper.h"
#include "platform/kernel/kernel.h"
#include "platform/shell/execute.h"
#include "platform/shell/path.h"
#include "platform/user/messages.h"

CFileBrowserBase::CFileBrowserBase() : m_pCurrentList(&m_items) {
  // Both exist before the first thumbnail is made.
  GetPlayerEngine();
  GetMediaInfoEngine();
}

// Deleting the top items is enough: each item deletes its own children, and an entered level is a
// child list that belongs to one of them.
CFileBrowserBase::~CFileBrowserBase() {
  StopLoader();
  for (CThumbItem* pItem : m_items) delete pItem;
}

// Returns at once when there is no thread handle, so a derived destructor may call it before this
// class's destructor calls it again. The stop flag is not cleared afterwards, so this belongs to
// teardown: a later scan would end at its first entry.
void CFileBrowserBase::StopLoader() {
  if (!m_hLoaderThread) return;
  // A loader left running would append to freed lists: it stops at its next entry.
  m_bStopLoader.store(true);
  WaitForSingleObject(m_hLoaderThread, INFINITE);
  CloseHandle(m_hLoaderThread);
  m_hLoaderThread = nullptr;
}

// The item is listed before its children are loaded, so a folder without videos or photos stays in
// the list although the answer is 0.
int CFileBrowserBase::AddFile(LPCWSTR szPath) {
  if (!szPath || !*szPath || !PathFileExistsW(szPath)) return 0;
  CFileItem* pItem = CreateItem(szPath);
  if (!pItem) return 0;
  if (pItem->GetKind() == FILE_KIND_UNKNOWN) {
    delete pItem;
    return 1;
  }
  AppendItem(pItem);
  if (pItem->GetKind() == FILE_KIND_FOLDER || pItem->GetKind() == FILE_KIND_PPT) return LoadChildren(pItem);
  return 1;
}

// The item joins the level now shown and is owned by it: added while a presentation is entered, it
// becomes one of that presentation's children.
void CFileBrowserBase::AppendItem(CThumbItem* pItem) {
  std::lock_guard<std::mutex> lock(m_listLock);
  m_pCurrentList->push_back(pItem);
}

// Pushes the list being left and points at the item's own child list, so the item must stay alive
// until LeaveChildren. From the top, entering item A leaves the stack as [&m_items], and
// LeaveChildren takes that pointer back.
int CFileBrowserBase::EnterChildren(CThumbItem* pItem) {
  auto* pFileItem = dynamic_cast<CFileItem*>(pItem);
  std::vector<CThumbItem*>* pChildren = pFileItem ? pFileItem->GetChildList() : nullptr;
  if (!pChildren || pChildren->empty()) return 0;
  std::lock_guard<std::mutex> lock(m_listLock);
  m_stack.push_back(m_pCurrentList);
  m_pCurrentList = pChildren;
  return 1;
}

int CFileBrowserBase::LeaveChildren() {
  std::lock_guard<std::mutex> lock(m_listLock);
  if (m_stack.empty()) return 0;
  m_pCurrentList = m_stack.back();
  m_stack.pop_back();
  return 1;
}

CFileItem* CFileBrowserBase::CreateItem(LPCWSTR szName, const FILETIME* pftCreation, LPCWSTR szFolder,
                                        DWORD dwAttributes) {
  return new CFileItem(szName, pftCreation ? *pftCreation : FILETIME{}, szFolder, dwAttributes);
}

// The caller owns the new item until it is appended to a list or given to a parent.
CFileItem* CFileBrowserBase::CreateItem(LPCWSTR szPath) {
  return new CFileItem(szPath);
}

int CFileBrowserBase::LoadChildren(CFileItem* pItem) {
  // A folder's children are its videos and photos; nothing in the program enters one.
  if (!pItem || pItem->GetKind() != FILE_KIND_FOLDER) return 0;
  std::vector<CThumbItem*> children = ScanFolder(pItem->GetFullPath(), FILE_KIND_VIDEO | FILE_KIND_PHOTO);
  // AddChild passes ownership to the folder item. It appends, so loading the same item twice would
  // list its files twice.
  for (CThumbItem* pChild : children) pItem->AddChild(pChild);
  return static_cast<int>(children.size());
}

int CFileBrowserBase::GetItemCount() const {
  std::lock_guard<std::mutex> lock(m_listLock);
  return static_cast<int>(m_pCurrentList->size());
}

// The lock covers the lookup only. The pointer still belongs to the list and is dead once
// RemoveItem or ClearItems has taken the item.
CThumbItem* CFileBrowserBase::GetItem(int nIndex) const {
  std::lock_guard<std::mutex> lock(m_listLock);
  if (nIndex < 0 || nIndex >= static_cast<int>(m_pCurrentList->size())) return nullptr;
  return (*m_pCurrentList)[static_cast<size_t>(nIndex)];
}

void CFileBrowserBase::AddFunctionItem(HBITMAP hBitmap, LPCWSTR szLabel) {
  AppendItem(new CFileItem(hBitmap, szLabel));
}

int CFileBrowserBase::RemoveItem(LPCWSTR szPath) {
  if (!szPath) return 0;
  CThumbItem* pFound = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_listLock);
    auto it = std::find_if(m_pCurrentList->begin(), m_pCurrentList->end(), [szPath](CThumbItem* pItem) {
      auto* pFileItem = dynamic_cast<CFileItem*>(pItem);
      // Function items hold a label in place of a file name, so they are skipped lest a label
      // match a path. The comparison is case-sensitive.
      return pFileItem && !pFileItem->IsFunctionItem() && lstrcmpW(pFileItem->GetFullPath(), szPath) == 0;
    });
    if (it == m_pCurrentList->end()) return 0;
    pFound = *it;
    m_pCurrentList->erase(it);
  }
  // The item is already unlinked, so it can be destroyed with its children outside the lock
  // without holding up the loader.
  delete pFound;
  return 1;
}

// szPath is read again after RemoveItem, so it must not point into memory owned by the item that
// goes.
void CFileBrowserBase::DeleteFile(LPCWSTR szPath) {
  if (!szPath || !*szPath) return;
  // A file deleted outside the program would otherwise stay listed for good.
  RemoveItem(szPath);
  if (PathFileExistsW(szPath)) MoveFilesToTrash({CString(szPath)});
}

// With three photos selected and one missing on disk, all three leave the list, two paths go to
// the Trash and the answer is 1. With bKeepFiles the answer is the same, but the two files stay
// where they are.
int CFileBrowserBase::DeleteFiles(const Selection& selection, BOOL bKeepFiles) {
  std::vector<CString> paths;
  int nGone = 0;
  for (const auto& entry : selection) {
    const auto* pItem = dynamic_cast<const CFileItem*>(entry.second);
    if (!pItem || (pItem->GetKind() != FILE_KIND_VIDEO && pItem->GetKind() != FILE_KIND_PHOTO)) continue;
    // The item goes with RemoveItem: its path is copied first.
    const CString strPath = pItem->GetFullPath();
    const BOOL bExists = PathFileExistsW(strPath);
    RemoveItem(strPath);
    if (!bExists) {
      DumpMsgW(u"CFileBrowserBase: %s was gone already\n", strPath.GetString());
      ++nGone;
    } else if (!bKeepFiles) {
      paths.push_back(strPath);
    }
  }
  if (!paths.empty()) MoveFilesToTrash(paths);
  return nGone;
}

// The shell wants one string with a null after each path and another null at the end: "/a/1.jpg"
// and "/a/2.jpg" become "/a/1.jpg\0/a/2.jpg\0\0". Without the last null it would read on past the
// list.
void CFileBrowserBase::MoveFilesToTrash(const std::vector<CString>& paths) {
  std::u16string list;
  for (const CString& strPath : paths) {
    list += strPath.GetString();
    list.push_back(0);
  }
  list.push_back(0);
  SHFILEOPSTRUCTW operation = {};
  operation.wFunc = FO_DELETE;
  operation.pFrom = list.c_str();
  // FOF_ALLOWUNDO is what makes this a move to the Trash rather than a permanent deletion; the
  // other flags keep the shell from asking or showing anything, and from taking connected files
  // along.
  operation.fFlags =
      FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_NO_CONNECTED_ELEMENTS | FOF_ALLOWUNDO;
  if (SHFileOperationW(&operation) != 0)
    DumpMsgW(u"CFileBrowserBase: some files could not go to the Trash\n");
}

// Empties the current level only; the levels above it keep their items. The swap keeps the locked
// section short, and the items are destroyed after it.
void CFileBrowserBase::ClearItems() {
  std::vector<CThumbItem*> items;
  {
    std::lock_guard<std::mutex> lock(m_listLock);
    items.swap(*m_pCurrentList);
  }
  for (CThumbItem* pItem : items) delete pItem;
}

void CFileBrowserBase::SetOwnerWindow(HWND hOwner) {
  std::lock_guard<std::mutex> lock(m_listLock);
  m_hOwner = hOwner;
}

HWND CFileBrowserBase::GetOwnerWindow() const {
  std::lock_guard<std::mutex> lock(m_listLock);
  return m_hOwner;
}

void CFileBrowserBase::StartLoader(LPCWSTR szFolder, DWORD dwMask) {
  {
    std::lock_guard<std::mutex> lock(m_listLock);
    m_strLoaderFolder = szFolder ? szFolder : u"";
    m_dwLoaderMask = dwMask;
  }
  if (m_bLoaderRunning.load()) return;
  // A loader that has finished still leaves its handle behind, which is closed here before the
  // member is overwritten.
  if (m_hLoaderThread) {
    WaitForSingleObject(m_hLoaderThread, INFINITE);
    CloseHandle(m_hLoaderThread);
    m_hLoaderThread = nullptr;
  }
  // Set before the thread exists: set afterwards, it could overwrite the false of a loader that
  // had already finished, and no loader would start again.
  m_bLoaderRunning.store(true);
  m_hLoaderThread = CreateThread(nullptr, 0, __LoaderThread, this, 0, nullptr);
  if (!m_hLoaderThread) {
    m_bLoaderRunning.store(false);
    DumpMsgW(u"CFileBrowserBase: the loader could not start\n");
  }
}

DWORD CFileBrowserBase::__LoaderThread(LPVOID pParameter) {
  static_cast<CFileBrowserBase*>(pParameter)->__RunLoader();
  return 0;
}

void CFileBrowserBase::__RunLoader() {
  CString strFolder;
  DWORD dwMask = 0;
  HWND hOwner = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_listLock);
    strFolder = m_strLoaderFolder;
    dwMask = m_dwLoaderMask;
    hOwner = m_hOwner;
  }
  // The disk work runs without the lock, on copies of the folder and mask, so the main thread can
  // go on reading the list meanwhile.
  std::vector<CThumbItem*> found = ScanFolder(strFolder, dwMask);
  if (m_bStopLoader.load()) {
    // After a stop these items have reached no list, so nothing else would free them.
    for (CThumbItem* pItem : found) delete pItem;
  } else {
    std::lock_guard<std::mutex> lock(m_listLock);
    m_pCurrentList->insert(m_pCurrentList->end(), found.begin(), found.end());
  }
  // Cleared before the message is posted, so the owner can start the next load while handling it.
  // Posting does not wait for the owner's thread, which may itself be waiting in StopLoader.
  m_bLoaderRunning.store(false);
  if (hOwner && !m_bStopLoader.load()) PostMessageW(hOwner, WM_RECORDED_FILES_LOADED, 0, 0);
}

// Runs on the loader thread and, through LoadChildren, on the caller's. The caller owns the items
// returned; a stop cuts the scan short but still closes the search and returns what was found so
// far.
std::vector<CThumbItem*> CFileBrowserBase::ScanFolder(LPCWSTR szFolder, DWORD dwMask) {
  std::vector<CThumbItem*> found;
  if (!szFolder || !*szFolder) return found;
  CString strPattern(szFolder);
  AppendPath(strPattern, u"*.*");
  WIN32_FIND_DATAW data = {};
  HANDLE hFind = FindFirstFileW(strPattern, &data);
  if (hFind == INVALID_HANDLE_VALUE) {
    DumpMsgW(u"CFileBrowserBase: %s cannot be searched\n", szFolder);
    return found;
  }
  CString strFolder(szFolder);
  if (strFolder.Right(1) != u"/") strFolder += u"/";
  do {
    if (m_bStopLoader.load()) break;
    if (lstrcmpW(data.cFileName, u".") == 0 || lstrcmpW(data.cFileName, u"..") == 0) continue;
    CString strPath = strFolder;
    AppendPath(strPath, data.cFileName);
    // Kinds are bits, so one mask can ask for several, as LoadChildren does with videos and
    // photos.
    if (!(GetFileKind(strPath) & dwMask)) continue;
    // Gone since the search saw it, or a link to nothing.
    if (GetFileAttributesW(strPath) == INVALID_FILE_ATTRIBUTES) {
      DumpMsgW(u"CFileBrowserBase: %s is not there\n", strPath.GetString());
      continue;
    }
    if (CFileItem* pItem = CreateItem(data.cFileName, &data.ftCreationTime, strFolder, data.dwFileAttributes))
      found.push_back(pItem);
  } while (FindNextFileW(hFind, &data));
  FindClose(hFind);
  return found;
}

// Both list the picture as it is: a derived list's own AddFile (the sharing list's copies) is not
// asked, so a picture listed again never becomes a second copy.
int CFileBrowserBase::AddPhotoIfExists(LPCWSTR szPath) {
  if (!szPath || !PathFileExistsW(szPath) || GetFileKind(szPath) != FILE_KIND_PHOTO) return 0;
  // A picture that does not decode would be shown blank.
  UINT nWidth = 0, nHeight = 0;
  GetImageFileSize(szPath, &nWidth, &nHeight);
  if (nWidth == 0 || nHeight == 0) {
    DumpMsgW(u"CFileBrowserBase: %s cannot be read as a picture\n", szPath);
    return 0;
  }
  return CFileBrowserBase::AddFile(szPath);
}

// Does not try to decode the picture, unlike AddPhotoIfExists. A missing file passes the checks
// here, but AddFile then answers 0 for it.
int CFileBrowserBase::AddPhotoFile(LPCWSTR szPath) {
  if (!szPath || PathIsDirectoryW(szPath) || GetFileKind(szPath) != FILE_KIND_PHOTO) return 0;
  return CFileBrowserBase::AddFile(szPath);
}
