// A page of a skinned property sheet: a skinned child dialog that reports OK, Cancel and the
// Backspace key to its sheet instead of closing.
#pragma once

#include "Program/Component/CGBaseDialog.h"
#include "Program/Component/IPageEventSink.h"

class CGBasePropertyPage : public CGBaseDialog {
 public:
  CGBasePropertyPage(UINT nIDTemplate, CUILayoutMgr* pParentLayout, LPCWSTR szLayoutFile,
                     IPageEventSink* pSink, const RECT* pFixedRect);
  ~CGBasePropertyPage() override;

  virtual UINT GetTemplateID() = 0;
  virtual BOOL CanGoBack();
  virtual void ShowPage(int nCmdShow);

  BOOL Create(UINT nIDTemplate, CWnd* pParent) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);

  IPageEventSink* m_pEventSink;

  DECLARE_MESSAGE_MAP()
};
