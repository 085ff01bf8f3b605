/*
 * Builds the settings sheet from a capture page and an enhance page and switches both together.
 * The sheet owns the pages, while the base class is only told of them through AddPage. Page events
 * go to the model's OnCapturePageEvent.
 */
#include "Mirror/CSettingSheetDlg.h"

#include "Program/Setting/CSettingPageCapture.h"
#include "Program/Setting/CSettingPageEnhance.h"
#include "Program/Setting/Functions/SettingsPolicy.h"

namespace txmirror {

namespace {

constexpr UINT kCaptureTab = 729;
constexpr UINT kEnhanceTab = 730;

}  // namespace

CSettingSheetDlg::CSettingSheetDlg(CUILayoutMgr* pLayoutHolder, CWnd* pOwner, int nStartPage)
    : CGBasePropertySheet(pOwner, kTemplateId, pLayoutHolder, u"skin_SettingDlg.xml", nStartPage, 0, 0, FALSE,
                          nullptr) {
  // Set before the pages are made, so their constructors already run under the mirror's policy.
  SetSettingsPolicy(GetMirrorSettingsPolicy());
  m_pCapturePage = new CSettingPageCapture(pLayoutHolder, this);
  AddPage(m_pCapturePage, kCaptureTab);
  m_pEnhancePage = new CSettingPageEnhance(pLayoutHolder, this);
  AddPage(m_pEnhancePage, kEnhanceTab);
}

CSettingSheetDlg::~CSettingSheetDlg() {
  delete m_pEnhancePage;
  delete m_pCapturePage;
}

void CSettingSheetDlg::__EnableWindows(BOOL bEnable) {
  // The casts give the two page types a common one, which the braced list needs.
  for (CWnd* pPage : {static_cast<CWnd*>(m_pCapturePage), static_cast<CWnd*>(m_pEnhancePage)}) {
    // A page without a window is skipped; the callers record the new state regardless.
    if (pPage->GetSafeHwnd()) pPage->EnableWindow(bEnable);
  }
}

void CSettingSheetDlg::EnableAllControls() {
  __EnableWindows(TRUE);
  m_nControlState = kAllEnabled;
}

void CSettingSheetDlg::DisableAllControls() {
  __EnableWindows(FALSE);
  m_nControlState = kAllDisabled;
}

void CSettingSheetDlg::OnPageEvent(void*, int nEvent) { OnCapturePageEvent(nEvent); }

}  // namespace txmirror
