#include "Program/Helper/CMciWavePlayer.h"

#include <cstring>

CMciWavePlayer::CMciWavePlayer() : m_dwLastError(0), m_nState(1), m_bOpen(FALSE) {
  std::memset(&m_GenericParms, 0, sizeof(m_GenericParms));
  std::memset(&m_OpenParms, 0, sizeof(m_OpenParms));
  std::memset(&m_SetParms, 0, sizeof(m_SetParms));
  std::memset(&m_StatusParms, 0, sizeof(m_StatusParms));
  std::memset(&m_PlayParms, 0, sizeof(m_PlayParms));
  std::memset(&m_SeekParms, 0, sizeof(m_SeekParms));
}

BOOL CMciWavePlayer::Open(LPCWSTR szFilePath) {
  std::memset(&m_OpenParms, 0, sizeof(m_OpenParms));
  m_OpenParms.lpstrDeviceType = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(MCI_DEVTYPE_WAVEFORM_AUDIO));
  m_OpenParms.lpstrElementName = szFilePath;
  m_OpenParms.dwBufferSeconds = 4;
  m_dwLastError =
      mciSendCommandW(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_TYPE_ID | MCI_OPEN_ELEMENT | MCI_WAVE_OPEN_BUFFER,
                      reinterpret_cast<DWORD_PTR>(&m_OpenParms));
  m_bOpen = m_dwLastError == 0 || m_dwLastError == MCIERR_DEVICE_OPEN;
  if (m_bOpen) {
    std::memset(&m_SetParms, 0, sizeof(m_SetParms));
    m_SetParms.dwTimeFormat = MCI_FORMAT_MILLISECONDS;
    m_dwLastError = mciSendCommandW(m_OpenParms.wDeviceID, MCI_SET, MCI_SET_TIME_FORMAT,
                                    reinterpret_cast<DWORD_PTR>(&m_SetParms));
    std::memset(&m_SeekParms, 0, sizeof(m_SeekParms));
    m_dwLastError = mciSendCommandW(m_OpenParms.wDeviceID, MCI_SEEK, MCI_SEEK_TO_START,
                                    reinterpret_cast<DWORD_PTR>(&m_SeekParms));
  }
  return m_bOpen;
}

BOOL CMciWavePlayer::Play(DWORD dwFromMs) {
  if (!m_bOpen) return FALSE;
  m_nState = 2;
  std::memset(&m_PlayParms, 0, sizeof(m_PlayParms));
  m_PlayParms.dwFrom = dwFromMs;
  m_dwLastError =
      mciSendCommandW(m_OpenParms.wDeviceID, MCI_PLAY, MCI_FROM, reinterpret_cast<DWORD_PTR>(&m_PlayParms));
  return m_dwLastError == 0;
}

BOOL CMciWavePlayer::Stop() {
  if (!m_bOpen) return FALSE;
  m_nState = 3;
  std::memset(&m_GenericParms, 0, sizeof(m_GenericParms));
  m_dwLastError =
      mciSendCommandW(m_OpenParms.wDeviceID, MCI_STOP, 0, reinterpret_cast<DWORD_PTR>(&m_GenericParms));
  return m_dwLastError == 0;
}

BOOL CMciWavePlayer::Close() {
  if (!m_bOpen) return FALSE;
  m_nState = 3;
  std::memset(&m_GenericParms, 0, sizeof(m_GenericParms));
  m_dwLastError =
      mciSendCommandW(m_OpenParms.wDeviceID, MCI_CLOSE, 0, reinterpret_cast<DWORD_PTR>(&m_GenericParms));
  m_bOpen = FALSE;
  return TRUE;
}

DWORD CMciWavePlayer::__GetStatus(DWORD dwItem) {
  std::memset(&m_StatusParms, 0, sizeof(m_StatusParms));
  m_StatusParms.dwItem = dwItem;
  m_dwLastError = mciSendCommandW(m_OpenParms.wDeviceID, MCI_STATUS, MCI_STATUS_ITEM,
                                  reinterpret_cast<DWORD_PTR>(&m_StatusParms));
  return m_dwLastError == 0 ? static_cast<DWORD>(m_StatusParms.dwReturn) : 0;
}

DWORD CMciWavePlayer::GetLength() {
  return __GetStatus(MCI_STATUS_LENGTH);
}

DWORD CMciWavePlayer::GetPosition() {
  return __GetStatus(MCI_STATUS_POSITION);
}

int CMciWavePlayer::GetMode() {
  DWORD dwMode = __GetStatus(MCI_STATUS_MODE);
  if (m_dwLastError != 0) return MCI_WAVE_MODE_ERROR;
  switch (dwMode) {
    case MCI_MODE_PLAY:
      return MCI_WAVE_MODE_PLAYING;
    case MCI_MODE_STOP:
      return m_nState == 2 ? MCI_WAVE_MODE_FINISHED : MCI_WAVE_MODE_STOPPED;
    case MCI_MODE_PAUSE:
      return MCI_WAVE_MODE_PAUSED;
    default:
      return MCI_WAVE_MODE_ERROR;
  }
}
