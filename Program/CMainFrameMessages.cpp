// The main window's private messages and the engine's notifications: who reports what to the
// frame, and what the frame does with it.
#include "Interfaces/IKVFxRec.h"
#include "Program/CFxRecWrapper.h"
#include "Program/CIMMode.h"
#include "Program/CMainFrame.h"
#include "Program/CSettingSheetDlg.h"
#include "Program/CStandAloneMode.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Common/RegSetting.h"
#include "Program/FxRecNotify.h"
#include "Program/Resource.h"
#include "platform/user/messages.h"

namespace {

// These numbers lie between WM_USER (0x400) and 0x7FFF, the range for a window class's own
// messages. Senders must use the same values.
constexpr UINT WM_SNAPSHOT_FINISHED = 0xC36;
constexpr UINT WM_IM_PREVIEW_FRAME = 0xC37;
constexpr UINT WM_OUTPUT_FRAME = 0xC38;
constexpr UINT WM_REFILL_FILE_LIST = 0xC42;
constexpr UINT WM_DEVICE_CHANGE_RECEIVED = 0xC43;
constexpr UINT WM_DEVICE_LIST_CHANGED = 0xC44;
constexpr UINT WM_SELECTED_DEVICE_CHANGED = 0xC45;
constexpr UINT WM_DEVICE_FIRST_SELECTED = 0xC46;
constexpr UINT WM_CLEAR_DRAWING = 0xC4A;
constexpr UINT WM_SETTING_SHEET_CLOSED = 0xC4C;
constexpr UINT WM_UPDATE_CHECK_DONE = 0x9DC;
constexpr UINT WM_REDRAW_FRAME = 0x17BF;

constexpr UINT kAutoSelectMessage = 740;
constexpr UINT kDeviceLostMessage = 739;

// Their parameters point into this process (texts, paths, mapped views); from another process
// they would be the other's addresses, so the window layer refuses them there.
constexpr UINT kPointerMessages[] = {
    WM_KVFXREC_DEVICECHANGE, WM_KVFXREC_FILESPLIT, WM_FXREC_AUTOSELECT_FAILED, WM_FXREC_AUTOSELECT_OK,
    WM_IM_PREVIEW_FRAME,     WM_OUTPUT_FRAME,      WM_FXREC_STILL_SAVED};

// Disabled together when the selected device changes; an effect button left out of this table
// keeps its state then.
constexpr UINT kEffectButtons[] = {IDC_BUTTON_CLEAR_EFFECT,      IDC_BUTTON_TAB_AVATAR,
                                   IDC_BUTTON_TAB_FRAME,         IDC_BUTTON_TAB_EFFECT,
                                   IDC_BUTTON_TAB_DISTORTION,    IDC_BUTTON_EMOTION_NORMAL_ICON,
                                   IDC_BUTTON_EMOTION_SMALL_ICON};

}  // namespace

// The filter is set per window and needs a live handle, so WindowProc calls this while handling
// WM_CREATE. A new message whose parameters are pointers belongs in kPointerMessages as well.
void CMainFrame::__RefuseForeignPointerMessages() {
  for (UINT nMessage : kPointerMessages)
    ChangeWindowMessageFilterEx(GetSafeHwnd(), nMessage, MSGFLT_DISALLOW, nullptr);
}

// The base class handles WM_CREATE first and its result is returned unchanged, so a failed
// creation is still reported as one. Other messages go to __OnPrivateMessage first, and reach
// CFrameWnd only when it returns FALSE.
LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    const LRESULT nResult = CFrameWnd::WindowProc(message, wParam, lParam);
    __RefuseForeignPointerMessages();
    return nResult;
  }
  LRESULT nResult = 0;
  if (__OnPrivateMessage(message, wParam, lParam, &nResult)) return nResult;
  return CFrameWnd::WindowProc(message, wParam, lParam);
}

// Without the format text nothing is shown. Without the recorder wrapper the device string itself
// stands in for the display name.
void CMainFrame::__ShowDeviceMessage(LPCWSTR szDevice) {
  CString strFormat;
  if (!strFormat.LoadString(kAutoSelectMessage)) return;
  const CString strName =
      m_pFxRecWrapper ? m_pFxRecWrapper->GetDisplayDeviceName(szDevice) : CString(szDevice);
  CString strText;
  strText.Format(strFormat, strName.GetString());
  MessageBoxText(strText, MB_OK, 0);
}

void CMainFrame::__OnAutoSelectFailed(LPCWSTR szDevice) {
  __ShowDeviceMessage(szDevice);
  if (m_pSettingSheet) m_pSettingSheet->EnableDeviceControls(FALSE);
  DisableCaptureButtonsKeepBrowse();
  SetCaptureDevice(u"");
}

void CMainFrame::__OnDeviceChangeReceived() {
  DumpMsgW(u"[UI]Device change received\n");
  // A change that arrives during a mode switch is dropped, not kept for later. The second flag
  // stays set for the whole handling, so a nested notification can neither re-enter this method
  // nor overwrite m_strDeviceChangeText while it is in use.
  if (m_bSwitching || m_bHandlingDeviceChange) return;
  m_bHandlingDeviceChange = TRUE;
  if (IsStandAloneMode(m_eCurMode) && m_pStandAloneModeInstance) {
    m_pStandAloneModeInstance->OnDeviceChange(m_strDeviceChangeText);
    if (m_pSettingSheet) m_pSettingSheet->RefreshDeviceList(m_pFxRecWrapper, 0, 1);
  } else if (IsIMMode(m_eCurMode)) {
    if (m_pIMModeInstance) m_pIMModeInstance->ReEnumCaptureDevices();
  }
  m_bHandlingDeviceChange = FALSE;
}

// Outside stand-alone mode, or during a switch, the loss is ignored without a message. Otherwise
// the message appears even when OnDeviceLost fails; only the button and list updates depend on its
// success.
void CMainFrame::__OnDeviceRemoved() {
  DumpMsgW(u"[UI]Device lost received\n");
  if (!IsStandAloneMode(m_eCurMode) || !m_pStandAloneModeInstance || m_bSwitching) return;
  if (SUCCEEDED(m_pStandAloneModeInstance->OnDeviceLost())) {
    SetRecordButtonsIdle();
    DisableCaptureButtonsKeepBrowse();
    if (m_pSettingSheet) {
      // The refresh must come before the two questions below, which read its outcome: the device
      // controls go off if no capture device is left, and the settings button follows whether
      // there are devices at all.
      m_pSettingSheet->RefreshDeviceList(m_pFxRecWrapper, 1, 1);
      if (!m_pSettingSheet->HasCaptureDevice()) m_pSettingSheet->EnableDeviceControls(FALSE);
      __EnableControl(IDC_BUTTON_SET, m_pSettingSheet->HasDevices());
    }
    __StopThumbnailTimer();
  }
  MessageBoxId(kDeviceLostMessage, MB_OK, 0);
}

void CMainFrame::__OnRestartStandalonePreview() {
  if (!IsStandAloneMode(m_eCurMode)) return;
  // The camera switched to becomes the saved one and takes the saved size before it starts.
  if (m_pSettingSheet && m_pStandAloneModeInstance) m_pSettingSheet->RefreshDeviceList(m_pFxRecWrapper, 0, 1);
  // Settings are applied and the capture buttons enabled only once the preview has started. The
  // early return keeps the code for a failed start from running after a success.
  if (m_pStandAloneModeInstance && SUCCEEDED(m_pStandAloneModeInstance->StartPreview())) {
    ApplySettings();
    if (m_pSettingSheet) m_pSettingSheet->EnableDeviceControls(TRUE);
    SetRecordButtonsIdle();
    EnableCaptureButtons();
    __StartThumbnailTimer();
    return;
  }
  if (!m_pSettingSheet) return;
  // After a failed start, no capture device means all setting controls go off. With a device, the
  // settings button and device controls come back only if the record button is still enabled;
  // otherwise they stay as they are.
  if (!m_pSettingSheet->HasCaptureDevice()) {
    m_pSettingSheet->DisableAllControls();
  } else if (CWnd* pRecord = GetDlgItem(IDC_BUTTON_CAPTURE); pRecord && pRecord->IsWindowEnabled()) {
    __EnableControl(IDC_BUTTON_SET, TRUE);
    m_pSettingSheet->EnableDeviceControls(TRUE);
  }
}

void CMainFrame::__OnIMPreviewFrame(WPARAM wParam, LPARAM lParam) {
  // Both point into the filter's preview export, valid while this sent message is handled.
  const auto* pHeader = reinterpret_cast<const INT*>(lParam);
  if (!pHeader || !wParam || !m_pEffectDecoder) return;
  // The header begins with two INTs, width then height, so {320, 240} describes a 320 by 240
  // picture whose pixels are at wParam. Zero or negative sizes are turned away before rendering.
  const INT nWidth = pHeader[0];
  const INT nHeight = pHeader[1];
  if (nWidth <= 0 || nHeight <= 0) return;
  m_pEffectDecoder->RenderThumbnails(nWidth, nHeight, reinterpret_cast<const void*>(wParam), 0);
  __RedrawFirstVisibleList({kListFrame, kListEffect, kListDistortion});
}

// TRUE means the message is finished and *pResult is the answer to its sender; FALSE passes it on
// to CFrameWnd. The answer is 0 unless a case sets it, as the file-loading and relayout cases do.
BOOL CMainFrame::__OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  *pResult = 0;
  switch (message) {
    case WM_KVFXREC_DEVICECHANGE:
      // Only the text is stored here; the device work is posted, so the sender gets its answer
      // before that work begins. If a second change comes before the first posted message runs,
      // both later read the newer text.
      if (!m_bHandlingDeviceChange) {
        m_strDeviceChangeText = wParam ? reinterpret_cast<const WCHAR*>(wParam) : u"";
        PostMessage(WM_DEVICE_CHANGE_RECEIVED);
      }
      return TRUE;
    case WM_DEVICE_CHANGE_RECEIVED:
      __OnDeviceChangeReceived();
      return TRUE;
    case WM_FXREC_DEVICE_ARRIVED:
      // The stand-alone object lives on in IM modes and is asked there too.
      if (m_pStandAloneModeInstance) m_pStandAloneModeInstance->AskSwitchDevice(static_cast<int>(lParam), wParam);
      return TRUE;
    case WM_FXREC_AUTOSELECT_FAILED:
      __OnAutoSelectFailed(lParam ? reinterpret_cast<const WCHAR*>(lParam) : u"");
      return TRUE;
    case WM_FXREC_AUTOSELECT_OK:
      __ShowDeviceMessage(lParam ? reinterpret_cast<const WCHAR*>(lParam) : u"");
      // In IM modes only the message is shown, though the stand-alone object may still exist.
      if (IsStandAloneMode(m_eCurMode) && m_pStandAloneModeInstance) m_pStandAloneModeInstance->OnAutoSelect();
      return TRUE;
    case WM_FXREC_DEVICE_REMOVED:
      __OnDeviceRemoved();
      return TRUE;
    case WM_FXREC_DEVICE_LOST_RECORDING:
      // What was recorded until the camera went is the user's: finished and listed.
      if (m_bRecording) __StopRecord(FALSE, TRUE);
      DisableCaptureButtonsKeepBrowse();
      return TRUE;
    case WM_FXREC_DEVICE_SELECTED:
      if (IsIMMode(m_eCurMode) && m_pIMModeInstance)
        m_pIMModeInstance->SetRequestTarget(static_cast<int>(lParam));
      return TRUE;
    case WM_UPDATE_CHECK_DONE:
      __EnableControl(IDC_BUTTON_MAINFRAME_ABOUT, TRUE);
      return TRUE;
    case WM_SNAPSHOT_FINISHED:
      // While burst shots remain, the buttons and m_bBusy are left alone: a count of 2 changes
      // nothing, and at 0 the window is released for the next capture.
      if (m_nBurstRemaining <= 0) {
        EnableCaptureButtons();
        m_bBusy = FALSE;
      }
      return TRUE;
    case WM_IM_PREVIEW_FRAME:
      __OnIMPreviewFrame(wParam, lParam);
      return TRUE;
    case WM_OUTPUT_FRAME:
      __OnOutputFrame(wParam, lParam);
      return TRUE;
    case WM_RECORDED_FILES_LOADED:
      *pResult = OnRecordedFilesLoaded(wParam, lParam);
      return TRUE;
    case WM_IM_RELAYOUT_DONE:
      *pResult = OnIMRelayoutDone(wParam, lParam);
      return TRUE;
    case WM_DEVICE_LIST_CHANGED:
      if (IsIMMode(m_eCurMode) && m_pIMModeInstance && m_pSettingSheet) {
        m_pSettingSheet->RefreshIMDeviceList(m_pIMModeInstance->GetVideoEffect(), 1);
      }
      return TRUE;
    // Returning TRUE with nothing done still matters: the message does not reach CFrameWnd.
    case WM_DEVICE_FIRST_SELECTED:
      return TRUE;
    case WM_SELECTED_DEVICE_CHANGED:
      // Nothing in this case enables these buttons again. The capture buttons come back through
      // another path, such as a successful preview restart.
      DisableCaptureButtonsKeepBrowse();
      for (UINT nId : kEffectButtons) __EnableControl(nId, FALSE);
      return TRUE;
    case WM_RESTART_STANDALONE_PREVIEW:
      __OnRestartStandalonePreview();
      return TRUE;
    case WM_DEVICE_ERROR_REFRESH:
      if (m_pSettingSheet) m_pSettingSheet->EnableDeviceControls(FALSE);
      DisableCaptureButtonsKeepBrowse();
      // With devices still present the settings button stays usable, even though the device
      // controls and capture buttons are off.
      if (m_pSettingSheet && m_pSettingSheet->HasDevices()) __EnableControl(IDC_BUTTON_SET, TRUE);
      return TRUE;
    case WM_CLEAR_DRAWING:
      // Each mode draws on its own canvas: the recorder wrapper's in stand-alone mode, the IM
      // object's in IM modes. Only the current mode's canvas is cleared.
      if (IsStandAloneMode(m_eCurMode)) {
        if (m_pFxRecWrapper) m_pFxRecWrapper->ClearCanvas();
      } else if (IsIMMode(m_eCurMode)) {
        if (m_pIMModeInstance) m_pIMModeInstance->ClearCanvas();
      }
      return TRUE;
    case WM_SETTING_SHEET_CLOSED:
      if (IsStandAloneMode(m_eCurMode) && m_pStandAloneModeInstance) {
        m_pStandAloneModeInstance->PlacePreviewWindow(m_eCurMode, TRUE);
      }
      return TRUE;
    case WM_REFILL_FILE_LIST:
      // Rebuilds the rows from items the browser already holds; the capture folder is not read
      // again.
      FillFileListView();
      return TRUE;
    case WM_REDRAW_FRAME:
      // A null rectangle marks the whole client area, and TRUE has the background erased before
      // painting.
      InvalidateRect(nullptr, TRUE);
      return TRUE;
    default:
      return FALSE;
  }
}
