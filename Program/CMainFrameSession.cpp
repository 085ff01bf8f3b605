// The end of the user's session while the main window records.
#include "Program/CMainFrame.h"
#include "Program/CStandAloneMode.h"

// The recording is finished before the session takes the program away, and kept: what was
// recorded is the user's.
void CMainFrame::OnEndSession(BOOL bEnding) {
  if (bEnding && IsStandAloneMode(m_eCurMode) && m_pStandAloneModeInstance && m_bRecording)
    __StopRecord(FALSE, TRUE);
}
