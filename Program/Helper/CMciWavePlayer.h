// Plays one wave file on the "waveaudio" device of the media control interface; the programs
// keep one for the shutter sound. It also records into a new element, saves it, pauses and
// resumes, seeks, and sets a recording's format and input.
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

  // The new element's device id, or the error of its open; the open flag stays as it was.
  DWORD OpenNew();
  // From the current position until Stop; opens a new element first when nothing is open.
  BOOL Record();
  // A failed save closes the device.
  BOOL Save(LPCWSTR szFilePath);
  BOOL Pause();
  // Only from the paused state; otherwise the last error is 1.
  BOOL Resume();
  BOOL Configure(DWORD dwFlags);
  BOOL GetWaveFormat(PCMWAVEFORMAT* pFormat);
  // Kept until ApplyWaveFormat sends it.
  BOOL SetWaveFormat(const PCMWAVEFORMAT* pFormat);
  BOOL ApplyWaveFormat();
  BOOL SetInput(unsigned nInput);
  // Mode 0 the start, 1 the end, 2 nAmount x 10 ms, 3 that far from the position; playback goes
  // on from there when the device plays.
  BOOL Seek(int nMode, int nAmount);

  MCIERROR GetLastError() const { return m_dwLastError; }
  int GetPlayState() const { return m_nState; }

 private:
  DWORD __GetStatus(DWORD dwItem);
  MCIERROR __OpenNewElement();
  // Opens a new element when nothing is open; FALSE when that fails.
  BOOL __EnsureOpen();
  BOOL __SeekTo(DWORD dwTargetMs, BOOL bPlaying);

  MCI_GENERIC_PARMS m_GenericParms;
  MCI_WAVE_OPEN_PARMSW m_OpenParms;
  MCI_SET_PARMS m_SetParms;
  MCI_STATUS_PARMS m_StatusParms;
  MCI_PLAY_PARMS m_PlayParms;
  MCI_SEEK_PARMS m_SeekParms;
  MCI_RECORD_PARMS m_RecordParms;
  MCI_SAVE_PARMSW m_SaveParms;
  MCI_WAVE_SET_PARMS m_WaveSetParms;
  MCIERROR m_dwLastError;
  int m_nState;  // 1 new, 2 after Play, 3 after Stop or Close, 4 paused
  BOOL m_bOpen;
  BOOL m_bFormatSet;
  PCMWAVEFORMAT m_Format;
  unsigned m_nInput;
};
