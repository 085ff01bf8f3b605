// The language layer: chooses the user-interface language among those its files list, and names
// that language's resource library and its localised files.
#pragma once

#include "platform/base/types.h"

// Texts are buffers of MAX_PATH (260) characters.
class IMUITransfer {
 public:
  virtual ~IMUITransfer() {}
  virtual int GetLanguageCount() = 0;
  // The three-letter code of the current language ("ENU").
  virtual HRESULT GetLanguageCode(WCHAR* szCode) = 0;
  // The display name and the code of language nIndex.
  virtual HRESULT GetLanguage(int nIndex, WCHAR* szName, WCHAR* szValue) = 0;
  // Makes the language of that display name or code the current one.
  virtual HRESULT SelectLanguage(LPCWSTR szName) = 0;
  // The full path of the current language's resource library.
  virtual HRESULT GetResourceLibraryPath(WCHAR* szPath) = 0;
  // The code in the form newer systems use ("en-US").
  virtual HRESULT GetLocaleLanguageCode(WCHAR* szCode) = 0;
  virtual int GetEntryCount() = 0;
  // Named entry nIndex of the current language: its name and its full path.
  virtual HRESULT GetEntry(int nIndex, WCHAR* szName, WCHAR* szPath) = 0;
};

// Mode 1 takes the system's language and answers none when the files do not list it; mode 0
// starts without a current language.
using PFN_GetMUITransfer = IMUITransfer* (*)(LPCWSTR szResourceXml, LPCWSTR szReferenceXml,
                                             LPCWSTR szStartMenuXml, int nMode, BOOL bVista);
using PFN_ReleaseMUITransfer = void (*)(IMUITransfer* pTransfer);
