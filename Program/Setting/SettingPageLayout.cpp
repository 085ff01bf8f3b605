#include "Program/Setting/SettingPageLayout.h"

void ApplyPageLayout(CGBaseDialog* pPage, int nKind, RECT* prcBackground) {
  pPage->m_nViewState = nKind;
  CRect rcLayout;
  pPage->GetLayoutRect(&rcLayout);
  pPage->RefreshLayout(nullptr, nullptr, nullptr, nullptr);
  CRect rcView;
  if (pPage->m_pUILayoutMgr && pPage->m_pUILayoutMgr->GetViewRect(rcView)) *prcBackground = rcView;
  pPage->MoveControls(CRect(0, 0, rcLayout.Width(), rcLayout.Height()));
}
