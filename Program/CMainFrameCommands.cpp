// The main window's mode switch with its staged updates, its timers, and the snapshot and
// recording commands.
#include <algorithm>

#include "Program/CCountDown.h"
#include "Program/CFxRecWrapper.h"
#include "Program/CMainFrame.h"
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
#include "Program/UI_ModeDirector.h"
#include "Program/UI_StandAloneBuilder.h"
#include "outside/CtrlFactory/CtrlFactory.h"
#include "outside/UILayoutMgr/UILayoutMgr.h"
#include "platform/kernel/clock.h"
#include "platform/mfc/mfctime.h"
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
                                IDC_BUTTON_TAB_DISTORTION};

}  // namespace

// ---- Mode switching ----

void CMainFrame::EnableEffectButtons(BOOL bEnable) {
  for (UINT nId : kTabButtons) __EnableControl(nId, bEnable);
  __EnableControl(IDC_BUTTON_EMOTION_NORMAL_ICON, bEnable);
  __EnableControl(IDC_BUTTON_EMOTION_SMALL_ICON, bEnable);
  if (!IsIMMode(m_eCurMode)) {
    __EnableControl(IDC_BUTTON_LIST_NORMAL_ICON, bEnable);
    __EnableControl(IDC_BUTTON_LIST_SMALL_ICON, bEnable);
  }
}

void CMainFrame::EndAbandonedSwitch() {
  m_bSwitching = FALSE;
  EnableEffectButtons(TRUE);
  m_bAbortRequested = FALSE;
}

int CMainFrame::SwitchMode(int nTarget, LPCWSTR szInfoPath) {
  if (m_bAbortRequested) {
    EndAbandonedSwitch();
    return 3;
  }
  DumpMsgW(u"Start Switch to mode :%d\n", nTarget);
  if (IsStandAloneMode(nTarget) && nTarget == m_eCurMode) return 1;
  m_bSwitching = TRUE;
  EnableEffectButtons(FALSE);
  __SetListsBusy(TRUE);
  __StopThumbnailTimer();
  if (IsStandAloneMode(m_eCurMode) && m_pStandAloneModeInstance) m_pStandAloneModeInstance->StopPreview();
  LockWindowUpdate();
  if (!IsIMMode(nTarget)) {
    if (IsIMMode(m_eCurMode) || m_eCurMode == kModeNone)
      m_pSettingSheet->RefreshDeviceList(m_pFxRecWrapper, 1, 0);
    UINT nWidth = 0;
    UINT nHeight = 0;
    m_pSettingSheet->GetCurrentSize(&nWidth, &nHeight);
    if (nWidth < 640 && nHeight < 480) m_pSettingSheet->ChangeVideoSize(640, 480);
    m_eCurMode = IsHighResolutionScreen() ? kModeStandAloneLarge : kModeStandAloneSmall;
    DumpMsgW(u"UI_ModeDirector.Build - Begin");
    UI_ModeDirector director(this);
    UI_StandAloneBuilder builder(this, m_eCurMode == kModeStandAloneLarge);
    const int nBuilt = director.Build(&builder, nullptr);
    DumpMsgW(u"UI_ModeDirector.Build - End");
    if (nBuilt == UI_ModeDirector::kAbandoned) {
      ::LockWindowUpdate(nullptr);
      return 3;
    }
    if (m_pStandAloneModeInstance) m_pStandAloneModeInstance->ShowPreviewWindow(SW_SHOW);
  } else {
    // The IM layouts come with the IM mode; until then an IM request ends in stand-alone mode.
    ::LockWindowUpdate(nullptr);
    m_bSwitching = FALSE;
    return SwitchMode(kModeStandAloneSmall, nullptr);
  }
  if (m_pUILayoutMgr) m_pUILayoutMgr->RefreshLayout(&m_rcLayout, nullptr, nullptr, nullptr, nullptr, 0);
  if (m_pCtrlFactory) m_pCtrlFactory->MoveCtrl(m_rcLayout, m_eCurMode, 0);
  if (m_bAbortRequested) {
    ::LockWindowUpdate(nullptr);
    EndAbandonedSwitch();
    return 3;
  }
  PostMessage(WM_UI_DEPENDENT_UPDATE);
  return 2;
}

LRESULT CMainFrame::OnChangeMode(WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  DumpMsgW(u"WM_CHANGE_MODE\n");
  if (m_pSettingSheet) m_pSettingSheet->EnableAllControls();
  if (m_bAbortRequested) {
    DumpMsgW(u"WM_CHANGE_MODE waiting for mode:%d\n", static_cast<int>(lParam));
    if (m_nWaitSwitchTimer) {
      KillTimer(kTimerWaitSwitch);
      DumpMsgW(u"kill waiting mode:%d\n", m_nWaitingMode);
    }
    m_nWaitingMode = static_cast<int>(lParam);
    m_nWaitSwitchTimer = SetTimer(kTimerWaitSwitch, kWaitSwitchMs);
    return 0;
  }
  if (m_nWaitSwitchTimer) KillTimer(kTimerWaitSwitch);
  m_nWaitSwitchTimer = 0;
  m_nWaitingMode = kModeNone;
  if (IsIMMode(static_cast<int>(lParam))) {
    SwitchMode(IsHighResolutionScreen() ? 0 : 1, nullptr);
    return 0;
  }
  DumpMsgW(u"Standalone Mode\n");
  if (m_pFxRecWrapper) {
    m_pFxRecWrapper->Reset(TRUE);
    m_pFxRecWrapper->SelectDefaultVideoDevice();
  }
  SwitchMode(static_cast<int>(lParam), nullptr);
  return 0;
}

LRESULT CMainFrame::OnUIDependentUpdate(WPARAM, LPARAM) {
  DumpMsgW(u"WM_UI_DEPENDENT_UPDATE \n");
  if (m_bAbortRequested) {
    EndAbandonedSwitch();
    return 0;
  }
  __EnableControl(IDC_BUTTON_CLEAR_EFFECT, TRUE);
  for (UINT nId : kTabButtons) __EnableControl(nId, TRUE);
  ::LockWindowUpdate(nullptr);
  DisableCaptureButtonsKeepBrowse();
  for (HWND hChild = ::GetWindow(GetSafeHwnd(), GW_CHILD); hChild;
       hChild = ::GetWindow(hChild, GW_HWNDNEXT)) {
    ::SetWindowLongW(hChild, GWL_STYLE, ::GetWindowLongW(hChild, GWL_STYLE) | WS_CLIPSIBLINGS);
  }
  m_nUIIndependentStep = 1;
  m_bFirstPaintPending = TRUE;
  DumpMsgW(u"Finish UI dependant switching to mode=%d\n", m_eCurMode);
  Invalidate(FALSE);
  return 0;
}

void CMainFrame::__PumpMessages() {
  MSG msg;
  while (::PeekMessageW(&msg, GetSafeHwnd(), 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

LRESULT CMainFrame::OnUIIndependentUpdate(WPARAM, LPARAM) {
  DumpMsgW(u"WM_UI_INDEPENDENT_UPDATE step:%d\n", m_nUIIndependentStep);
  if (m_bAbortRequested) {
    EndAbandonedSwitch();
    return 0;
  }
  const BOOL bStandAlone = !IsIMMode(m_eCurMode);
  switch (m_nUIIndependentStep) {
    case 1:
      m_bListBusy[0] = FALSE;
      m_bListBusy[1] = FALSE;
      __StartThumbnailTimer();
      break;
    case 2:
      if (bStandAlone && m_pStandAloneModeInstance && m_pSettingSheet->HasCaptureDevice()) {
        DumpMsgW(u"WM_UI_INDEPENDENT_UPDATE call StartPreview\n");
        m_pStandAloneModeInstance->ShowPreviewWindow(SW_HIDE);
        DumpMsgW(u"m_pStandAloneModeInstance->StartPreview - Begin");
        m_pStandAloneModeInstance->StartPreview();
        DumpMsgW(u"m_pStandAloneModeInstance->StartPreview - End");
        __PumpMessages();
        m_pStandAloneModeInstance->ShowPreviewWindow(SW_SHOW);
      }
      break;
    case 3:
      if (bStandAlone) {
        if (IListView* pFiles = m_lists[kListFiles]) pFiles->DeleteAllItems();
        SendMessage(WM_LOAD_RECORDED_FILES);
      }
      break;
    case 4:
      if (m_pSettingSheet) m_pSettingSheet->ClearReloadFilesFlag();
      break;
    default:
      m_bSwitching = FALSE;
      EnableEffectButtons(TRUE);
      m_bAbortRequested = FALSE;
      m_nUIIndependentStep = -1;
      OnUIAllUpdated();
      return 0;
  }
  ++m_nUIIndependentStep;
  PostMessage(WM_UI_INDEPENDENT_UPDATE);
  return 0;
}

LRESULT CMainFrame::OnLoadRecordedFiles(WPARAM, LPARAM) {
  // The recorded-file browser fills the list once it exists; nothing is selected meanwhile.
  m_bListBusy[2] = FALSE;
  return 0;
}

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
                   {IDC_BUTTON_TAB_DISTORTION, kListDistortion}};
  for (const auto& tab : kTabLists) {
    ShowList(tab.nList, tab.nTab == nId);
  }
}

void CMainFrame::OnUIAllUpdated() {
  DumpMsgW(u"All UI update finish\n");
  __RunSelectedTab();
  if (!IsIMMode(m_eCurMode) && m_pStandAloneModeInstance && m_pStandAloneModeInstance->HasCurrentDevice()) {
    EnableCaptureButtons();
  }
  if (m_pTrayIcon && m_pTrayIcon->IsShown()) {
    m_pTrayIcon->RemoveIcon();
    ShowWindowEx(SW_RESTORE);
  }
  if (m_bIsDuringInitialize) m_bIsDuringInitialize = FALSE;
  if (m_pStandAloneModeInstance) m_pStandAloneModeInstance->CheckDeviceAvailable();
}

LRESULT CMainFrame::OnStartStandalonePreview(WPARAM, LPARAM) {
  UINT nWidth = 0;
  UINT nHeight = 0;
  m_pSettingSheet->GetCurrentSize(&nWidth, &nHeight);
  const BOOL bSmall = nHeight < 480;
  GetModeRegion(m_pUILayoutMgr, bSmall ? kModeStandAloneSmall : kModeStandAloneLarge);
  if (SwitchMode(bSmall ? kModeStandAloneSmall : kModeStandAloneLarge, nullptr) != 1) return 0;
  if (!m_pStandAloneModeInstance || FAILED(m_pStandAloneModeInstance->StartPreview())) {
    __SetListsBusy(FALSE);
    __StartThumbnailTimer();
    return 0;
  }
  m_pSettingSheet->RefreshDeviceList(m_pFxRecWrapper, 0, 0);
  if (m_pSettingSheet->IsFormatChangePending()) {
    PostMessage(WM_START_STANDALONE_PREVIEW);
  } else {
    __SetListsBusy(FALSE);
    __StartThumbnailTimer();
  }
  return 0;
}

// ---- Timers ----

void CMainFrame::OnTimer(UINT_PTR nIDEvent) {
  if (m_bSwitching) return;
  switch (nIDEvent) {
    case kTimerEmotion:
      __EndEmotionHighlight();
      break;
    case kTimerCountDown:
      if (m_pCountDown) m_pCountDown->OnTick();
      break;
    case CModeBase::kSoundTimer:
      if (m_pStandAloneModeInstance) m_pStandAloneModeInstance->KillModeTimer(1);
      break;
    case kTimerBurst:
      if (m_nBurstRemaining > 0) {
        --m_nBurstRemaining;
        // A camera gone or a folder that takes no more ends the burst instead of failing on.
        if (!TakeSnapshot()) {
          DumpMsgW(u"Burst ends: a shot failed with %d left\n", m_nBurstRemaining);
          m_nBurstRemaining = 0;
        }
      } else {
        KillTimer(kTimerBurst);
        m_nBurstTimer = 0;
        ShowArrowCursor();
      }
      break;
    case CModeBase::kModeTimer:
      if (m_nBurstRemaining <= 0) {
        EnableCaptureButtons();
        m_bBusy = FALSE;
        ShowArrowCursor();
      }
      if (m_pStandAloneModeInstance) m_pStandAloneModeInstance->KillModeTimer(3);
      break;
    case kTimerWaitSwitch:
      DumpMsgW(u"TIMER_ID_WAIT_UI_SWITCH_ABORT\n");
      PostMessage(WM_CHANGE_MODE, 0, m_nWaitingMode);
      break;
    case kTimerThumbnails:
      __OnThumbnailTimer();
      break;
    case CRecorderBase::kLimitTimer:
      __StopRecord(TRUE, TRUE, FALSE);
      break;
    case CRecorderBase::kElapsedTimer:
      if (m_pElapsedLabel) m_pElapsedLabel->SetText(GetElapsedText());
      break;
    default:
      break;
  }
}

void CMainFrame::__OnThumbnailTimer() {
  if (IsIMMode(m_eCurMode) || !m_pStandAloneModeInstance) return;
  const ListItemStyle* pStyle = m_lists[kListFrame] ? m_lists[kListFrame]->GetItemStyle() : nullptr;
  const SIZE size = pStyle ? SIZE{pStyle->width, pStyle->height}
                           : SIZE{CStandAloneMode::kLargeThumbWidth, CStandAloneMode::kLargeThumbHeight};
  KVFrameInfo info = {};
  m_bThumbnailReady = SUCCEEDED(m_pStandAloneModeInstance->GetThumbnailFrame(&info, &size));
  if (!m_bThumbnailReady) return;
  static constexpr int kVisibleOrder[] = {kListAvatar, kListFrame, kListEffect, kListDistortion};
  for (int nList : kVisibleOrder) {
    if (m_lists[nList] && m_lists[nList]->IsVisible()) {
      m_lists[nList]->Invalidate(FALSE);
      break;
    }
  }
}

CString CMainFrame::GetElapsedText() const {
  // A duration, not a time of day: no zone may shift it.
  const time_t tElapsed = std::max<time_t>(time(nullptr) - m_tRecordStart, 0);
  CString strText;
  strText.Format(u"%02d:%02d:%02d", static_cast<int>(tElapsed / 3600), static_cast<int>(tElapsed / 60 % 60),
                 static_cast<int>(tElapsed % 60));
  return strText;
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
  if (m_pSettingSheet && m_pSettingSheet->HasDevices() && !m_bSwitching)
    __EnableControl(IDC_BUTTON_SET, TRUE);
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
  if (m_pSettingSheet->GetStillModeFlag()) {
    MessageBoxId(kStillModeSnapshot, MB_OK, 0);
    return;
  }
  if (__CountDownGate(&CMainFrame::OnSnapshotButton, FALSE)) return;
  ShowWaitCursor();
  const CString strFolder = m_pSettingSheet->GetCaptureFolder(FALSE);
  if (GetFreeDiskSpace(strFolder) < kMinimumFreeSpace) {
    MessageBoxId(kLowDiskSnapshot, MB_OK, 0);
  } else {
    TakeSnapshot();
  }
  ShowArrowCursor();
}

BOOL CMainFrame::TakeSnapshot() {
  const CString strFolder = m_pSettingSheet->GetCaptureFolder(TRUE);
  if (strFolder.IsEmpty() || m_bSwitching || !m_pSettingSheet->HasCaptureDevice()) return FALSE;
  if (m_pStandAloneModeInstance) m_pStandAloneModeInstance->PlaySnapshotSound();
  CString strPath = strFolder;
  AppendPath(strPath, MakeDatedFileName(strFolder, u".jpg", GetModeName(2), -1, -1));
  DumpMsgW(u"SnapShotPath:%s\n", strPath.GetString());
  DisableCaptureButtons();
  if (IsIMMode(m_eCurMode) || !m_pStandAloneModeInstance) return FALSE;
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
  // The path belongs to the engine client's still callback.
  const auto* pPath = reinterpret_cast<const CString*>(lParam);
  if (pPath && PathFileExistsW(*pPath)) AddNewCapturedFile(*pPath);
  return 0;
}

void CMainFrame::AddNewCapturedFile(LPCWSTR szPath) {
  m_capturedFiles.emplace_back(szPath);
}

void CMainFrame::AddNewCapturedFiles(const std::vector<CString>& paths) {
  for (const CString& strPath : paths) AddNewCapturedFile(strPath);
}

// ---- Keys ----

BOOL CMainFrame::OnShortcutKey(UINT nKey, BOOL bCtrl, BOOL bAlt) {
  (void)bCtrl;
  auto usable = [this](UINT nId) {
    CWnd* pWnd = GetDlgItem(static_cast<int>(nId));
    return pWnd && pWnd->IsWindowVisible() && pWnd->IsWindowEnabled();
  };
  // A modal dialog of the frame keeps its keys.
  if (!IsWindowEnabled()) return FALSE;
  if (nKey == VK_F4 && bAlt) {
    OnClose();
    return TRUE;
  }
  if (nKey == VK_F2) {
    if (usable(IDC_BUTTON_SNAPSHOT)) OnSnapshotButton();
    return TRUE;
  }
  if (nKey == VK_F3) {
    if (IsStandAloneMode(m_eCurMode) && usable(IDC_BUTTON_BURST)) OnBurstButton();
    return TRUE;
  }
  if (nKey == VK_F4) {
    if (usable(IDC_BUTTON_CAPTURE)) {
      StartRecord();
    } else if (usable(IDC_BUTTON_STOP_CAPTURE)) {
      StopRecordCommand();
    }
    return TRUE;
  }
  return FALSE;
}

// ---- Recording ----

void CMainFrame::StartRecord() {
  if (m_pSettingSheet->GetStillModeFlag()) {
    MessageBoxId(kStillModeRecord, MB_OK, 0);
    return;
  }
  if (__CountDownGate(&CMainFrame::StartRecord, TRUE)) return;
  if (m_bSwitching || !m_pSettingSheet->HasCaptureDevice() || !m_pStandAloneModeInstance) return;
  m_bBusy = TRUE;
  const HRESULT hr = m_pStandAloneModeInstance->StartRecord();
  DumpMsgW(u"StartRecord:%x \n", static_cast<unsigned>(hr));
  if (FAILED(hr)) {
    m_bBusy = FALSE;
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
  __StopRecord(TRUE, TRUE, FALSE);
}

BOOL CMainFrame::__StopRecord(BOOL bKeepPreview, BOOL bAddFiles, BOOL bDeleteLast) {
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
    if (!files.empty()) {
      if (bAddFiles) AddNewCapturedFiles(files);
      if (bDeleteLast && PathFileExistsW(files.back())) DeleteFileW(files.back());
    }
  }
  if (m_pElapsedLabel) {
    m_pElapsedLabel->ShowWindow(SW_HIDE);
    m_pElapsedLabel->SetText(u"00:00:00");
  }
  return bStopped;
}

LRESULT CMainFrame::OnFileSplit(WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  CRecorderBase* pRecorder =
      m_pStandAloneModeInstance ? m_pStandAloneModeInstance->GetActiveRecorder() : nullptr;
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

LRESULT CMainFrame::OnLowDiskStopRecord(WPARAM, LPARAM) {
  __StopRecord(TRUE, TRUE, FALSE);
  MessageBoxId(kLowDiskRecording, MB_OK, 0);
  return 0;
}
