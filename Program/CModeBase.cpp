/*
 * Plays the shutter sound and runs the one-second guard timer for the mode objects.
 * PlaySnapshotSound opens the wave file in one player shared by all modes, starts it and sets the
 * sound timer; the tick comes back through the frame as KillModeTimer(1). The guard timer belongs
 * to the single object, while the sound timer and its window are static like the player.
 */
#include "Program/CModeBase.h"

#include <memory>

#include "Program/Common/PathAux.h"
#include "Program/Helper/CMciWavePlayer.h"
#include "platform/shell/path.h"

namespace {

constexpr int kModePlaying = 2;
constexpr int kModePaused = 4;

std::unique_ptr<CMciWavePlayer>& SoundPlayer() {
  static std::unique_ptr<CMciWavePlayer> s_pPlayer;
  return s_pPlayer;
}

WCHAR s_szSoundPath[MAX_PATH] = {};

}  // namespace

// The window is kept beside the id because the mode that ends the timer need not be the one that
// set it.
UINT_PTR CModeBase::s_nSoundTimer = 0;
HWND CModeBase::s_hSoundTimerWnd = nullptr;

CModeBase::CModeBase(CWnd* pParent, CUILayoutMgr* pLayout) : m_pParent(pParent), m_pLayoutMgr(pLayout) {}

CModeBase::~CModeBase() {
  // Ends only this object's own timer. The sound timer is shared and may still be needed.
  KillModeTimer(3);
}

HRESULT CModeBase::ApplyEffect(const CString&, int, int) { return E_NOTIMPL; }

CMciWavePlayer& CModeBase::GetSoundPlayer() {
  if (!SoundPlayer()) SoundPlayer() = std::make_unique<CMciWavePlayer>();
  return *SoundPlayer();
}

void CModeBase::ReleaseSoundPlayer() {
  if (s_nSoundTimer && IsWindow(s_hSoundTimerWnd)) KillTimer(s_hSoundTimerWnd, kSoundTimer);
  s_nSoundTimer = 0;
  s_hSoundTimerWnd = nullptr;
  if (SoundPlayer()) SoundPlayer()->Close();
  SoundPlayer().reset();
}

void CModeBase::SetModeTimer() {
  if (m_pParent && m_pParent->GetSafeHwnd()) m_nModeTimer = m_pParent->SetTimer(kModeTimer, kModeTimerMs);
}

BOOL CModeBase::PlaySnapshotSound() {
  CMciWavePlayer& player = GetSoundPlayer();
  const int nMode = player.GetMode();
  if (nMode == kModePlaying || nMode == kModePaused) {
    player.Stop();
    player.Close();
  }
  if (s_szSoundPath[0] == 0) {
    const CString strPath = GetProgramFolder() + u"snapshot.wav";
    // The copy needs room for the closing null, so the path may have at most MAX_PATH - 1
    // characters.
    if (strPath.GetLength() >= MAX_PATH) return FALSE;
    std::copy_n(strPath.GetString(), strPath.GetLength() + 1, s_szSoundPath);
  }
  if (!PathFileExistsW(s_szSoundPath)) return FALSE;
  if (!player.Open(s_szSoundPath)) {
    // KillModeTimer leaves a sound open that outlasted its 500 ms timer. Once it has stopped, the
    // mode test above does not close it, so a failed open is followed by a close and one more try.
    player.Close();
    if (!player.Open(s_szSoundPath)) return FALSE;
  }
  // The old timer may sit on another window, where the SetTimer below would not replace it.
  if (s_nSoundTimer) KillModeTimer(1);
  player.Play(0);
  if (m_pParent && m_pParent->GetSafeHwnd()) {
    s_hSoundTimerWnd = m_pParent->GetSafeHwnd();
    s_nSoundTimer = m_pParent->SetTimer(kSoundTimer, kSoundTimerMs);
  }
  return TRUE;
}

void CModeBase::KillModeTimer(int nKind) {
  if (nKind == 1) {
    CMciWavePlayer& player = GetSoundPlayer();
    // A sound still running is left to play on, but its timer ends all the same.
    if (player.GetPosition() >= player.GetLength()) {
      player.Stop();
      player.Close();
    }
    if (s_nSoundTimer && IsWindow(s_hSoundTimerWnd)) KillTimer(s_hSoundTimerWnd, kSoundTimer);
    s_nSoundTimer = 0;
    s_hSoundTimerWnd = nullptr;
  } else if (nKind == 3) {
    if (m_nModeTimer && m_pParent && m_pParent->GetSafeHwnd()) m_pParent->KillTimer(kModeTimer);
    m_nModeTimer = 0;
  }
}
