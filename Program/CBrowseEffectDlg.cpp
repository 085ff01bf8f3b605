/*
 * Prepares the common file dialog in the constructor and fills in the custom controls once the
 * window exists. The text id waits in a member between the two steps, and a control that is absent
 * is skipped, so the dialog also runs without the template.
 */
#include "Program/CBrowseEffectDlg.h"

#include "Program/Component/CHyperLinkStatic.h"
#include "Program/OnlineEffectsPage.h"

CBrowseEffectDlg::CBrowseEffectDlg(UINT nTemplateId, UINT nTitleId, UINT nTextId, const WCHAR* szFilter,
                                   DWORD dwFlags)
    : CFileDialog(TRUE, nullptr, nullptr, dwFlags, szFilter, nullptr), m_nTextId(static_cast<int>(nTextId)) {
  m_strTitle.LoadString(nTitleId);
  // The dialog structure keeps only this pointer, so the title must be a member that lives as long
  // as the dialog.
  m_ofn.lpstrTitle = m_strTitle.GetString();
  if (dwFlags & OFN_ENABLETEMPLATE) {
    m_ofn.hInstance = AfxGetResourceHandle();
    m_ofn.lpTemplateName = MAKEINTRESOURCEW(nTemplateId);
  }
}

BOOL CBrowseEffectDlg::OnInitDialog() {
  CFileDialog::OnInitDialog();
  if (CWnd* pText = GetDlgItem(IDC_BROWSE_EFFECT_TEXT)) {
    CString strText;
    strText.LoadString(static_cast<UINT>(m_nTextId));
    pText->SetWindowText(strText);
  }
  if (CWnd* pLinkItem = GetDlgItem(IDC_BROWSE_EFFECT_LINK)) {
    CHyperLinkStatic& link = GetOnlineEffectsLink();
    // Before any page was opened the link has no address yet; it shows the effects page then.
    if (link.GetURL().IsEmpty()) link.SetURL(GetOnlineEffectsURL());
    pLinkItem->SetWindowText(link.GetURL());
    link.SubclassWindow(pLinkItem->GetSafeHwnd());
    link.SetLinkCursor(LoadCursorW(nullptr, IDC_HAND));
    link.SetUnderline(TRUE);
  }
  return TRUE;
}
