// The main frame's About command: the About dialog shown modally over the dimmed frame.
#include "Program/CAboutDlg.h"
#include "Program/CMainFrame.h"
#include "Program/Helper/CUpdateChecker.h"

void CMainFrame::OnAboutCommand() {
  if (IsStandAloneMode(m_eCurMode)) m_bBusy = TRUE;
  // The dialog's panes read the update check's answer, so it waits for its end.
  if (m_pUpdateChecker && m_pUpdateChecker->IsDone()) {
    CAboutDlg dlg(m_pUpdateChecker, m_pUILayoutMgr);
    BeginModal();
    dlg.DoModal();
    EndModal();
  }
  m_bBusy = FALSE;
}
