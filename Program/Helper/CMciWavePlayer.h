// Plays one wave file on the "waveaudio" device of the media control interface; the programs
// keep one for the shutter sound.
#pragma once

#include "platform/mm/mci.h"
#include "platform/base/base.h"

// GetMode answers.
constexpr int MCI_WAVE_MODE_PLAYING = 2;
constexpr int MCI_WAVE_MODE_STOPPED = 3;
constexpr int MCI_WAVE_MODE_PAUSED = 4;
constexpr int MCI_WAVE_MODE_ERROR = 5;
constexpr int MCI_WAVE_MODE_FINISHED = 6;

class CMciWavePlayer {
 public:
  CMciWavePlayer();

  BOOL Open(LPCWSTR szFilePath);
  BOOL Play(DWORD dwFromMs);
  BOOL Stop();
  BOOL Close();
  DWORD GetLength();
  DWORD GetPosition();
  int GetMode();

  MCIERROR GetLastError() const { return m_dwLastError; }

 private:
  DWORD __GetStatus(DWORD dwItem);

  MCI_GENERIC_PARMS m_GenericParms;
  MCI_WAVE_OPEN_PARMSW m_OpenParms;
  MCI_SET_PARMS m_SetParms;
  MCI_STATUS_PARMS m_StatusParms;
  MCI_PLAY_PARMS m_PlayParms;
  MCI_SEEK_PARMS m_SeekParms;
  MCIERROR m_dwLastError;
  int m_nState;  // 1 new, 2 after Play, 3 after Stop or Close
  BOOL m_bOpen;
};
