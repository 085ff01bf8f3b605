#include "Program/UI_LayoutBuilder.h"

#include "Program/CMainFrame.h"
#include "Program/Definition/Definition.h"
#include "outside/CtrlFactory/CtrlFactory.h"
#include "outside/UILayoutMgr/UILayoutMgr.h"

UI_LayoutBuilder::UI_LayoutBuilder(CMainFrame* pFrame)
    : m_pFrame(pFrame), m_pLayoutMgr(pFrame->GetLayoutMgr()) {}

UI_LayoutBuilder::~UI_LayoutBuilder() = default;

int UI_LayoutBuilder::GetImageHeight(LPCWSTR szTag) const {
  HBITMAP hBitmap = nullptr;
  if (!m_pLayoutMgr || !m_pLayoutMgr->LoadImageTag(szTag, hBitmap) || !hBitmap) return 0;
  BITMAP info = {};
  GetObjectW(hBitmap, sizeof info, &info);
  return info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
}

void UI_LayoutBuilder::PlaceButton(LPCWSTR szControl, LPCWSTR szRectTag, LPCWSTR szFaceTag, LPCWSTR szIconTag,
                                   POINT iconAt, int nInset) {
  if (!m_pLayoutMgr) return;
  const CRect rect = m_pLayoutMgr->GetRectTag(szRectTag);
  auto* pButton = dynamic_cast<CGButton*>(m_pFrame->GetControl(szControl));
  if (pButton) {
    HBITMAP hFace = nullptr;
    if (szFaceTag && m_pLayoutMgr->LoadImageTag(szFaceTag, hFace) && hFace)
      pButton->ChangeResolution(hFace, rect);
    HBITMAP hIcon = nullptr;
    if (szIconTag && m_pLayoutMgr->LoadImageTag(szIconTag, hIcon) && hIcon)
      pButton->SetButtonIcon(hIcon, iconAt);
    if (nInset >= 0) pButton->SetTextDeflateRect(nInset);
  }
  m_pLayoutMgr->UpdateCtrlPos(szControl, rect);
}

CRect UI_LayoutBuilder::FitToScreen(const RECT& rect, int nWidth, int nHeight) {
  RECT fitted = {rect.left, rect.top, rect.left + nWidth, rect.top + nHeight};
  ClampRectToScreen(&fitted, nWidth, nHeight);
  return CRect(fitted);
}
