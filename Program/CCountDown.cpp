/*
 * Plays a fixed sequence of pictures through the effect setting, paced by a timer on the frame
 * window, and then calls a routine of the frame. Start shows the first picture and sets the timer,
 * OnTick moves on, and Stop and Cancel both clean up through __End. The pictures are static, so
 * all instances share one set, and ending any count-down releases it.
 */
#include "Program/CCountDown.h"

#include <array>
#include <memory>

#include "Program/CFxRecWrapper.h"
#include "Program/CMainFrame.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Common/SkinPath.h"
#include "platform/gdi/gdiplus.h"
#include "platform/kernel/clock.h"

namespace {

// Null where a picture did not load: that frame is left out and the previous one stays shown.
std::array<std::unique_ptr<Gdiplus::Bitmap>, CCountDown::kFrameCount>& Frames() {
  static std::array<std::unique_ptr<Gdiplus::Bitmap>, CCountDown::kFrameCount> s_frames;
  return s_frames;
}

}  // namespace

namespace {
bool g_bFramesLoaded = false;
}  // namespace

int CCountDown::LoadFrames() {
  auto& frames = Frames();
  if (!g_bFramesLoaded) {
    // Set before the loop, so a picture that fails is not tried again until ReleaseFrames clears
    // the flag.
    g_bFramesLoaded = true;
    WCHAR szSkin[MAX_PATH] = {};
    GetSkinFolder(szSkin);
    for (int k = 0; k < kFrameCount; ++k) {
      CString strPath;
      // File numbers go up in twos: frame 0 is 10001.png and frame 35 is 10071.png.
      strPath.Format(u"%sCountDown/%d.png", szSkin, 10001 + 2 * k);
      auto pBitmap = std::make_unique<Gdiplus::Bitmap>(strPath.GetString());
      if (pBitmap->GetLastStatus() == Gdiplus::Ok && pBitmap->GetWidth() > 0) {
        frames[k] = std::move(pBitmap);
      } else {
        DumpMsgW(u"CCountDown: %s does not load\n", strPath.GetString());
      }
    }
  }
  return HeldFrames();
}

int CCountDown::HeldFrames() {
  int nHeld = 0;
  for (const auto& pFrame : Frames()) nHeld += pFrame ? 1 : 0;
  return nHeld;
}

CCountDown::CCountDown(CMainFrame* pFrame, txapp::CFxRecWrapper* pWrapper)
    : m_pFrame(pFrame), m_pFxRecWrapper(pWrapper) {}

IWebCamEffectSetting* CCountDown::__EffectSetting() const {
  return m_pFxRecWrapper ? m_pFxRecWrapper->GetEffectSetting() : nullptr;
}

void CCountDown::Start(Routine pfnRoutine) {
  // Loaded by the first count-down, not with the window: the start shows none of them.
  LoadFrames();
  if (IWebCamEffectSetting* pEffect = __EffectSetting()) pEffect->ShowPicture(TRUE);
  DumpMsgW(u"CCountDown: starts\n");
  m_pfnRoutine = pfnRoutine;
  m_nFrameIndex = 0;
  m_bFinished = FALSE;
  __ShowFrame(0);
  m_nTimer = m_pFrame->SetTimer(kTimerId, kTickMs);
}

void CCountDown::__ShowFrame(int nIndex) {
  Gdiplus::Bitmap* pBitmap = Frames()[nIndex].get();
  IWebCamEffectSetting* pEffect = __EffectSetting();
  if (!pBitmap || !pEffect) return;
  const Gdiplus::Rect whole(0, 0, static_cast<INT>(pBitmap->GetWidth()), static_cast<INT>(pBitmap->GetHeight()));
  Gdiplus::BitmapData data = {};
  if (pBitmap->LockBits(&whole, Gdiplus::ImageLockModeRead, pBitmap->GetPixelFormat(), &data) != Gdiplus::Ok)
    return;
  // The filter copies the pixels during the call.
  pEffect->SetPicture(whole.Width, whole.Height, static_cast<const BYTE*>(data.Scan0), 1);
  pBitmap->UnlockBits(&data);
}

void CCountDown::OnTick() {
  // Ticks 1 to 35 show frames 1 to 35 and the 36th ends the run, so the whole takes about 36 x 84
  // = 3024 ms.
  if (++m_nFrameIndex >= kFrameCount) {
    Stop();
    return;
  }
  __ShowFrame(m_nFrameIndex);
}

void CCountDown::ReleaseFrames() {
  for (auto& pFrame : Frames()) pFrame.reset();
  g_bFramesLoaded = false;
}

void CCountDown::__End() {
  if (IWebCamEffectSetting* pEffect = __EffectSetting()) pEffect->ShowPicture(FALSE);
  // Some 44 MB of pictures, not kept between count-downs.
  ReleaseFrames();
  // Cancel may come when no timer runs; then there is none to kill.
  if (m_nTimer) {
    m_pFrame->KillTimer(kTimerId);
    m_nTimer = 0;
  }
  m_nFrameIndex = 0;
  m_bFinished = TRUE;
}

void CCountDown::Stop() {
  __End();
  // The picture is hidden before this wait and the routine runs after it. Another order could
  // leave a count-down picture in the capture.
  Sleep(kSettleMs);
  if (m_pfnRoutine) (m_pFrame->*m_pfnRoutine)();
}

void CCountDown::Cancel() {
  __End();
}
