// The About dialog: the program's version, build and service-release numbers and the user name of
// the installation, over two web panes of promotion content (a banner and a running text) whose
// addresses come from the online update check.
#pragma once

#include "Program/Component/CGBaseDialog.h"
#include "Program/Component/CHtmlCtrl.h"
#include "platform/mfc/collections.h"
#include "platform/mfc/tooltip_ctrl.h"

class CUpdateChecker;

constexpr UINT IDD_ABOUT = 39;
constexpr UINT kAboutTimerId = 1;

class CAboutDlg : public CGBaseDialog {
 public:
  CAboutDlg(CUpdateChecker* pUpdateChecker, CUILayoutMgr* pLayoutManager);
  ~CAboutDlg() override;

  BOOL OnInitDialog() override;

  const CString& GetBannerURL() const { return m_strBannerURL; }
  const CString& GetRunTextURL() const { return m_strRunTextURL; }
  CHtmlCtrl& GetBannerPane() { return m_bannerPane; }
  CHtmlCtrl& GetRunTextPane() { return m_runTextPane; }
  BOOL IsLoading() const { return m_bLoading; }
  BOOL IsReady() const { return m_bReady; }
  UINT_PTR GetTimerId() const { return m_nTimerId; }
  CToolTipCtrl& GetToolTip() { return m_toolTip; }

 protected:
  void OnOK() override { OnCancel(); }

  afx_msg void OnPaint();
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnCloseButton();
  afx_msg void OnDestroy();

  DECLARE_MESSAGE_MAP()

 private:
  void __ShowVersionTexts();
  void __OpenPanes();
  void __SetStatic(UINT nId, LPCWSTR szText);
  void __KillTimer();

  CUpdateChecker* m_pUpdateChecker;
  CString m_strBannerURL;
  CString m_strRunTextURL;
  CHtmlCtrl m_bannerPane;
  CHtmlCtrl m_runTextPane;
  CStringArray m_bannerURLs;
  BOOL m_bLoading = FALSE;
  BOOL m_bReady = FALSE;
  UINT_PTR m_nTimerId = 0;
  int m_nTicks = 0;
  CToolTipCtrl m_toolTip;
  // The picture drawn where no running text is, and its place (the picture is the layout's).
  HBITMAP m_hRunTextBg = nullptr;
  CRect m_rcRunTextBg;
  BOOL m_bRunTextBgLooked = FALSE;
};
