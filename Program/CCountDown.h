// The self-timer: about three seconds of count-down pictures shown in the live picture itself
// (handed to the virtual camera through the engine's effect-setting proxy), then the frame's
// capture routine. Main thread only.
#pragma once

#include "platform/base/base.h"

class CMainFrame;
struct IWebCamEffectSetting;
namespace txapp {
class CFxRecWrapper;
}

class CCountDown {
 public:
  using Routine = void (CMainFrame::*)();
  static constexpr UINT_PTR kTimerId = 9;
  static constexpr UINT kTickMs = 84;
  static constexpr int kFrameCount = 36;
  // What the filter needs to deliver camera frames again before the capture.
  static constexpr DWORD kSettleMs = 50;

  CCountDown(CMainFrame* pFrame, txapp::CFxRecWrapper* pWrapper);
  CCountDown(const CCountDown&) = delete;
  CCountDown& operator=(const CCountDown&) = delete;

  // Starts from the first picture; the routine runs on the frame once the last has shown.
  void Start(Routine pfnRoutine);
  void OnTick();
  // Ends the animation and runs the routine.
  void Stop();
  // Ends the animation without the routine.
  void Cancel();

  BOOL IsFinished() const { return m_bFinished; }
  void SetFinished(BOOL bFinished) { m_bFinished = bFinished; }
  BOOL IsRunning() const { return m_nTimer != 0; }
  int GetFrameIndex() const { return m_nFrameIndex; }

  // The pictures, loaded for a count-down and let go of at its end; the count of those that loaded.
  static int LoadFrames();
  static void ReleaseFrames();
  // How many of them are held now.
  static int HeldFrames();

 private:
  IWebCamEffectSetting* __EffectSetting() const;
  void __ShowFrame(int nIndex);
  void __End();

  CMainFrame* m_pFrame;
  txapp::CFxRecWrapper* m_pFxRecWrapper;
  BOOL m_bFinished = FALSE;
  UINT_PTR m_nTimer = 0;
  int m_nFrameIndex = 0;
  Routine m_pfnRoutine = nullptr;
};
