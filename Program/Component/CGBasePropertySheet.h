// A skinned property sheet: one skinned dialog with tab buttons of its layout and an area where
// one page at a time is shown. Page windows are made on first use and all sized to the largest
// page made so far; a captionless sheet is dragged by a strip along its top.
#pragma once

#include <list>

#include "Program/Component/CGBaseDialog.h"
#include "Program/Component/CGBasePropertyPage.h"
#include "Program/Component/IPageEventSink.h"

class CGBasePropertySheet : public CGBaseDialog, public IPageEventSink {
 public:
  CGBasePropertySheet(CWnd* pParent, UINT nIDTemplate, CUILayoutMgr* pParentLayout, LPCWSTR szLayoutFile,
                      int nStartIndex, int nPageLeft, int nPageTop, BOOL bKeepCaption,
                      const RECT* pFixedRect);
  ~CGBasePropertySheet() override;

  void AddPage(CGBasePropertyPage* pPage, UINT nTabButtonID);
  BOOL SetActivePage(CGBasePropertyPage* pPage);
  BOOL SetActivePage(int nIndex);
  BOOL ShowActivePage();
  void HidePreviousPage();
  BOOL PreviousPage();
  virtual void GoBack();

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  struct PageEntry {
    CGBasePropertyPage* pPage;
    UINT nTabButtonID;
  };
  using PageList = std::list<PageEntry>;

  void CheckTab(UINT nTabButtonID, int nCheck);
  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);

  int m_nPageTop;
  int m_nPageLeft;
  int m_nPageWidth;
  int m_nPageHeight;
  PageList m_listPages;
  PageList::iterator m_posCurrent;
  PageList::iterator m_posPrevious;
  BOOL m_bKeepCaption;
  int m_nStartIndex;

  DECLARE_MESSAGE_MAP()
};
