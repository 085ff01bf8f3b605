// The main frame's settings command: the sheet shown modally, and what its OK changes.
#include "Program/CFxRecWrapper.h"
#include "Program/CFreeHandDrawDlg.h"
#include "Program/CMainFrame.h"
#include "Program/CSettingSheetDlg.h"
#include "Program/CStandAloneMode.h"

void CMainFrame::OnSettingsCommand() {
  ShowWaitCursor();
  if (!m_bSwitching && m_pSettingSheet && m_pSettingSheet->HasDevices()) {
    if (IsStandAloneMode(m_eCurMode)) m_bBusy = TRUE;
    if (IsDrawDialogVisible()) m_pDrawDlg->Show(SW_HIDE, m_pDrawDlg->GetLayout());
    BeginModal();
    const BOOL bCountDown = m_pSettingSheet->GetCountDownEnable();
    const INT_PTR nResult = m_pSettingSheet->DoModal();
    m_bBusy = FALSE;
    if (nResult == IDOK) {
      Invalidate();
      UpdateWindow();
      ApplySettings();
      // Another capture folder, or the load after launch switched: the room lists what the folder
      // holds now. In IM mode the room is not shown, and the switch back loads it.
      if (IsStandAloneMode(m_eCurMode) && m_pSettingSheet->GetReloadFilesFlag()) {
        m_pSettingSheet->ClearReloadFilesFlag();
        SendMessage(WM_LOAD_RECORDED_FILES);
      }
      if (m_pSettingSheet->GetCountDownEnable() != bCountDown) ToggleCountDown();
    }
    EndModal();
  }
  ShowArrowCursor();
}

void CMainFrame::ApplySettings() {
  if (!m_pSettingSheet || !m_pSettingSheet->HasCaptureDevice()) return;
  const BOOL bStandAlone = IsStandAloneMode(m_eCurMode);
  if (m_pSettingSheet->IsDeviceIndexValid() ||
      (bStandAlone && (m_pSettingSheet->GetStillModeFlag() || m_pSettingSheet->IsFormatChangePending()))) {
    if (IsDrawPanelVisible()) CloseDrawPanel();
    InvalidateRect(nullptr, TRUE);
  }
  EnableCaptureButtons();
  if (!bStandAlone || !m_pStandAloneModeInstance) return;
  if (m_pSettingSheet->IsDeviceIndexValid()) {
    RestartWithNewDevice();
  } else if (!m_pSettingSheet->IsFormatChangePending()) {
    m_pStandAloneModeInstance->StartPreview();
  } else {
    __SetListsBusy(TRUE);
    __StopThumbnailTimer();
    if (m_pFxRecWrapper) m_pFxRecWrapper->StopPreview();
    PostMessage(WM_START_STANDALONE_PREVIEW);
  }
}

void CMainFrame::RestartWithNewDevice() {
  if (!m_pStandAloneModeInstance || FAILED(m_pStandAloneModeInstance->ReselectSettingsDevice())) return;
  ResetEffects();
  __SetListsBusy(TRUE);
  __StopThumbnailTimer();
  PostMessage(WM_START_STANDALONE_PREVIEW);
}
