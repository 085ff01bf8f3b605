#include "Program/Setting/SettingPageLayout.h"

void ApplyPageLayout(CGBaseDialog* pPage, int nKind, RECT* prcBackground) {
  pPage->m_nViewState = nKind;
  // The layout's view follows the state it last painted: the new one is chosen before the move.
  if (pPage->m_pUILayoutMgr) pPage->m_pUILayoutMgr->SDPaintView(nullptr, nullptr, nKind, nullptr, nullptr, 0);
  CRect rcLayout;
  pPage->GetLayoutRect(&rcLayout);
  pPage->RefreshLayout(nullptr, nullptr, nullptr, nullptr);
  CRect rcView;
  if (pPage->m_pUILayoutMgr && pPage->m_pUILayoutMgr->GetViewRect(rcView)) *prcBackground = rcView;
  pPage->MoveControls(CRect(0, 0, rcLayout.Width(), rcLayout.Height()));
}

void SetStaticTexts(CWnd* pPage, std::initializer_list<UINT> ids) {
  for (UINT nId : ids) {
    CWnd* pLabel = pPage->GetDlgItem(static_cast<int>(nId));
    CString strText;
    if (pLabel && strText.LoadString(nId)) pLabel->SetWindowText(strText);
  }
}
