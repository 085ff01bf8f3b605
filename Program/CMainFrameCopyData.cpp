// What other processes ask of the main window by copy-data: the virtual camera filter's hand-over
// to IM mode and its quit, and the effect-pack extractor's reports; and the import command that
// starts the extractor.
#include <cwchar>

#include "Interfaces/ExtractorCopyData.h"
#include "Interfaces/WCSShareMemory.h"
#include "Program/CBrowseEffectDlg.h"
#include "Program/CMainFrame.h"
#include "Program/CStandAloneMode.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Resource.h"
#include "platform/kernel/process.h"
#include "platform/kernel/sync.h"
#include "platform/shell/execute.h"
#include "platform/shell/folders.h"
#include "platform/shell/path.h"
#include "platform/user/messages.h"

namespace {

constexpr UINT kPackTitle = 357;
constexpr UINT kPackExtension = 623;
constexpr UINT kPackDescription = 624;
constexpr UINT kNotAPack = 736;
constexpr UINT kPackFailed = 737;
constexpr WCHAR kExtractorSubPath[] = u"/Korvane/Shared Files/Pellicant";

// A copy of the filter's record, or FALSE when it is not one: another size, or a name that does
// not end inside its field.
BOOL ReadHandOverRecord(const COPYDATASTRUCT* pData, WCSHandOverRecord* pRecord) {
  if (pData->cbData != sizeof(WCSHandOverRecord) || !pData->lpData) return FALSE;
  std::memcpy(pRecord, pData->lpData, sizeof *pRecord);
  auto terminated = [](const WCHAR* szField) {
    for (int i = 0; i < MAX_PATH; ++i) {
      if (szField[i] == 0) return TRUE;
    }
    return FALSE;
  };
  return terminated(pRecord->szInfoFilePath) && terminated(pRecord->szInstanceName);
}

// The extractor's folder: a non-empty UTF-16 string ending inside the data.
BOOL ReadReportedFolder(const COPYDATASTRUCT* pData, CString* pstrFolder) {
  if (!pData->lpData || pData->cbData < 2 * sizeof(WCHAR) || pData->cbData % sizeof(WCHAR)) return FALSE;
  const auto* szText = static_cast<const WCHAR*>(pData->lpData);
  const size_t nChars = pData->cbData / sizeof(WCHAR);
  size_t nLength = 0;
  while (nLength < nChars && szText[nLength] != 0) ++nLength;
  if (nLength == 0 || nLength == nChars) return FALSE;
  *pstrFolder = CString(szText, static_cast<int>(nLength));
  return TRUE;
}

}  // namespace

BOOL CMainFrame::OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct) {
  if (!pCopyDataStruct) return FALSE;
  switch (pCopyDataStruct->dwData) {
    case CHANGETOIMMODE:
      return __OnChangeToIMMode(pCopyDataStruct);
    case QUITMSG:
      return __OnQuitIMMode(pCopyDataStruct);
    case COPYDATA_EXTRACTOR_OP_SUCCESS:
    case COPYDATA_EXTRACTOR_OP_FAIL:
      return __OnExtractorReport(pCopyDataStruct);
    default:
      return CFrameWnd::OnCopyData(pWnd, pCopyDataStruct);
  }
}

BOOL CMainFrame::__AcceptInstance(const CString& strInstance) {
  if (m_strBoundInstance.IsEmpty()) {
    m_strBoundInstance = strInstance;
    DumpMsgW(u"InstanceName:%s\n", m_strBoundInstance.GetString());
  }
  return m_strBoundInstance == strInstance;
}

void CMainFrame::ReleaseBoundInstance() {
  if (!m_strBoundInstance.IsEmpty()) DumpMsgW(u"Release InstanceName:%s\n", m_strBoundInstance.GetString());
  m_strBoundInstance.Empty();
  if (m_hBoundProcess) CloseHandle(m_hBoundProcess);
  m_hBoundProcess = nullptr;
}

void CMainFrame::CheckBoundProcess() {
  if (!m_hBoundProcess || WaitForSingleObject(m_hBoundProcess, 0) != WAIT_OBJECT_0) return;
  DumpMsgW(u"The video chat of %s ended without QUITMSG\n", m_strBoundInstance.GetString());
  __QuitIMMode();
}

void CMainFrame::__AbortRunningSwitch() {
  if (m_bAbortRequested) {
    MSG msg;
    ::PeekMessageW(&msg, GetSafeHwnd(), WM_CHANGE_MODE, WM_CHANGE_MODE, PM_REMOVE);
    if (m_nWaitSwitchTimer) {
      DumpMsgW(u"kill waiting mode:%d\n", m_nWaitingMode);
      KillTimer(kTimerWaitSwitch);
      m_nWaitSwitchTimer = 0;
      m_nWaitingMode = kModeNone;
    }
  } else if (m_bSwitching) {
    RequestAbort();
  }
}

BOOL CMainFrame::__OnChangeToIMMode(const COPYDATASTRUCT* pData) {
  WCSHandOverRecord record;
  // Opened while the sender waits for the answer, so the id cannot yet name another process; a
  // sender already gone is refused like a record that cannot be read, binding nothing.
  const DWORD dwSender = tx::SendingProcessId();
  HANDLE hSender = dwSender ? OpenProcess(SYNCHRONIZE, FALSE, dwSender) : nullptr;
  if (m_bBusy || (dwSender && !hSender) || !ReadHandOverRecord(pData, &record) ||
      !__AcceptInstance(CString(record.szInstanceName))) {
    if (hSender) CloseHandle(hSender);
    DumpMsgW(u"Reject OnCopyData::CHANGETOIMMODE\n");
    return FALSE;
  }
  if (m_hBoundProcess) CloseHandle(m_hBoundProcess);
  m_hBoundProcess = hSender;
  m_strIMInfoPath = record.szInfoFilePath;
  DumpMsgW(u"OnReceivingSourceFilterMsg iniPath:%s\n", m_strIMInfoPath.GetString());
  __AbortRunningSwitch();
  // The filter opens the camera only once the program has let go of it.
  if (IsStandAloneMode(m_eCurMode) && m_pStandAloneModeInstance) m_pStandAloneModeInstance->StopPreview();
  PostMessage(WM_CHANGE_MODE, 0, kModeIMTwoRows);
  return TRUE;
}

BOOL CMainFrame::__IsIMSwitchPending() {
  if (m_nWaitSwitchTimer && IsIMMode(m_nWaitingMode)) return TRUE;
  MSG msg;
  return ::PeekMessageW(&msg, GetSafeHwnd(), WM_CHANGE_MODE, WM_CHANGE_MODE, PM_NOREMOVE) &&
         IsIMMode(static_cast<int>(msg.lParam));
}

BOOL CMainFrame::__OnQuitIMMode(const COPYDATASTRUCT* pData) {
  // A filter that lets go before its hand-over has been carried out is heard too: otherwise the
  // program would go on into IM mode with a channel that nobody serves.
  if (!IsIMMode(m_eCurMode) && !__IsIMSwitchPending()) return FALSE;
  WCSHandOverRecord record;
  if (!ReadHandOverRecord(pData, &record) || !__AcceptInstance(CString(record.szInstanceName))) {
    DumpMsgW(u"Reject OnCopyData::QUITMSG\n");
    return FALSE;
  }
  DumpMsgW(u"CMainFrame::OnCopyData::QUITMSG\n");
  __QuitIMMode();
  return TRUE;
}

void CMainFrame::__QuitIMMode() {
  __AbortRunningSwitch();
  ReleaseBoundInstance();
  PostMessage(WM_CHANGE_MODE, 0, kModeStandAloneSmall);
}

BOOL CMainFrame::__OnExtractorReport(const COPYDATASTRUCT* pData) {
  if (m_bQuitting || m_bIsDuringInitialize) {
    DumpMsgW(u"Drop copydata by <IsQuitting=%d / m_bIsDuringInitialize=%d>\n", m_bQuitting,
             m_bIsDuringInitialize);
    return FALSE;
  }
  if (pData->dwData == COPYDATA_EXTRACTOR_OP_FAIL) {
    DumpMsgW(u"OnCopyData COPYDATA_EXTRACTOR_OP_FAIL\n");
    // The report is taken: the extractor need not wait while the user reads the box.
    ::ReplyMessage(TRUE);
    SetForegroundWindow();
    MessageBoxId(kPackFailed, MB_OK, 0);
    return TRUE;
  }
  CString strFolder;
  if (!ReadReportedFolder(pData, &strFolder)) return FALSE;
  m_strExtractorPath = strFolder;
  DumpMsgW(u"OnCopyData COPYDATA_EXTRACTOR_OP_SUCCESS :%s\n", m_strExtractorPath.GetString());
  ::ReplyMessage(TRUE);
  SetForegroundWindow();
  ImportExtractedEffects(m_strExtractorPath);
  return TRUE;
}

void CMainFrame::ImportEffectPack() {
  const BOOL bStandAlone = IsStandAloneMode(m_eCurMode);
  if (bStandAlone) m_bBusy = TRUE;
  CString strExtension;
  CString strDescription;
  strExtension.LoadString(kPackExtension);
  strDescription.LoadString(kPackDescription);
  CString strFilter;
  strFilter.Format(u"%s (*.%s)|*.%s||", strDescription.GetString(), strExtension.GetString(),
                   strExtension.GetString());
  CBrowseEffectDlg dialog(IDD_BROWSE_EFFECT_PART, kPackTitle, IDS_BROWSE_EFFECT_TEXT, strFilter,
                          OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_EXPLORER);
  BeginModal();
  const INT_PTR nResult = dialog.DoModal();
  EndModal();
  if (nResult == IDOK) {
    const CString strPack = dialog.GetPathName();
    if (dialog.GetFileExt().CompareNoCase(u"dzp") != 0) {
      MessageBoxId(kNotAPack, MB_OK, 0);
    } else {
      WCHAR szCommon[MAX_PATH] = {};
      if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES_COMMON, nullptr, 0, szCommon))) {
        CString strExtractor = CString(szCommon);
        strExtractor.TrimRight(u'/');
        strExtractor += kExtractorSubPath;
        if (PathFileExistsW(strExtractor)) {
          // Quoted so that any file name, quotes included, arrives as the one argument it is.
          const CString strArgument(tx::QuoteArgument(strPack.str()));
          const auto nStarted = reinterpret_cast<INT_PTR>(
              ShellExecuteW(GetSafeHwnd(), u"Open", strExtractor, strArgument, u"", SW_SHOWNORMAL));
          if (nStarted <= 32) DumpMsgW(u"The extractor did not start: %d\n", static_cast<int>(nStarted));
        }
      }
    }
  }
  if (bStandAlone) m_bBusy = FALSE;
}
