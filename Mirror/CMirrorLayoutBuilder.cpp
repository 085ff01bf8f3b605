/*
 * Gives the main frame its mode and its place on the screen. Prepare hands over a new mode only if
 * the frame has none, and the frame deletes it in its teardown. SetWindowRect passes one corrected
 * rectangle to the layout, the window and the stored setting, so the three agree.
 */
#include "Mirror/CMirrorLayoutBuilder.h"

#include "Interfaces/IKVFxRec.h"
#include "Mirror/CMainFrame.h"
#include "Mirror/CSettingSheetDlg.h"
#include "Mirror/CStandAloneMode.h"
#include "Mirror/Common/MirrorRegSetting.h"
#include "Program/CFxRecWrapper.h"
#include "Program/Definition/Definition.h"

namespace txmirror {

void CMirrorLayoutBuilder::Prepare() {
  if (m_pFrame->GetMode()) return;
  m_pFrame->SetMode(new CStandAloneMode(m_pFrame, m_pFrame->GetFxRecWrapper(), m_pLayoutMgr,
                                        m_pFrame->GetSettingSheet()));
}

void CMirrorLayoutBuilder::Init() {
  txapp::CFxRecWrapper* pWrapper = m_pFrame->GetFxRecWrapper();
  if (IKVFxRecWebCameraProperty* pProperty = pWrapper ? pWrapper->GetWebCameraProperty() : nullptr) {
    pProperty->SetIMMode(FALSE);
  }
}

void CMirrorLayoutBuilder::InitBorder() { CMainFrame::GetFrameRegion(m_pLayoutMgr); }

void CMirrorLayoutBuilder::SetWindowRect(RECT* pRect) {
  // Must come first: it adjusts pRect in place, and the lines below use the adjusted corner.
  ClampRectToScreen(pRect, CMainFrame::kWidth, CMainFrame::kHeight);
  m_pFrame->SetLayoutRect(*pRect);
  m_pFrame->SetPaintState(0);
  // The window opens where it was closed, on the screen.
  if (m_pFrame->GetSafeHwnd()) {
    m_pFrame->SetWindowPos(nullptr, pRect->left, pRect->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  SetMirrorTopLeft(pRect);
}

}  // namespace txmirror
