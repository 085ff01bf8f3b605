#include "Program/Common/PathAux.h"

#include "Program/Common/DumpMsg.h"
#include "Program/Definition/CProgramProfile.h"
#include "platform/kernel/kernel.h"
#include "platform/shell/shell.h"

static const char* const s_szTraceSource = "./Common/PathAux";

namespace {

CString WithTrailingSeparator(CString strPath) {
  if (strPath.IsEmpty() || strPath[strPath.GetLength() - 1] != kPathSeparator) strPath += kPathSeparator;
  return strPath;
}

CString WithoutTrailingSeparator(CString strPath) {
  while (strPath.GetLength() > 1 && strPath[strPath.GetLength() - 1] == kPathSeparator) {
    strPath = strPath.Left(strPath.GetLength() - 1);
  }
  return strPath;
}

BOOL PathExists(LPCWSTR szPath) {
  return GetFileAttributesW(szPath) != INVALID_FILE_ATTRIBUTES;
}

CString Joined(LPCWSTR szFolder, LPCWSTR szMore) {
  CString strPath(szFolder);
  AppendPath(strPath, szMore);
  return strPath;
}

// The folder exists again on every call, hidden, even when it was deleted while the program ran.
const CString& EnsureHiddenFolder(const CString& strFolder) {
  if (!PathExists(strFolder)) {
    CreateFolderPath(strFolder);
    SetFileAttributesW(strFolder, FILE_ATTRIBUTE_HIDDEN);
  }
  return strFolder;
}

// The parent of the all-users documents folder.
CString CommonDocumentsParent() {
  WCHAR szPath[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, szPath);
  PathRemoveBackslashW(szPath);
  PathRemoveFileSpecW(szPath);
  return CString(szPath);
}

}  // namespace

const CString& GetProgramFolder() {
  static const CString s_strFolder = [] {
    WCHAR szPath[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, szPath, MAX_PATH);
    PathRemoveFileSpecW(szPath);
    return WithTrailingSeparator(szPath);
  }();
  return s_strFolder;
}

const CString& GetTempFolder() {
  static const CString s_strFolder = [] {
    WCHAR szPath[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, szPath);
    CString strFolder = Joined(szPath, GetProgramProfile().szTempSubFolder);
    DUMP_MSG_HEADER(s_szTraceSource);
    DumpMsgW(u"TempFolder: %s\n", strFolder.GetString());
    return strFolder;
  }();
  return s_strFolder;
}

const CString& GetMyDocumentsFolder() {
  static const CString s_strFolder = [] {
    WCHAR szPath[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, szPath);
    return CString(szPath);
  }();
  return s_strFolder;
}

const CString& GetDefaultWorkFolder() {
  static const CString s_strFolder = [] {
    CString strFolder = WithTrailingSeparator(Joined(GetMyDocumentsFolder(), u"Webcam"));
    if (!PathExists(strFolder)) CreateFolderPath(strFolder);
    return WithoutTrailingSeparator(strFolder);
  }();
  return s_strFolder;
}

const CString& GetSilentWavePath() {
  static const CString s_strPath = GetProgramFolder() + u"SILENT.WAV";
  return s_strPath;
}

const CString& GetFileSharingTempFolder() {
  static const CString s_strFolder = WithTrailingSeparator(Joined(GetDefaultWorkFolder(), u"FileSharingTmp"));
  return EnsureHiddenFolder(s_strFolder);
}

const CString& GetPptSplitFolder() {
  static const CString s_strFolder = WithTrailingSeparator(Joined(GetDefaultWorkFolder(), u"PPT_Split"));
  return EnsureHiddenFolder(s_strFolder);
}

// The reserve is disk space held for the user's own volume: the program's data folder lies there as
// a rule, where the temporary folder is often a RAM disk; and it never lies among the user's files.
const CString& GetDiskMemoryFilePath() {
  static const CString s_strPath = [] {
    WCHAR szPath[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT,
                                szPath)))
      return Joined(GetTempFolder(), u"DiskMemory.tmp");
    return Joined(Joined(szPath, GetProgramProfile().szTempSubFolder), u"DiskMemory.tmp");
  }();
  return s_strPath;
}

const CString& GetOnHoldPicsFolder() {
  static const CString s_strFolder = GetProgramFolder() + u"OnHoldPics/";
  return s_strFolder;
}

const CString& GetEmotionEffectsFolder() {
  static const CString s_strFolder =
      Joined(CommonDocumentsParent(), u"Korvane/Downloaded effects/Emotion effects/");
  return s_strFolder;
}

const CString& GetFrameEffectsFolder() {
  static const CString s_strFolder =
      Joined(CommonDocumentsParent(), u"Korvane/Downloaded effects/Frame effects/");
  return s_strFolder;
}

CString GetDevicePIDIniPath() {
  return GetProgramFolder() + u"DevicePID.ini";
}

CString GetMirrorProgramPath() {
  CString strPath = GetProgramFolder() + u"TXVendaloMirror";
  return PathExists(strPath) ? strPath : CString();
}

void AppendPath(CString& strPath, LPCWSTR szMore) {
  if (!szMore) return;
  while (*szMore == kPathSeparator) ++szMore;
  if (!*szMore) return;
  if (!strPath.IsEmpty() && strPath[strPath.GetLength() - 1] != kPathSeparator) strPath += kPathSeparator;
  strPath += szMore;
}

void GetFolderOfPath(LPCWSTR szPath, WCHAR* szFolder) {
  if (!szFolder) return;
  szFolder[0] = 0;
  if (!szPath) return;
  const WCHAR* pSlash = TxWcsRChr(szPath, kPathSeparator);
  if (!pSlash) return;
  lstrcpynW(szFolder, szPath, static_cast<int>(std::min<ptrdiff_t>(pSlash - szPath + 2, MAX_PATH)));
}

void ExtractFileName(LPCWSTR szPath, WCHAR* szName) {
  if (!szName) return;
  szName[0] = 0;
  if (!szPath) return;
  const WCHAR* pSlash = TxWcsRChr(szPath, kPathSeparator);
  lstrcpynW(szName, pSlash ? pSlash + 1 : szPath, MAX_PATH);
}

BOOL CreateFolderPath(LPCWSTR szPath) {
  if (!szPath || !*szPath) return FALSE;
  if (PathExists(szPath)) {
    SetFileAttributesW(szPath, FILE_ATTRIBUTE_NORMAL);
    return TRUE;
  }
  // Every folder of the path after the root; a last component without a separator after it is
  // not created.
  CString strPath(szPath);
  for (int nPos = strPath.Find(kPathSeparator, 1); nPos != -1;
       nPos = strPath.Find(kPathSeparator, nPos + 1)) {
    CString strFolder = strPath.Left(nPos);
    if (!PathExists(strFolder) && !CreateDirectoryW(strFolder, nullptr)) return FALSE;
  }
  if (!PathExists(szPath)) return FALSE;
  SetFileAttributesW(szPath, FILE_ATTRIBUTE_NORMAL);
  return TRUE;
}

BOOL DeleteFolderTree(LPCWSTR szFolder) {
  if (!szFolder || !PathExists(szFolder)) return FALSE;
  WIN32_FIND_DATAW data;
  HANDLE hFind = FindFirstFileW(Joined(szFolder, u"*.*"), &data);
  if (hFind != INVALID_HANDLE_VALUE) {
    do {
      if (lstrcmpW(data.cFileName, u".") == 0 || lstrcmpW(data.cFileName, u"..") == 0) continue;
      CString strChild = Joined(szFolder, data.cFileName);
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        DeleteFolderTree(strChild);
      } else {
        SetFileAttributesW(strChild, FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(strChild);
      }
    } while (FindNextFileW(hFind, &data));
    FindClose(hFind);
  }
  return RemoveDirectoryW(szFolder);
}

CString MakeDatedFileName(LPCWSTR szFolder, LPCWSTR szExtension, LPCWSTR szPrefix, int nMinNumber,
                          int nMinCounter) {
  SYSTEMTIME st;
  GetLocalTime(&st);
  CString strDate;
  strDate.Format(u"%d%02d%02d", st.wYear, st.wMonth, st.wDay);
  CString strStem;
  strStem.Format(u"%s_%d", szPrefix ? szPrefix : u"", std::max(_wtoi(strDate), nMinNumber));
  CString strExtension(szExtension);
  CString strName = strStem + strExtension;
  if (!PathExists(Joined(szFolder, strName))) return strName;
  // Wide enough that a listed counter of INT_MAX still has a successor.
  long long nCounter = std::max(nMinCounter, 0);
  do {
    ++nCounter;
    strName.Format(u"%s_%lld", strStem.GetString(), nCounter);
    strName += strExtension;
  } while (PathExists(Joined(szFolder, strName)));
  return strName;
}

BOOL IsFolderWritable(LPCWSTR szFolder) {
  if (!szFolder || !PathExists(szFolder)) return FALSE;
  CString strProbe = Joined(szFolder, MakeDatedFileName(szFolder, u".txt", u"", -1, -1));
  HANDLE hFile = CreateFileW(strProbe, GENERIC_READ, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) return FALSE;
  CloseHandle(hFile);
  DeleteFileW(strProbe);
  return TRUE;
}

BOOL IsMirrorProgramPresent() {
  return PathExists(GetProgramFolder() + u"TXVendaloMirror");
}

// What the user may still write there, on any kind of volume: a USB stick or a network home holds
// recordings as well as a fixed disk does.
ULONGLONG GetFreeDiskSpace(LPCWSTR szPath) {
  if (GetLogicalDrives() == 0 || !szPath) return 0;
  ULARGE_INTEGER freeToCaller, total, totalFree;
  if (!GetDiskFreeSpaceExW(szPath, &freeToCaller, &total, &totalFree)) return 0;
  return freeToCaller.QuadPart;
}

const CPathMacroExpander::Macro CPathMacroExpander::s_macros[5] = {
    {u"$KVSharedFiles", u""}, {u"$InstallPath", u""},  {u"$Windows", u""},
    {u"$System", u""},        {u"$ProgramFiles", u""},
};

void CPathMacroExpander::ExpandSharedFilesMacro(CString& strPath) const {
  for (const Macro& macro : s_macros) {
    if (strPath.Find(macro.szName) == -1) continue;
    strPath.Replace(macro.szName, macro.szValue);
    WCHAR szCanonical[MAX_PATH] = {};
    if (PathCanonicalizeW(szCanonical, strPath)) strPath = szCanonical;
  }
}
