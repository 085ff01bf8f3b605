// The main window's timers: the frame's own (emotion, burst, switch wait, thumbnails) and those
// the mode objects start on it, which it hands back to them.
#include <algorithm>
#include <ctime>

#include "Program/CCountDown.h"
#include "Program/CIMMode.h"
#include "Program/CMainFrame.h"
#include "Program/CModeBase.h"
#include "Program/CRecorderBase.h"
#include "Program/CStandAloneMode.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Component/CTextStatic.h"
#include "Program/Component/IListView.h"

namespace {

constexpr UINT_PTR kTimerIMCanvas = 10;
// Failed preview reads in a row that the lists still show rendered thumbnails through.
constexpr int kMaxThumbnailFailures = 20;
// The largest value a 32-bit UINT holds. Clamping to it before the cast keeps a longer duration
// from wrapping: 4294967296 would otherwise turn into 0.
constexpr ULONGLONG kLongestTimer = 4294967295ULL;

}  // namespace

// Counts only the IM mode's failed reads in a row. One good read sets it back to 0.
int CMainFrame::s_nThumbnailFailures = 0;

void CMainFrame::StartEmotionTimer(ULONGLONG ullDurationMs) {
  const UINT nPeriod = static_cast<UINT>(std::min(ullDurationMs, kLongestTimer));
  m_nEmotionTimer = SetTimer(kTimerEmotion, nPeriod);
}

// Ticks that arrive during a mode switch are dropped, not stored. A timer that is still set simply
// ticks again after its next period.
void CMainFrame::OnTimer(UINT_PTR nIDEvent) {
  if (m_bSwitching) return;
  CModeBase* pMode = nullptr;
  // The current mode's object can be null, so the cases below test pMode before they hand the tick
  // over.
  if (IsIMMode(m_eCurMode)) pMode = m_pIMModeInstance;
  if (!IsIMMode(m_eCurMode)) pMode = m_pStandAloneModeInstance;
  switch (nIDEvent) {
    case kTimerEmotion:
      __EndEmotionHighlight();
      break;
    case kTimerCountDown:
      if (m_pCountDown) m_pCountDown->OnTick();
      break;
    case CModeBase::kSoundTimer:
      // The argument is the kind, which for this timer equals its id 1. The call also closes the
      // player if the sound has reached its end.
      if (pMode) pMode->KillModeTimer(1);
      break;
    case kTimerBurst:
      __OnBurstTimer();
      break;
    case CModeBase::kModeTimer:
      // The guard second after a snapshot is over. While burst shots remain the buttons stay
      // disabled, but the timer is killed in both cases because a window timer repeats until it is
      // killed.
      if (m_nBurstRemaining <= 0) {
        EnableCaptureButtons();
        m_bBusy = FALSE;
        ShowArrowCursor();
      }
      if (pMode) pMode->KillModeTimer(3);
      break;
    case kTimerWaitSwitch:
      DumpMsgW(u"TIMER_ID_WAIT_UI_SWITCH_ABORT\n");
      // Posted, not sent, so the mode changes only after this handler has returned.
      PostMessage(WM_CHANGE_MODE, 0, m_nWaitingMode);
      break;
    case kTimerThumbnails:
      if (IsIMMode(m_eCurMode)) {
        CheckBoundProcess();
        __OnIMThumbnailTimer();
      } else {
        __OnThumbnailTimer();
      }
      break;
    case CRecorderBase::kLimitTimer:
      __StopRecord(TRUE, TRUE);
      break;
    case kTimerIMCanvas:
      if (IsIMMode(m_eCurMode) && m_pIMModeInstance) m_pIMModeInstance->NotifyRequestWindow();
      break;
    case CRecorderBase::kElapsedTimer:
      if (m_pElapsedLabel) m_pElapsedLabel->SetText(GetElapsedText());
      break;
    default:
      // An id without a case of its own goes to the mode as a kind. The base class ignores kinds
      // other than 1 and 3.
      if (pMode) pMode->KillModeTimer(static_cast<int>(nIDEvent));
      break;
  }
}

// Failures 1 to 20 in a row leave the ready flag as it was, so a short gap in the camera does not
// blank the previews. The 21st clears it.
void CMainFrame::__OnIMThumbnailTimer() {
  if (!m_pIMModeInstance) return;
  if (SUCCEEDED(m_pIMModeInstance->ForwardCameraStatus())) {
    __SetThumbnailReady(TRUE);
    s_nThumbnailFailures = 0;
  } else if (++s_nThumbnailFailures > kMaxThumbnailFailures) {
    __SetThumbnailReady(FALSE);
  }
}

void CMainFrame::__SetThumbnailReady(BOOL bReady) {
  // The old value is read before it is overwritten, because only the step from ready to not ready
  // needs the extra redraw.
  const BOOL bWasReady = m_bThumbnailReady;
  m_bThumbnailReady = bReady;
  // The previews of the last picture give way to blank ones at once, not at the next repaint.
  if (bWasReady && !bReady) __RedrawFirstVisibleList({kListAvatar, kListFrame, kListEffect, kListDistortion});
}

void CMainFrame::__OnThumbnailTimer() {
  if (!m_pStandAloneModeInstance) return;
  // Asks for frames in the size the frame list draws its items, and in the large size when there
  // is no list or style.
  const ListItemStyle* pStyle = m_lists[kListFrame] ? m_lists[kListFrame]->GetItemStyle() : nullptr;
  const SIZE size = pStyle ? SIZE{pStyle->width, pStyle->height}
                           : SIZE{CStandAloneMode::kLargeThumbWidth, CStandAloneMode::kLargeThumbHeight};
  KVFrameInfo info = {};
  // There is no tolerance here as in IM mode: one failed read makes the thumbnails not ready.
  __SetThumbnailReady(SUCCEEDED(m_pStandAloneModeInstance->GetThumbnailFrame(&info, &size)));
  if (!m_bThumbnailReady) return;
  if (m_pEffectDecoder && m_pStandAloneModeInstance->GetLargeThumbnailBits()) {
    m_pEffectDecoder->RenderThumbnails(CStandAloneMode::kLargeThumbWidth, CStandAloneMode::kLargeThumbHeight,
                                       m_pStandAloneModeInstance->GetLargeThumbnailBits(), 0);
  }
  __RedrawFirstVisibleList({kListAvatar, kListFrame, kListEffect, kListDistortion});
}

// The order of the ids is the priority. Only the first visible list is invalidated, and null
// entries are passed over.
void CMainFrame::__RedrawFirstVisibleList(std::initializer_list<int> lists) {
  for (int nList : lists) {
    if (m_lists[nList] && m_lists[nList]->IsVisible()) {
      m_lists[nList]->Invalidate(FALSE);
      return;
    }
  }
}

CString CMainFrame::GetElapsedText() const {
  return FormatElapsedText(time(nullptr) - m_tRecordStart);
}

CString CMainFrame::FormatElapsedText(time_t tSeconds) {
  // A duration, not a time of day: no zone may shift it, and a clock set back shows no time.
  const time_t tElapsed = std::max<time_t>(tSeconds, 0);
  CString strText;
  // Hours are not wrapped at 24: 3725 s gives 01:02:05 and 360000 s gives 100:00:00.
  strText.Format(u"%02d:%02d:%02d", static_cast<int>(tElapsed / 3600), static_cast<int>(tElapsed / 60 % 60),
                 static_cast<int>(tElapsed % 60));
  return strText;
}
