// What the modes of both programs share: the frame they set their timers on, the frame's layout,
// the one-second snapshot guard (timer 3), and the shutter sound with its timer 1.
#pragma once

#include "platform/base/base.h"
#include "platform/mfc/wnd.h"

class CUILayoutMgr;
class CMciWavePlayer;

class CModeBase {
 public:
  static constexpr UINT_PTR kSoundTimer = 1;
  static constexpr UINT kSoundTimerMs = 500;
  static constexpr UINT_PTR kModeTimer = 3;
  static constexpr UINT kModeTimerMs = 1000;

  CModeBase(CWnd* pParent, CUILayoutMgr* pLayout);
  virtual ~CModeBase() = 0;
  CModeBase(const CModeBase&) = delete;
  CModeBase& operator=(const CModeBase&) = delete;

  // Kind 1 ends the sound timer (closing the player when the sound has ended), kind 3 the mode
  // timer; other kinds do nothing.
  virtual void KillModeTimer(int nKind);
  // The main program's modes put an effect on the picture; the mirror's mode has none to put.
  virtual HRESULT ApplyEffect(const CString& strPath, int nSecond, int nFirst);

  // Plays "snapshot.wav" of the program folder from the start; FALSE when it cannot be played.
  BOOL PlaySnapshotSound();
  UINT_PTR GetModeTimer() const { return m_nModeTimer; }
  static UINT_PTR GetSoundTimer() { return s_nSoundTimer; }
  // The player shared by both modes; made at start and ended at exit.
  static CMciWavePlayer& GetSoundPlayer();
  static void ReleaseSoundPlayer();

 protected:
  void SetModeTimer();

  CWnd* m_pParent;
  CUILayoutMgr* m_pLayoutMgr;
  UINT_PTR m_nModeTimer = 0;

 private:
  static UINT_PTR s_nSoundTimer;
  static HWND s_hSoundTimerWnd;
};
