// The settings sheet: the skinned modal dialog with the capture, enhance, snapshot and about
// pages, and the main window's one model of the capture device and size. The object lives as long
// as the main frame; its window only while the sheet is shown. The frame asks it through the
// forwarders below, which route to the pages' handlers.
#pragma once

#include "Program/Component/CGBasePropertySheet.h"
#include "Program/Setting/CSettingSheetModel.h"
#include "platform/base/base.h"
#include "platform/mfc/wnd.h"

class CGButton;
class CSettingPageAbout;
class CSettingPageCapture;
class CSettingPageEnhance;
class CSettingPageSnapshot;
class CVideoEffect;
class CVideoSizeHandler;
namespace txapp {
class CFxRecWrapper;
}

class CSettingSheetDlg : public CGBasePropertySheet, public CSettingSheetModel {
 public:
  static constexpr UINT kTemplateId = 101;

  CSettingSheetDlg(CUILayoutMgr* pLayoutHolder, CWnd* pOwner, int nStartPage);
  ~CSettingSheetDlg() override;

  // Forwarders of the main frame beside the model's.
  void RefreshIMDeviceList(CVideoEffect* pVideoEffect, BOOL bSaveCurrent);
  DWORD GetCaptureQuality() const;
  BOOL IsLoadAfterLaunch() const;
  // Set by the capture page's OK when the capture folder or the load after launch changed.
  BOOL GetReloadFilesFlag() const;
  void ClearReloadFilesFlag();
  BOOL IsLargerThanQVGA() const;
  float GetPreviewScale() const;
  DWORD GetBurstCount() const;
  int GetBurstIntervalMs() const;
  BOOL GetCountDownEnable() const;
  void EnableAllControls();
  void DisableAllControls();
  void ForwardPreviewFrame(const BYTE* pPixels);

  CUILayoutMgr* GetLayoutHolder() const { return m_pLayoutHolder; }
  CSettingPageSnapshot* GetSnapshotPage() const { return m_pSnapshotPage; }
  CSettingPageAbout* GetAboutPage() const { return m_pAboutPage; }

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnPageEvent(void* pSender, int nEvent) override;

 protected:
  afx_msg void OnDestroy();
  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg void OnPaint();
  afx_msg void OnOKButton();
  afx_msg void OnCancelButton();
  afx_msg void OnCaptureTab();
  afx_msg void OnEnhanceTab();
  afx_msg void OnSnapshotTab();
  afx_msg void OnAboutTab();

 private:
  CWnd* GetEnhanceTabWindow() const override;
  void __ApplyLayout(int nKind);
  void __EnableWindows(BOOL bEnable);

  CUILayoutMgr* m_pLayoutHolder;
  CSettingPageSnapshot* m_pSnapshotPage;
  CSettingPageAbout* m_pAboutPage;
  CGButton* m_pOKButton = nullptr;
  CGButton* m_pCancelButton = nullptr;
  CGButton* m_pCaptureTab = nullptr;
  CGButton* m_pEnhanceTab = nullptr;
  CGButton* m_pSnapshotTab = nullptr;
  CGButton* m_pAboutTab = nullptr;
  RECT m_rcBackground = {};
  int m_nLayoutKind = 2;

  DECLARE_MESSAGE_MAP()
};
