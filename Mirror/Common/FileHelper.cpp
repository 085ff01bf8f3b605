/*
 * Collects the path and file work: walking folders, writing and resolving shell links, checking
 * save targets and finding the program's and the user's folders. SetBaseFolder has to run before
 * ValidateSavePath can take a relative path, since they share one process-wide buffer. Several
 * folder queries keep their answer in a function static, so the first call fixes it for the rest
 * of the run. Output buffers passed without a capacity must hold MAX_PATH characters.
 */
#include "Mirror/Common/FileHelper.h"

#include "Mirror/Definition/MirrorDefinition.h"
#include "Program/Common/CRegValueString.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Common/PathAux.h"
#include "Program/Definition/Definition.h"
#include "platform/com/com.h"
#include "platform/kernel/files.h"
#include "platform/kernel/temp_file.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell.h"
#include "platform/shell/shell_link.h"

static const char* const s_szTraceSource = "./Common/FileHelper";

namespace {

WCHAR g_szBaseFolder[MAX_PATH];
WCHAR g_szPathBuffers[3][MAX_PATH];

// Adds a separator only when the folder does not end in one; an empty folder gives a path that
// starts with the separator.
CString Joined(LPCWSTR szFolder, LPCWSTR szName) {
  CString strPath(szFolder);
  if (strPath.IsEmpty() || strPath[strPath.GetLength() - 1] != kPathSeparator) strPath += kPathSeparator;
  return strPath + szName;
}

bool IsDotOrDotDot(LPCWSTR szName) {
  return lstrcmpW(szName, u".") == 0 || IsDotDot(szName);
}

// Creates the folder when it does not exist yet. The result code is not looked at: the buffer
// starts empty, so a failure shows as an empty string.
CString SpecialFolder(int nCsidl) {
  WCHAR szPath[MAX_PATH] = {0};
  SHGetFolderPathW(nullptr, nCsidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, szPath);
  return CString(szPath);
}

}  // namespace

// Hands out the search handle, which the caller must end with FindClose. The first match goes only
// to the trace, so a following FindNext delivers the second one. On failure the caller's handle is
// INVALID_HANDLE_VALUE.
BOOL OpenFind(LPCWSTR szPattern, HANDLE* phFind) {
  WIN32_FIND_DATAW data = {};
  HANDLE hFind = FindFirstFileW(szPattern, &data);
  if (phFind) *phFind = hFind;
  if (hFind == INVALID_HANDLE_VALUE) {
    DumpMsgA("Invalid File Handle. GetLastError reports %d\n", static_cast<int>(GetLastError()));
    return FALSE;
  }
  DumpMsgA("The first file found is %s\n", tx::ToUtf8(data.cFileName).c_str());
  return TRUE;
}

// E_FAIL covers the end of the listing as well as a real error. Both outputs may be null.
HRESULT FindNext(HANDLE hFind, WCHAR* szName, DWORD* pdwAttributes) {
  WIN32_FIND_DATAW data = {};
  if (!FindNextFileW(hFind, &data)) return E_FAIL;
  if (szName) lstrcpynW(szName, data.cFileName, MAX_PATH);
  if (pdwAttributes) *pdwAttributes = data.dwFileAttributes;
  return S_OK;
}

BOOL IsDotDot(LPCWSTR szName) {
  return szName && _wcsicmp(szName, u"..") == 0;
}

// Mode 0 lists folders, 1 files and 2 both; any other mode gives an empty list. The last field of
// an entry is 0 for a folder and 1 for a file.
std::vector<FolderEntry> ListFolder(LPCWSTR szFolder, int nMode) {
  std::vector<FolderEntry> vecEntries;
  if (nMode < 0 || nMode > 2 || !szFolder) return vecEntries;
  WIN32_FIND_DATAW data = {};
  HANDLE hFind = FindFirstFileW(Joined(szFolder, u"*.*"), &data);
  if (hFind == INVALID_HANDLE_VALUE) return vecEntries;
  do {
    if (IsDotOrDotDot(data.cFileName)) continue;
    BOOL bFolder = PathIsDirectoryW(Joined(szFolder, data.cFileName));
    if (bFolder && nMode != 1) vecEntries.push_back({CString(data.cFileName), data.dwFileAttributes, 0});
    if (!bFolder && nMode != 0) vecEntries.push_back({CString(data.cFileName), data.dwFileAttributes, 1});
  } while (FindNextFileW(hFind, &data));
  FindClose(hFind);
  return vecEntries;
}

// Appends to arrOut without clearing it and returns the array's total size, not the number added
// by this call. A path that is no folder is added as it is, with no look at the extension list or
// at whether it exists.
int CollectFiles(LPCWSTR szPath, CStringArray& arrOut, LPCWSTR szExtensionList, BOOL bRecurse) {
  CString strPath = ResolveShortcut(szPath);
  if (!PathIsDirectoryW(strPath)) {
    arrOut.Add(strPath);
    return static_cast<int>(arrOut.GetSize());
  }
  // A folder loop (links to a parent) ends where a path outgrows MAX_PATH, as Windows stops there.
  if (strPath.GetLength() >= MAX_PATH) return static_cast<int>(arrOut.GetSize());
  CString strList(szExtensionList ? szExtensionList : u"");
  WIN32_FIND_DATAW data = {};
  HANDLE hFind = FindFirstFileW(Joined(strPath, u"*.*"), &data);
  if (hFind == INVALID_HANDLE_VALUE) return static_cast<int>(arrOut.GetSize());
  do {
    if (IsDotOrDotDot(data.cFileName)) continue;
    CString strEntry = Joined(strPath, data.cFileName);
    if (PathIsDirectoryW(strEntry)) {
      // The recursion's return value can be dropped because the nested call appends to the same
      // array.
      if (bRecurse) CollectFiles(strEntry, arrOut, szExtensionList, bRecurse);
    } else if (szExtensionList) {
      CString strExtension(PathFindExtensionW(data.cFileName));
      strExtension.MakeLower();
      // A plain substring search in the list: the extension was lowered, so the list must be lower
      // case, and ".jp" would also be found in ".jpg". With a null list a folder contributes no
      // files.
      if (strList.Find(strExtension) >= 0) arrOut.Add(strEntry);
    }
  } while (FindNextFileW(hFind, &data));
  FindClose(hFind);
  return static_cast<int>(arrOut.GetSize());
}

// Both parts must occur somewhere in the path, in either order and in matching case, before
// anything is deleted. The outcome of the deletion is not reported.
void DeleteFileIfPathContains(LPCWSTR szPath, LPCWSTR szPart1, LPCWSTR szPart2) {
  if (!szPath || !szPart1 || !szPart2) return;
  CString strPath(szPath);
  if (strPath.Find(szPart1) >= 0 && strPath.Find(szPart2) >= 0) DeleteFileW(szPath);
}

// Needs COM already initialised on the calling thread, unlike ResolveShortcut, which does that
// itself. The target is made absolute first; an empty or overlong one ends in E_FAIL before any
// object is created.
HRESULT CreateShortcut(LPCWSTR szTarget, LPCWSTR szWorkingFolder, LPCWSTR szShortcutPath, LPCWSTR szArguments,
                       LPCWSTR szIconPath, LPCWSTR szDescription) {
  DUMP_MSG_HEADER(s_szTraceSource);
  DumpMsgW(u"[FileName: %s] [WorkingDir: %s] [ShortcutPath: %s] [Argument: %s] [IconPath: %s]\n", szTarget,
           szWorkingFolder, szShortcutPath, szArguments, szIconPath);
  WCHAR szFullTarget[MAX_PATH] = {0};
  DWORD dwLength = szTarget ? GetFullPathNameW(szTarget, MAX_PATH, szFullTarget, nullptr) : 0;
  if (dwLength == 0 || dwLength >= MAX_PATH) return E_FAIL;

  IShellLinkW* pShellLink = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&pShellLink));
  if (FAILED(hr)) {
    DUMP_MSG_HEADER(s_szTraceSource);
    DumpMsgA("CoCreateInstance::CLSID_ShellLink failed\n");
    return hr;
  }
  IPersistFile* pPersistFile = nullptr;
  hr = pShellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pPersistFile));
  if (SUCCEEDED(hr)) {
    struct Step {
      bool bWanted;
      HRESULT (*pfnSet)(IShellLinkW*, LPCWSTR);
      LPCWSTR szValue;
      const char* szFailure;
    };
    // The settings are applied in this order and the first failure ends the loop, so its code is
    // returned and nothing is saved. Target and working folder are set each time; arguments and
    // description only when not empty, and the icon only when its file exists.
    const Step steps[] = {
        {true, [](IShellLinkW* p, LPCWSTR s) { return p->SetPath(s); }, szFullTarget,
         "ipShellLink->SetPath failed\n"},
        {true, [](IShellLinkW* p, LPCWSTR s) { return p->SetWorkingDirectory(s); },
         szWorkingFolder ? szWorkingFolder : u"", "ipShellLink->SetWorkingDirectory failed\n"},
        {szArguments && szArguments[0], [](IShellLinkW* p, LPCWSTR s) { return p->SetArguments(s); }, szArguments,
         "ipShellLink->SetArguments failed\n"},
        {szDescription && szDescription[0], [](IShellLinkW* p, LPCWSTR s) { return p->SetDescription(s); },
         szDescription, "ipShellLink->SetDescription failed\n"},
        {szIconPath && szIconPath[0] && PathFileExistsW(szIconPath),
         [](IShellLinkW* p, LPCWSTR s) { return p->SetIconLocation(s, 0); }, szIconPath,
         "ipShellLink->SetIconLocation failed\n"},
    };
    for (const Step& step : steps) {
      if (!step.bWanted) continue;
      hr = step.pfnSet(pShellLink, step.szValue);
      if (FAILED(hr)) {
        DUMP_MSG_HEADER(s_szTraceSource);
        DumpMsgA(step.szFailure);
        break;
      }
    }
    if (SUCCEEDED(hr)) {
      hr = pPersistFile->Save(szShortcutPath, TRUE);
      DUMP_MSG_HEADER(s_szTraceSource);
      DumpMsgW(SUCCEEDED(hr) ? u"ipPersistFile->Save succeeded<%s>\n" : u"ipPersistFile->Save failed<%s>\n",
               szShortcutPath);
    }
    pPersistFile->Release();
  }
  pShellLink->Release();
  return hr;
}

// Returns the path unchanged when it is no .lnk file or when any step fails, so callers need no
// separate error case.
CString ResolveShortcut(LPCWSTR szPath) {
  CString strResult(szPath ? szPath : u"");
  if (strResult.IsEmpty() || _wcsicmp(PathFindExtensionW(szPath), u".lnk") != 0) return strResult;
  CoInitialize(nullptr);
  IShellLinkW* pShellLink = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&pShellLink)))) {
    IPersistFile* pPersistFile = nullptr;
    if (SUCCEEDED(pShellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pPersistFile)))) {
      WCHAR szTarget[MAX_PATH] = {0};
      // The link must be loaded before its path can be asked for. GetPath is compared with S_OK
      // because S_FALSE also counts as success but brings no path, which would replace the result
      // with an empty text.
      if (SUCCEEDED(pPersistFile->Load(szPath, STGM_READ)) &&
          pShellLink->GetPath(szTarget, MAX_PATH, nullptr, SLGP_UNCPRIORITY) == S_OK) {
        strResult = szTarget;
      }
      pPersistFile->Release();
    }
    // Both interfaces have to be released before CoUninitialize.
    pShellLink->Release();
  }
  CoUninitialize();
  return strResult;
}

void SetBaseFolder(LPCWSTR szFolder) {
  // The limit of MAX_PATH - 1 counts the terminator, so at most 258 characters are copied. That
  // leaves index 258 for the separator and 259 for the terminator added below.
  lstrcpynW(g_szBaseFolder, szFolder ? szFolder : u"", MAX_PATH - 1);
  int nLength = lstrlenW(g_szBaseFolder);
  if (nLength == 0 || g_szBaseFolder[nLength - 1] != kPathSeparator) {
    g_szBaseFolder[nLength] = kPathSeparator;
    g_szBaseFolder[nLength + 1] = 0;
  }
}

void GetBaseFolder(WCHAR* szOut, int nCapacity) {
  if (szOut && nCapacity > 0) lstrcpynW(szOut, g_szBaseFolder, nCapacity);
}

// Checks a save target and, on TRUE, writes the full canonical path back into szPath, which may be
// longer than the input. On FALSE szPath is unchanged. The folder must exist; the file need not.
BOOL ValidateSavePath(WCHAR* szPath, LPCWSTR szExtension) {
  if (!szPath || !szPath[0]) return FALSE;
  CString strPath(szPath);
  if (PathIsRelativeW(szPath)) {
    // Without a base folder a relative target would land wherever the current folder is.
    if (!g_szBaseFolder[0]) return FALSE;
    strPath = CString(g_szBaseFolder) + strPath;
  }
  WCHAR szCanonical[MAX_PATH] = {0};
  // The length is tested first because PathCanonicalizeW works with buffers of MAX_PATH
  // characters.
  if (strPath.GetLength() >= MAX_PATH || !PathCanonicalizeW(szCanonical, strPath)) return FALSE;

  WCHAR szFolder[MAX_PATH];
  lstrcpyW(szFolder, szCanonical);
  int nCanonical = lstrlenW(szCanonical);
  if (nCanonical == 0 || szCanonical[nCanonical - 1] == kPathSeparator) return FALSE;
  LPWSTR szName = PathFindFileNameW(szCanonical);
  if (!szName[0] || szName == szCanonical) return FALSE;
  // szFolder is a copy of szCanonical, so the name's offset fits both: for "C:\a\b.jpg" it is 5,
  // which leaves "C:\a\".
  szFolder[szName - szCanonical] = 0;
  if (!PathIsDirectoryW(szFolder)) return FALSE;

  CString strFinal(szCanonical);
  // A different extension is kept and the wanted one added behind it: "a.png" with ".jpg" becomes
  // "a.png.jpg". The comparison ignores case, so "a.JPG" stays.
  if (szExtension && szExtension[0] && _wcsicmp(PathFindExtensionW(szName), szExtension) != 0) {
    strFinal += szExtension;
  }
  // Tested again, since the added extension may have pushed the path over the limit.
  if (strFinal.GetLength() >= MAX_PATH) return FALSE;
  for (LPCWSTR p = PathFindFileNameW(strFinal.GetString()); *p; ++p) {
    UINT nType = PathGetCharTypeW(*p);
    if (nType == GCT_INVALID || (nType & (GCT_WILD | GCT_SEPARATOR))) return FALSE;
  }
  // A file that does not exist yet passes; an existing one passes unless it is read-only or a
  // folder.
  DWORD dwAttributes = GetFileAttributesW(strFinal);
  if (dwAttributes != INVALID_FILE_ATTRIBUTES &&
      (dwAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
    return FALSE;
  }
  lstrcpyW(szPath, strFinal);
  return TRUE;
}

// With nUnique 0 Windows picks a free name and creates the empty file, which the caller then has
// to remove; any other value only forms the name.
BOOL CreateTempFileName(LPCWSTR szPrefix, UINT nUnique, WCHAR* szOut) {
  WCHAR szFolder[MAX_PATH] = {0};
  DWORD dwLength = GetTempPathW(MAX_PATH, szFolder);
  if (dwLength == 0 || dwLength >= MAX_PATH || !szOut) return FALSE;
  return GetTempFileNameW(szFolder, szPrefix ? szPrefix : u"", nUnique, szOut) != 0;
}

BOOL QuotePath(LPCWSTR szText, WCHAR* szOut, unsigned nCapacity) {
  if (!szText || !szOut) return FALSE;
  unsigned nLength = static_cast<unsigned>(lstrlenW(szText));
  // Two quotes and the terminator come on top of the text: 5 characters need a capacity of 8.
  if (nCapacity < nLength + 3) return FALSE;
  szOut[0] = u'"';
  std::copy(szText, szText + nLength, szOut + 1);
  szOut[nLength + 1] = u'"';
  szOut[nLength + 2] = 0;
  return TRUE;
}

LPCWSTR GetFirstPathBuffer() {
  return g_szPathBuffers[0];
}

LPCWSTR GetSecondPathBuffer() {
  return g_szPathBuffers[1];
}

LPCWSTR GetThirdPathBuffer() {
  return g_szPathBuffers[2];
}

// Takes the name between the last two separators: in "\one\two\x" they are at 8 and 4, so 3
// characters from 5 give "two". With fewer than two separators the result is empty. The buffer is
// read on the first call only.
CString GetFirstPathFolderName() {
  static const CString s_strName = [] {
    const CString strPath(g_szPathBuffers[0]);
    const int nLast = strPath.ReverseFind(kPathSeparator);
    const int nBefore = nLast > 0 ? strPath.Left(nLast).ReverseFind(kPathSeparator) : -1;
    return nBefore < 0 ? CString() : strPath.Mid(nBefore + 1, nLast - nBefore - 1);
  }();
  return s_strName;
}

// The current folder is only the fall-back, and later changes to it do not show, as the first
// answer is kept.
CString GetProgramFolderOrCurrentDir() {
  static const CString s_strFolder = [] {
    if (PathIsDirectoryW(GetProgramFolder())) return GetProgramFolder();
    WCHAR szCurrent[MAX_PATH] = {0};
    GetCurrentDirectoryW(MAX_PATH, szCurrent);
    return CString(szCurrent);
  }();
  return s_strFolder;
}

CString GetMyPicturesFolder() {
  static const CString s_strFolder = SpecialFolder(CSIDL_MYPICTURES);
  return s_strFolder;
}

CString GetMyVideosFolder() {
  static const CString s_strFolder = SpecialFolder(CSIDL_MYVIDEO);
  return s_strFolder;
}

BOOL GetAppDataVersionFolder(WCHAR* szOut) {
  if (!szOut) return FALSE;
  WCHAR szFolder[MAX_PATH] = {0};
  // The program's data go to the XDG data folder, which the layer answers for local application data.
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT,
                              szFolder)))
    return FALSE;
  CString strFolder(szFolder);
  CRegValueString version(HKEY_LOCAL_MACHINE, GetWebcamRegKey(), GetVersionValueName(), FALSE);
  version.Read();
  // Without a stored version the plain data folder is used, with no separator added; with one the
  // path ends in a separator.
  if (!version.IsEmpty()) strFolder = Joined(strFolder, version.GetValue()) + kPathSeparator;
  if (strFolder.GetLength() >= MAX_PATH) return FALSE;
  lstrcpyW(szOut, strFolder);
  // The path is handed out before the folder is created, and the creation's result does not change
  // the TRUE.
  CreateFolderPath(szOut);
  return TRUE;
}
