// The main frame as a desktop window: its shortcut keys, the notification-area icon, closing,
// and what it does when the session ends, the user switches or locks, the machine sleeps, the
// screen turns, a setting changes, the program is activated or the window moves.
#include <memory>

#include "Program/CFxRecWrapper.h"
#include "Program/CIMMode.h"
#include "Program/CLumiskApp.h"
#include "Program/CMainFrame.h"
#include "Program/CSettingSheetDlg.h"
#include "Program/CStandAloneMode.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Common/PathAux.h"
#include "Program/Component/CTrayIcon.h"
#include "Program/Definition/Definition.h"
#include "Program/Helper/CUpdateChecker.h"
#include "Program/Helper/SystemUtility.h"
#include "Program/Resource.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/date_time.h"
#include "platform/mfc/menu.h"
#include "platform/shell/execute.h"
#include "platform/shell/path.h"
#include "platform/user/controls_menu.h"
#include "platform/user/desktop.h"
#include "platform/user/messages.h"

namespace {

constexpr UINT kRecordingRunsMessage = 268;
constexpr UINT kDeviceBackMessage = 738;
constexpr UINT kPortraitMessage = 1552;
constexpr UINT kTrayMenu = 244;
constexpr ULONGLONG kReserveFreeLimit = 10485760;
// The loop in OnClose sleeps 100 ms per step, so 49 steps wait 4.9 seconds at most.
constexpr int kReserveWaitSteps = 49;

// One key at a time, for the whole program: a message box's loop must not run another key.
BOOL s_bShortcutRunning = FALSE;
POINT s_ptLastMove = {-32768, -32768};  // no window lies there: the first move counts

}  // namespace

// TRUE means the key was taken, even when the button behind it was disabled and nothing ran; FALSE
// leaves the key to the caller. Shortcuts go through the buttons' own state, so a command that is
// greyed out on the window can't be reached by its key either.
BOOL CMainFrame::OnShortcutKey(UINT nKey, BOOL bCtrl, BOOL bAlt) {
  (void)bCtrl;
  // A frame that is disabled (as under a modal dialog), hidden or in the middle of a mode switch
  // takes no shortcut.
  if (!GetSafeHwnd() || !IsWindowEnabled() || !IsWindowVisible() || m_bSwitching || s_bShortcutRunning)
    return FALSE;
  // GetDlgItem gives null for a button the window doesn't have; that counts as disabled.
  auto enabled = [this](UINT nId) {
    CWnd* pWnd = GetDlgItem(static_cast<int>(nId));
    return pWnd && pWnd->IsWindowEnabled();
  };
  // The enabled() test must come first: it is what proves pWnd non-null for the visibility test.
  auto usable = [this, &enabled](UINT nId) {
    CWnd* pWnd = GetDlgItem(static_cast<int>(nId));
    return enabled(nId) && pWnd->IsWindowVisible();
  };
  // Other keys are turned away before the flag is set, so that each path after it runs down to the
  // line that clears it.
  switch (nKey) {
    case VK_DELETE:
    case VK_F2:
    case VK_F3:
    case VK_F4:
    case VK_F5:
      break;
    default:
      return FALSE;
  }
  s_bShortcutRunning = TRUE;
  const BOOL bStandAlone = IsStandAloneMode(m_eCurMode);
  switch (nKey) {
    case VK_DELETE:
      // The delete button's own command: the file browser deletes what is selected.
      if (bStandAlone && enabled(IDC_BUTTON_DELETE_FILE))
        SendMessage(WM_COMMAND, MAKELONG(IDC_BUTTON_DELETE_FILE, BN_CLICKED), 0);
      break;
    case VK_F2:
      if (enabled(IDC_BUTTON_SNAPSHOT)) OnSnapshotButton();
      break;
    case VK_F3:
      if (bStandAlone && enabled(IDC_BUTTON_BURST)) OnBurstButton();
      break;
    // Alt+F4 closes in either mode. Plain F4 starts or stops a recording, by which of the two
    // buttons is both visible and enabled; with neither it does nothing.
    case VK_F4:
      if (bAlt) {
        OnClose();
      } else if (bStandAlone) {
        if (usable(IDC_BUTTON_CAPTURE)) {
          StartRecord();
        } else if (usable(IDC_BUTTON_STOP_CAPTURE)) {
          StopRecordCommand();
        }
      }
      break;
    case VK_F5:
      if (enabled(IDC_BUTTON_CLEAR_EFFECT)) ResetEffects();
      break;
  }
  s_bShortcutRunning = FALSE;
  return TRUE;
}

// Either sign is enough: the frame's own flag or the engine's answer. Callers that must not miss a
// recording ask here instead of reading m_bRecording alone.
BOOL CMainFrame::__IsRecordingNow() const {
  return m_bRecording || (m_pFxRecWrapper && m_pFxRecWrapper->IsRecording());
}

// Closing is refused during a stand-alone recording, before anything is saved or marked. A caller
// that has to close regardless must stop the recording first, as OnDisplayChange does.
void CMainFrame::OnClose() {
  if (IsIMMode(m_eCurMode)) {
    ResetEffects();
    if (m_pIMModeInstance) m_pIMModeInstance->ResetEffect();
  } else if (IsStandAloneMode(m_eCurMode)) {
    if (__IsRecordingNow()) {
      MessageBoxId(kRecordingRunsMessage, MB_OK, 0);
      return;
    }
    ResetEffects();
  }
  SaveTopLeft();
  // Space is short where the reserve lies: give it back to the user before going.
  const CString& strReserve = GetDiskMemoryFilePath();
  WCHAR szFolder[MAX_PATH] = {};
  GetFolderOfPath(strReserve, szFolder);
  if (PathFileExistsW(strReserve) && GetFreeDiskSpace(szFolder) < kReserveFreeLimit) {
    DeleteFileW(strReserve);
    // DeleteFileW only marks a file that is still open elsewhere, and the name stays until the
    // last handle closes. The wait gives that time, but goes on after 4.9 seconds even if the file
    // remains.
    for (int i = 0; i < kReserveWaitSteps && PathFileExistsW(strReserve); ++i) Sleep(100);
  }
  // Set before the quit is posted: the message loop ends later, and handlers can still run until
  // then.
  m_bQuitting = TRUE;
  PostQuitMessage(0);
}

void CMainFrame::__MinimizeToTray() {
  // Without a tray to show the icon the window is iconified as in stand-alone mode: a window
  // hidden with no icon could never be found again.
  if (!m_pTrayIcon || !m_pTrayIcon->AddIcon()) {
    ShowWindow(SW_MINIMIZE);
  } else {
    ShowWindow(SW_HIDE);
  }
  BringWindowToTop();
}

// Brings the frame back from the tray as well as from the taskbar. The backdrop is restored first
// so that the frame comes up over it, and the tray icon goes only after the window is shown again,
// so there is no moment with neither.
void CMainFrame::RestoreWindow() {
  if (CLumiskApp* pApp = dynamic_cast<CLumiskApp*>(AfxGetApp())) pApp->ShowBackdropWindow(SW_RESTORE);
  ShowWindow(SW_RESTORE);
  BringWindowToTop();
  if (IsStandAloneMode(m_eCurMode) && m_pStandAloneModeInstance)
    m_pStandAloneModeInstance->PlacePreviewWindow(m_eCurMode, 0);
  SetForegroundWindow();
  BringWindowToTop();
  if (m_pTrayIcon && m_pTrayIcon->IsShown()) m_pTrayIcon->RemoveIcon();
  Invalidate();
  UpdateWindow();
}

// lParam carries the mouse message that happened on the icon: a double click restores the window,
// a right click opens the menu.
LRESULT CMainFrame::OnTrayIconNotify(WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  if (static_cast<UINT>(lParam) == WM_LBUTTONDBLCLK) {
    RestoreWindow();
  } else if (static_cast<UINT>(lParam) == WM_RBUTTONUP) {
    // Without the frame in the foreground the popup menu would not close when the user clicks
    // elsewhere.
    SetForegroundWindow();
    CMenu menu;
    if (!menu.LoadMenu(kTrayMenu)) return 0;
    // TrackPopupMenu needs a popup, not the menu bar that the resource loads as, hence the first
    // submenu. It belongs to menu and is destroyed with it, so it needs no release of its own.
    HMENU hPopup = ::GetSubMenu(menu.GetSafeHmenu(), 0);
    if (!hPopup) return 0;
    // As the About button, the item waits for the end of the update check.
    if (!m_pUpdateChecker || !m_pUpdateChecker->IsDone())
      ::EnableMenuItem(hPopup, ID_TRAY_ABOUT, MF_BYCOMMAND | MF_GRAYED);
    POINT pt = {};
    GetCursorPos(&pt);
    ::TrackPopupMenu(hPopup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, 0, GetSafeHwnd(), nullptr);
  }
  return 0;
}

// FALSE asks Windows not to end the session. It is given only for a recording outside the IM
// modes; if the session ends all the same, OnEndSession finishes the file.
BOOL CMainFrame::OnQueryEndSession() {
  if (IsIMMode(m_eCurMode) || !m_pStandAloneModeInstance || !__IsRecordingNow()) {
    DumpMsgW(u"CMainFrame::OnQueryEndSession return TRUE\n");
    return TRUE;
  }
  DumpMsgW(u"CMainFrame::OnQueryEndSession - recording, return FALSE\n");
  MessageBoxId(kRecordingRunsMessage, MB_OK, 0);
  return FALSE;
}

void CMainFrame::OnEndSession(BOOL bEnding) {
  if (!bEnding || !IsStandAloneMode(m_eCurMode) || !m_pStandAloneModeInstance || !__IsRecordingNow()) return;
  // The desktop waits for us (a shutdown delay is held while recording): the file is finished
  // whole and kept, for the next start to list.
  __StopRecord(FALSE, TRUE);
}

// Handles the session notices: leaving the console stops the work in progress, coming back to it
// restarts an idle preview and shows the window, and an unlock only shows the window.
LRESULT CMainFrame::OnFastUserSwitch(WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  DumpMsgW(u"CMainFrame::OnFastUserSwitch : wParam %x\n", static_cast<unsigned>(wParam));
  const BOOL bStandAlone = IsStandAloneMode(m_eCurMode) && m_pStandAloneModeInstance;
  switch (wParam) {
    case WTS_CONSOLE_CONNECT: {
      DumpMsgW(u"CMainFrame::OnFastUserSwitch : WTS_CONSOLE_CONNECT\n");
      // Starts at -1 so that only an answer from the engine can give the 0 that the preview start
      // asks for.
      int nState = -1;
      if (bStandAlone && m_pFxRecWrapper && SUCCEEDED(m_pFxRecWrapper->GetCurrentState(&nState)) && nState == 0) {
        DumpMsgW(u"CMainFrame::OnFastUserSwitch(WTS_CONSOLE_CONNECT or WTS_SESSION_UNLOCK) : Before StartPreview\n");
        const HRESULT hr = m_pStandAloneModeInstance->StartPreview();
        DumpMsgW(u"CMainFrame::OnFastUserSwitch(WTS_CONSOLE_CONNECT or WTS_SESSION_UNLOCK) : StartPreview return %x\n",
                 static_cast<unsigned>(hr));
      }
      [[fallthrough]];
    }
    case WTS_SESSION_UNLOCK:
      DumpMsgW(u"CMainFrame::OnFastUserSwitch : WTS_SESSION_UNLOCK\n");
      // In this order the frame ends up restored and in front, whatever state it was left in.
      OnMinimize();
      RestoreWindow();
      break;
    case WTS_CONSOLE_DISCONNECT:
      DumpMsgW(u"CMainFrame::OnFastUserSwitch : WTS_CONSOLE_DISCONNECT\n");
      // The recording ends first, so that closing the drawings and resetting the effects come
      // after its stop.
      if (bStandAlone && __IsRecordingNow()) __StopRecord(TRUE, TRUE);
      CloseDrawingWindows();
      ResetEffects();
      break;
    default:
      break;
  }
  return 0;
}

// Sleep and wake are a pair joined by m_pPowerState: the suspend branch stops the camera and
// records the mode, engine state, device name and recorded files; the resume branch reopens the
// camera from that record, lists the files and drops the record. While the record exists, the
// staged mode switch doesn't start the preview.
BOOL CMainFrame::OnPowerBroadcast(UINT nPowerEvent, LPARAM lParam) {
  (void)lParam;
  DumpMsgW(u"CMainFrame::OnPowerBroadcast : wParam %x\n", nPowerEvent);
  const BOOL bStandAlone = IsStandAloneMode(m_eCurMode) && m_pStandAloneModeInstance;
  const BOOL bSuspend =
      nPowerEvent == PBT_APMQUERYSUSPEND || (nPowerEvent == PBT_APMSUSPEND && GetOSVersionCode() == 8);
  // The desktop asks and then tells of one sleep: the record of the first notice stands, the
  // second would replace its recorded files with none.
  if (bSuspend && !m_pPowerState) {
    DumpMsgW(u"CMainFrame::OnPowerBroadcast : PBT_APMQUERYSUSPEND or PBT_APMSUSPEND\n");
    auto pState = std::make_unique<PowerState>();
    pState->nMode = m_eCurMode;
    if (bStandAlone && m_pFxRecWrapper) {
      CancelCountDown();
      m_nBurstRemaining = 0;  // a burst ends with the camera
      int nState = 0;
      m_pFxRecWrapper->GetCurrentState(&nState);
      // State 2 is stopped through the recording path, which fills the record's file list; state 1
      // has only a preview to stop.
      if (nState == 2) {
        __StopRecordAsPowerSaving(pState->files);
      } else if (nState == 1) {
        DumpMsgW(u"CMainFrame::OnPowerBroadcast(PBT_APMSUSPEND) : Before m_pStandAloneModeInstance->StopPreview()\n");
        const HRESULT hr = m_pStandAloneModeInstance->StopPreview();
        DumpMsgW(u"CMainFrame::OnPowerBroadcast(PBT_APMSUSPEND) : StopPreview return : %x\n",
                 static_cast<unsigned>(hr));
      }
      // This is the state read before the stop. The resume branch reopens the camera only if it
      // was not 0.
      pState->nEngineState = nState;
      if (m_pSettingSheet) pState->strDevice = m_pSettingSheet->GetCurrentDeviceName();
    }
    // Stored only once it is complete, after the stops above have filled in the files.
    m_pPowerState = std::move(pState);
    CloseDrawingWindows();
    ResetEffects();
  } else if (nPowerEvent == PBT_APMRESUMECRITICAL || nPowerEvent == PBT_APMRESUMESUSPEND ||
             nPowerEvent == PBT_APMRESUMESTANDBY) {
    DumpMsgW(u"CMainFrame::OnPowerBroadcast : Resume, m_eCurMode is %d, \n", m_eCurMode);
    if (bStandAlone && m_pFxRecWrapper) {
      int nState = 0;
      m_pFxRecWrapper->GetCurrentState(&nState);
      if (nState != 0) {
        DumpMsgW(u"CMainFrame::OnPowerBroadcast(PBT_APMRESUMESUSPEND) : m_pFxRecWrapper->GetCurrentState return %d\n",
                 nState);
        return TRUE;
      }
      // The camera is taken again only if it was in use in stand-alone mode and its name is known;
      // otherwise the resume just lists the recorded files.
      if (m_pPowerState && IsStandAloneMode(m_pPowerState->nMode) && m_pPowerState->nEngineState != 0 &&
          !m_pPowerState->strDevice.IsEmpty()) {
        m_pFxRecWrapper->Reset(TRUE);
        const HRESULT hr = m_pFxRecWrapper->SelectVideoDeviceByName(m_pPowerState->strDevice);
        DumpMsgW(u"CMainFrame::OnPowerBroadcast(PBT_APMRESUMESTANDBY) : m_pFxRecWrapper->SelectAndEnumVideoDevice() "
                 u"return : %x\n",
                 static_cast<unsigned>(hr));
        if (m_pSettingSheet) m_pSettingSheet->RefreshDeviceList(m_pFxRecWrapper, 0, 1);
        // The camera did not come back: capturing is switched off but browsing stays. The settings
        // button is enabled again if there are devices, so that the user can choose another.
        if (FAILED(hr)) {
          if (m_pSettingSheet) m_pSettingSheet->EnableDeviceControls(FALSE);
          DisableCaptureButtonsKeepBrowse();
          if (m_pSettingSheet && m_pSettingSheet->HasDevices()) __EnableControl(IDC_BUTTON_SET, TRUE);
        } else {
          MessageBoxId(kDeviceBackMessage, MB_OK, 0);
          // A pending format change can need another layout, so it goes through
          // OnStartStandalonePreview, which picks the layout by the video size before it starts
          // the preview.
          if (m_pSettingSheet && m_pSettingSheet->IsFormatChangePending()) {
            PostMessage(WM_START_STANDALONE_PREVIEW, 0, 0);
          } else {
            m_pStandAloneModeInstance->StartPreview();
          }
        }
      }
      DumpMsgW(u"CMainFrame::OnPowerBroadcast(PBT_APMRESUMESTANDBY) : Before __LoadRecordedFiles()\n");
      // Runs whether or not the camera came back: what was recorded up to the sleep is listed in
      // either case.
      if (m_pPowerState) AddNewCapturedFiles(m_pPowerState->files);
    }
    // Dropping the record lets the next suspend notice make a new one.
    m_pPowerState.reset();
  }
  return TRUE;
}

// The program does not run on a portrait screen: 1080 x 1920 ends it, while 1920 x 1080 and a
// square screen return at once. The recording has to be stopped before OnClose, which would
// otherwise refuse to close.
void CMainFrame::OnDisplayChange(UINT nBitsPerPixel, int nWidth, int nHeight) {
  (void)nBitsPerPixel;
  if (nWidth >= nHeight) return;
  if (__IsRecordingNow()) __StopRecord(TRUE, TRUE);
  MessageBoxId(kPortraitMessage, MB_OK, 0);
  OnClose();
}

void CMainFrame::OnSettingChange(UINT uFlags, LPCWSTR lpszSection) {
  DumpMsgW(u"CMainFrame::OnSettingChange - uFlags:%d, lpszSection:%s\n", uFlags, lpszSection ? lpszSection : u"");
  // This call broadcasts a setting change of its own, but with SPI_SETSCREENSAVEACTIVE (17) as its
  // flag, so the handler doesn't answer itself. Without SPIF_UPDATEINIFILE the user's saved choice
  // is not rewritten.
  if (uFlags == 0) SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, SPIF_SENDCHANGE);
}

void CMainFrame::OnActivateApp(BOOL bActive, DWORD dwThreadID) {
  (void)dwThreadID;
  if (!bActive) return;
  // The backdrop is shown first and the frame raised after it, or the backdrop could cover the
  // frame.
  if (CLumiskApp* pApp = dynamic_cast<CLumiskApp*>(AfxGetApp())) pApp->ShowBackdropWindow(SW_SHOW);
  BringWindowToTop();
}

void CMainFrame::OnMove(int x, int y) {
  CFrameWnd::OnMove(x, y);
  // Moves reported again for the same place are dropped, so the preview isn't placed and the
  // monitor isn't checked for nothing.
  if (x == s_ptLastMove.x && y == s_ptLastMove.y) return;
  s_ptLastMove = {x, y};
  if (IsStandAloneMode(m_eCurMode) && m_pStandAloneModeInstance)
    m_pStandAloneModeInstance->PlacePreviewWindow(m_eCurMode, 0);
  if (__IsRecordingNow() && HasMonitorChanged(GetSafeHwnd())) __StopRecord(TRUE, TRUE);
}

void CMainFrame::OpenHelp() {
  ShellExecuteW(GetSafeHwnd(), u"Open", GetHelpFilePath(), nullptr, nullptr, SW_SHOWNORMAL);
}

void CMainFrame::OpenReadme() {
  // The language layer answers whole paths: the read-me of that name lies in the "Language" folder.
  WCHAR szName[MAX_PATH] = {};
  ExtractFileName(GetReadmeFilePath(), szName);
  CString strPath = GetProgramFolder();
  AppendPath(strPath, u"Language");
  AppendPath(strPath, szName);
  if (PathFileExistsW(strPath)) ShellExecuteW(GetSafeHwnd(), u"Open", strPath, nullptr, nullptr, SW_SHOWNORMAL);
}

// Runs the tutorial from a copy in the temporary folder, with its data file written beside it. The
// program folder is only read.
void CMainFrame::RunTutorial() {
  CString strFolder = GetTempFolder();
  AppendPath(strFolder, u"Tutorial/");
  if (!PathFileExistsW(strFolder)) CreateFolderPath(strFolder);
  CString strSource = GetProgramFolder();
  AppendPath(strSource, u"Language/lumisk-tutorial");
  CString strTarget = strFolder;
  AppendPath(strTarget, u"lumisk-tutorial");
  if (PathFileExistsW(strSource)) {
    FILETIME ftSource = {}, ftTarget = {};
    GetFileTimes(strSource, nullptr, nullptr, &ftSource);
    const BOOL bTarget = PathFileExistsW(strTarget);
    if (bTarget) GetFileTimes(strTarget, nullptr, nullptr, &ftTarget);
    // CopyFileW carries the last-write time over to the copy, so equal times mean the copy is
    // current and needn't be made again.
    const BOOL bSame = bTarget && CompareFileTime(&ftSource, &ftTarget) == 0;
    // With equal times the copy is skipped by the short circuit. The data file is still refreshed,
    // since the tutorial list can differ from one run to the next.
    if (bSame || CopyFileW(strSource, strTarget, FALSE)) {
      const CString strList = GetTutorialFilePath();
      CString strData = strFolder;
      AppendPath(strData, u"data.txt");
      if (PathFileExistsW(strList)) CopyFileW(strList, strData, FALSE);
    }
  } else {
    DumpMsgW(u"Src %s doesn't exist\n", strSource.GetString());
  }
  // Reached from both branches: with the source gone, a copy left by an earlier run still opens.
  ShellExecuteW(GetSafeHwnd(), u"Open", strTarget, nullptr, nullptr, SW_SHOWNORMAL);
}
