// The mirror's main window: a fixed 680 x 570 skinned window that shows the camera in its preview
// child. This holds what its start step builds: the engine client, the hidden settings sheet, the
// preview window, the mode and the window's place.
#pragma once

#include "platform/base/base.h"
#include "platform/mfc/wnd.h"

class CCtrlFactory;
class CDllClassObjectLoader;
class CGButton;
class CUILayoutMgr;
class CSkinRegion;
struct IRCEngine3;
namespace txapp {
class CFxRecWrapper;
}

namespace txmirror {

class CPreviewWnd;
class CSettingSheetDlg;
class CStandAloneMode;
class CSuspendRecord;

class CMainFrame : public CWnd {
 public:
  static constexpr int kWidth = 680;
  static constexpr int kHeight = 570;

  CMainFrame();
  ~CMainFrame() override;
  CMainFrame(const CMainFrame&) = delete;
  CMainFrame& operator=(const CMainFrame&) = delete;

  // The start step, run once after the window is made: the engine client, the sheet and the
  // preview on the first run, the layout at the saved corner, then the camera picture or the logo.
  LRESULT OnUIIndependentUpdate();

  txapp::CFxRecWrapper* GetFxRecWrapper() const { return m_pFxRecWrapper; }
  CStandAloneMode* GetMode() const { return m_pMode; }
  void SetMode(CStandAloneMode* pMode) { m_pMode = pMode; }
  CSettingSheetDlg* GetSettingSheet() const { return m_pSettingSheet; }
  CPreviewWnd* GetPreviewWnd() const { return m_pPreviewWnd; }
  // The layout of the window's skin, made when the window is created.
  CUILayoutMgr* GetSkinLayout() const { return m_pSkinLayout; }
  CCtrlFactory* GetCtrlFactory() const { return m_pCtrlFactory; }
  CGButton* GetCloseButton() const { return m_pCloseButton; }
  CGButton* GetSnapshotButton() const { return m_pSnapshotButton; }
  // The application's style layout, which the settings sheet takes.
  void SetStyleLayout(CUILayoutMgr* pLayout) { m_pStyleLayout = pLayout; }
  BOOL IsFirstStart() const { return m_bFirstStart; }
  void SetFirstStart(BOOL bFirstStart) { m_bFirstStart = bFirstStart; }
  const RECT& GetLayoutRect() const { return m_rcLayout; }
  void SetLayoutRect(const RECT& rect) { m_rcLayout = rect; }
  int GetPaintState() const { return m_nPaintState; }
  void SetPaintState(int nState) { m_nPaintState = nState; }
  BOOL IsNotifyAfterPaint() const { return m_bNotifyAfterPaint; }
  // Whether a photo can be taken: on while the camera picture runs.
  BOOL IsSnapshotEnabled() const { return m_bSnapshotEnabled; }
  void EnableSnapshotButton(BOOL bEnable);
  // The camera kept from a suspend for the resume; null when none is kept.
  const CSuspendRecord* GetSuspendRecord() const { return m_pSuspendRecord; }

  // A photo of the camera picture in the photo folder; FALSE when there is no folder or camera.
  BOOL TakeSnapshot();
  // Stores the window's corner for the next start and ends the program.
  void OnClose();
  // The window's keys: F2 takes a photo, Alt+F4 closes; F3, F4, Delete and F5 are taken and do
  // nothing. TRUE when the key was taken.
  BOOL OnShortcutKey(UINT nKey, BOOL bCtrl, BOOL bAlt);

  // A key of the remote control: known keys bring the window to the front, the record key also
  // takes a photo; without a remote-control engine nothing happens.
  void OnRemoteControlKey(WPARAM wCode, LPARAM lParam);
  // A key by its name: "RECORD", in any case, takes a photo.
  void OnRemoteKeyName(LPCWSTR szName);

  // The picture started again after a camera switch: the photo button and the camera controls on,
  // or off with the logo when it did not start.
  void OnRestartStandalonePreview();

  // The first paint after the start step: the window comes to the front and the engine is checked.
  void OnUIAllUpdated();
  BOOL OnPowerBroadcast(WPARAM wEvent);
  LRESULT OnFastUserSwitch(WPARAM wEvent);
  void OnSettingChange(UINT uFlags, LPCWSTR szSection);

  // The window region of the frame's background, made once per process.
  static CSkinRegion* GetFrameRegion(CUILayoutMgr* pLayout);
  static void ReleaseFrameRegion();

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  int __OnCreate();
  void __InitSkin();
  void __InitButton(CGButton* pButton);
  void __OnPaint();
  void __OnDestroy();
  // Restored, in front and on top, painted at once.
  void __BringToFront();
  // The camera is gone or unusable: the logo where the picture was, no photo.
  void __ShowNoPicture();
  void __OnAutoSelectFailed(LPCWSTR szName);
  void __OnDeviceRemoved();
  void __OnDeviceChangeReceived();

  txapp::CFxRecWrapper* m_pFxRecWrapper = nullptr;
  CStandAloneMode* m_pMode = nullptr;
  CSettingSheetDlg* m_pSettingSheet = nullptr;
  CPreviewWnd* m_pPreviewWnd = nullptr;
  CUILayoutMgr* m_pSkinLayout = nullptr;
  CUILayoutMgr* m_pStyleLayout = nullptr;
  CCtrlFactory* m_pCtrlFactory = nullptr;
  CGButton* m_pCloseButton = nullptr;
  CGButton* m_pSnapshotButton = nullptr;
  CSuspendRecord* m_pSuspendRecord = nullptr;
  RECT m_rcTitle = {0, 0, 0, 0};
  BOOL m_bTitleRectKnown = FALSE;
  BOOL m_bFirstStart = TRUE;
  CRect m_rcLayout{0, 0, 0, 0};
  int m_nPaintState = 0;
  BOOL m_bNotifyAfterPaint = FALSE;
  BOOL m_bSnapshotEnabled = FALSE;
  BOOL m_bInShortcut = FALSE;
  BOOL m_bHandlingDeviceChange = FALSE;
  CDllClassObjectLoader* m_pRCLoader = nullptr;
  IRCEngine3* m_pRCEngine = nullptr;
  CString m_strPendingDevice;
};

}  // namespace txmirror
