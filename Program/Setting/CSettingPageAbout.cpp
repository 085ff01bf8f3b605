#include "Program/Setting/CSettingPageAbout.h"

#include "Program/Definition/BrandFont.h"
#include "Program/Definition/Definition.h"
#include "Program/Definition/ProductVersion.h"
#include "Program/Resource.h"
#include "Program/Setting/SettingPageLayout.h"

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
  SetStaticTexts(this, {IDS_ABOUT_PAGE_VERSION, IDS_ABOUT_PAGE_NOTICE});
  SetControlFonts(this, GetBrandFont2(), {IDS_UI_CAPTION, IDS_ABOUT_PAGE_VERSION, IDS_ABOUT_PAGE_NOTICE});
  for (CWnd* pChild = GetWindow(GW_CHILD); pChild; pChild = pChild->GetWindow(GW_HWNDNEXT)) {
    pChild->ModifyStyle(0, WS_CLIPSIBLINGS);
  }
  LockWindowUpdate();
  ApplyPageLayout(this, IsHighResolutionScreen() ? 1 : 0, &m_rcBackground);
  UnlockWindowUpdate();
  return TRUE;
}
