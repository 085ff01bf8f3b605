// Loads the effects host library that lies beside the filter's module and finds its two exports.
#pragma once

#include "Interfaces/IOmbrelHost.h"
#include "platform/base/base.h"

class CKVOmbrelLoader {
 public:
  CKVOmbrelLoader();
  virtual ~CKVOmbrelLoader();
  CKVOmbrelLoader(const CKVOmbrelLoader&) = delete;
  CKVOmbrelLoader& operator=(const CKVOmbrelLoader&) = delete;

  // Frees a library already loaded, loads this one; true only when both exports were found.
  virtual bool Load(LPCWSTR szPath);
  // Appends the folder to the program search path (the "Path" variable), when the folder exists and
  // the result fits 16,383 characters.
  static bool AddFolderToPath(LPCWSTR szFolder);
  // The folder of the module that holds this code, with a trailing separator.
  static CString GetOwnModuleFolder();

  HMODULE m_hModule;
  PFN_GetOmbrelHost m_pfnGetHost;
  PFN_ReleaseOmbrelHost m_pfnReleaseHost;
  BYTE m_bLibraryExists;
  WCHAR m_szLibraryPath[260];
};
