/*
 * Moves a settings page and its controls to the small or large layout and gives the controls their
 * matching texts, images and fonts. Controls that do not exist are skipped, so one id list can
 * serve pages that lack some of them.
 */
#include "Program/Setting/SettingPageLayout.h"

#include "outside/CtrlFactory/CGButton.h"
#include "outside/CtrlFactory/CGStatic.h"
#include "platform/mfc/gdi_object.h"

void ApplyPageLayout(CGBaseDialog* pPage, int nKind, RECT* prcBackground) {
  pPage->m_nViewState = nKind;
  // The layout's view follows the state it last painted: the new one is chosen before the move.
  if (pPage->m_pUILayoutMgr) pPage->m_pUILayoutMgr->SDPaintView(nullptr, nullptr, nKind, nullptr, nullptr, 0);
  CRect rcLayout;
  pPage->GetLayoutRect(&rcLayout);
  pPage->RefreshLayout(nullptr, nullptr, nullptr, nullptr);
  CRect rcView;
  // Without a layout or a view rectangle the caller's rectangle stays unchanged, so it should be
  // initialised beforehand.
  if (pPage->m_pUILayoutMgr && pPage->m_pUILayoutMgr->GetViewRect(rcView)) *prcBackground = rcView;
  // The controls are placed relative to the page, hence a rectangle of the same size starting at
  // 0, 0.
  pPage->MoveControls(CRect(0, 0, rcLayout.Width(), rcLayout.Height()));
}

void SetStaticTexts(CWnd* pPage, std::initializer_list<UINT> ids) {
  for (UINT nId : ids) {
    CWnd* pLabel = pPage->GetDlgItem(static_cast<int>(nId));
    CString strText;
    // A label whose id has no string keeps its text.
    if (pLabel && strText.LoadString(nId)) pLabel->SetWindowText(strText);
  }
}

CString LayoutKindTag(LPCWSTR szSmallTag, int nKind) {
  CString strTag(szSmallTag);
  // Any kind other than 1 keeps the small tag.
  if (nKind == 1) strTag.Replace(u"_SMALL", u"_LARGE");
  return strTag;
}

void FitControlImage(CGBaseDialog* pDialog, UINT nId, LPCWSTR szSmallImageTag, LPCWSTR szSmallRectTag,
                     int nKind) {
  CUILayoutMgr* pLayout = pDialog->m_pUILayoutMgr;
  CWnd* pControl = pDialog->GetDlgItem(static_cast<int>(nId));
  if (!pLayout || !pControl) return;
  HBITMAP hImage = nullptr;
  if (!pLayout->LoadImageTag(LayoutKindTag(szSmallImageTag, nKind), hImage) || !hImage) return;
  const CRect rcSize = pLayout->GetRectTag(LayoutKindTag(szSmallRectTag, nKind));
  // The control's real class decides; one that is neither a button nor a picture static is left
  // unchanged.
  if (auto* pButton = dynamic_cast<CGButton*>(pControl)) {
    pButton->ChangeResolution(hImage, rcSize);
  } else if (auto* pStatic = dynamic_cast<CGStatic*>(pControl)) {
    pStatic->ChangeResolution(hImage, rcSize);
  }
}

void SetControlFonts(CWnd* pParent, CFont* pFont, std::initializer_list<UINT> ids) {
  if (!pFont) return;
  for (UINT nId : ids) {
    if (CWnd* pControl = pParent->GetDlgItem(static_cast<int>(nId)))
      pControl->SetFont(static_cast<HFONT>(*pFont));
  }
}
