/*
 * Hosts the tool buttons in a child window and forwards the preview's mouse points to the drawer
 * through the tools object. The frame's layout gives the background rectangle for the mode, and
 * OnPaint moves the window there when it lies elsewhere. SetDrawArea has to come before the first
 * point: until then the area is 0 x 0 and the mouse calls return E_FAIL.
 */
#include "Program/CFreeHandDrawPanel.h"

#include "Program/FrameMode.h"

BEGIN_MESSAGE_MAP(CFreeHandDrawPanel, CGBaseWnd)
ON_WM_PAINT()
ON_BN_CLICKED(CFreeHandDrawTools::kClearCommand, OnClear)
ON_FREE_HAND_DRAW_BUTTONS(OnPageButton, OnToolButton)
END_MESSAGE_MAP()

namespace {

LPCWSTR BackgroundTag(int nMode) {
  switch (nMode) {
    case kModeStandAloneSmall:
      return u"IDR_STD_SMALL_DRAW_PANEL_BACKGROUND";
    case kModeStandAloneLarge:
      return u"IDR_STD_LARGE_DRAW_PANEL_BACKGROUND";
    default:
      return nullptr;
  }
}

}  // namespace

CFreeHandDrawPanel::CFreeHandDrawPanel(CWnd* pParent, int nMode, CUILayoutMgr* pLayout, LPCWSTR szLayoutFile,
                                       UINT nID, const RECT* pRect)
    : CGBaseWnd(pLayout, szLayoutFile, pParent, nID, pRect, TRUE, 0), m_pFrameLayout(pLayout) {
  // It paints over the frame's own picture: neither its siblings nor its buttons are cut out.
  ModifyStyle(WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0);
  UpdateBackgroundRect(nMode);
  ShowWindow(SW_HIDE);
  m_tools.SetupButtons(this);
}

CFreeHandDrawPanel::~CFreeHandDrawPanel() = default;

void CFreeHandDrawPanel::SetDrawArea(float fScale, const RECT& rcArea) {
  // Pen and eraser widths are multiplied by the scale when they are chosen, so it belongs before
  // Show.
  m_tools.SetScale(fScale);
  // Only the size is kept, so points must count from the area's own corner.
  m_nAreaWidth = rcArea.right - rcArea.left;
  m_nAreaHeight = rcArea.bottom - rcArea.top;
}

void CFreeHandDrawPanel::UpdateBackgroundRect(int nMode) {
  LPCWSTR szTag = BackgroundTag(nMode);
  // A mode without a tag keeps the previous rectangle.
  if (szTag && m_pFrameLayout) m_rcBackground = m_pFrameLayout->GetRectTag(szTag);
}

void CFreeHandDrawPanel::Show(int nCmdShow) {
  if (nCmdShow == SW_SHOW) {
    if (m_tools.GetDrawer()) {
      m_tools.ApplyRemembered();
      __SelectPage(CFreeHandDrawTools::kToolPen);
    }
  } else if (m_tools.GetDrawer()) {
    m_tools.SaveRemembered();
  }
  ShowWindow(nCmdShow);
}

void CFreeHandDrawPanel::__SelectPage(int nPage) {
  m_tools.SelectPage(nPage);
  // View 0 is the pen page's background; stamps and erasers share view 1.
  m_nViewState = nPage == CFreeHandDrawTools::kToolPen ? 0 : 1;
  Invalidate(FALSE);
}

void CFreeHandDrawPanel::OnPaint() {
  CPaintDC dc(this);
  if (!m_pUILayoutMgr) return;
  int nChanged = 0;
  CRect rcBackground = m_rcBackground;
  if (m_pUILayoutMgr->SDPaintView(&dc, &rcBackground, m_nViewState, nullptr, &nChanged, 0) < 0) return;
  CRect rcNow;
  GetWindowRect(&rcNow);
  // m_rcBackground is in the parent's client coordinates, so the screen rectangle is converted
  // before the two are compared. Once they agree, later paints no longer move the window.
  if (CWnd* pParent = GetParent()) pParent->ScreenToClient(&rcNow);
  if (!m_rcBackground.IsRectEmpty() && rcNow != m_rcBackground) MoveWindow(&m_rcBackground, TRUE);
  // The controls are placed from the panel's own corner, hence the origin of 0, 0.
  if (nChanged) MoveControls(CRect(0, 0, m_rcBackground.Width(), m_rcBackground.Height()), 0);
}

void CFreeHandDrawPanel::OnClear() {
  CFreeHandDrawTools::PostClear(GetParent());
}

void CFreeHandDrawPanel::OnPageButton(UINT nId) {
  __SelectPage(static_cast<int>(nId) - static_cast<int>(CFreeHandDrawTools::kPageCommands[0]));
}

void CFreeHandDrawPanel::OnToolButton(UINT nId) {
  m_tools.OnToolCommand(nId);
}

HRESULT CFreeHandDrawPanel::OnDrawMouseDown(POINT* pPoint) {
  return pPoint ? m_tools.MouseDown(*pPoint, m_nAreaWidth, m_nAreaHeight) : E_POINTER;
}

HRESULT CFreeHandDrawPanel::OnDrawMouseMove(POINT* pPoint) {
  return pPoint ? m_tools.MouseMove(*pPoint, m_nAreaWidth, m_nAreaHeight) : E_POINTER;
}

HRESULT CFreeHandDrawPanel::OnDrawMouseUp(POINT* pPoint) {
  return pPoint ? m_tools.MouseUp(*pPoint, m_nAreaWidth, m_nAreaHeight) : E_POINTER;
}
