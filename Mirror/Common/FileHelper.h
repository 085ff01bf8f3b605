// File-system helpers of the mirror build: a search wrapper, folder listings, files collected by
// extension, shortcuts, a base folder and a validator for save targets, temporary names, quoting
// and the cached special folders.
#pragma once

#include <vector>

#include "platform/base/base.h"
#include "platform/mfc/collections.h"

struct FolderEntry {
  CString strName;
  DWORD dwAttributes;
  int nKind;  // 0 folder, 1 file
};

// Notes the first name found, or the error, in the debug trace (never on the terminal); the first
// entry itself is not handed out.
BOOL OpenFind(LPCWSTR szPattern, HANDLE* phFind);
// szName holds MAX_PATH characters.
HRESULT FindNext(HANDLE hFind, WCHAR* szName, DWORD* pdwAttributes);
BOOL IsDotDot(LPCWSTR szName);

// Mode 0 the sub-folders, 1 the files, 2 both, in the order of the search; "." and ".." never.
std::vector<FolderEntry> ListFolder(LPCWSTR szFolder, int nMode);
// Appends the path itself when it is not a folder (after resolving a shortcut); otherwise every
// file of the folder whose lower-case extension with its dot occurs in the list, and with bRecurse
// those of its sub-folders. Answers the array's size.
int CollectFiles(LPCWSTR szPath, CStringArray& arrOut, LPCWSTR szExtensionList, BOOL bRecurse);
void DeleteFileIfPathContains(LPCWSTR szPath, LPCWSTR szPart1, LPCWSTR szPart2);

// COM must be initialised on the calling thread.
HRESULT CreateShortcut(LPCWSTR szTarget, LPCWSTR szWorkingFolder, LPCWSTR szShortcutPath, LPCWSTR szArguments,
                       LPCWSTR szIconPath, LPCWSTR szDescription);
// The target of a ".lnk" shortcut; any other path, or a shortcut that cannot be read, as it is.
CString ResolveShortcut(LPCWSTR szPath);

void SetBaseFolder(LPCWSTR szFolder);
void GetBaseFolder(WCHAR* szOut, int nCapacity);
// Completes a save target in place (szPath holds MAX_PATH characters): a relative path below the
// base folder, canonical, in an existing folder, with the extension, with a valid file name and
// not a read-only file or a folder. FALSE leaves szPath as it was.
BOOL ValidateSavePath(WCHAR* szPath, LPCWSTR szExtension);
BOOL CreateTempFileName(LPCWSTR szPrefix, UINT nUnique, WCHAR* szOut);
BOOL QuotePath(LPCWSTR szText, WCHAR* szOut, unsigned nCapacity);

// Three path buffers that nothing fills, and the name of the folder between the last two
// separators of the first, worked out once: all four answer empty text.
LPCWSTR GetFirstPathBuffer();
LPCWSTR GetSecondPathBuffer();
LPCWSTR GetThirdPathBuffer();
CString GetFirstPathFolderName();

CString GetProgramFolderOrCurrentDir();
CString GetMyPicturesFolder();
CString GetMyVideosFolder();
// The user's data folder (XDG) with the installation's version below it, created; szOut holds
// MAX_PATH characters.
BOOL GetAppDataVersionFolder(WCHAR* szOut);
