#include "Program/Component/CGBaseDialog.h"

#include "Program/Definition/CProgramProfile.h"

BEGIN_MESSAGE_MAP(CGBaseDialog, CDialog)
ON_WM_PAINT()
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CGBaseDialog::CGBaseDialog(CWnd* pParent, UINT nIDTemplate, CUILayoutMgr* pParentLayout, LPCWSTR szLayoutFile,
                           const RECT* pFixedRect)
    : CDialog(nIDTemplate, pParent), m_pOwnerWnd(pParent ? pParent : this), m_pFixedRect(nullptr) {
  if (pFixedRect) m_pFixedRect = new RECT(*pFixedRect);
  CLayoutHolder::Init(pParentLayout, szLayoutFile, this);
}

CGBaseDialog::~CGBaseDialog() {
  // A window still open goes now, while OnDestroy can still release its layout and controls.
  if (m_hWnd) DestroyWindow();
  delete m_pFixedRect;
}

CRect CGBaseDialog::LayoutRect() const {
  CRect rc;
  GetLayoutRect(&rc);
  return rc;
}

void CGBaseDialog::GetLayoutRect(RECT* pRect) const {
  if (!pRect) return;
  if (m_pFixedRect) {
    *pRect = *m_pFixedRect;
  } else if (m_pOwnerWnd && m_pOwnerWnd->GetSafeHwnd()) {
    m_pOwnerWnd->GetClientRect(pRect);
  }
}

void CGBaseDialog::SetFixedRect(const RECT* pRect) {
  if (m_pFixedRect && pRect) *m_pFixedRect = *pRect;
}

void CGBaseDialog::RefreshLayout(float* pScaleX, float* pScaleY, float* pOffsetX, float* pOffsetY) {
  if (!m_pUILayoutMgr) return;
  CRect rcLayout = LayoutRect();
  if (pScaleX && pScaleY && pOffsetX && pOffsetY) {
    m_pUILayoutMgr->RefreshLayout(&rcLayout, pScaleX, pScaleY, pOffsetX, pOffsetY, TRUE);
  } else {
    m_pUILayoutMgr->RefreshLayout(&rcLayout, nullptr, nullptr, nullptr, nullptr, TRUE);
  }
  CRect rcView;
  if (m_pUILayoutMgr->GetViewRect(rcView)) {
    if (GetStyle() & WS_CAPTION) {
      int nFrameX = GetSystemMetrics(SM_CXDLGFRAME);
      int nFrameY = GetSystemMetrics(SM_CYDLGFRAME);
      int nCaption = GetSystemMetrics(SM_CYCAPTION);
      MoveWindow(rcView.left - nFrameX, rcView.top - nFrameY - nCaption, rcView.Width() + 2 * nFrameX,
                 rcView.Height() + 2 * nFrameY + nCaption, TRUE);
    } else {
      MoveWindow(rcView.left, rcView.top, rcView.Width(), rcView.Height(), TRUE);
    }
  }
  Invalidate(TRUE);
  UpdateWindow();
}

BOOL CGBaseDialog::CreateById(WORD wTemplateId, CWnd* pParent) {
  return Create(static_cast<UINT>(wTemplateId), pParent);
}

void CGBaseDialog::MoveControls(const RECT& rcClient) {
  if (m_pCtrlFactory) m_pCtrlFactory->MoveCtrl(CRect(rcClient), m_nViewState, 0);
}

BOOL CGBaseDialog::OnInitDialog() {
  ModifyStyle(0, WS_CLIPSIBLINGS);
  CDialog::OnInitDialog();
  CRect rcLayout = LayoutRect();
  CLayoutHolder::CreateLayout(rcLayout);
  CLayoutHolder::CreateControls(rcLayout);
  CRect rcView;
  m_pUILayoutMgr->GetViewRect(rcView);
  if (GetStyle() & WS_CAPTION) {
    int nCaption = GetSystemMetrics((GetExStyle() & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
    int nFrameX = GetSystemMetrics(SM_CXDLGFRAME);
    int nFrameY = GetSystemMetrics(SM_CYDLGFRAME);
    MoveWindow(rcView.left - nFrameX, rcView.top - nCaption - nFrameY, rcView.Width() + 2 * nFrameX,
               rcView.Height() + nCaption + 2 * nFrameY, TRUE);
    CenterWindow();
  } else {
    MoveWindow(rcView.left, rcView.top, rcView.Width(), rcView.Height(), TRUE);
  }
  return TRUE;
}

void CGBaseDialog::PaintView(CDC* pDC) {
  if (!m_pUILayoutMgr) return;
  CRect rcLayout = LayoutRect();
  int nChanged = 0;
  long lResult = m_pUILayoutMgr->SDPaintView(pDC, &rcLayout, m_nViewState, nullptr, &nChanged, 0);
  if (lResult >= 0 && nChanged) MoveControls(CRect(0, 0, rcLayout.Width(), rcLayout.Height()));
}

void CGBaseDialog::OnPaint() {
  CPaintDC dc(this);
  PaintView(&dc);
}

void CGBaseDialog::OnDestroy() {
  delete m_pFixedRect;
  m_pFixedRect = nullptr;
  CLayoutHolder::Destroy();
  CWnd::OnDestroy();
}

BOOL CGBaseDialog::OnEraseBkgnd(CDC*) {
  return TRUE;
}

void CGBaseDialog::CenterOnOwner(CWnd* pOther) {
  if (!pOther) return;
  CRect rcSelf, rcOther;
  GetWindowRect(&rcSelf);
  pOther->GetWindowRect(&rcOther);
  int x = (rcOther.left + rcOther.right) / 2 - rcSelf.Width() / 2;
  int y = (rcOther.top + rcOther.bottom) / 2 - rcSelf.Height() / 2;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (GetProgramProfile().bCenterClampsToScreen) {
    int nScreenX = GetSystemMetrics(SM_CXFULLSCREEN);
    int nScreenY = GetSystemMetrics(SM_CYFULLSCREEN);
    if (x + rcSelf.Width() > nScreenX) x = nScreenX - rcSelf.Width();
    if (y + rcSelf.Height() > nScreenY) y = nScreenY - rcSelf.Height();
  }
  SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
