// The engine stopped a recording that could write no more: the frame ends its side of it, keeps
// and lists what was written, and tells the user.
#include "Interfaces/IKVFxRec.h"
#include "Program/CMainFrame.h"

namespace {

constexpr UINT kRecordingFailed = 1262;

}  // namespace

LRESULT CMainFrame::OnRecordFailed(WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  (void)lParam;
  // Sent from the engine's own handler: the stop and its message box come after it returned.
  if (m_bRecording) PostMessage(WM_LOW_DISK_STOP_RECORD, kRecordingFailed);
  return 0;
}
