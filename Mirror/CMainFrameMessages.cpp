/*
 * Receives the main window's messages and turns camera, remote control and session events into
 * what the user sees: the logo, the snapshot button, a message box and the state of the settings
 * controls. WindowProc is the entry, and each case either answers the message itself or lets it go
 * on to CWnd::WindowProc. A device change takes two steps: the notice stores the device name and
 * posts a second message, whose handler refreshes the mode and the device list.
 * m_bHandlingDeviceChange joins the two steps and drops notices that come in during a refresh.
 */
#include "Mirror/CMainFrame.h"

#include "Mirror/CPreviewWnd.h"
#include "Mirror/CSettingSheetDlg.h"
#include "Mirror/CStandAloneMode.h"
#include "Mirror/MirrorMessage.h"
#include "Mirror/MirrorMessageBox.h"
#include "Mirror/RemoteControl.h"
#include "Interfaces/IKVFxRec.h"
#include "Program/CFxRecWrapper.h"
#include "Program/Common/DumpMsg.h"
#include "Program/FxRecNotify.h"
#include "platform/base/wstr.h"
#include "platform/user/messages.h"

namespace txmirror {

namespace {

constexpr UINT kCloseCommand = 134;
constexpr UINT kSnapshotCommand = 144;
constexpr UINT kCameraLostMessage = 739;
constexpr UINT kAutoSelectMessage = 740;

// Their parameters point into this process; from another process they would be the other's
// addresses, so the window layer refuses them there.
constexpr UINT kPointerMessages[] = {WM_KVFXREC_DEVICECHANGE, WM_FXREC_AUTOSELECT_FAILED, WM_FXREC_AUTOSELECT_OK};

// Takes lParam as an address in this process. Null becomes an empty string, so the message boxes
// and the name comparison get text they can read.
LPCWSTR NameOf(LPARAM lParam) { return lParam ? reinterpret_cast<LPCWSTR>(lParam) : u""; }

}  // namespace

void CMainFrame::__ShowNoPicture() {
  if (m_pPreviewWnd) m_pPreviewWnd->ShowLogo();
  EnableSnapshotButton(FALSE);
}

void CMainFrame::__OnAutoSelectFailed(LPCWSTR szName) {
  __ShowNoPicture();
  CString strShown(szName);
  // The driver's name is swapped for the alias when both match without regard to case. The
  // emptiness test comes first because an empty szName would otherwise match an empty real name
  // and be replaced.
  if (m_pFxRecWrapper && !m_pFxRecWrapper->GetRealDeviceName().IsEmpty() &&
      strShown.CompareNoCase(m_pFxRecWrapper->GetRealDeviceName()) == 0) {
    strShown = m_pFxRecWrapper->GetDeviceAlias();
  }
  MirrorMessageBox(GetSafeHwnd(), kAutoSelectMessage, strShown, MB_OK);
  if (m_pSettingSheet) m_pSettingSheet->EnableDeviceControls(FALSE);
}

void CMainFrame::__OnDeviceRemoved() {
  DumpMsgW(u"[UI]Device lost received\n");
  EnableSnapshotButton(FALSE);
  if (m_pPreviewWnd) m_pPreviewWnd->ShowLogo();
  if (m_pMode) {
    // The refresh comes before HasCaptureDevice, so the question whether a camera is left is put
    // after the removal was taken in. With another camera still there the controls keep their
    // state. Without a mode there is neither a refresh nor a message.
    m_pMode->RefreshDevices();
    if (m_pSettingSheet && !m_pSettingSheet->HasCaptureDevice()) m_pSettingSheet->EnableDeviceControls(FALSE);
    MirrorMessageBox(GetSafeHwnd(), kCameraLostMessage, nullptr, MB_OK);
  }
}

void CMainFrame::__OnDeviceChangeReceived() {
  DumpMsgW(u"[UI]Device change received\n");
  // Work done below may let further messages in. A change posted earlier and delivered then ends
  // here, so the refresh never runs inside itself. The flag is cleared on the one way out below,
  // and an added early return would have to clear it too or later changes would be ignored.
  if (m_bHandlingDeviceChange) return;
  m_bHandlingDeviceChange = TRUE;
  if (m_pMode) m_pMode->OnDeviceChange(m_strPendingDevice);
  if (m_pSettingSheet && m_pFxRecWrapper) m_pSettingSheet->RefreshDeviceList(m_pFxRecWrapper, FALSE, TRUE);
  m_bHandlingDeviceChange = FALSE;
}

void CMainFrame::OnRemoteControlKey(WPARAM wCode, LPARAM) {
  if (!m_pRCEngine) return;
  const DWORD dwCode = static_cast<DWORD>(wCode);
  if (!IsKnownRemoteKey(dwCode)) return;
  // Any known key brings the window forward, even one that then does nothing more.
  SetForegroundWindow();
  // The media-centre keys have no name and take no photo.
  if (LPCWSTR szName = GetRemoteKeyName(dwCode)) OnRemoteKeyName(szName);
}

void CMainFrame::OnRemoteKeyName(LPCWSTR szName) {
  if (szName && _wcsicmp(szName, u"RECORD") == 0) TakeSnapshot();
}

// Tries the preview and sets the controls by the outcome. No mode counts as a failed start. After
// a failure the sheet is disabled whole when there is no camera, while a camera that is present
// but did not start leaves the device controls enabled.
void CMainFrame::OnRestartStandalonePreview() {
  if (m_pMode && SUCCEEDED(m_pMode->StartPreview())) {
    EnableSnapshotButton(TRUE);
    if (m_pSettingSheet) m_pSettingSheet->EnableDeviceControls(TRUE);
    return;
  }
  __ShowNoPicture();
  if (!m_pSettingSheet) return;
  if (!m_pSettingSheet->HasCaptureDevice()) {
    m_pSettingSheet->DisableAllControls();
  } else {
    m_pSettingSheet->EnableDeviceControls(TRUE);
  }
}

// A case that returns has consumed the message, and one that breaks passes it to the base class as
// well. WM_DESTROY breaks, so the base still sees it after the teardown.
LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      // The base creates its part first. Passing -1 on makes Windows give up the window, and
      // __OnCreate is then not run.
      if (CWnd::WindowProc(message, wParam, lParam) == -1) return -1;
      for (UINT nMessage : kPointerMessages) {
        ChangeWindowMessageFilterEx(GetSafeHwnd(), nMessage, MSGFLT_DISALLOW, nullptr);
      }
      return __OnCreate();
    }
    case WM_PAINT:
      __OnPaint();
      return 0;
    case WM_DESTROY:
      __OnDestroy();
      break;
    case WM_UI_ALL_UPDATED:
      OnUIAllUpdated();
      return 0;
    case WM_POWERBROADCAST:
      return OnPowerBroadcast(wParam);
    case WM_WTSSESSION_CHANGE:
      return OnFastUserSwitch(wParam);
    case WM_SETTINGCHANGE:
      OnSettingChange(static_cast<UINT>(wParam), reinterpret_cast<LPCWSTR>(lParam));
      return 0;
    case WM_KVFXREC_DEVICECHANGE:
      if (!m_bHandlingDeviceChange) {
        // The name goes into the member, so the posted message carries no pointer that could be
        // stale by the time it is handled. Posting also lets the sender go on before the refresh.
        // Of two notices, A then B, that arrive before the first post is handled, B is the name
        // that stays.
        m_strPendingDevice = wParam ? reinterpret_cast<LPCWSTR>(wParam) : u"";
        PostMessage(WM_DEVICE_CHANGE_RECEIVED);
      }
      return 0;
    case WM_DEVICE_CHANGE_RECEIVED:
      __OnDeviceChangeReceived();
      return 0;
    case WM_MIRROR_REMOTE_KEY:
      OnRemoteControlKey(wParam, lParam);
      return 0;
    case WM_TIMER:
      // A timer that outlives the mode has nothing to end.
      if (m_pMode) m_pMode->KillModeTimer(static_cast<int>(wParam));
      return 0;
    case WM_ERASEBKGND:
      // Reports the background as erased. __OnPaint draws the skin over the whole layout, and an
      // erase before it would flicker.
      return TRUE;
    case WM_NCHITTEST:
      // The whole client area counts as caption, which lets the user drag a window that has no
      // title bar. Child windows get their own hit tests, so the buttons still work.
      return HTCAPTION;
    case WM_QUERYENDSESSION:
      DumpMsgW(u"CMainFrame::OnQueryEndSession return TRUE\n");
      return TRUE;
    case WM_ENDSESSION:
      return 0;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_COMMAND:
      // Only the low word, the identifier of the control or menu item, is compared. Other commands
      // go on to the base class.
      if (LOWORD(wParam) == kCloseCommand) {
        OnClose();
        return 0;
      }
      if (LOWORD(wParam) == kSnapshotCommand) {
        TakeSnapshot();
        return 0;
      }
      break;
    case WM_FXREC_DEVICE_ARRIVED:
      if (m_pMode) m_pMode->AskSwitchDevice(wParam, static_cast<int>(lParam));
      return 0;
    case WM_FXREC_AUTOSELECT_FAILED:
      __OnAutoSelectFailed(NameOf(lParam));
      return 0;
    case WM_FXREC_AUTOSELECT_OK:
      MirrorMessageBox(GetSafeHwnd(), kAutoSelectMessage, NameOf(lParam), MB_OK);
      return 0;
    case WM_FXREC_DEVICE_REMOVED:
      __OnDeviceRemoved();
      return 0;
    case WM_RESTART_STANDALONE_PREVIEW:
      OnRestartStandalonePreview();
      return 0;
    case WM_DEVICE_ERROR_REFRESH:
      __ShowNoPicture();
      if (m_pSettingSheet) m_pSettingSheet->EnableDeviceControls(FALSE);
      return 0;
    default:
      break;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

}  // namespace txmirror
