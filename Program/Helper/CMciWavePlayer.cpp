#include "Program/Helper/CMciWavePlayer.h"

#include <cstring>

namespace {

template <typename TParms>
DWORD_PTR Parms(TParms& parms) {
  std::memset(&parms, 0, sizeof(parms));
  return reinterpret_cast<DWORD_PTR>(&parms);
}

}  // namespace

CMciWavePlayer::CMciWavePlayer()
    : m_dwLastError(0), m_nState(1), m_bOpen(FALSE), m_bFormatSet(FALSE), m_Format{}, m_nInput(0) {
  std::memset(&m_GenericParms, 0, sizeof(m_GenericParms));
  std::memset(&m_OpenParms, 0, sizeof(m_OpenParms));
  std::memset(&m_SetParms, 0, sizeof(m_SetParms));
  std::memset(&m_StatusParms, 0, sizeof(m_StatusParms));
  std::memset(&m_PlayParms, 0, sizeof(m_PlayParms));
  std::memset(&m_SeekParms, 0, sizeof(m_SeekParms));
  std::memset(&m_RecordParms, 0, sizeof(m_RecordParms));
  std::memset(&m_SaveParms, 0, sizeof(m_SaveParms));
  std::memset(&m_WaveSetParms, 0, sizeof(m_WaveSetParms));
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

MCIERROR CMciWavePlayer::__OpenNewElement() {
  DWORD_PTR pParms = Parms(m_OpenParms);
  m_OpenParms.lpstrDeviceType = u"waveaudio";
  m_OpenParms.lpstrElementName = u"";
  m_dwLastError = mciSendCommandW(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, pParms);
  return m_dwLastError;
}

DWORD CMciWavePlayer::OpenNew() {
  MCIERROR dwError = __OpenNewElement();
  return dwError ? dwError : m_OpenParms.wDeviceID;
}

BOOL CMciWavePlayer::__EnsureOpen() {
  if (m_bOpen) return TRUE;
  if (__OpenNewElement()) return FALSE;
  m_bOpen = TRUE;
  return TRUE;
}

BOOL CMciWavePlayer::Record() {
  if (!__EnsureOpen()) return FALSE;
  m_dwLastError = mciSendCommandW(m_OpenParms.wDeviceID, MCI_RECORD, 0, Parms(m_RecordParms));
  if (m_dwLastError) {
    mciSendCommandW(m_OpenParms.wDeviceID, MCI_CLOSE, 0, Parms(m_GenericParms));
    m_bOpen = FALSE;
    return FALSE;
  }
  return TRUE;
}

BOOL CMciWavePlayer::Save(LPCWSTR szFilePath) {
  if (!m_bOpen) return FALSE;
  DWORD_PTR pParms = Parms(m_SaveParms);
  m_SaveParms.lpfilename = szFilePath;
  m_dwLastError = mciSendCommandW(m_OpenParms.wDeviceID, MCI_SAVE, MCI_SAVE_FILE | MCI_WAIT, pParms);
  if (m_dwLastError) {
    mciSendCommandW(m_OpenParms.wDeviceID, MCI_CLOSE, 0, Parms(m_GenericParms));
    m_bOpen = FALSE;
    return FALSE;
  }
  return TRUE;
}

BOOL CMciWavePlayer::Pause() {
  if (!m_bOpen) return FALSE;
  m_nState = 4;
  m_dwLastError = mciSendCommandW(m_OpenParms.wDeviceID, MCI_PAUSE, 0, Parms(m_GenericParms));
  return m_dwLastError == 0;
}

BOOL CMciWavePlayer::Resume() {
  if (!m_bOpen || m_nState != 4) {
    m_dwLastError = 1;
    return FALSE;
  }
  m_dwLastError = mciSendCommandW(m_OpenParms.wDeviceID, MCI_RESUME, 0, Parms(m_GenericParms));
  m_nState = 2;
  return m_dwLastError == 0;
}

BOOL CMciWavePlayer::Configure(DWORD dwFlags) {
  if (!m_bOpen) return FALSE;
  m_dwLastError = mciSendCommandW(m_OpenParms.wDeviceID, DRV_CONFIGURE, dwFlags, 0);
  return m_dwLastError == 0;
}

BOOL CMciWavePlayer::GetWaveFormat(PCMWAVEFORMAT* pFormat) {
  if (!m_bFormatSet || !pFormat) return FALSE;
  *pFormat = m_Format;
  return TRUE;
}

BOOL CMciWavePlayer::SetWaveFormat(const PCMWAVEFORMAT* pFormat) {
  if (!pFormat) return FALSE;
  m_Format = *pFormat;
  m_bFormatSet = TRUE;
  return TRUE;
}

BOOL CMciWavePlayer::ApplyWaveFormat() {
  if (!m_bFormatSet || !__EnsureOpen()) return FALSE;
  DWORD_PTR pParms = Parms(m_WaveSetParms);
  m_WaveSetParms.wFormatTag = m_Format.wf.wFormatTag;
  m_WaveSetParms.nChannels = m_Format.wf.nChannels;
  m_WaveSetParms.nSamplesPerSec = m_Format.wf.nSamplesPerSec;
  m_WaveSetParms.nAvgBytesPerSec = m_Format.wf.nAvgBytesPerSec;
  m_WaveSetParms.nBlockAlign = m_Format.wf.nBlockAlign;
  m_WaveSetParms.wBitsPerSample = m_Format.wBitsPerSample;
  m_dwLastError = mciSendCommandW(m_OpenParms.wDeviceID, MCI_SET,
                                  MCI_WAVE_SET_FORMATTAG | MCI_WAVE_SET_CHANNELS | MCI_WAVE_SET_SAMPLESPERSEC |
                                      MCI_WAVE_SET_AVGBYTESPERSEC | MCI_WAVE_SET_BLOCKALIGN |
                                      MCI_WAVE_SET_BITSPERSAMPLE,
                                  pParms);
  return m_dwLastError == 0;
}

BOOL CMciWavePlayer::SetInput(unsigned nInput) {
  if (!__EnsureOpen()) return FALSE;
  m_nInput = nInput;
  DWORD_PTR pParms = Parms(m_WaveSetParms);
  m_WaveSetParms.wInput = nInput;
  m_dwLastError = mciSendCommandW(m_OpenParms.wDeviceID, MCI_SET, MCI_WAVE_INPUT, pParms);
  WCHAR szError[256] = {0};
  mciGetErrorStringW(m_dwLastError, szError, 256);
  return m_dwLastError == 0;
}

BOOL CMciWavePlayer::__SeekTo(DWORD dwTargetMs, BOOL bPlaying) {
  if (bPlaying) {
    DWORD_PTR pParms = Parms(m_PlayParms);
    m_PlayParms.dwFrom = dwTargetMs;
    m_dwLastError = mciSendCommandW(m_OpenParms.wDeviceID, MCI_PLAY, MCI_FROM, pParms);
  } else {
    DWORD_PTR pParms = Parms(m_SeekParms);
    m_SeekParms.dwTo = dwTargetMs;
    m_dwLastError = mciSendCommandW(m_OpenParms.wDeviceID, MCI_SEEK, MCI_TO, pParms);
  }
  return m_dwLastError == 0;
}

BOOL CMciWavePlayer::Seek(int nMode, int nAmount) {
  if (!m_bOpen || nMode > 3 || nMode < 0) return FALSE;
  BOOL bPlaying = GetMode() == MCI_WAVE_MODE_PLAYING;
  switch (nMode) {
    case 0:
      if (bPlaying) return __SeekTo(0, TRUE);
      m_dwLastError = mciSendCommandW(m_OpenParms.wDeviceID, MCI_SEEK, MCI_SEEK_TO_START, Parms(m_SeekParms));
      return m_dwLastError == 0;
    case 1:
      m_dwLastError = mciSendCommandW(m_OpenParms.wDeviceID, MCI_SEEK, MCI_SEEK_TO_END, Parms(m_SeekParms));
      return m_dwLastError == 0;
    case 2:
      return __SeekTo(static_cast<DWORD>(nAmount * 10), bPlaying);
    default: {
      DWORD dwPosition = __GetStatus(MCI_STATUS_POSITION);
      if (m_dwLastError) return FALSE;
      // Not clamped: a target before the start wraps far past the end, which the device refuses.
      return __SeekTo(static_cast<DWORD>(static_cast<long long>(dwPosition) + 10LL * nAmount), bPlaying);
    }
  }
}
