#include "Program/Setting/CSettingPageAbout.h"

#include "Program/Definition/Definition.h"
#include "Program/Definition/ProductVersion.h"
#include "Program/Resource.h"

CSettingPageAbout::CSettingPageAbout(CUILayoutMgr* pLayout, IPageEventSink* pSink)
    : CGBasePropertyPage(kTemplateId, pLayout, u"skin_SettingPageAbout.xml", pSink, nullptr) {}

BOOL CSettingPageAbout::OnInitDialog() {
  CGBasePropertyPage::OnInitDialog();
  if (CWnd* pCaption = GetDlgItem(IDS_UI_CAPTION)) {
    CString strCaption;
    if (!strCaption.LoadString(IDS_UI_CAPTION)) strCaption.Empty();
    CString strVersion;
    GetProductVersion(strVersion);
    pCaption->SetWindowText(strCaption + u" " + strVersion);
  }
  for (CWnd* pChild = GetWindow(GW_CHILD); pChild; pChild = pChild->GetWindow(GW_HWNDNEXT)) {
    pChild->ModifyStyle(0, WS_CLIPSIBLINGS);
  }
  LockWindowUpdate();
  m_nViewState = IsHighResolutionScreen() ? 1 : 0;
  CRect rcLayout;
  GetLayoutRect(&rcLayout);
  RefreshLayout(nullptr, nullptr, nullptr, nullptr);
  CRect rcView;
  if (m_pUILayoutMgr && m_pUILayoutMgr->GetViewRect(rcView)) m_rcBackground = rcView;
  MoveControls(CRect(0, 0, rcLayout.Width(), rcLayout.Height()));
  UnlockWindowUpdate();
  return TRUE;
}
