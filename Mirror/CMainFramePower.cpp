// The mirror's window when the machine sleeps and wakes, the user switches or unlocks the session,
// or a system setting changes: the camera is let go before a sleep and taken again after it.
#include "Mirror/CMainFrame.h"

#include "Mirror/CPreviewWnd.h"
#include "Mirror/CSettingSheetDlg.h"
#include "Mirror/CStandAloneMode.h"
#include "Mirror/CSuspendRecord.h"
#include "Mirror/MirrorMessageBox.h"
#include "Program/CFxRecWrapper.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Helper/SystemUtility.h"
#include "platform/user/desktop.h"

namespace txmirror {

namespace {

constexpr UINT kCameraBackMessage = 738;

}  // namespace

// The suspend branch stops the preview and keeps the camera's name in m_pSuspendRecord; the resume
// branch selects that camera again and restarts the preview. TRUE is returned on all paths, which
// also grants a suspend query.
BOOL CMainFrame::OnPowerBroadcast(WPARAM wEvent) {
  DumpMsgW(u"CMainFrame::OnPowerBroadcast : wParam %x\n", static_cast<unsigned>(wEvent));
  // PBT_APMSUSPEND counts only where GetOSVersionCode gives 8; elsewhere the query event alone
  // starts this branch.
  const BOOL bSuspend = wEvent == PBT_APMQUERYSUSPEND || (wEvent == PBT_APMSUSPEND && GetOSVersionCode() == 8);
  if (bSuspend) {
    DumpMsgW(u"CMainFrame::OnPowerBroadcast : PBT_APMQUERYSUSPEND or PBT_APMSUSPEND\n");
    CString strDevice;
    if (m_pMode) {
      int nState = 0;
      if (m_pFxRecWrapper && SUCCEEDED(m_pFxRecWrapper->GetCurrentState(&nState)) && nState == 1) {
        const HRESULT hr = m_pMode->StopPreview();
        DumpMsgW(u"CMainFrame::OnPowerBroadcast(PBT_APMSUSPEND) : StopPreview return : %x\n",
                 static_cast<unsigned>(hr));
      }
      if (m_pPreviewWnd) m_pPreviewWnd->ShowLogo();
      if (m_pSettingSheet) strDevice = m_pSettingSheet->GetCurrentDeviceName();
    }
    // The old record is replaced even when no name was found, so a resume cannot pick up a camera
    // from an earlier sleep. An empty name makes the resume skip the selection.
    delete m_pSuspendRecord;
    m_pSuspendRecord = new CSuspendRecord(strDevice);
  } else if (wEvent == PBT_APMRESUMECRITICAL || wEvent == PBT_APMRESUMESUSPEND || wEvent == PBT_APMRESUMESTANDBY) {
    // The button stays off until StartPreview succeeds below, so an early return or a failed
    // selection leaves it disabled.
    EnableSnapshotButton(FALSE);
    const CString strDevice = m_pSuspendRecord ? m_pSuspendRecord->GetDeviceName() : CString();
    if (m_pMode && m_pFxRecWrapper) {
      int nState = 0;
      m_pFxRecWrapper->GetCurrentState(&nState);
      if (nState != 0) {
        DumpMsgW(u"CMainFrame::OnPowerBroadcast(PBT_APMRESUMESUSPEND) : m_pFxRecWrapper->GetCurrentState return %d\n",
                 nState);
        // The record stays for the resume notice that follows.
        return TRUE;
      }
      if (!strDevice.IsEmpty()) {
        // The order matters: the engine is reset, the camera selected by name, and the list
        // refreshed after the selection. The result is tested only then, so the list is brought up
        // to date after a failed selection too.
        m_pFxRecWrapper->Reset(TRUE);
        const HRESULT hr = m_pFxRecWrapper->SelectVideoDeviceByName(strDevice);
        if (m_pSettingSheet) m_pSettingSheet->RefreshDeviceList(m_pFxRecWrapper, FALSE, TRUE);
        if (SUCCEEDED(hr)) {
          MirrorMessageBox(GetSafeHwnd(), kCameraBackMessage, nullptr, MB_OK);
          if (SUCCEEDED(m_pMode->StartPreview())) EnableSnapshotButton(TRUE);
        } else if (m_pSettingSheet) {
          m_pSettingSheet->EnableDeviceControls(FALSE);
        }
      }
    }
    // The record serves one completed resume. A further resume notice finds no name and does not
    // select the camera a second time.
    delete m_pSuspendRecord;
    m_pSuspendRecord = nullptr;
  }
  return TRUE;
}

LRESULT CMainFrame::OnFastUserSwitch(WPARAM wEvent) {
  DumpMsgW(u"CMainFrame::OnFastUserSwitch : wParam %x\n", static_cast<unsigned>(wEvent));
  switch (wEvent) {
    case WTS_CONSOLE_CONNECT: {
      DumpMsgW(u"CMainFrame::OnFastUserSwitch : WTS_CONSOLE_CONNECT\n");
      EnableSnapshotButton(FALSE);
      int nState = -1;
      // The preview is started only when the state could be read and is 0. The start value of -1
      // cannot be taken for that state.
      if (m_pMode && m_pFxRecWrapper && SUCCEEDED(m_pFxRecWrapper->GetCurrentState(&nState)) && nState == 0) {
        DumpMsgW(u"CMainFrame::OnFastUserSwitch(WTS_CONSOLE_CONNECT or WTS_SESSION_UNLOCK) : Before StartPreview\n");
        const HRESULT hr = m_pMode->StartPreview();
        if (SUCCEEDED(hr)) EnableSnapshotButton(TRUE);
        DumpMsgW(u"CMainFrame::OnFastUserSwitch(WTS_CONSOLE_CONNECT or WTS_SESSION_UNLOCK) : StartPreview return %x\n",
                 static_cast<unsigned>(hr));
      }
      [[fallthrough]];
    }
    case WTS_SESSION_UNLOCK:
      DumpMsgW(u"CMainFrame::OnFastUserSwitch : WTS_SESSION_UNLOCK\n");
      // Hiding first makes the restore in __BringToFront show the window afresh, instead of acting
      // on one that already counts as visible.
      ShowWindow(SW_HIDE);
      __BringToFront();
      break;
    case WTS_CONSOLE_DISCONNECT:
      if (m_pPreviewWnd) m_pPreviewWnd->ShowLogo();
      DumpMsgW(u"CMainFrame::OnFastUserSwitch : WTS_CONSOLE_DISCONNECT\n");
      break;
    default:
      break;
  }
  return 0;
}

void CMainFrame::OnSettingChange(UINT uFlags, LPCWSTR szSection) {
  DumpMsgW(u"CMainFrame::OnSettingChange - uFlags:%d, lpszSection:%s\n", uFlags, szSection ? szSection : u"");
  // SPIF_SENDCHANGE makes Windows broadcast WM_SETTINGCHANGE again, this time with
  // SPI_SETSCREENSAVEACTIVE in wParam. That value is not 0, so the test keeps this call from
  // setting itself off without end.
  if (uFlags == 0) SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, SPIF_SENDCHANGE);
}

}  // namespace txmirror
