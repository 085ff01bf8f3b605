// Program, work and temporary folders, path helpers, dated file names and free disk space.
#pragma once

#include "platform/base/base.h"

const CString& GetProgramFolder();
const CString& GetTempFolder();
const CString& GetMyDocumentsFolder();
const CString& GetDefaultWorkFolder();
const CString& GetSilentWavePath();
const CString& GetFileSharingTempFolder();
const CString& GetPptSplitFolder();
const CString& GetDiskMemoryFilePath();
const CString& GetOnHoldPicsFolder();
const CString& GetEmotionEffectsFolder();
const CString& GetFrameEffectsFolder();
CString GetDevicePIDIniPath();
CString GetMirrorProgramPath();

void AppendPath(CString& strPath, LPCWSTR szMore);
void GetFolderOfPath(LPCWSTR szPath, WCHAR* szFolder);
void ExtractFileName(LPCWSTR szPath, WCHAR* szName);
BOOL CreateFolderPath(LPCWSTR szPath);
BOOL DeleteFolderTree(LPCWSTR szFolder);
CString MakeDatedFileName(LPCWSTR szFolder, LPCWSTR szExtension, LPCWSTR szPrefix, int nMinNumber,
                          int nMinCounter);
BOOL IsFolderWritable(LPCWSTR szFolder);
BOOL IsMirrorProgramPresent();
ULONGLONG GetFreeDiskSpace(LPCWSTR szPath);

// Expands the path macros of definition files in place ("$KVSharedFiles", "$InstallPath",
// "$Windows", "$System", "$ProgramFiles"); their replacements are empty.
class CPathMacroExpander {
 public:
  void ExpandSharedFilesMacro(CString& strPath) const;

 private:
  struct Macro {
    WCHAR szName[50];
    WCHAR szValue[260];
  };
  static const Macro s_macros[5];
};
