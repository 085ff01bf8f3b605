/*
 * Starts and stops recordings to dated .wmv files and tells the user why one could not begin.
 * StartRecord checks the graph's state and picks sound or video only before handing over to
 * StartCapture; PrepareRecord turns the settings and a cached profile into the path and parameters
 * the wrapper records with. Paths gather in m_recordedFiles until StopRecord hands them to its
 * caller, and an empty list means there is nothing to stop. StartRecord and StopRecord hold the
 * capture lock throughout, so they cannot overlap.
 */
#include "Program/CRecorderBase.h"

#include "Interfaces/IKVFxRec.h"
#include "Program/CFxRecWrapper.h"
#include "Program/CNumberedFileItem.h"
#include "Program/CProgramLock.h"
#include "Program/CSettingSheetDlg.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Common/PathAux.h"
#include "Program/Common/RegSetting.h"
#include "Program/Definition/Definition.h"
#include "Program/Helper/CWMProfileCache.h"
#include "Program/IModeHost.h"
#include "platform/mfc/wnd.h"
#include "platform/user/desktop.h"

namespace {

constexpr int kStatePreviewing = 1;
constexpr UINT kShutdownReason = 743;
constexpr UINT kNoSpaceForRecording = 1261;
constexpr UINT kFolderNotWritable = 265;
constexpr UINT kFolderMissing = 266;
constexpr UINT kChooseAnotherFolder = 259;
constexpr UINT kCaptureSettings = 152;
constexpr UINT kPathTooLong = 1263;
constexpr UINT kRecordingNotStarted = 1267;
constexpr UINT kProfilesLoading = 1268;
constexpr UINT kQualityNotAvailable = 1269;
constexpr DWORD kRecordWithAudio = 1;
constexpr DWORD kRecordVideoOnly = 3;

}  // namespace

// The profile cache is created and deleted by this object; the wrapper, host and settings are
// borrowed and are not deleted here.
CRecorderBase::CRecorderBase(txapp::CFxRecWrapper* pWrapper, IModeHost* pHost, CSettingSheetDlg* pSettings)
    : m_pProfileCache(new CWMProfileCache),
      m_pFxRecWrapper(pWrapper),
      m_pSettings(pSettings),
      m_pHost(pHost) {}

CWnd* CRecorderBase::__HostWnd() const {
  return m_pHost ? m_pHost->GetHostWnd() : nullptr;
}

CRecorderBase::~CRecorderBase() {
  // The cache's table is released on a thread of its own; the object goes when that has started.
  m_pProfileCache->FreeAsync();
  delete m_pProfileCache;
}

HRESULT CRecorderBase::StartRecord() {
  CProgramLockScope lock(CProgramLock::CaptureLock());
  int nState = 0;
  const HRESULT hrState = m_pFxRecWrapper->GetCurrentState(&nState);
  // A failed query returns its own code, and a state other than previewing gives E_FAIL. Both
  // leave before the shutdown reason is set, so there is nothing to undo.
  if (FAILED(hrState) || nState != kStatePreviewing) return FAILED(hrState) ? hrState : E_FAIL;
  CString strReason;
  if (!strReason.LoadString(kShutdownReason)) strReason.Empty();
  if (m_pHost) ShutdownBlockReasonCreate(CWnd::HwndOf(__HostWnd()), strReason);
  if (m_pHost) m_pHost->ShowWaitCursor();
  BOOL bAudio = FALSE;
  GetCaptureWithAudio(&bAudio);
  // Without a microphone in the graph the writer would wait for sound forever and write nothing.
  int nMicrophone = -1;
  if (IKVFxRec* pEngine = m_pFxRecWrapper->GetEngine()) pEngine->GetCurrentAudioDevice(&nMicrophone);
  // The index stays at -1 when there is no engine or it reports no device, which turns a request
  // for sound into a video-only recording.
  if (nMicrophone < 0) bAudio = FALSE;
  const HRESULT hr = StartCapture(bAudio ? kRecordWithAudio : kRecordVideoOnly);
  if (m_pHost) m_pHost->ShowArrowCursor();
  // A start that failed does not keep the session from ending.
  if (FAILED(hr) && m_pHost) ShutdownBlockReasonDestroy(CWnd::HwndOf(__HostWnd()));
  return hr;
}

BOOL CRecorderBase::PrepareRecord() {
  const CString strFolder = m_pSettings->GetCaptureFolder(FALSE);
  if (strFolder.IsEmpty()) return FALSE;
  // The table is loaded on its own thread so that the interface never waits for it, and a table
  // that could not be made never is: a start before it is there is refused, and the user told.
  if (!m_pProfileCache->IsLoaded()) {
    __TellNotStarted(kProfilesLoading, u"", FALSE);
    return FALSE;
  }
  const DWORD dwQuality = m_pSettings->GetCaptureQuality();
  WMProfileCacheEntry* pEntry = nullptr;
  // The range test comes first so that GetProfile sees only indexes below the count: with 4
  // profiles, quality 3 is looked up and quality 4 is refused.
  if (dwQuality >= m_pProfileCache->GetCount() || FAILED(m_pProfileCache->GetProfile(dwQuality, &pEntry)) ||
      !pEntry || !pEntry->pInfo) {
    CString strSettings;
    strSettings.LoadString(kCaptureSettings);
    __TellNotStarted(kQualityNotAvailable, strSettings, FALSE);
    return FALSE;
  }
  const WMProfileInfo* pInfo = pEntry->pInfo;
  KVWMVDumpProfile profile = {};
  int nDate = -1, nCounter = -1;
  CNumberedFileItem::GetVideoNumbers(&nDate, &nCounter);
  CString strPath = strFolder;
  AppendPath(strPath, MakeDatedFileName(strFolder, u".wmv", GetModeName(1), nDate, nCounter));
  // MAX_PATH is 260 and counts the terminator, so a path of 259 characters passes and one of 260
  // is refused; the copy below takes the length plus one.
  if (strPath.GetLength() >= MAX_PATH) {
    __TellNotStarted(kPathTooLong, strFolder, TRUE);
    return FALSE;
  }
  std::copy_n(strPath.GetString(), strPath.GetLength() + 1, profile.wszOutputFileName);
  profile.dwProfileKind = 1;
  profile.dwProfileFlag = 1;
  UINT nWidth = 0;
  UINT nHeight = 0;
  m_pSettings->GetCurrentSize(&nWidth, &nHeight);
  profile.nOutputWidth = static_cast<int>(nWidth);
  profile.nOutputHeight = static_cast<int>(nHeight);
  // Only the first video entry is used. The profile was zeroed above, so a missing video or audio
  // part leaves its rates at 0.
  if (pInfo->wVideoCount > 0 && pInfo->pVideo) {
    profile.dwVBitrate = pInfo->pVideo[0].dwBitrate;
    profile.dwVFrameRate = pInfo->pVideo[0].dwFrameRate;
    profile.dwVQualityLevel = pInfo->pVideo[0].dwQuality;
  }
  if (pInfo->pAudio) {
    profile.dwABitrate = pInfo->pAudio->dwBitrate;
    profile.dwASampleRate = pInfo->pAudio->dwSampleRateOrWidth;
    profile.dwAChannels = pInfo->pAudio->dwChannelsOrHeight;
  }
  DumpMsgW(
      u"CRecorderBase::PrepareRecord : %s %dx%d video %u bps %u fps quality %u, audio %u bps %u Hz %u ch\n",
      strPath.GetString(), profile.nOutputWidth, profile.nOutputHeight, profile.dwVBitrate,
      profile.dwVFrameRate, profile.dwVQualityLevel, profile.dwABitrate, profile.dwASampleRate,
      profile.dwAChannels);
  m_recordedFiles.push_back(strPath);
  const HRESULT hr = m_pFxRecWrapper->StartRecord(&profile);
  if (FAILED(hr)) __TellStartFailure(hr, strFolder);
  // A file that was never started is no part of a recording: listing it would show a video
  // that does not exist.
  if (FAILED(hr)) m_recordedFiles.pop_back();
  return SUCCEEDED(hr);
}

// A full disk has a fixed text, while the other causes name the folder. Advice to choose another
// folder is added only where the folder itself is at fault: access denied or path not found.
void CRecorderBase::__TellStartFailure(HRESULT hr, const CString& strFolder) {
  if (hr == STG_E_MEDIUMFULL) {
    if (m_pHost) m_pHost->MessageBoxId(kNoSpaceForRecording, MB_OK, 0);
  } else if (hr == E_ACCESSDENIED) {
    __TellNotStarted(kFolderNotWritable, strFolder, TRUE);
  } else if (hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)) {
    __TellNotStarted(kFolderMissing, strFolder, TRUE);
  } else {
    __TellNotStarted(kRecordingNotStarted, strFolder, FALSE);
  }
}

void CRecorderBase::__TellNotStarted(UINT nCause, LPCWSTR szArgument, BOOL bChooseFolder) {
  if (!m_pHost) return;
  CString strFormat, strText;
  if (strFormat.LoadString(nCause)) strText.Format(strFormat, szArgument);
  // Where to choose another folder, as a snapshot's check of the folder says it.
  CString strSettings;
  // strFormat can be reused because strText is already built. If either string fails to load, the
  // advice is left out and the cause is shown alone.
  if (bChooseFolder && strFormat.LoadString(kChooseAnotherFolder) && strSettings.LoadString(kCaptureSettings)) {
    CString strChoose;
    strChoose.Format(strFormat, strSettings.GetString());
    strText += u"\n";
    strText += strChoose;
  }
  m_pHost->MessageBoxText(strText, MB_OK, 0);
}

int CRecorderBase::StopRecord(std::vector<CString>& files) {
  CProgramLockScope lock(CProgramLock::CaptureLock());
  // With nothing recorded, 1 is returned and the caller's list is left untouched. Otherwise the
  // result is the HRESULT of StopCapture.
  if (m_recordedFiles.empty()) return 1;
  // The list is handed over and emptied before the stop, so the caller gets the paths even if
  // stopping fails, and a second call finds nothing to stop.
  files = m_recordedFiles;
  m_recordedFiles.clear();
  if (m_pHost) m_pHost->ShowWaitCursor();
  const HRESULT hr = StopCapture();
  if (m_pHost) m_pHost->ShowArrowCursor();
  if (m_pHost) ShutdownBlockReasonDestroy(CWnd::HwndOf(__HostWnd()));
  return static_cast<int>(hr);
}

HRESULT CRecorderBase::StopCapture() {
  // The recording flag is cleared before the engine is looked up, so it drops even when there is
  // no engine and E_FAIL is returned.
  m_pFxRecWrapper->SetRecording(FALSE);
  IKVFxRec* pEngine = m_pFxRecWrapper->GetEngine();
  return pEngine ? pEngine->StopSeamlessRecord() : E_FAIL;
}

// Null and empty paths are ignored, since any entry would make StopRecord treat a recording as
// present.
void CRecorderBase::AddRecordedFile(const WCHAR* szPath) {
  if (szPath && szPath[0]) m_recordedFiles.emplace_back(szPath);
}
