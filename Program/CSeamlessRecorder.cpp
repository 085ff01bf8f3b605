/*
 * Starts and stops the engine's seamless recording and keeps the host window's two timers in step
 * with it. A start runs PrepareRecord and then the engine; only when the engine accepts are the
 * recording flag, the timers and the start time set. A stop lowers the flag first and clears the
 * timers whatever the engine answers.
 */
#include "Program/CSeamlessRecorder.h"

#include "Interfaces/IKVFxRec.h"
#include "Program/CFxRecWrapper.h"
#include "Program/CSettingSheetDlg.h"
#include "Program/Common/RegSetting.h"
#include "platform/mfc/wnd.h"

CSeamlessRecorder::~CSeamlessRecorder() {
  CWnd* pWnd = __HostWnd();
  if (pWnd && pWnd->GetSafeHwnd()) {
    if (m_nLimitTimer) pWnd->KillTimer(kLimitTimer);
    if (m_nElapsedTimer) pWnd->KillTimer(kElapsedTimer);
  }
}

HRESULT CSeamlessRecorder::StartCapture(DWORD dwRecordFlags) {
  if (!PrepareRecord()) return E_FAIL;
  IKVFxRec* pEngine = m_pFxRecWrapper->GetEngine();
  const HRESULT hr = pEngine ? pEngine->StartSeamlessRecord(dwRecordFlags) : E_FAIL;
  if (FAILED(hr)) {
    if (!m_recordedFiles.empty()) m_recordedFiles.pop_back();
    __TellStartFailure(hr, m_pSettings->GetCaptureFolder(FALSE));
    return E_FAIL;
  }
  m_pFxRecWrapper->SetRecording(TRUE);
  DWORD dwLimit = 1;
  // The limit is on by default: only a stored 0 leaves the timer out.
  GetRegSettingDWORD(&dwLimit, u"RecordTo10Mins", 1);
  if (CWnd* pWnd = __HostWnd()) {
    if (dwLimit != 0) m_nLimitTimer = pWnd->SetTimer(kLimitTimer, kLimitTimerMs);
    m_nElapsedTimer = pWnd->SetTimer(kElapsedTimer, kElapsedTimerMs);
  }
  m_tStart = time(nullptr);
  return S_OK;
}

HRESULT CSeamlessRecorder::StopCapture() {
  m_pFxRecWrapper->SetRecording(FALSE);
  IKVFxRec* pEngine = m_pFxRecWrapper->GetEngine();
  const HRESULT hr = pEngine ? pEngine->StopSeamlessRecord() : E_FAIL;
  CWnd* pWnd = __HostWnd();
  if (pWnd && pWnd->GetSafeHwnd()) {
    if (m_nLimitTimer) pWnd->KillTimer(kLimitTimer);
    if (m_nElapsedTimer) pWnd->KillTimer(kElapsedTimer);
  }
  // Zeroed even without a window, so that the destructor does not kill the timers again.
  m_nLimitTimer = 0;
  m_nElapsedTimer = 0;
  return hr;
}
