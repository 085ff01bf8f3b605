// The main window's mode switch: the rebuild through a layout builder, then the staged updates,
// each a posted message, so that a newer request can stop a switch between any two of them.
#include "Program/CFxRecWrapper.h"
#include "Program/CIMMode.h"
#include "Program/CMainFrame.h"
#include "Program/CFileBrowser.h"
#include "Program/CSettingSheetDlg.h"
#include "Program/CStandAloneMode.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Common/PathAux.h"
#include "Program/Common/RegSetting.h"
#include "Program/Component/CListViewBase.h"
#include "Program/Component/CTrayIcon.h"
#include "Program/Component/IListView.h"
#include "Program/Definition/Definition.h"
#include "Program/Helper/CUpdateChecker.h"
#include "Program/Resource.h"
#include "Program/UI_IMBuilder.h"
#include "Program/UI_ModeDirector.h"
#include "Program/UI_StandAloneBuilder.h"
#include "Program/UserEffectSet.h"
#include "outside/CtrlFactory/CtrlFactory.h"
#include "outside/UILayoutMgr/UILayoutMgr.h"
#include "platform/user/messages.h"

namespace {

constexpr UINT kTabButtons[] = {IDC_BUTTON_TAB_AVATAR, IDC_BUTTON_TAB_FRAME, IDC_BUTTON_TAB_EFFECT,
                                IDC_BUTTON_TAB_DISTORTION};
constexpr UINT kIMReadyButtons[] = {IDC_BUTTON_SNAPSHOT, IDC_BUTTON_BURST, IDC_BUTTON_CAPTURE,
                                    IDC_BUTTON_FREE_HAND_DRAW_OPEN, IDC_BUTTON_SET};
constexpr int kIMPreviewWidth = 92;
constexpr int kIMPreviewHeight = 69;
constexpr UINT kAddEffectMessage = 263;
constexpr UINT kOnHoldPictureCount = 12;

}  // namespace

// Modes 1 and 2 trade places in the layout's numbering (1 gives 2, 2 gives 1) and the others keep
// their number. IsLayoutMode has to hold nMode within 0 to 5, the table's indexes; other values
// pass through unchanged.
int CMainFrame::GetModeLayoutKind(int nMode) {
  static constexpr int kKinds[] = {0, 2, 1, 3, 4, 5};
  return IsLayoutMode(nMode) ? kKinds[nMode] : nMode;
}

// Gives the IM layout that a button leads to, or -1 if it changes nothing. A tab button in
// kModeIMThreeRows gives kModeIMTwoRows, but in kModeIMTwoRows it finds no pair and gives -1. The
// icon size buttons keep the number of rows, and the tab buttons keep the icon size.
int CMainFrame::GetIMLayoutAfterCommand(UINT nCommand, int nFrom) {
  struct Change {
    int nFrom;
    int nTo;
  };
  auto lookup = [nFrom](std::initializer_list<Change> changes) {
    for (const Change& change : changes) {
      if (change.nFrom == nFrom) return change.nTo;
    }
    return -1;
  };
  switch (nCommand) {
    case IDC_BUTTON_EMOTION_NORMAL_ICON:
      return lookup(
          {{kModeIMTwoRowsSmallIcons, kModeIMTwoRows}, {kModeIMThreeRowsSmallIcons, kModeIMThreeRows}});
    case IDC_BUTTON_EMOTION_SMALL_ICON:
      return lookup(
          {{kModeIMTwoRows, kModeIMTwoRowsSmallIcons}, {kModeIMThreeRows, kModeIMThreeRowsSmallIcons}});
    case IDC_BUTTON_TAB_AVATAR:
    case IDC_BUTTON_TAB_FRAME:
    case IDC_BUTTON_TAB_EFFECT:
    case IDC_BUTTON_TAB_DISTORTION:
      return lookup(
          {{kModeIMThreeRows, kModeIMTwoRows}, {kModeIMThreeRowsSmallIcons, kModeIMTwoRowsSmallIcons}});
    default:
      return -1;
  }
}

// The two list icon buttons are left alone in the IM modes; the others follow bEnable in every
// mode.
void CMainFrame::EnableEffectButtons(BOOL bEnable) {
  for (UINT nId : kTabButtons) __EnableControl(nId, bEnable);
  __EnableControl(IDC_BUTTON_EMOTION_NORMAL_ICON, bEnable);
  __EnableControl(IDC_BUTTON_EMOTION_SMALL_ICON, bEnable);
  if (!IsIMMode(m_eCurMode)) {
    __EnableControl(IDC_BUTTON_LIST_NORMAL_ICON, bEnable);
    __EnableControl(IDC_BUTTON_LIST_SMALL_ICON, bEnable);
  }
}

// Puts the switch state back to idle. Clearing m_bAbortRequested is what lets OnChangeMode run a
// request again instead of parking it, and step -1 means that no staged update is under way.
void CMainFrame::EndAbandonedSwitch() {
  m_bSwitching = FALSE;
  EnableEffectButtons(TRUE);
  m_bAbortRequested = FALSE;
  m_nUIIndependentStep = -1;
}

int CMainFrame::__AbandonSwitch() {
  // The lock would otherwise outlive a switch that never reaches its UI-dependent update.
  ::LockWindowUpdate(nullptr);
  EndAbandonedSwitch();
  return 3;
}

void CMainFrame::__ReleaseSwitchParts() {
  // The checker's end waits for its worker, which may still post its done message here; the IM
  // mode object's end closes the channel and joins its threads.
  delete m_pUpdateChecker;
  // Both pointers are cleared because other code tests them for null: the tray menu greys its
  // About item without a checker, and the end of a switch sizes the IM preview only if its object
  // exists.
  m_pUpdateChecker = nullptr;
  delete m_pIMModeInstance;
  m_pIMModeInstance = nullptr;
}

// Does nothing unless the icon is shown, so each switch can call it without raising a window that
// was not in the tray.
void CMainFrame::__RestoreFromTray() {
  if (!m_pTrayIcon || !m_pTrayIcon->IsShown()) return;
  m_pTrayIcon->RemoveIcon();
  ShowWindowEx(SW_RESTORE);
}

// With this style, overlapping child windows don't paint over one another. It is added again after
// each rebuild, as the build may have brought new children; the other style bits are kept.
void CMainFrame::__AddClipSiblingsToChildren() {
  for (HWND hChild = ::GetWindow(GetSafeHwnd(), GW_CHILD); hChild;
       hChild = ::GetWindow(hChild, GW_HWNDNEXT)) {
    ::SetWindowLongW(hChild, GWL_STYLE, ::GetWindowLongW(hChild, GWL_STYLE) | WS_CLIPSIBLINGS);
  }
}

// Builds the controls for nMode and hands the director's result back. Callers set m_eCurMode and
// lock the window's painting beforehand, and must release the lock themselves whatever the result.
int CMainFrame::__BuildLayout(int nMode, LPCWSTR szArg) {
  const int nKind = GetModeLayoutKind(nMode);
  // The builder's control places belong to the layout's current state: make it the new one's.
  if (m_pUILayoutMgr) {
    HBITMAP hBackground = nullptr;
    m_pUILayoutMgr->SDPaintView(nullptr, &m_rcLayout, nKind, &hBackground, nullptr, 0);
  }
  DumpMsgW(u"UI_ModeDirector.Build - Begin");
  UI_ModeDirector director(this);
  int nBuilt = UI_ModeDirector::kBuilt;
  if (IsIMMode(nMode)) {
    UI_IMBuilder builder(this, nMode);
    // RelayoutIM has no info path to give and passes null; the builder then gets an empty string.
    nBuilt = director.Build(&builder, szArg ? szArg : u"");
  } else {
    UI_StandAloneBuilder builder(this, nMode == kModeStandAloneLarge);
    nBuilt = director.Build(&builder, nullptr);
  }
  DumpMsgW(u"UI_ModeDirector.Build - End");
  return nBuilt;
}

// First stage of a switch. Returns 1 if the stand-alone mode asked for is already current, 2 if
// the window was rebuilt and the later stages are posted, and 3 if the switch was abandoned. After
// a 2 the switch is still running: m_bSwitching stays set until the last independent step or until
// the switch is abandoned.
int CMainFrame::SwitchMode(int nTarget, LPCWSTR szInfoPath) {
  if (m_bAbortRequested) return __AbandonSwitch();
  DumpMsgW(u"Start Switch to mode :%d\n", nTarget);
  // Only a stand-alone target can be a no-op. An IM target is rebuilt even if it is current, since
  // its info path may be another one.
  if (IsStandAloneMode(nTarget) && nTarget == m_eCurMode) return 1;
  m_bSwitching = TRUE;
  EnableEffectButtons(FALSE);
  __RestoreFromTray();
  __SetListsBusy(TRUE);
  __StopThumbnailTimer();
  if (IsStandAloneMode(m_eCurMode) && m_pStandAloneModeInstance) m_pStandAloneModeInstance->StopPreview();
  CloseDrawingWindows();
  ResetEffects();
  // Painting stays locked after this function returns 2; OnUIDependentUpdate releases it. Each way
  // out before that has to unlock it itself, or the window would stop repainting.
  LockWindowUpdate();
  if (!IsIMMode(nTarget)) {
    if (m_pSettingSheet) {
      if (IsIMMode(m_eCurMode) || m_eCurMode == kModeNone)
        m_pSettingSheet->RefreshDeviceList(m_pFxRecWrapper, 1, 0);
      UINT nWidth = 0;
      UINT nHeight = 0;
      m_pSettingSheet->GetCurrentSize(&nWidth, &nHeight);
      // Both sides must be too small: 320 x 240 is raised to 640 x 480, while 640 x 360 stays
      // because its width is not below 640.
      if (nWidth < 640 && nHeight < 480) m_pSettingSheet->ChangeVideoSize(640, 480);
    }
    // The screen decides between the two stand-alone layouts, whichever was asked for.
    m_eCurMode = IsHighResolutionScreen() ? kModeStandAloneLarge : kModeStandAloneSmall;
    if (__BuildLayout(m_eCurMode, nullptr) == UI_ModeDirector::kAbandoned) {
      ::LockWindowUpdate(nullptr);
      return 3;
    }
    if (m_pStandAloneModeInstance) m_pStandAloneModeInstance->ShowPreviewWindow(SW_SHOW);
  } else {
    m_eCurMode = static_cast<EFrameMode>(nTarget);
    const int nBuilt = __BuildLayout(nTarget, szInfoPath);
    // The IM side could not be prepared, so the stand-alone window is built instead and its result
    // returned. The call nests only once, as a stand-alone target never enters this branch.
    if (nBuilt == UI_ModeDirector::kPrepareFailed) {
      ReleaseBoundInstance();
      // The mode stays an IM one, so that the stand-alone rebuild below is not taken for a no-op.
      return SwitchMode(kModeStandAloneSmall, nullptr);
    }
    if (nBuilt == UI_ModeDirector::kAbandoned) {
      ::LockWindowUpdate(nullptr);
      return 3;
    }
    if (m_pStandAloneModeInstance) m_pStandAloneModeInstance->ShowPreviewWindow(SW_HIDE);
  }
  // The layout is worked out first, then the controls are moved to the places it gives.
  if (m_pUILayoutMgr) m_pUILayoutMgr->RefreshLayout(&m_rcLayout, nullptr, nullptr, nullptr, nullptr, 0);
  if (m_pCtrlFactory) m_pCtrlFactory->MoveCtrl(m_rcLayout, m_nLayoutKind, 0);
  // An abort may have been requested during the build; this is the last look before the next stage
  // is posted.
  if (m_bAbortRequested) return __AbandonSwitch();
  PostMessage(WM_UI_DEPENDENT_UPDATE);
  return 2;
}

// lParam is the mode asked for. An IM value only says "IM": the layout itself is chosen by the
// screen, and the stand-alone size is likewise settled in SwitchMode.
LRESULT CMainFrame::OnChangeMode(WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  DumpMsgW(u"WM_CHANGE_MODE\n");
  if (m_pSettingSheet) m_pSettingSheet->EnableAllControls();
  // The old switch has not wound down yet, so the request is parked under a timer. The newest one
  // wins: if 1 is waiting and 2 arrives, the timer starts afresh and only 2 is kept.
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
  // A request that runs now makes a parked one obsolete, so its timer and mode are dropped.
  if (m_nWaitSwitchTimer) KillTimer(kTimerWaitSwitch);
  m_nWaitSwitchTimer = 0;
  m_nWaitingMode = kModeNone;
  if (IsIMMode(static_cast<int>(lParam))) {
    DumpMsgW(u"IM Mode : %s\n", m_strIMInfoPath.GetString());
    SwitchMode(IsHighResolutionScreen() ? kModeIMTwoRows : kModeIMTwoRowsSmallIcons, m_strIMInfoPath);
    return 0;
  }
  DumpMsgW(u"Standalone Mode\n");
  // The camera is chosen before the rebuild, because SwitchMode refreshes the device list and
  // reads the current video size.
  if (m_pFxRecWrapper) {
    m_pFxRecWrapper->Reset(TRUE);
    m_pFxRecWrapper->SelectDefaultVideoDevice();
  }
  SwitchMode(static_cast<int>(lParam), nullptr);
  return 0;
}

// Second stage: releases the painting lock and prepares what the controls need. It posts no
// further stage itself; it sets step 1 and leaves the independent steps to wait for the first
// paint.
LRESULT CMainFrame::OnUIDependentUpdate(WPARAM, LPARAM) {
  DumpMsgW(u"WM_UI_DEPENDENT_UPDATE \n");
  if (m_bAbortRequested) {
    __AbandonSwitch();
    return 0;
  }
  __EnableControl(IDC_BUTTON_CLEAR_EFFECT, TRUE);
  for (UINT nId : kTabButtons) __EnableControl(nId, TRUE);
  ::LockWindowUpdate(nullptr);
  DisableCaptureButtonsKeepBrowse();
  DumpMsgW(u"__InitKVFxDec - Begin");
  __InitKVFxDec(TRUE);
  DumpMsgW(u"__InitKVFxDec - End");
  // Made on the first switch to an IM mode that may show it, and kept for later ones: the null
  // test stops a second list.
  if (IsIMMode(m_eCurMode) && !m_pOnHoldList && !GetHideOnHoldPicture()) {
    m_pOnHoldList = new CFileBrowser(nullptr, nullptr, m_lists[kListOnHold], GetSafeHwnd());
    for (UINT n = 1; n <= kOnHoldPictureCount; ++n) {
      CString strName;
      // Two digits with a leading zero: 1 gives 01.jpg and 12 gives 12.jpg. Numbers without a file
      // are skipped.
      strName.Format(u"%02u.jpg", n);
      m_pOnHoldList->AddPhotoIfExists(GetOnHoldPicsFolder() + strName);
    }
  }
  __AddClipSiblingsToChildren();
  m_nUIIndependentStep = 1;
  m_bFirstPaintPending = TRUE;
  DumpMsgW(u"Finish UI dependant switching to mode=%d\n", m_eCurMode);
  // The unlock repaints only what was invalidated meanwhile; the first paint must come.
  Invalidate(FALSE);
  return 0;
}

// Dispatches the waiting messages of the frame and its children. Any handler may run in here, even
// one that starts another switch, so callers must check their state again afterwards.
void CMainFrame::__PumpMessages() {
  MSG msg;
  while (::PeekMessageW(&msg, GetSafeHwnd(), 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // PeekMessageW returns WM_QUIT whatever the window filter. It is posted again because the
      // program's main loop has to see it to end.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

// Third stage, one step for each posted message. Steps 1 to 4 each raise the counter and post
// again, and 5 falls to the default, which ends the switch. A step that doesn't apply to the mode
// is passed through, so the count is the same for both.
LRESULT CMainFrame::OnUIIndependentUpdate(WPARAM, LPARAM) {
  DumpMsgW(u"WM_UI_INDEPENDENT_UPDATE step:%d\n", m_nUIIndependentStep);
  if (m_bAbortRequested) {
    __AbandonSwitch();
    return 0;
  }
  const BOOL bIM = IsIMMode(m_eCurMode);
  const BOOL bOnHold = !GetHideOnHoldPicture();
  switch (m_nUIIndependentStep) {
    case 1:
      // Only the first two flags are cleared here; the file lists stay busy until their own load.
      m_bListBusy[0] = FALSE;
      m_bListBusy[1] = FALSE;
      __StartThumbnailTimer();
      ResetEffectLists();
      break;
    case 2:
      // Asleep, the camera stays closed: the resume takes it again and lists what the sleep recorded.
      if (!bIM && m_pStandAloneModeInstance && m_pSettingSheet && m_pSettingSheet->HasCaptureDevice() &&
          !m_pPowerState) {
        DumpMsgW(u"WM_UI_INDEPENDENT_UPDATE call StartPreview\n");
        m_pStandAloneModeInstance->ShowPreviewWindow(SW_HIDE);
        DumpMsgW(u"m_pStandAloneModeInstance->StartPreview - Begin");
        m_pStandAloneModeInstance->StartPreview();
        DumpMsgW(u"m_pStandAloneModeInstance->StartPreview - End");
        __PumpMessages();
        // The pump may have abandoned this switch and run the one that replaced it (a video chat
        // taking the camera), which placed the preview and ran its own steps.
        if (m_nUIIndependentStep != 2) return 0;
        m_pStandAloneModeInstance->ShowPreviewWindow(SW_SHOW);
      }
      break;
    case 3:
      if (!bIM) {
        // The old rows go before the load, which is sent and not posted, so it has run by the time
        // step 4 is posted.
        if (IListView* pFiles = m_lists[kListFiles]) pFiles->DeleteAllItems();
        SendMessage(WM_LOAD_RECORDED_FILES);
      }
      break;
    case 4:
      if (bIM && bOnHold) {
        __RefillOnHoldList();
        m_bListBusy[0] = FALSE;
        m_bListBusy[1] = FALSE;
        // The on-hold list draws under the file lists' flag, which only the stand-alone load clears.
        m_bListBusy[2] = FALSE;
        __StartThumbnailTimer();
        if (m_pSettingSheet) m_pSettingSheet->ClearReloadFilesFlag();
      }
      break;
    default:
      m_bSwitching = FALSE;
      EnableEffectButtons(TRUE);
      m_bAbortRequested = FALSE;
      m_nUIIndependentStep = -1;
      OnUIAllUpdated();
      return 0;
  }
  // Posting instead of looping lets other messages in between the steps, among them a request that
  // aborts this switch.
  ++m_nUIIndependentStep;
  PostMessage(WM_UI_INDEPENDENT_UPDATE);
  return 0;
}

// Runs once at the end of a completed switch, never of an abandoned one. What needs a finished
// window waits for this point: the capture buttons, the first update check, the start-up effect's
// question and the avatar left pending.
void CMainFrame::OnUIAllUpdated() {
  DumpMsgW(u"All UI update finish\n");
  __RunSelectedTab();
  if (IsIMMode(m_eCurMode)) {
    for (UINT nId : kIMReadyButtons) __EnableControl(nId, TRUE);
    if (m_pIMModeInstance) m_pIMModeInstance->SetPreviewSize(kIMPreviewWidth, kIMPreviewHeight);
    __SetIconStyle(u"KVIconStyle1");
  } else {
    if (m_pStandAloneModeInstance && m_pStandAloneModeInstance->HasCurrentDevice()) EnableCaptureButtons();
    // The decoder renders thumbnails in the size the Frame list shows them.
    const ListItemStyle* pStyle = m_lists[kListFrame] ? m_lists[kListFrame]->GetItemStyle() : nullptr;
    for (LPCWSTR szStyle : {u"NormalIcon", u"SmallIcon", u"SmallIM_Icon", u"KVIconStyle1"}) {
      // Styles are matched by address, so the name found is that of the very style object the list
      // uses. With no Frame list or no style nothing is set.
      if (pStyle && CListViewBase::FindItemStyle(szStyle) == pStyle) __SetIconStyle(szStyle);
    }
  }
  __RestoreFromTray();
  // Only the first switch after launch comes in here; later switches don't start the check again.
  if (m_bIsDuringInitialize) {
    m_bIsDuringInitialize = FALSE;
    if (!m_pUpdateChecker) {
      m_pUpdateChecker = new CUpdateChecker(GetSafeHwnd());
      m_pUpdateChecker->Start();
    }
  }
  if (m_pStandAloneModeInstance) m_pStandAloneModeInstance->CheckDeviceAvailable();
  __AskPendingStartupEffect();
  // The avatar the size question left for after the switch.
  if (m_nPendingAvatar >= 0) {
    const int nAvatar = m_nPendingAvatar;
    // Cleared before the call, so that an avatar which ApplyEffectItem leaves pending again is not
    // wiped out.
    m_nPendingAvatar = -1;
    ApplyEffectItem(nAvatar, kListAvatar, 2);
  }
}

// The start-up effect's pack repeated an effect the program had; the user decides once the
// window is up.
void CMainFrame::__AskPendingStartupEffect() {
  const CEffectItem* pPending = GetPendingStartupItem();
  if (!pPending) return;
  // A copy, because the import below may replace the pending item while its folder is still
  // needed.
  const CEffectItem item(*pPending);
  if (MessageBoxId(kAddEffectMessage, MB_OKCANCEL, 0) == IDOK) {
    GetUserEffectSet().insert(item);
    ImportExtractedEffects(item.GetFolder());
  } else {
    DeleteUserEffectFiles(item);
  }
  // The import may have kept the same item pending again.
  DeletePendingStartupItem();
}

// Starts the preview in the layout that fits the video size. If the layout has to change, the
// switch takes over and its step 2 starts the preview; if not, the preview starts here.
LRESULT CMainFrame::OnStartStandalonePreview(WPARAM, LPARAM) {
  // A video chat's switch run since the start was asked for owns the camera now.
  if (!m_pSettingSheet || !IsStandAloneMode(m_eCurMode)) return 0;
  UINT nWidth = 0;
  UINT nHeight = 0;
  m_pSettingSheet->GetCurrentSize(&nWidth, &nHeight);
  // Height alone decides: 480 lines already ask for the large layout, 479 for the small one.
  const BOOL bSmall = nHeight < 480;
  GetModeRegion(m_pUILayoutMgr, bSmall ? kModeStandAloneSmall : kModeStandAloneLarge);
  // Only 1, meaning the layout is already right, goes on. After 2 the staged updates do the rest,
  // and after 3 this switch is over.
  if (SwitchMode(bSmall ? kModeStandAloneSmall : kModeStandAloneLarge, nullptr) != 1) return 0;
  __UnmarkItem(m_nSelectedList, m_nSelectedIndex);
  if (!m_pStandAloneModeInstance || FAILED(m_pStandAloneModeInstance->StartPreview())) {
    // Without a camera the lists are still released and their thumbnails resumed, or they would
    // stay busy.
    __SetListsBusy(FALSE);
    __StartThumbnailTimer();
    return 0;
  }
  m_pSettingSheet->RefreshDeviceList(m_pFxRecWrapper, 0, 0);
  // A change still pending needs another round, so the lists stay busy until that one ends.
  if (m_pSettingSheet->IsFormatChangePending()) {
    PostMessage(WM_START_STANDALONE_PREVIEW);
  } else {
    __SetListsBusy(FALSE);
    __StartThumbnailTimer();
  }
  return 0;
}

// Changes rows or icon size within the IM modes without a full switch: the camera, effects and
// drawing windows are not touched. FALSE means it was refused, because one side is not an IM mode
// or because a switch or another relayout is running.
BOOL CMainFrame::RelayoutIM(int nLayout) {
  if (!IsIMMode(nLayout) || !IsIMMode(m_eCurMode) || m_bSwitching || m_bIMRelayoutRunning) return FALSE;
  m_bIMRelayoutRunning = TRUE;
  __EnableControl(IDC_BUTTON_EMOTION_NORMAL_ICON, FALSE);
  __EnableControl(IDC_BUTTON_EMOTION_SMALL_ICON, FALSE);
  __SetListsBusy(TRUE);
  __StopThumbnailTimer();
  // Locked and released within this function, unlike in SwitchMode, since no later stage has to
  // run before the window may paint.
  LockWindowUpdate();
  m_eCurMode = static_cast<EFrameMode>(nLayout);
  __BuildLayout(nLayout, nullptr);
  if (m_pUILayoutMgr) m_pUILayoutMgr->RefreshLayout(&m_rcLayout, nullptr, nullptr, nullptr, nullptr, 0);
  if (m_pCtrlFactory) m_pCtrlFactory->MoveCtrl(m_rcLayout, m_nLayoutKind, 0);
  ::LockWindowUpdate(nullptr);
  m_nUIIndependentStep = 1;
  // The rest waits for the first paint in the new layout; OnIMRelayoutDone then finishes the work.
  m_bFirstPaintPending = TRUE;
  Invalidate(FALSE);
  return TRUE;
}

// Undoes what RelayoutIM held back: the lists are reset before they are released and their timer
// restarted, and the icon size buttons come back only after m_bIMRelayoutRunning is cleared, so
// that a click on them is not refused.
LRESULT CMainFrame::OnIMRelayoutDone(WPARAM, LPARAM) {
  if (m_pIMModeInstance) m_pIMModeInstance->SetPreviewSize(kIMPreviewWidth, kIMPreviewHeight);
  __SetIconStyle(u"KVIconStyle1");
  ResetEffectLists();
  __SetListsBusy(FALSE);
  __StartThumbnailTimer();
  __AddClipSiblingsToChildren();
  __RunSelectedTab();
  m_bIMRelayoutRunning = FALSE;
  m_nUIIndependentStep = -1;
  __EnableControl(IDC_BUTTON_EMOTION_NORMAL_ICON, TRUE);
  __EnableControl(IDC_BUTTON_EMOTION_SMALL_ICON, TRUE);
  // Marked last, on the lists as the reset and the selected tab have left them.
  __MarkSelectedEffect();
  return 0;
}
