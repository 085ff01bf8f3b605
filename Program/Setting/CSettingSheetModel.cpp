/*
 * Answers the sheet's questions by passing them to the capture page and its handlers, and carries
 * the capture page's events over to the enhance page. Questions about sizes go through
 * GetSizeHandler, which gives null when the capture page has no stand-alone handler; changes are
 * then ignored and questions get a fallback answer. The page pointers are used without a null
 * check, so the sheet must set both before it uses the model.
 */
#include "Program/Setting/CSettingSheetModel.h"

#include "Program/Setting/CSettingPageCapture.h"
#include "Program/Setting/CSettingPageEnhance.h"
#include "Program/Setting/Functions/CCaptureDeviceHandler.h"
#include "Program/Setting/Functions/CStandAloneCaptureHandler.h"
#include "Program/Setting/Functions/VideoSizeHandler.h"

// The result points into the stand-alone handler, so it must not be kept longer than that handler
// lives.
CVideoSizeHandler* CSettingSheetModel::GetSizeHandler() const {
  CStandAloneCaptureHandler* pHandler = m_pCapturePage->GetStandAloneHandler();
  return pHandler ? &pHandler->GetSizeHandler() : nullptr;
}

void CSettingSheetModel::RefreshDeviceList(txapp::CFxRecWrapper* pWrapper, BOOL bStopFirst, BOOL bSaveCurrent) {
  m_pCapturePage->UseStandaloneHandler(pWrapper, bStopFirst, bSaveCurrent);
  m_pEnhancePage->UseStandaloneHandler(pWrapper);
}

CString CSettingSheetModel::GetCaptureFolder(BOOL bCheck) const { return m_pCapturePage->GetCaptureFolder(bCheck); }

CString CSettingSheetModel::GetCurrentDeviceName() const { return m_pCapturePage->GetCurrentDeviceName(); }

BOOL CSettingSheetModel::HasDevices() const { return m_pCapturePage->HasDevices(); }

BOOL CSettingSheetModel::HasCaptureDevice() const { return m_pCapturePage->HasCaptureDevice(); }

// Tells whether a switch is pending, not whether the index is in the device list: only
// kNoPendingDevice, -2, gives FALSE.
BOOL CSettingSheetModel::IsDeviceIndexValid() const {
  return GetDeviceIndex() != CCaptureDeviceHandler::kNoPendingDevice;
}

int CSettingSheetModel::GetDeviceIndex() const {
  CCaptureDeviceHandler* pHandler = m_pCapturePage->GetCurrentHandler();
  return pHandler ? pHandler->GetPendingDeviceIndex() : CCaptureDeviceHandler::kNoPendingDevice;
}

void CSettingSheetModel::ResetDeviceIndex() {
  if (CCaptureDeviceHandler* pHandler = m_pCapturePage->GetCurrentHandler()) {
    pHandler->SetPendingDeviceIndex(CCaptureDeviceHandler::kNoPendingDevice);
  }
}

BOOL CSettingSheetModel::GetStillModeFlag() const {
  CCaptureDeviceHandler* pHandler = m_pCapturePage->GetCurrentHandler();
  // In IM mode the answer is FALSE even if a stand-alone size handler exists.
  if (!pHandler || pHandler->IsIMMode() || !GetSizeHandler()) return FALSE;
  return GetSizeHandler()->IsStillMode();
}

BOOL CSettingSheetModel::IsFormatChangePending() const {
  return GetSizeHandler() ? GetSizeHandler()->IsFormatChanged() : FALSE;
}

void CSettingSheetModel::ClearFormatChangePending() {
  if (CVideoSizeHandler* pSizes = GetSizeHandler()) pSizes->ClearFormatChanged();
}

void CSettingSheetModel::GetCurrentSize(UINT* pnWidth, UINT* pnHeight) const {
  // The fallback size also serves when there is a camera but no stand-alone size handler.
  if (!HasCaptureDevice() || !GetSizeHandler()) {
    *pnWidth = 320;
    *pnHeight = 240;
    return;
  }
  GetSizeHandler()->GetCaptureSize(TRUE, pnWidth, pnHeight);
}

void CSettingSheetModel::ChangeVideoSize(UINT nWidth, UINT nHeight) {
  if (CVideoSizeHandler* pSizes = GetSizeHandler()) pSizes->ChangeSize(nWidth, nHeight);
}

void CSettingSheetModel::EnumSizes() {
  if (CVideoSizeHandler* pSizes = GetSizeHandler()) pSizes->EnumSizes();
}

void CSettingSheetModel::EnableEnhance(BOOL bEnable) {
  // The page and its tab are checked separately, since either may have no window yet.
  // m_nControlState is left alone here; only EnableDeviceControls records it.
  if (m_pEnhancePage->GetSafeHwnd()) m_pEnhancePage->EnableWindow(bEnable);
  CWnd* pTab = GetEnhanceTabWindow();
  if (pTab && pTab->GetSafeHwnd()) pTab->EnableWindow(bEnable);
}

void CSettingSheetModel::EnableDeviceControls(BOOL bEnable) {
  EnableEnhance(bEnable);
  m_nControlState = bEnable ? kAllEnabled : kEnhanceDisabled;
}

// When one camera gives way to another, the leaving event must come while the old camera still
// runs, because the restore acts on it. The run event comes once the new one is working: the
// sliders are read again before the page is enabled, so the user cannot move them over the old
// camera's ranges.
void CSettingSheetModel::OnCapturePageEvent(int nEvent) {
  if (nEvent == kPageEventDeviceChanged) EnableEnhance(FALSE);
  if (nEvent == kPageEventDeviceRestored) EnableEnhance(TRUE);
  // What the enhance page changed on the camera the page leaves goes back on it.
  if (nEvent == kPageEventCameraLeaving) m_pEnhancePage->RestoreSettings();
  if (nEvent == kPageEventCameraRun) {
    m_pEnhancePage->OnCameraChanged();
    EnableEnhance(TRUE);
  }
}
