// One recording at a time of the stand-alone mode: it names the WMV file in the capture folder,
// fills the encoder profile from the chosen quality, blocks the session's end while it records,
// and lists the files of the recording (one per split part).
#pragma once

#include <ctime>
#include <vector>

#include "platform/base/base.h"

class CSettingSheetDlg;
class CWMProfileCache;
class CWnd;
class IModeHost;
namespace txapp {
class CFxRecWrapper;
}

class CRecorderBase {
 public:
  static constexpr UINT_PTR kLimitTimer = 7;
  static constexpr UINT kLimitTimerMs = 600000;
  static constexpr UINT_PTR kElapsedTimer = 13;
  static constexpr UINT kElapsedTimerMs = 1000;

  CRecorderBase(txapp::CFxRecWrapper* pWrapper, IModeHost* pHost, CSettingSheetDlg* pSettings);
  virtual ~CRecorderBase();
  CRecorderBase(const CRecorderBase&) = delete;
  CRecorderBase& operator=(const CRecorderBase&) = delete;

  // Hands the recording's files over and stops; 1 when nothing records.
  virtual int StopRecord(std::vector<CString>& files);
  virtual BOOL PrepareRecord();
  virtual HRESULT StartCapture(DWORD dwRecordFlags) = 0;
  virtual HRESULT StopCapture();

  // Only while the engine previews.
  HRESULT StartRecord();
  void AddRecordedFile(const WCHAR* szPath);
  const std::vector<CString>& GetRecordedFiles() const { return m_recordedFiles; }
  time_t GetStartTime() const { return m_tStart; }
  CWMProfileCache* GetProfileCache() const { return m_pProfileCache; }

 protected:
  // The host's window, where the timers go; null without a host.
  CWnd* __HostWnd() const;
  // Tells the user why the engine client or the engine refused the recording's file in that folder.
  void __TellStartFailure(HRESULT hr, const CString& strFolder);
  // A recording that does not start: its cause (a string formatted with the argument) and, for a
  // cause of the folder, where to choose another.
  void __TellNotStarted(UINT nCause, LPCWSTR szArgument, BOOL bChooseFolder);

  CWMProfileCache* m_pProfileCache;
  txapp::CFxRecWrapper* m_pFxRecWrapper;
  CSettingSheetDlg* m_pSettings;
  IModeHost* m_pHost;
  std::vector<CString> m_recordedFiles;
  time_t m_tStart = 0;
  UINT_PTR m_nElapsedTimer = 0;
  UINT_PTR m_nLimitTimer = 0;
};
