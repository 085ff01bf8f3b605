// The main window's burst, count-down, snapshot and record kind menus, and the suspend's stop of a
// recording.
#include <algorithm>

#include "Program/CCountDown.h"
#include "Program/CFxRecWrapper.h"
#include "Program/CMainFrame.h"
#include "Program/CSettingSheetDlg.h"
#include "Program/CStandAloneMode.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Common/PathAux.h"
#include "Program/Component/CTextStatic.h"
#include "Program/Resource.h"
#include "outside/CtrlFactory/CGButton.h"
#include "outside/UILayoutMgr/UILayoutMgr.h"
#include "platform/mfc/menu.h"
#include "platform/user/controls_menu.h"

namespace {

constexpr UINT kStillModeSnapshot = 1272;
constexpr UINT kStillModeRecord = 1271;
constexpr UINT kLowDiskSnapshot = 1257;
constexpr UINT kLowDiskBurst = 1258;
// This text and the next are format strings: __StopBurstEarly fills in two integers, the shots
// taken and then the shots asked for, so a changed resource must keep both placeholders in that
// order.
constexpr UINT kBurstStoppedLowDisk = 1265;
constexpr UINT kBurstStoppedNoPicture = 1266;
constexpr UINT kSnapshotMenu = 1002;
constexpr UINT kRecordMenu = 1005;
constexpr UINT kSnapshotText = 145;
constexpr UINT kBurstText = 254;
constexpr UINT kRecordText = 253;
constexpr UINT kTimedRecordUnavailable = 1422;
// The drop-down pictures in the order the frame loads them.
constexpr int kCaptureBitmaps = 0;
// The record menu's two items use pictures 0 and 1, so the snapshot menu's pair starts at 2.
constexpr int kSnapshotBitmaps = 2;

}  // namespace

// TRUE means a count-down has just started and the caller must return without acting. FALSE means
// go on now: outside stand-alone mode, with the count-down off, under a running avatar, or when
// the count-down has already finished and pfnRoutine passes through here again.
BOOL CMainFrame::__CountDownGate(void (CMainFrame::*pfnRoutine)(), BOOL bRecord) {
  if (!IsStandAloneMode(m_eCurMode)) return FALSE;
  if (m_bCountDownEnabled && m_pCountDown && !m_pCountDown->IsFinished()) {
    IWebCamEffectSetting* pEffect = m_pFxRecWrapper ? m_pFxRecWrapper->GetEffectSetting() : nullptr;
    // A running avatar draws over the whole picture: the count-down would not be seen.
    const BOOL bAvatar = pEffect && pEffect->GetEffectKind() == 2 && m_pFxRecWrapper->IsAvatarRunning();
    if (!bAvatar) {
      if (bRecord) {
        SetRecordButtonsRecording();
      } else {
        DisableCaptureButtons();
      }
      m_pCountDown->Start(pfnRoutine);
      return TRUE;
    }
  }
  // Clearing the finished mark uses up this count-down. Left set, it would let the next press skip
  // its own.
  if (m_pCountDown) m_pCountDown->SetFinished(FALSE);
  return FALSE;
}

// The CCountDown object is created on the first switch-on and kept when switched off, so later
// toggles only flip the flag.
void CMainFrame::ToggleCountDown() {
  if (m_bCountDownEnabled) {
    m_bCountDownEnabled = FALSE;
    return;
  }
  if (!m_pCountDown) m_pCountDown = new CCountDown(this, m_pFxRecWrapper);
  m_bCountDownEnabled = TRUE;
}

void CMainFrame::CancelCountDown() {
  if (!m_pCountDown || !m_pCountDown->IsRunning()) return;
  m_pCountDown->Cancel();
  // A cancelled count-down must not count as finished, or the next press would shoot at once.
  m_pCountDown->SetFinished(FALSE);
  // The count-down may have been started for a recording or for a shot, so both sets of buttons
  // are restored.
  SetRecordButtonsIdle();
  EnableCaptureButtons();
}

void CMainFrame::OnBurstButton() {
  if (m_pSettingSheet->GetStillModeFlag()) {
    MessageBoxId(kStillModeSnapshot, MB_OK, 0);
    return;
  }
  if (__CountDownGate(&CMainFrame::OnBurstButton, FALSE)) return;
  ShowWaitCursor();
  const BOOL bLowDisk = GetFreeDiskSpace(m_pSettingSheet->GetCaptureFolder(FALSE)) < kMinimumFreeSpace;
  if (IsStandAloneMode(m_eCurMode)) {
    if (bLowDisk) {
      // The gate may have disabled the buttons for the count-down, so each path that ends without
      // a running burst gives them back.
      __GiveCaptureButtonsBack();
      MessageBoxId(kLowDiskBurst, MB_OK, 0);
    } else {
      const DWORD dwCount = m_pSettingSheet->GetBurstCount();
      // The first shot is taken right here and the timer takes the rest: a count of 5 leaves 4. A
      // count of 0 is held at 0 rather than going to -1, and still takes one shot.
      m_nBurstRemaining = dwCount > 0 ? static_cast<int>(dwCount) - 1 : 0;
      m_nBurstFailures = 0;
      if (TakeSnapshot()) {
        // The timer is set even when nothing remains; its first tick then finds 0 and ends the
        // burst.
        m_nBurstTimer = SetTimer(kTimerBurst, static_cast<UINT>(m_pSettingSheet->GetBurstIntervalMs()));
      } else {
        m_nBurstRemaining = 0;
        __GiveCaptureButtonsBack();
      }
    }
  } else if (IsIMMode(m_eCurMode)) {
    // In IM mode a burst press takes one plain snapshot, with no timer and no count.
    if (bLowDisk) {
      MessageBoxId(kLowDiskSnapshot, MB_OK, 0);
    } else {
      TakeSnapshot();
    }
  }
  ShowArrowCursor();
}

void CMainFrame::__OnBurstTimer() {
  // A tick that arrives while a shot is still being taken is dropped, so shots never nest.
  if (m_bBurstShotRunning) return;
  if (m_nBurstRemaining <= 0) {
    KillTimer(kTimerBurst);
    m_nBurstTimer = 0;
    ShowArrowCursor();
    return;
  }
  // The room the burst began with is taken shot by shot: each asks again.
  if (GetFreeDiskSpace(m_pSettingSheet->GetCaptureFolder(FALSE)) < kMinimumFreeSpace) {
    DumpMsgW(u"Burst ends: under 100 MB free with %d left\n", m_nBurstRemaining);
    __StopBurstEarly(kBurstStoppedLowDisk);
    return;
  }
  m_bBurstShotRunning = TRUE;
  const BOOL bTaken = TakeSnapshot();
  m_bBurstShotRunning = FALSE;
  if (bTaken) {
    --m_nBurstRemaining;
    // Only failures in a row count towards kBurstRetries; one good shot starts the count afresh.
    m_nBurstFailures = 0;
  } else if (m_nBurstRemaining > 0 && ++m_nBurstFailures >= kBurstRetries) {
    // A shot that failed (no picture in time on a busy machine) is taken again on the next tick;
    // a camera that gives none for so long ends the burst.
    DumpMsgW(u"Burst ends: a shot failed with %d left\n", m_nBurstRemaining - 1);
    __StopBurstEarly(kBurstStoppedNoPicture);
  }
}

void CMainFrame::__StopBurstEarly(UINT nMessage) {
  const int nCount = static_cast<int>(m_pSettingSheet->GetBurstCount());
  // This must be worked out before the remaining count is cleared. With 5 asked for and 2
  // remaining, 3 were taken. The count is read anew from the settings, so one lowered during the
  // burst could give a negative result, which becomes 0.
  const int nTaken = std::max(nCount - m_nBurstRemaining, 0);
  m_nBurstRemaining = 0;
  m_nBurstFailures = 0;
  // The timer goes before the message box, whose modal loop would otherwise keep delivering ticks.
  KillTimer(kTimerBurst);
  m_nBurstTimer = 0;
  __GiveCaptureButtonsBack();
  ShowArrowCursor();
  CString strFormat;
  // If the text can't be loaded, only the message is lost; the burst has already been stopped.
  if (!strFormat.LoadString(nMessage)) return;
  CString strText;
  strText.Format(strFormat, nTaken, nCount);
  MessageBoxText(strText, MB_OK, 0);
}

void CMainFrame::__ShowKindMenu(UINT nMenu, int nFirstBitmap, LPCWSTR szSmallTag, LPCWSTR szLargeTag) {
  // A popup menu closes on a click elsewhere only if its owner is the foreground window.
  SetForegroundWindow();
  CMenu menu;
  if (!menu.LoadMenu(nMenu)) return;
  // The popup belongs to the loaded menu and is destroyed with it when this method returns.
  HMENU hPopup = ::GetSubMenu(menu.GetSafeHmenu(), 0);
  if (!hPopup) return;
  for (int i = 0; i < 2; ++i) {
    HBITMAP hBitmap = m_hDropDownBitmaps[nFirstBitmap + i];
    ::SetMenuItemBitmaps(hPopup, static_cast<UINT>(i), MF_BYPOSITION, hBitmap, hBitmap);
    ::CheckMenuItem(hPopup, static_cast<UINT>(i), MF_BYPOSITION | MF_UNCHECKED);
  }
  const CRect rect =
      m_pUILayoutMgr ? m_pUILayoutMgr->GetRectTag(m_eCurMode == kModeStandAloneSmall ? szSmallTag : szLargeTag)
                     : CRect();
  // The menu opens under the button's lower left corner, or at the client area's origin when there
  // is no layout manager. TrackPopupMenu takes screen coordinates, hence the conversion.
  CPoint point(rect.left, rect.bottom);
  ClientToScreen(&point);
  ::TrackPopupMenu(hPopup, TPM_LEFTALIGN | TPM_LEFTBUTTON, point.x, point.y, 0, GetSafeHwnd(), nullptr);
}

void CMainFrame::__SetKindButton(UINT nButton, LPCWSTR szImageTag, UINT nText, LPCWSTR szSmallTag,
                                 LPCWSTR szLargeTag) {
  CGButton* pButton = GetButton(nButton);
  if (!pButton || !m_pUILayoutMgr) return;
  HBITMAP hFace = nullptr;
  const CRect rect = m_pUILayoutMgr->GetRectTag(m_eCurMode == kModeStandAloneSmall ? szSmallTag : szLargeTag);
  // If the picture can't be loaded, the button keeps its old face and size but still gets the new
  // text.
  if (m_pUILayoutMgr->LoadImageTag(szImageTag, hFace) && hFace) pButton->ChangeResolution(hFace, rect);
  pButton->SetWindowTextW(nText);
}

void CMainFrame::ShowSnapshotMenu() {
  if (!IsStandAloneMode(m_eCurMode)) return;
  __ShowKindMenu(kSnapshotMenu, kSnapshotBitmaps, u"IDR_STD_SMALL_BTN_SNAPSHOT", u"IDR_STD_LARGE_BTN_SNAPSHOT");
}

void CMainFrame::SetSnapshotKindSingle() {
  if (!IsStandAloneMode(m_eCurMode)) return;
  __SetKindButton(IDC_BUTTON_SNAPSHOT, u"IDP_STD_LARGE_BTN", kSnapshotText, u"IDR_STD_SMALL_BTN_SNAPSHOT",
                  u"IDR_STD_LARGE_BTN_SNAPSHOT");
  // Choosing a kind from the menu also acts on it at once, so the kind is stored before the shot.
  m_bSnapshotKindBurst = FALSE;
  OnSnapshotButton();
}

void CMainFrame::SetSnapshotKindBurst() {
  if (!IsStandAloneMode(m_eCurMode)) return;
  __SetKindButton(IDC_BUTTON_SNAPSHOT, u"IDP_BUTTON_BURST", kBurstText, u"IDR_STD_SMALL_BTN_SNAPSHOT",
                  u"IDR_STD_LARGE_BTN_SNAPSHOT");
  // The button now says "Burst": it takes a burst, from here and when clicked again.
  m_bSnapshotKindBurst = TRUE;
  OnBurstButton();
}

void CMainFrame::ShowRecordMenu() {
  if (m_pSettingSheet->GetStillModeFlag()) {
    MessageBoxId(kStillModeRecord, MB_OK, 0);
    return;
  }
  __ShowKindMenu(kRecordMenu, kCaptureBitmaps, u"IDR_STD_SMALL_BTN_CAPTURE", u"IDR_STD_LARGE_BTN_CAPTURE");
}

void CMainFrame::StartRecordNormal() {
  // The recorder has to be selected before StartRecord below, which is to use it.
  if (m_pStandAloneModeInstance) m_pStandAloneModeInstance->SelectRecorder(FALSE);
  __SetKindButton(IDC_BUTTON_CAPTURE, m_eCurMode == kModeStandAloneSmall ? u"IDP_STD_SMALL_BTN" : u"IDP_STD_LARGE_BTN",
                  kRecordText, u"IDR_STD_SMALL_BTN_CAPTURE", u"IDR_STD_LARGE_BTN_CAPTURE");
  StartRecord();
}

void CMainFrame::StartRecordTimed() {
  // There is no timer recorder: the recorder, the button and the next recording stay as they were.
  MessageBoxId(kTimedRecordUnavailable, MB_OK, 0);
}

// The result tells whether the recording really stopped; without a stand-alone instance it is
// FALSE and files is left untouched.
BOOL CMainFrame::__StopRecordAsPowerSaving(std::vector<CString>& files) {
  if (!m_pStandAloneModeInstance) return FALSE;
  DumpMsgW(u"CMainFrame::__StopRecordAsPowerSaving : Before m_pStandAloneModeInstance->StopRecord() \n");
  const int nResult = m_pStandAloneModeInstance->StopRecord(files);
  DumpMsgW(u"CMainFrame::__StopRecordAsPowerSaving : After m_pStandAloneModeInstance->StopRecord() %x\n",
           static_cast<unsigned>(nResult));
  // The result is read as an HRESULT, so any non-negative value is success: 1 passes, while
  // 0x80004005 is negative and fails. After a failure the recording and busy flags stay set.
  const BOOL bStopped = SUCCEEDED(static_cast<HRESULT>(nResult));
  if (bStopped) {
    m_pStandAloneModeInstance->StopPreview();
    m_bRecording = FALSE;
    m_bBusy = FALSE;
    SetRecordButtonsIdle();
  }
  if (m_pElapsedLabel) {
    m_pElapsedLabel->ShowWindow(SW_HIDE);
    m_pElapsedLabel->SetText(u"00:00:00");
  }
  return bStopped;
}
