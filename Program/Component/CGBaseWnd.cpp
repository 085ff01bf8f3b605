/*
 * Creates its window in the constructor and, if asked, builds the layout and controls there too,
 * then moves to the view rectangle. Painting goes through the layout manager, which also reports
 * when the controls have to move. WM_DESTROY releases both.
 */
#include "Program/Component/CGBaseWnd.h"

BEGIN_MESSAGE_MAP(CGBaseWnd, CWnd)
ON_WM_PAINT()
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CGBaseWnd::CGBaseWnd(CUILayoutMgr* pParentLayout, LPCWSTR szLayoutFile, CWnd* pParent, UINT nID,
                     const RECT* pFixedRect, BOOL bBuildLayout, UINT nClassStyle)
    : m_pParentWnd(pParent), m_pFixedRect(nullptr) {
  LPCWSTR szClass = AfxRegisterWndClass(nClassStyle, LoadCursorW(nullptr, IDC_ARROW), nullptr, nullptr);
  Create(szClass, u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), pParent, nID);
  // A private copy, as LayoutRect reads it long after the constructor's caller has gone on.
  if (pFixedRect) m_pFixedRect = new RECT(*pFixedRect);
  CLayoutHolder::Init(pParentLayout, szLayoutFile, this);
  if (bBuildLayout) {
    CRect rcLayout = LayoutRect();
    CLayoutHolder::CreateLayout(rcLayout);
    CLayoutHolder::CreateControls(rcLayout);
    CRect rcView;
    m_pUILayoutMgr->GetViewRect(rcView);
    MoveWindow(&rcView, TRUE);
  }
}

CGBaseWnd::~CGBaseWnd() {
  // A window still open goes now, while OnDestroy can still release its layout and controls.
  if (m_hWnd) DestroyWindow();
  delete m_pFixedRect;
  m_pFixedRect = nullptr;
}

CRect CGBaseWnd::LayoutRect() const {
  CRect rc;
  if (m_pFixedRect) {
    rc = *m_pFixedRect;
  } else if (m_pParentWnd && m_pParentWnd->GetSafeHwnd()) {
    m_pParentWnd->GetClientRect(&rc);
  }
  return rc;
}

void CGBaseWnd::MoveControls(const RECT& rect, int nExtra) {
  if (m_pCtrlFactory) m_pCtrlFactory->MoveCtrl(CRect(rect), m_nViewState, nExtra);
}

void CGBaseWnd::PaintView(CDC* pDC) {
  // Paint messages can arrive before a layout exists, or without one when bBuildLayout was FALSE.
  if (!m_pUILayoutMgr) return;
  CRect rcLayout = LayoutRect();
  int nChanged = 0;
  long lResult = m_pUILayoutMgr->SDPaintView(pDC, &rcLayout, m_nViewState, nullptr, &nChanged, 0);
  // Controls use this window's own coordinates: a layout of (20, 30, 220, 130) places them in (0,
  // 0, 200, 100).
  if (lResult >= 0 && nChanged) MoveControls(CRect(0, 0, rcLayout.Width(), rcLayout.Height()), 0);
}

void CGBaseWnd::OnPaint() {
  CPaintDC dc(this);
  PaintView(&dc);
}

void CGBaseWnd::OnDestroy() {
  // Child windows still exist at WM_DESTROY, so the factory can take its controls down first.
  CLayoutHolder::Destroy();
  CWnd::OnDestroy();
}

BOOL CGBaseWnd::OnEraseBkgnd(CDC*) {
  // The view is painted over the old pixels; erasing would flicker.
  return TRUE;
}
