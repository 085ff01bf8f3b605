// The open-file dialog in which the user picks an effect pack to import; with a custom template it
// carries a line of text and the link to the online effects page.
#pragma once

#include "platform/mfc/mfc.h"

// The custom part of the effect-pack dialog in the resource library, its items and its text.
constexpr UINT IDD_BROWSE_EFFECT_PART = 620;
constexpr UINT IDC_BROWSE_EFFECT_LINK = 621;
constexpr UINT IDC_BROWSE_EFFECT_TEXT = 622;
constexpr UINT IDS_BROWSE_EFFECT_TEXT = 625;

class CBrowseEffectDlg : public CFileDialog {
 public:
  CBrowseEffectDlg(UINT nTemplateId, UINT nTitleId, UINT nTextId, const WCHAR* szFilter, DWORD dwFlags);

  BOOL OnInitDialog() override;

 protected:
  CString m_strTitle;
  int m_nTextId;
};
