// The main window's snapshot and recording commands, its capture buttons and effect tabs.
#include <algorithm>

#include "Program/CFxRecWrapper.h"
#include "Program/CIMMode.h"
#include "Program/CMainFrame.h"
#include "Program/CNumberedFileItem.h"
#include "Program/CProgramLock.h"
#include "Program/CSettingSheetDlg.h"
#include "Program/CStandAloneMode.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Common/PathAux.h"
#include "Program/Component/CTextStatic.h"
#include "Program/Component/CTrayIcon.h"
#include "Program/Component/IListView.h"
#include "Program/Definition/Definition.h"
#include "Program/Resource.h"
#include "outside/CtrlFactory/CtrlFactory.h"
#include "outside/UILayoutMgr/UILayoutMgr.h"
#include "platform/kernel/clock.h"
#include "platform/mfc/mfc_time.h"
#include "platform/shell/path.h"
#include "platform/user/messages.h"

namespace {

constexpr UINT kStillModeSnapshot = 1272;
constexpr UINT kStillModeRecord = 1271;
constexpr UINT kLowDiskSnapshot = 1257;
constexpr UINT kLowDiskRecording = 1259;
constexpr UINT kCaptureButtons[] = {IDC_BUTTON_SNAPSHOT, IDC_BUTTON_BURST, IDC_BUTTON_CAPTURE,
                                    IDC_BUTTON_FREE_HAND_DRAW_OPEN, IDC_BUTTON_SET};
constexpr UINT kTabButtons[] = {IDC_BUTTON_TAB_AVATAR, IDC_BUTTON_TAB_FRAME, IDC_BUTTON_TAB_EFFECT,
                                IDC_BUTTON_TAB_DISTORTION, IDC_BUTTON_TAB_ONHOLDPIC};

}  // namespace

// ---- Effect tabs ----

void CMainFrame::__RunSelectedTab() {
  static constexpr UINT kOrder[] = {IDC_BUTTON_TAB_EFFECT, IDC_BUTTON_TAB_DISTORTION, IDC_BUTTON_TAB_AVATAR};
  for (UINT nId : kOrder) {
    if (CGButton* pTab = GetButton(nId); pTab && pTab->GetCheck()) {
      OnTabButton(nId);
      return;
    }
  }
  OnTabButton(IDC_BUTTON_TAB_FRAME);
}

BOOL CMainFrame::IsOnHoldTabSelected() const {
  const CGButton* pTab = GetButton(IDC_BUTTON_TAB_ONHOLDPIC);
  return pTab && pTab->GetCheck();
}

void CMainFrame::OnTabButton(UINT nId) {
  if (nId == IDC_BUTTON_TAB_AVATAR) LoadAvatarModels(TRUE);
  for (UINT nTab : kTabButtons) {
    if (CGButton* pTab = GetButton(nTab)) pTab->SetCheck(nTab == nId ? 1 : 0);
  }
  static constexpr struct {
    UINT nTab;
    int nList;
  } kTabLists[] = {{IDC_BUTTON_TAB_AVATAR, kListAvatar},
                   {IDC_BUTTON_TAB_FRAME, kListFrame},
                   {IDC_BUTTON_TAB_EFFECT, kListEffect},
                   {IDC_BUTTON_TAB_DISTORTION, kListDistortion},
                   {IDC_BUTTON_TAB_ONHOLDPIC, kListOnHold}};
  // The on-hold list shares the effect lists' place: left shown, it would cover the one chosen.
  for (const auto& tab : kTabLists) {
    ShowList(tab.nList, tab.nTab == nId);
  }
  // The forms with the on-hold tab go back to their plain forms for an effect tab.
  if (IsIMMode(m_eCurMode)) RelayoutIM(GetIMLayoutAfterCommand(nId, m_eCurMode));
}

// ---- Capture buttons ----

void CMainFrame::EnableCaptureButtons() {
  for (UINT nId : kCaptureButtons) __EnableControl(nId, TRUE);
}

void CMainFrame::DisableCaptureButtons() {
  for (UINT nId : kCaptureButtons) __EnableControl(nId, FALSE);
}

void CMainFrame::DisableCaptureButtonsKeepBrowse() {
  DisableCaptureButtons();
  if (m_pSettingSheet && m_pSettingSheet->HasDevices() && !m_bSwitching) __EnableControl(IDC_BUTTON_SET, TRUE);
}

void CMainFrame::SetRecordButtonsIdle() {
  __ShowControl(IDC_BUTTON_CAPTURE, TRUE);
  __EnableControl(IDC_BUTTON_CAPTURE, TRUE);
  __ShowControl(IDC_BUTTON_STOP_CAPTURE, FALSE);
  __EnableControl(IDC_BUTTON_STOP_CAPTURE, FALSE);
  __EnableControl(IDC_BUTTON_SNAPSHOT, TRUE);
  __EnableControl(IDC_BUTTON_BURST, TRUE);
  __EnableControl(IDC_BUTTON_SET, TRUE);
}

void CMainFrame::__GiveCaptureButtonsBack() {
  if (!IsStandAloneMode(m_eCurMode) || m_bSwitching || m_bRecording) return;
  m_bBusy = FALSE;
  SetRecordButtonsIdle();
  if (m_pSettingSheet && m_pSettingSheet->HasCaptureDevice()) {
    EnableCaptureButtons();
  } else {
    DisableCaptureButtonsKeepBrowse();
  }
}

void CMainFrame::SetRecordButtonsRecording() {
  __ShowControl(IDC_BUTTON_CAPTURE, FALSE);
  __EnableControl(IDC_BUTTON_CAPTURE, FALSE);
  __ShowControl(IDC_BUTTON_STOP_CAPTURE, TRUE);
  __EnableControl(IDC_BUTTON_STOP_CAPTURE, FALSE);
  __EnableControl(IDC_BUTTON_SNAPSHOT, FALSE);
  __EnableControl(IDC_BUTTON_BURST, FALSE);
  __EnableControl(IDC_BUTTON_SET, FALSE);
}

// ---- Snapshot ----

void CMainFrame::OnSnapshotButton() {
  if (m_bSnapshotKindBurst && IsStandAloneMode(m_eCurMode)) {
    OnBurstButton();
    return;
  }
  if (m_pSettingSheet->GetStillModeFlag()) {
    MessageBoxId(kStillModeSnapshot, MB_OK, 0);
    return;
  }
  if (__CountDownGate(&CMainFrame::OnSnapshotButton, FALSE)) return;
  ShowWaitCursor();
  const CString strFolder = m_pSettingSheet->GetCaptureFolder(FALSE);
  if (GetFreeDiskSpace(strFolder) < kMinimumFreeSpace) {
    __GiveCaptureButtonsBack();
    MessageBoxId(kLowDiskSnapshot, MB_OK, 0);
  } else {
    TakeSnapshot();
  }
  ShowArrowCursor();
}

BOOL CMainFrame::TakeSnapshot() {
  const CString strFolder = m_pSettingSheet->GetCaptureFolder(TRUE);
  const BOOL bIM = IsIMMode(m_eCurMode);
  CModeBase* pMode = bIM ? static_cast<CModeBase*>(m_pIMModeInstance)
                         : static_cast<CModeBase*>(m_pStandAloneModeInstance);
  if (strFolder.IsEmpty() || m_bSwitching || !m_pSettingSheet->HasCaptureDevice() || !pMode) {
    // The folder's check told the user already; asked again, each shot of a burst would.
    if (strFolder.IsEmpty()) m_nBurstRemaining = 0;
    // No timer 3 comes for a shot not taken: the count-down's or the burst's hold ends here.
    if (m_nBurstRemaining <= 0) __GiveCaptureButtonsBack();
    return FALSE;
  }
  pMode->PlaySnapshotSound();
  // Above the numbers of every listed snapshot, so that a name is never taken again.
  int nDate = -1, nCounter = -1;
  CNumberedFileItem::GetPhotoNumbers(&nDate, &nCounter);
  CString strPath = strFolder;
  AppendPath(strPath, MakeDatedFileName(strFolder, u".jpg", GetModeName(2), nDate, nCounter));
  DumpMsgW(u"SnapShotPath:%s\n", strPath.GetString());
  DisableCaptureButtons();
  // The filter writes the picture in the video chat's process; its answer or timer 3 gives the
  // buttons back.
  if (bIM) return SUCCEEDED(m_pIMModeInstance->TakeSnapshot(strPath));
  m_bBusy = TRUE;
  HRESULT hr = E_FAIL;
  {
    CProgramLockScope lock(CProgramLock::CaptureLock());
    hr = m_pStandAloneModeInstance->TakeSnapshot(strPath);
  }
  if (hr == 0) {
    AddNewCapturedFile(strPath);
    return TRUE;
  }
  return hr == 1;
}

LRESULT CMainFrame::OnStillSaved(WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  // The path belongs to the engine client's still callback: it is copied before the callback goes.
  const auto* pPath = reinterpret_cast<const CString*>(lParam);
  const CString strPath = pPath ? *pPath : CString();
  if (m_pFxRecWrapper) m_pFxRecWrapper->UnadviseStillCallback();
  if (!strPath.IsEmpty() && PathFileExistsW(strPath)) AddNewCapturedFile(strPath);
  return 0;
}

// ---- Recording ----

void CMainFrame::StartRecord() {
  if (m_pSettingSheet->GetStillModeFlag()) {
    MessageBoxId(kStillModeRecord, MB_OK, 0);
    return;
  }
  if (__CountDownGate(&CMainFrame::StartRecord, TRUE)) return;
  // The count-down showed the stop button for the recording to come: a start that fails gives
  // the buttons back.
  if (m_bSwitching || !m_pSettingSheet->HasCaptureDevice() || !m_pStandAloneModeInstance) {
    __GiveCaptureButtonsBack();
    return;
  }
  m_bBusy = TRUE;
  const HRESULT hr = m_pStandAloneModeInstance->StartRecord();
  DumpMsgW(u"StartRecord:%x \n", static_cast<unsigned>(hr));
  if (FAILED(hr)) {
    m_bBusy = FALSE;
    __GiveCaptureButtonsBack();
    return;
  }
  CRecorderBase* pRecorder = m_pStandAloneModeInstance->GetActiveRecorder();
  m_tRecordStart = pRecorder ? pRecorder->GetStartTime() : time(nullptr);
  if (m_pElapsedLabel) {
    m_pElapsedLabel->SetText(GetElapsedText());
    m_pElapsedLabel->ShowWindow(SW_SHOW);
  }
  m_bRecording = TRUE;
  Sleep(100);
  SetRecordButtonsRecording();
  __EnableControl(IDC_BUTTON_STOP_CAPTURE, TRUE);
}

void CMainFrame::StopRecordCommand() {
  __StopRecord(TRUE, TRUE);
}

BOOL CMainFrame::__StopRecord(BOOL bKeepPreview, BOOL bAddFiles) {
  if (!m_pStandAloneModeInstance) return FALSE;
  DumpMsgW(u"CMainFrame::__StopRecord : Before m_pStandAloneModeInstance->StopRecord()\n");
  std::vector<CString> files;
  const int nResult = m_pStandAloneModeInstance->StopRecord(files);
  DumpMsgW(u"CMainFrame::__StopRecord : After m_pStandAloneModeInstance->StopRecord() %x\n",
           static_cast<unsigned>(nResult));
  const BOOL bStopped = SUCCEEDED(static_cast<HRESULT>(nResult));
  if (bStopped) {
    if (!bKeepPreview) m_pStandAloneModeInstance->StopPreview();
    m_bRecording = FALSE;
    m_bBusy = FALSE;
    SetRecordButtonsIdle();
    if (bAddFiles) AddNewCapturedFiles(files);
  }
  if (m_pElapsedLabel) {
    m_pElapsedLabel->ShowWindow(SW_HIDE);
    m_pElapsedLabel->SetText(u"00:00:00");
  }
  return bStopped;
}

LRESULT CMainFrame::OnFileSplit(WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  CRecorderBase* pRecorder = m_pStandAloneModeInstance ? m_pStandAloneModeInstance->GetActiveRecorder() : nullptr;
  if (pRecorder && wParam) pRecorder->AddRecordedFile(reinterpret_cast<const WCHAR*>(wParam));
  return 0;
}

LRESULT CMainFrame::OnLowDiskSpace(WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  (void)lParam;
  // The engine tells from its own timer; the stop runs after the engine's handler returned.
  if (m_bRecording) PostMessage(WM_LOW_DISK_STOP_RECORD);
  return 0;
}

// wParam names the message shown; 0 is the low-disk one.
LRESULT CMainFrame::OnLowDiskStopRecord(WPARAM wParam, LPARAM) {
  __StopRecord(TRUE, TRUE);
  MessageBoxId(wParam ? static_cast<UINT>(wParam) : kLowDiskRecording, MB_OK, 0);
  return 0;
}
