// The main program's only top-level window: a skinned, borderless window whose controls, pictures
// and shape come from "skin_MainFrame.xml". It owns the mode objects, the engine client, the
// settings model, the thumbnail lists and the tray icon, and dispatches the program's commands,
// timers and private messages.
#pragma once

#include <ctime>
#include <initializer_list>
#include <memory>
#include <vector>

#include "Interfaces/IKVFxDec.h"
#include "Program/CEffectListCtrl.h"
#include "Program/Component/IPreviewOwner.h"
#include "Program/FileBrowserMessages.h"
#include "Program/FrameMode.h"
#include "Program/IModeHost.h"
#include "Program/IModeSwitchHost.h"
#include "platform/mfc/frame.h"
#include "platform/mfc/image_list.h"

class CAlphaStatic;
class CCountDown;
class CEffectItem;
class CFreeHandDrawDlg;
class CFreeHandDrawPanel;
class CCtrlFactory;
class CGButton;
class CIMMode;
class CFileBrowser;
class CFileItem;
class CRecordedFileBrowser;
class CThumbItem;
class CSettingSheetDlg;
class CSkinRegion;
class CStandAloneMode;
class CTextStatic;
class CTrayIcon;
class CUpdateChecker;
class CUILayoutMgr;
class IListView;
class IFileBrowserView;
class CPlaybackDlg;
namespace txapp {
class CFxRecWrapper;
}

// Private messages of the main window.
constexpr UINT WM_TRAYICON_NOTIFY = 0xC35;
constexpr UINT WM_CHANGE_MODE = 0xC3A;
constexpr UINT WM_START_STANDALONE_PREVIEW = 0xC3B;
constexpr UINT WM_UI_DEPENDENT_UPDATE = 0xC3C;
constexpr UINT WM_UI_INDEPENDENT_UPDATE = 0xC3D;
constexpr UINT WM_LOAD_RECORDED_FILES = 0xC40;
constexpr UINT WM_IM_RELAYOUT_DONE = 0xC47;
constexpr UINT WM_RESTART_STANDALONE_PREVIEW = 0xC48;
constexpr UINT WM_DEVICE_ERROR_REFRESH = 0xC49;
constexpr UINT WM_LOW_DISK_STOP_RECORD = 0xC4B;
// Effect rooms.
constexpr UINT WM_DELETE_EFFECT_ITEM = 0xC3E;
constexpr UINT IDC_LIST_EMOTION = 163;
constexpr UINT IDC_LIST_AVATAR = 1021;
// Menu commands of the capture kinds and the downloaded effects.
constexpr UINT ID_SNAPSHOT_KIND_SINGLE = 1003;
constexpr UINT ID_SNAPSHOT_KIND_BURST = 1004;
constexpr UINT ID_RECORD_KIND_NORMAL = 1006;
constexpr UINT ID_RECORD_KIND_TIMED = 1007;
constexpr UINT ID_DELETE_EMOTION = 239;
constexpr UINT ID_DELETE_FRAME = 1400;
constexpr UINT ID_DELETE_RECORDED_FILES = 168;
constexpr UINT WM_DELETE_DRAG_EFFECT_ITEM = 0xC3F;
// The tray icon's menu (244).
constexpr UINT ID_TRAY_RESTORE = 245;
constexpr UINT ID_TRAY_ABOUT = 246;
constexpr UINT ID_TRAY_HELP = 248;
constexpr UINT ID_TRAY_CLOSE = 249;

// The button text colours the frame, the settings sheet and the drawing windows share.
struct GBUTTON_TEXTCOLOR;
const GBUTTON_TEXTCOLOR& GetDefaultButtonTextColor();

class CMainFrame : public CFrameWnd,
                   public IPreviewOwner,
                   public IModeHost,
                   public IModeSwitchHost,
                   public IThumbnailSource {
  // ---- Window, skin and controls ----
 public:
  enum {
    kListEmotion,
    kListAvatar,
    kListFrame,
    kListEffect,
    kListDistortion,
    kListOnHold,
    kListFiles,
    kListCount
  };
  static constexpr int kLayoutWidth = 800;
  static constexpr int kLayoutHeight = 545;
  static constexpr UINT kOverlayId = 1450;
  static constexpr UINT kElapsedLabelId = 1455;

  CMainFrame();
  ~CMainFrame() override;

  // The application's layout manager, whose view the frame's own layout belongs to.
  void SetLayoutHolder(CUILayoutMgr* pHolder) { m_pLayoutHolder = pHolder; }
  CUILayoutMgr* GetLayoutHolder() const { return m_pLayoutHolder; }
  // The /M start: the window lies over a dimmed backdrop.
  void SetBackdropMode(BOOL bBackdrop) { m_bBackdropMode = bBackdrop; }
  BOOL IsBackdropMode() const { return m_bBackdropMode; }
  BOOL ShowWindowEx(int nCmdShow);

  CUILayoutMgr* GetLayoutMgr() const { return m_pUILayoutMgr; }
  CCtrlFactory* GetCtrlFactory() const { return m_pCtrlFactory; }
  CGButton* GetButton(UINT nId) const;
  CWnd* GetControl(LPCWSTR szName) const;
  CTextStatic* GetElapsedLabel() const { return m_pElapsedLabel; }
  IListView* GetList(int nList) const { return m_lists[nList]; }
  // A room's picture over the part of the window's background it lies on, so that its rounded
  // corners show the window and not black; the frame keeps it until it is destroyed.
  HBITMAP MakeRoomBackground(const CRect& rcRoom, HBITMAP hPanel);
  // Shows or hides a list together with its scroll bar, which is a window of the frame's own.
  void ShowList(int nList, BOOL bShow);
  // The window rectangle the last build gave, and its layout kind.
  void SetWindowRectangle(const CRect& rect, int nLayoutKind);
  const CRect& GetWindowRectangle() const { return m_rcWindow; }
  int GetLayoutKind() const { return m_nLayoutKind; }
  // The height of the band at the top that drags the window in a mode (0: none).
  static int GetDragStripHeight(int nMode);
  static LPCWSTR GetBackgroundTag(int nMode);
  // The shape of a mode's background, made once per process; null when the picture is missing.
  static CSkinRegion* GetModeRegion(CUILayoutMgr* pLayout, int nMode);
  static void ReleaseModeRegions();

 protected:
  afx_msg int OnCreate(LPCREATESTRUCTW lpCreateStruct);
  afx_msg void OnDestroy();
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg LRESULT OnNcHitTest(CPoint point);
  // The frame is deleted by its owner (the application), not by its window's end.
  void PostNcDestroy() override {}

  DECLARE_MESSAGE_MAP()

 private:
  BOOL InitSkin(BOOL bCreate);
  BOOL InitControls(BOOL bCreate);
  BOOL CreateEffectLists(BOOL bCreate);
  void __PaintCaption(CDC* pDC);
  void __PaintOemLogo(CDC* pDC);
  void __ShowControl(UINT nId, BOOL bShow);
  void __EnableControl(UINT nId, BOOL bEnable);
  void __AddClipSiblingsToChildren();

  CCtrlFactory* m_pCtrlFactory = nullptr;
  CUILayoutMgr* m_pUILayoutMgr = nullptr;
  CUILayoutMgr* m_pLayoutHolder = nullptr;
  IListView* m_lists[kListCount] = {};
  CWnd* m_listBars[kListCount] = {};
  std::vector<HBITMAP> m_roomBackgrounds;
  CRect m_rcLayout{0, 0, kLayoutWidth, kLayoutHeight};
  CRect m_rcWindow;
  int m_nLayoutKind = kModeNone;
  BOOL m_bBackdropMode = FALSE;
  CTextStatic* m_pElapsedLabel = nullptr;
  HBITMAP m_hOemLogo = nullptr;
  CRect m_rcOemLogo;
  BOOL m_bOemLogoPlaced = FALSE;
  HBITMAP m_hDropDownBitmaps[4] = {};
  CImageList m_dragImageList;

  // ---- Modal state, message boxes and cursors ----
 public:
  void BeginModal();
  void EndModal();
  BOOL IsModalOverlayShown() const { return m_pModalOverlay != nullptr; }
  int MessageBoxText(LPCWSTR szText, UINT nType, UINT nHelpId) override;
  int MessageBoxId(UINT nStringId, UINT nType, UINT nHelpId) override;
  void ShowWaitCursor() override;
  void ShowArrowCursor() override;

 private:
  CAlphaStatic* m_pModalOverlay = nullptr;

  // ---- Capture: buttons, snapshot, burst, recording and count-down ----
 public:
  static constexpr UINT_PTR kTimerBurst = 2;
  static constexpr UINT_PTR kTimerCountDown = 9;
  static constexpr UINT kStillModeEffect = 1270;
  static constexpr ULONGLONG kMinimumFreeSpace = 104857600;

  void EnableCaptureButtons();
  void DisableCaptureButtons();
  void DisableCaptureButtonsKeepBrowse();
  void SetRecordButtonsIdle();
  void SetRecordButtonsRecording();
  void EnableEffectButtons(BOOL bEnable);

  void OnSnapshotButton();
  BOOL TakeSnapshot();
  void OnBurstButton();
  void ShowSnapshotMenu();
  void SetSnapshotKindSingle();
  void SetSnapshotKindBurst();
  int GetBurstRemaining() const { return m_nBurstRemaining; }

  void ShowRecordMenu();
  void StartRecordNormal();
  void StartRecordTimed();
  void StartRecord();
  void StopRecordCommand();
  // Every part of the recording stays on disk, finished; bAddFiles lists them.
  BOOL __StopRecord(BOOL bKeepPreview, BOOL bAddFiles);
  // The suspend's stop: the preview ends too and the files go into the caller's list.
  BOOL __StopRecordAsPowerSaving(std::vector<CString>& files);
  BOOL IsRecording() const { return m_bRecording; }
  BOOL IsBusy() const { return m_bBusy; }
  CString GetElapsedText() const;
  // "hh:mm:ss" of a recording's duration.
  static CString FormatElapsedText(time_t tSeconds);

  void ToggleCountDown();
  CCountDown* GetCountDown() const { return m_pCountDown; }
  BOOL IsCountDownEnabled() const { return m_bCountDownEnabled; }
  // The system suspends: a count-down under way is dropped and the buttons are as before it.
  void CancelCountDown();

 protected:
  afx_msg LRESULT OnStillSaved(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnFileSplit(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnLowDiskSpace(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnLowDiskStopRecord(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnRecordFailed(WPARAM wParam, LPARAM lParam);

 private:
  // TRUE when the count-down was started instead of the command.
  BOOL __CountDownGate(void (CMainFrame::*pfnRoutine)(), BOOL bRecord);
  // A capture that did not start hands back what the count-down or a burst took from the
  // buttons, as the camera allows; IM modes hold none of them.
  void __GiveCaptureButtonsBack();
  // One tick of timer 2: the next shot of a burst while it has shots and room left.
  void __OnBurstTimer();
  // Ends a burst before its last shot and says why.
  void __StopBurstEarly(UINT nMessage);
  void __ShowKindMenu(UINT nMenu, int nFirstBitmap, LPCWSTR szSmallTag, LPCWSTR szLargeTag);
  void __SetKindButton(UINT nButton, LPCWSTR szImageTag, UINT nText, LPCWSTR szSmallTag, LPCWSTR szLargeTag);

  BOOL m_bBusy = FALSE;
  BOOL m_bRecording = FALSE;
  time_t m_tRecordStart = 0;
  BOOL m_bCountDownEnabled = FALSE;
  CCountDown* m_pCountDown = nullptr;
  // The snapshot button's kind, chosen from its menu.
  BOOL m_bSnapshotKindBurst = FALSE;
  UINT_PTR m_nBurstTimer = 0;
  int m_nBurstRemaining = 0;
  // Shots of a burst that failed in a row; at kBurstRetries (about ten seconds of a camera
  // giving no picture) the burst ends.
  int m_nBurstFailures = 0;
  static constexpr int kBurstRetries = 10;
  // Set while a burst's shot runs: a message box it shows runs the timers, and a tick then would
  // take another shot inside it.
  BOOL m_bBurstShotRunning = FALSE;

  // ---- Effects: tabs, lists, their thumbnails and the effect decoder ----
 public:
  static constexpr UINT_PTR kTimerEmotion = 0;
  static constexpr UINT_PTR kTimerThumbnails = 6;
  static constexpr UINT kThumbnailsMs = 100;

  void OnAvatarTab();
  void OnFrameTab();
  BOOL IsOnHoldTabSelected() const;
  void OnEffectTab();
  void OnDistortionTab();
  void SetEmotionIconsNormal();
  void SetEmotionIconsSmall();
  void SetEffectIconsNormal();
  void SetEffectIconsSmall();
  void ResetEffects();
  void ResetEffectLists();
  void ApplyEffectItem(int nIndex, int nList, int nKind);
  BOOL __InitKVFxDec(BOOL bLoad);
  BOOL LoadAvatarModels(BOOL bLoad);
  // "black_list.ini" rows: the machine is listed when one row names all three values exactly.
  static BOOL IsBlackListed(LPCWSTR szIniPath, const CString& strBaseBoard, const CString& strProduct,
                            const CString& strProcessor);
  BOOL IsAvatarBlackListed() const { return m_bAvatarBlackListed; }
  // The effect whose item is marked: {list, index}, {-1, -1} when none.
  int GetSelectedEffectList() const { return m_nSelectedList; }
  int GetSelectedEffectIndex() const { return m_nSelectedIndex; }
  int GetPendingAvatar() const { return m_nPendingAvatar; }
  // The item of a list at an index; null when there is none.
  const CEffectItem* GetListItem(int nList, int nIndex) const;
  // What a click on a list's item does, as the list's click notification has it.
  void OnListItemClick(int nList, int nIndex);
  void OnListItemRightClick(int nList, int nIndex);
  // IM mode: the picture at the index goes to the messenger in place of the camera.
  void OnThumbClickOnHoldPic(int nIndex);
  // Made by the first switch to IM mode with the pictures enabled; null before.
  const CFileBrowser* GetOnHoldList() const { return m_pOnHoldList; }
  // Timer 0 for the playing time of an emotion, limited to what a timer can run.
  void StartEmotionTimer(ULONGLONG ullDurationMs);
  BOOL IsEmotionTimerRunning() const { return m_nEmotionTimer != 0; }
  int GetHighlightedEmotion() const { return m_nHighlightedEmotion; }
  void SetHighlightedEmotion(int nIndex) { m_nHighlightedEmotion = nIndex; }

  // The lists' thumbnails, drawn by timer 6 while the lists are not busy.
  BOOL AreListsBusy() const { return m_bListBusy[0] && m_bListBusy[1] && m_bListBusy[2]; }
  BOOL IsListBusy(int nFlag) const { return m_bListBusy[nFlag]; }
  // The effect lists draw their previews only while it is; else the blank thumbnail.
  BOOL IsThumbnailSourceReady() const override { return m_bThumbnailReady; }
  BOOL IsThumbnailTimerRunning() const { return m_nThumbnailTimer != 0; }
  int GetThumbnailFailures() const { return s_nThumbnailFailures; }

 protected:
  afx_msg void OnTabButton(UINT nId);

 private:
  void __ReadAvatarBlackList();
  void __RunSelectedTab();
  // FALSE, and the user told, when the effect's file went since its list was filled.
  BOOL __IsEffectFileThere(const CString& strPath);
  // The more-effects tile found no web browser for its page: the user gets the address.
  void __TellEffectsPageNotOpened();
  void __OnEmotionClick(int nIndex);
  void __RefillOnHoldList();
  const CFileItem* __GetOnHoldItem(int nIndex) const;
  void __OnAvatarClick(int nIndex);
  void __UnmarkItem(int nList, int nIndex);
  void __MarkSelectedEffect();
  void __EndEmotionHighlight();
  void __DeleteEffectItem(int nList);
  void __ImportListItem(int nList, const CEffectItem& item);
  void __SetIconStyle(LPCWSTR szStyle);
  // The IM modes size the four effect lists from the Emotion buttons: small or normal icons.
  void __SetIMEffectIconStyle(BOOL bSmall);
  afx_msg void OnListClick(UINT nId, NMHDR* pNotify, LRESULT* pResult);
  afx_msg void OnListMouse(UINT nId, NMHDR* pNotify, LRESULT* pResult);
  afx_msg void OnListTooltip(UINT nId, NMHDR* pNotify, LRESULT* pResult);
  // The list with that control id, or -1.
  int __ListOfControl(UINT nId) const;
  afx_msg void OnDeleteEffectCommand();
  afx_msg void OnDeleteDragEffectCommand();
  afx_msg LRESULT OnDeleteEffectItem(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnDeleteDragEffectItem(WPARAM wParam, LPARAM lParam);

  void __SetListsBusy(BOOL bBusy);
  void __StartThumbnailTimer();
  void __StopThumbnailTimer();
  void __OnThumbnailTimer();
  void __OnIMThumbnailTimer();
  // Redraws the lists when the flag falls.
  void __SetThumbnailReady(BOOL bReady);
  void __ReleaseThumbListPictures();
  // The effect lists draw their thumbnails anew: the first of them that shows.
  void __RedrawFirstVisibleList(std::initializer_list<int> lists);

  CFileBrowser* m_pOnHoldList = nullptr;
  std::unique_ptr<CEffectItem> m_pMoreEmotions;
  std::unique_ptr<CEffectItem> m_pMoreFrames;
  HBITMAP m_hMoreEffectsThumb = nullptr;
  IKVFxDec* m_pEffectDecoder = nullptr;
  HMODULE m_hEffectDecoder = nullptr;
  IUnknown* m_pAvatarEnumerator = nullptr;
  BOOL m_bAvatarModelsLoaded = FALSE;
  BOOL m_bAvatarBlackListed = FALSE;
  int m_nSelectedList = -1;
  int m_nSelectedIndex = -1;
  int m_nPendingAvatar = -1;
  UINT_PTR m_nEmotionTimer = 0;
  int m_nHighlightedEmotion = -1;
  BOOL m_bListBusy[3] = {TRUE, TRUE, TRUE};
  UINT_PTR m_nThumbnailTimer = 0;
  BOOL m_bThumbnailReady = FALSE;
  // Failed preview reads in a row, for the whole program.
  static int s_nThumbnailFailures;

  // ---- Recorded-file list ----
 public:
  // The model of the recorded-file list, for the frame's whole life.
  CRecordedFileBrowser* GetFileBrowser() const { return m_pFileBrowser; }
  // 0 all files, 1 videos, 2 photos; folders never show.
  int GetFileKindFilter() const { return m_nFileKindFilter; }
  void AddNewCapturedFile(LPCWSTR szPath);
  void AddNewCapturedFiles(const std::vector<CString>& paths) override;
  // Empties the list view and inserts the browser's items that pass the filter.
  void FillFileListView();
  int CollectSelectedFiles();
  void MailSelectedFiles();
  void PrintSelectedPhoto();
  void DeleteSelectedFiles();
  void OnFileKindChanged();

 protected:
  afx_msg LRESULT OnLoadRecordedFiles(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnRecordedFilesLoaded(WPARAM wParam, LPARAM lParam);

 private:
  void InitFileKindCombo();

  CRecordedFileBrowser* m_pFileBrowser = nullptr;
  // The recorded-file list's selection of the latest file command.
  std::vector<std::pair<int, CThumbItem*>> m_selectedFiles;
  int m_nFileKindFilter = 0;

  // ---- Playback of the recorded files ----
 public:
  // The recorded-file browser's list; null while there is no browser (a thumbnail click then
  // opens nothing).
  IFileBrowserView* GetRecordedFileView() const;
  // The playback dialog while it runs, so that new captures reach its list; null otherwise.
  CPlaybackDlg* GetPlaybackDialog() const { return m_pPlaybackDlg; }
  afx_msg LRESULT OnThumbClickFilebrowser(WPARAM wParam, LPARAM lParam);

 private:
  CPlaybackDlg* m_pPlaybackDlg = nullptr;

  // ---- IM requests and effect-pack import over copy-data ----
 public:
  // Command 357: the user picks a pack and the extractor is started on it.
  void ImportEffectPack();
  // The folder of an unpacked pack: its effects join their lists.
  void ImportExtractedEffects(const CString& strFolder);
  // The filter instance the program serves in IM mode; empty when none.
  const CString& GetBoundInstanceName() const { return m_strBoundInstance; }
  // A filter whose channel could not be opened is not served: the next one may bind.
  void ReleaseBoundInstance();
  // A video chat killed or crashed sends no quit: once the process that handed the camera over
  // has ended, the program leaves IM mode as that quit would have made it.
  void CheckBoundProcess();
  const CString& GetExtractorPath() const { return m_strExtractorPath; }

 protected:
  afx_msg BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct);

 private:
  BOOL __OnChangeToIMMode(const COPYDATASTRUCT* pData);
  BOOL __OnQuitIMMode(const COPYDATASTRUCT* pData);
  BOOL __OnExtractorReport(const COPYDATASTRUCT* pData);
  // Binds the instance when none is bound; FALSE for another instance than the bound one.
  BOOL __AcceptInstance(const CString& strInstance);
  // A switch to IM mode is queued or waits for an abandoned one to end.
  BOOL __IsIMSwitchPending();
  // A newer request wins over a switch still running; at most one switch stays queued.
  void __AbortRunningSwitch();
  // What a quit of the bound instance does once it is accepted.
  void __QuitIMMode();

  CString m_strBoundInstance;
  // The process that handed the camera over, while the program is bound to it; null when the
  // hand-over came from this process.
  HANDLE m_hBoundProcess = nullptr;
  CString m_strExtractorPath;

  // ---- Settings ----
 public:
  CSettingSheetDlg* GetSettingSheet() const { return m_pSettingSheet; }
  // Command 139: the settings sheet, modal; its changes apply when it closes with OK.
  void OnSettingsCommand();
  void ApplySettings();
  void RestartWithNewDevice();

 private:
  CSettingSheetDlg* m_pSettingSheet = nullptr;

  // ---- Mode switching, the mode objects, timers and the frame's private messages ----
 public:
  // The modes answer to CMainFrame::kMode... too.
  using enum EFrameMode;
  static constexpr UINT_PTR kTimerWaitSwitch = 4;
  static constexpr UINT kWaitSwitchMs = 100;

  // The layout kind the control factory places a mode's controls under: the small IM form has
  // paint state 1 and layout kind 2, which are one layout.
  static int GetModeLayoutKind(int nMode);
  // The IM layout a layout command leads to from nFrom (-1: the command does not change it).
  static int GetIMLayoutAfterCommand(UINT nCommand, int nFrom);

  // 1: nothing to do; 2: under way (the staged updates are posted); 3: abandoned.
  int SwitchMode(int nTarget, LPCWSTR szInfoPath);
  EFrameMode GetCurMode() const override { return m_eCurMode; }
  BOOL IsSwitching() const { return m_bSwitching; }
  BOOL IsAbortRequested() const override { return m_bAbortRequested; }
  void RequestAbort() { m_bAbortRequested = TRUE; }
  // An abandoned switch: nothing runs and the effect buttons work again.
  void EndAbandonedSwitch() override;
  BOOL IsDuringInitialize() const override { return m_bIsDuringInitialize; }
  void GetHostWindowRect(RECT* pRect) const override { GetWindowRect(pRect); }
  int GetWaitingMode() const { return m_nWaitingMode; }
  BOOL IsWaitTimerRunning() const { return m_nWaitSwitchTimer != 0; }
  int GetUIIndependentStep() const { return m_nUIIndependentStep; }
  BOOL IsFirstPaintPending() const { return m_bFirstPaintPending; }
  // The window's top-left corner is saved for the mode the window shows.
  void SaveTopLeft();
  // Changes between IM layouts without a switch; ignored while a switch or relayout runs.
  BOOL RelayoutIM(int nLayout);
  BOOL IsIMRelayoutRunning() const { return m_bIMRelayoutRunning; }

  // The mode objects the layout builders make, and the engine client they share.
  CStandAloneMode* GetStandAloneMode() const { return m_pStandAloneModeInstance; }
  void SetStandAloneMode(CStandAloneMode* pMode) { m_pStandAloneModeInstance = pMode; }
  CIMMode* GetIMMode() const { return m_pIMModeInstance; }
  void SetIMMode(CIMMode* pMode) { m_pIMModeInstance = pMode; }
  txapp::CFxRecWrapper* GetFxRecWrapper() const { return m_pFxRecWrapper; }
  // The filter's information file of the latest IM request; an IM switch hands it to the builder.
  void SetIMInfoPath(LPCWSTR szPath) { m_strIMInfoPath = szPath ? szPath : u""; }
  const CString& GetIMInfoPath() const { return m_strIMInfoPath; }

  BOOL IsHandlingDeviceChange() const { return m_bHandlingDeviceChange; }
  const CString& GetDeviceChangeText() const { return m_strDeviceChangeText; }
  // Started when the first switch has finished; the About dialog waits for it.
  CUpdateChecker* GetUpdateChecker() const { return m_pUpdateChecker; }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg LRESULT OnChangeMode(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnStartStandalonePreview(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnUIDependentUpdate(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnUIIndependentUpdate(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnIMRelayoutDone(WPARAM wParam, LPARAM lParam);

 private:
  int __BuildLayout(int nMode, LPCWSTR szArg);
  int __AbandonSwitch();
  void __ReleaseSwitchParts();
  void OnUIAllUpdated();
  void __AskPendingStartupEffect();
  void __PumpMessages();
  void __RefuseForeignPointerMessages();
  BOOL __OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  void __OnDeviceChangeReceived();
  void __OnDeviceRemoved();
  void __OnIMPreviewFrame(WPARAM wParam, LPARAM lParam);
  void __OnRestartStandalonePreview();
  void __OnAutoSelectFailed(LPCWSTR szDevice);
  void __ShowDeviceMessage(LPCWSTR szDevice);

  EFrameMode m_eCurMode = kModeNone;
  CStandAloneMode* m_pStandAloneModeInstance = nullptr;
  CIMMode* m_pIMModeInstance = nullptr;
  txapp::CFxRecWrapper* m_pFxRecWrapper = nullptr;
  BOOL m_bIsDuringInitialize = TRUE;
  BOOL m_bSwitching = FALSE;
  BOOL m_bAbortRequested = FALSE;
  BOOL m_bIMRelayoutRunning = FALSE;
  BOOL m_bFirstPaintPending = FALSE;
  int m_nUIIndependentStep = -1;
  // What a request asked for while a switch was being abandoned; not checked until it runs.
  int m_nWaitingMode = kModeNone;
  UINT_PTR m_nWaitSwitchTimer = 0;
  CString m_strIMInfoPath;
  CString m_strDeviceChangeText;
  BOOL m_bHandlingDeviceChange = FALSE;
  CUpdateChecker* m_pUpdateChecker = nullptr;

  // ---- Shell: keys, tray, closing, session and power, help, About ----
 public:
  // What a suspend kept for the resume: the mode, the engine's state (0 idle, 1 previewing,
  // 2 recording), the camera, and the files of a recording it ended.
  struct PowerState {
    EFrameMode nMode = kModeNone;
    int nEngineState = 0;
    CString strDevice;
    std::vector<CString> files;
  };

  // Delete, F2 snapshot, F3 burst, F4 record or stop, Alt+F4 close, F5 clear the effects; TRUE for
  // these keys even when their button is off, so that they go no further.
  BOOL OnShortcutKey(UINT nKey, BOOL bCtrl, BOOL bAlt);
  CTrayIcon* GetTrayIcon() const { return m_pTrayIcon; }
  const PowerState* GetPowerState() const { return m_pPowerState.get(); }
  void RestoreWindow();
  void OpenHelp();
  void OpenReadme();
  void RunTutorial();
  // The About dialog, modal over the frame, once the update check has finished.
  void OnAboutCommand();

 protected:
  afx_msg void OnClose();
  afx_msg void OnMinimize();
  afx_msg LRESULT OnTrayIconNotify(WPARAM wParam, LPARAM lParam);
  afx_msg BOOL OnQueryEndSession();
  afx_msg void OnEndSession(BOOL bEnding);
  afx_msg LRESULT OnFastUserSwitch(WPARAM wParam, LPARAM lParam);
  afx_msg BOOL OnPowerBroadcast(UINT nPowerEvent, LPARAM lParam);
  afx_msg void OnDisplayChange(UINT nBitsPerPixel, int nWidth, int nHeight);
  afx_msg void OnSettingChange(UINT uFlags, LPCWSTR lpszSection);
  afx_msg void OnActivateApp(BOOL bActive, DWORD dwThreadID);
  afx_msg void OnMove(int x, int y);

 private:
  void AddTrayIcon();
  void __RestoreFromTray();
  // The frame's recording flag or the engine client's.
  BOOL __IsRecordingNow() const;
  void __MinimizeToTray();

  CTrayIcon* m_pTrayIcon = nullptr;
  BOOL m_bQuitting = FALSE;
  std::unique_ptr<PowerState> m_pPowerState;

  // ---- Drawing windows, and the hosts of the preview and the modes ----
 public:
  // 1026: the IM draw dialog opens on the picture the messenger receives.
  void OpenEffectWindow();
  BOOL IsDrawDialogVisible() const;
  CFreeHandDrawDlg* GetFreeHandDrawDlg() const { return m_pDrawDlg; }
  // 1027: the stand-alone draw panel opens; 1028: it closes, keeping the drawing.
  void SetDrawPanel();
  void CloseDrawPanel();
  // A visible draw panel or IM draw dialog closes, as a mode switch or a session change needs.
  void CloseDrawingWindows();
  BOOL IsDrawPanelVisible() const;
  CFreeHandDrawPanel* GetFreeHandDrawPanel() const { return m_pDrawPanel; }

  // IPreviewOwner.
  HWND GetOwnerHwnd() const override { return GetSafeHwnd(); }
  IPreviewDrawPanel* GetDrawPanel() const override;
  // IModeHost, with the cursor, message box and file-list operations above.
  CWnd* GetHostWnd() override { return this; }
  IPreviewOwner* GetPreviewOwner() override { return this; }
  void PostPreviewRestart() override { PostMessage(WM_RESTART_STANDALONE_PREVIEW); }
  void PostDeviceErrorRefresh() override { PostMessage(WM_DEVICE_ERROR_REFRESH); }

 private:
  void __DestroyDrawingWindows();
  // Still mode: message 1273, TRUE.
  BOOL __RefuseDrawingInStillMode();
  void __OnOutputFrame(WPARAM wParam, LPARAM lParam);

  CFreeHandDrawPanel* m_pDrawPanel = nullptr;
  CFreeHandDrawDlg* m_pDrawDlg = nullptr;
};
