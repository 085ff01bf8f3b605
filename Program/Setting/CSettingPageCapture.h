// The settings sheet's first page: camera, capture size and folder, recording quality, microphone
// and sound, count-down, the mirror's start with the system and the ten-minute recording limit.
// It owns the two capture-device handlers and answers the sheet's device questions through them
// while it has no window.
#pragma once

#include "Program/Component/CGBasePropertyPage.h"
#include "platform/base/base.h"

class CCaptureDeviceHandler;
class CGButton;
class CGComboBox;
class CIMCaptureHandler;
class CStandAloneCaptureHandler;
class CVideoEffect;
namespace txapp {
class CFxRecWrapper;
}

// The page's events to its sheet: the chosen camera differs from the saved one, or equals it again.
constexpr int kPageEventDeviceChanged = 103;
constexpr int kPageEventDeviceRestored = 104;
// Another camera chosen on the page is to run at once, and runs (or the one before runs again).
constexpr int kPageEventCameraLeaving = 105;
constexpr int kPageEventCameraRun = 106;

class CSettingPageCapture : public CGBasePropertyPage {
 public:
  static constexpr UINT kTemplateId = 405;

  CSettingPageCapture(CUILayoutMgr* pLayout, IPageEventSink* pSink);
  ~CSettingPageCapture() override;

  UINT GetTemplateID() override { return kTemplateId; }

  BOOL HasDevices() const;
  BOOL HasCaptureDevice() const;
  const CString& GetCurrentDeviceName() const;
  DWORD GetCaptureQuality() const;
  BOOL IsLoadAfterLaunch() const;
  void GetCurrentSize(UINT* pnWidth, UINT* pnHeight) const;
  // With check: empty, after a message, when the folder cannot take files.
  CString GetCaptureFolder(BOOL bCheck) const;
  void UseStandaloneHandler(txapp::CFxRecWrapper* pWrapper, BOOL bStopFirst, BOOL bSaveCurrent);
  void UseIMHandler(CVideoEffect* pVideoEffect, BOOL bSaveCurrent);
  BOOL OnApply();
  // Cancel: the saved camera and sizes again, when another camera ran meanwhile.
  void RestoreCamera();

  CCaptureDeviceHandler* GetCurrentHandler() const { return m_pCurrentHandler; }
  CStandAloneCaptureHandler* GetStandAloneHandler() const { return m_pStandAloneHandler; }
  // The other separator turned into the system's, doubled separators made single, no trailing one.
  static CString NormaliseFolderText(CString strText);
  CString GetFolderEditText() const;

 protected:
  BOOL OnInitDialog() override;
  afx_msg void OnBrowseFolder();
  afx_msg void OnSelChangeDevice();
  afx_msg void OnAudioCheck();
  afx_msg void OnCountDownCheck();
  afx_msg void OnTenMinutesCheck();
  afx_msg BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pData);
  afx_msg void OnDestroy();

 private:
  void __ApplyLayout(int nKind);
  void __FillDeviceCombo();
  void __FillAudioCombo();
  void __SyncAudioControls();
  BOOL __SyncAudioCombo();
  BOOL __ValidateFolder(const CString& strFolder);
  static BOOL __IsMirrorStartShown();
  void __ApplyMirrorStartup();
  CString __BrowseForFolder();
  void __ClearControls();
  // Runs the chosen camera in the engine; FALSE when it is the IM mode's or cannot run.
  BOOL __RunChosenCamera(int nChosen);
  HRESULT __RunCamera(int nIndex);
  void __FillSizeCombo();

  CCaptureDeviceHandler* m_pCurrentHandler = nullptr;
  CStandAloneCaptureHandler* m_pStandAloneHandler = nullptr;
  CIMCaptureHandler* m_pIMHandler = nullptr;
  CGComboBox* m_pDeviceCombo = nullptr;
  CGComboBox* m_pQualityCombo = nullptr;
  CGComboBox* m_pSizeCombo = nullptr;
  CWnd* m_pSizeText = nullptr;
  CGButton* m_pBrowseButton = nullptr;
  CWnd* m_pFolderEdit = nullptr;
  CGButton* m_pAudioCheck = nullptr;
  CGButton* m_pLoadCheck = nullptr;
  CGButton* m_pMirrorCheck = nullptr;
  CGButton* m_pTenMinutesCheck = nullptr;
  CGComboBox* m_pAudioCombo = nullptr;
  BOOL m_bCountDown = TRUE;
  BOOL m_bTenMinutes = TRUE;
  // Another camera than the saved one ran while the sheet is open; the sizes stored before it.
  BOOL m_bOtherCameraRun = FALSE;
  CString m_strKeptResolution;
  CString m_strKeptStillResolution;
  RECT m_rcBackground = {};

  DECLARE_MESSAGE_MAP()
};
