// The main window's drawing commands: the stand-alone draw panel opened and closed by its two
// buttons, the IM draw dialog, and the exported frames the dialog shows.
#include "Program/CFreeHandDrawDlg.h"
#include "Program/CFreeHandDrawPanel.h"
#include "Program/CFxRecFreeHandDrawControl.h"
#include "Program/CIMFreeHandDrawControl.h"
#include "Program/CIMMode.h"
#include "Program/CMainFrame.h"
#include "Program/CSettingSheetDlg.h"
#include "Program/CStandAloneMode.h"
#include "Program/Resource.h"
#include "outside/CtrlFactory/CGButton.h"

namespace {

// Manages two drawing windows, a panel for the stand-alone picture and a dialog for the IM
// picture. Each opening command first refuses still mode, then creates its window if there is none
// yet, gives it a drawer for the running mode and shows it. Closing only hides a window, so the
// same object serves the next opening until both are deleted together. Output frames go to the
// visible dialog, or failing that to the visible setting sheet.
constexpr UINT kStillModeDrawing = 1273;
constexpr UINT kDrawWindowId = 1051;

}  // namespace

IPreviewDrawPanel* CMainFrame::GetDrawPanel() const {
  return m_pDrawPanel;
}

BOOL CMainFrame::IsDrawPanelVisible() const {
  return m_pDrawPanel && m_pDrawPanel->GetSafeHwnd() && m_pDrawPanel->IsWindowVisible();
}

BOOL CMainFrame::IsDrawDialogVisible() const {
  return m_pDrawDlg && m_pDrawDlg->GetSafeHwnd() && m_pDrawDlg->IsWindowVisible();
}

// TRUE means the user was told and the caller must return at once. The arrow cursor is restored
// here because both callers set the wait cursor before asking. Without a setting sheet, drawing is
// not refused.
BOOL CMainFrame::__RefuseDrawingInStillMode() {
  if (!m_pSettingSheet || !m_pSettingSheet->GetStillModeFlag()) return FALSE;
  MessageBoxId(kStillModeDrawing, MB_OK, 0);
  ShowArrowCursor();
  return TRUE;
}

void CMainFrame::OpenEffectWindow() {
  ShowWaitCursor();
  if (__RefuseDrawingInStillMode()) return;
  // The dialog draws on the messenger's picture: only an IM mode has one.
  if (!IsIMMode(m_eCurMode) || !m_pIMModeInstance) {
    ShowArrowCursor();
    return;
  }
  if (!m_pDrawDlg) m_pDrawDlg = new CFreeHandDrawDlg(this, m_pUILayoutMgr);
  if (!m_pDrawDlg->GetSafeHwnd()) m_pDrawDlg->Create(CFreeHandDrawDlg::kTemplateId, this);
  // A dialog that has been laid out keeps its drawer, so opening it again does not make another.
  if (m_pDrawDlg->GetLayoutBackgroundIndex() == CFreeHandDrawDlg::kNotLaidOut)
    m_pDrawDlg->SetDrawer(new CIMFreeHandDrawControl(m_pIMModeInstance));
  // Frame size and layout follow the same flag and must change together. Both sizes are 4:3: 560 /
  // 420 and 420 / 315 each give 1.33.
  const BOOL bLarge = m_eCurMode == kModeIMTwoRows;
  if (bLarge)
    m_pIMModeInstance->SetOutputFrameSize(560, 420);
  else
    m_pIMModeInstance->SetOutputFrameSize(420, 315);
  m_pDrawDlg->Show(SW_SHOW, bLarge ? CFreeHandDrawDlg::kLayoutLarge : CFreeHandDrawDlg::kLayoutSmall);
  ShowArrowCursor();
}

void CMainFrame::SetDrawPanel() {
  ShowWaitCursor();
  if (__RefuseDrawingInStillMode()) return;
  if (!m_pDrawPanel && m_pUILayoutMgr) {
    const CRect rcPanel = m_pUILayoutMgr->GetRectTag(u"IDR_STD_FREE_HAND_DRAW_BK");
    m_pDrawPanel =
        new CFreeHandDrawPanel(this, m_eCurMode, m_pUILayoutMgr, u"skin_DrawPanel.xml", kDrawWindowId, &rcPanel);
  }
  if (!m_pDrawPanel) {
    ShowArrowCursor();
    return;
  }
  if (IsStandAloneMode(m_eCurMode) && m_pDrawPanel->GetSafeHwnd()) {
    m_pDrawPanel->SetDrawer(new CFxRecFreeHandDrawControl(m_pFxRecWrapper));
    const float fScale = m_pSettingSheet ? m_pSettingSheet->GetPreviewScale() : 1.0f;
    const RECT rcPreview = m_pStandAloneModeInstance ? m_pStandAloneModeInstance->GetPreviewRect() : RECT{};
    m_pDrawPanel->SetDrawArea(fScale, rcPreview);
    // The Emotion list stays disabled while the panel is open; CloseDrawPanel enables it again.
    __EnableControl(IDC_LIST_EMOTION, FALSE);
  }
  CGButton* pOpen = GetButton(IDC_BUTTON_FREE_HAND_DRAW_OPEN);
  CGButton* pClose = GetButton(IDC_BUTTON_FREE_HAND_DRAW_CLOSE);
  if (pOpen && pClose) {
    pOpen->ShowWindow(SW_HIDE);
    pClose->ShowWindow(SW_SHOW);
  }
  m_pDrawPanel->UpdateBackgroundRect(m_eCurMode);
  m_pDrawPanel->Show(SW_SHOW);
  m_pDrawPanel->BringWindowToTop();
  ShowArrowCursor();
}

void CMainFrame::CloseDrawPanel() {
  CGButton* pOpen = GetButton(IDC_BUTTON_FREE_HAND_DRAW_OPEN);
  CGButton* pClose = GetButton(IDC_BUTTON_FREE_HAND_DRAW_CLOSE);
  if (!pOpen || !pClose) return;
  __EnableControl(IDC_LIST_EMOTION, TRUE);
  pClose->ShowWindow(SW_HIDE);
  pOpen->ShowWindow(SW_SHOW);
  if (m_pDrawPanel && m_pDrawPanel->GetSafeHwnd()) m_pDrawPanel->Show(SW_HIDE);
}

void CMainFrame::CloseDrawingWindows() {
  // Passing the current layout back hides the dialog without choosing another layout for it.
  if (IsDrawDialogVisible()) m_pDrawDlg->Show(SW_HIDE, m_pDrawDlg->GetLayout());
  if (IsDrawPanelVisible()) CloseDrawPanel();
}

void CMainFrame::__DestroyDrawingWindows() {
  if (m_pDrawDlg && m_pDrawDlg->GetSafeHwnd()) m_pDrawDlg->DestroyWindow();
  delete m_pDrawDlg;
  // Cleared pointers make the visibility tests answer FALSE and let the opening commands create
  // new windows.
  m_pDrawDlg = nullptr;
  delete m_pDrawPanel;
  m_pDrawPanel = nullptr;
}

void CMainFrame::__OnOutputFrame(WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  const BYTE* pPixels = reinterpret_cast<const BYTE*>(wParam);
  if (IsDrawDialogVisible()) {
    m_pDrawDlg->UpdatePreviewBits(pPixels);
  } else if (m_pSettingSheet && m_pSettingSheet->GetSafeHwnd() && m_pSettingSheet->IsWindowVisible()) {
    m_pSettingSheet->ForwardPreviewFrame(pPixels);
  }
}
