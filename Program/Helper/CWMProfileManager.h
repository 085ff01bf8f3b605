// Loads every Windows Media profile file of the program's profile folder and describes each
// profile and its streams in plain records, with display names for the codecs.
#pragma once

#include "Program/Helper/WMProfileInfo.h"
#include "platform/base/base.h"

// Reads a file whole, as UTF-16 text followed by a 16-bit 0 (an odd last byte is dropped). The
// caller frees the text with delete[].
HRESULT ReadTextFile(LPCWSTR szPath, WCHAR** ppText);
HRESULT ReadStreamInfo(IWMStreamConfig* pConfig, WMStreamInfo* pInfo);
// The display name of the stream's codec (new text for the caller, or null for an unknown audio tag).
HRESULT GetAudioCodecName(IWMStreamConfig* pConfig, WCHAR** ppName);
HRESULT GetVideoCodecName(IWMStreamConfig* pConfig, WCHAR** ppName);

class CWMProfileManager {
 public:
  static constexpr int kMaxProfiles = 300;

  // bSkipPal: skip files whose names contain "-PAL" (else "-NTSC").
  explicit CWMProfileManager(BOOL bSkipPal);
  virtual ~CWMProfileManager();

  HRESULT LoadProfileFolder();
  HRESULT LoadProfileFile(LPCWSTR szPath);
  HRESULT ReadProfileInfo(WMProfileInfo* pInfo);
  int GetCount() const { return m_nCount; }
  // A new deep copy of record nIndex for the caller; ERROR_INVALID_INDEX past the end.
  LONG GetProfileInfo(int nIndex, WMProfileInfo** ppInfo);
  LONG CloneProfileInfo(WMProfileInfo* pTarget, const WMProfileInfo* pSource);
  static LONG FreeProfileInfo(WMProfileInfo** ppInfo);
  LONG RemoveProfile(int nIndex);
  void SetFolder(LPCWSTR szFolder) { m_strFolder = szFolder; }

 private:
  IWMProfileManager* m_pManager;
  IWMProfileManager2* m_pManager2;
  CString m_strFolder;
  CString m_strSkipMarker;
  WMProfileInfo* m_pProfiles[kMaxProfiles];
  int m_nCount;
};
