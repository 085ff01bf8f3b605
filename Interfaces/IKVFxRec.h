// The capture and recording engine's class and main interface, in slot order, with the messages
// it sends to its client's notify window.
#pragma once

#include "Interfaces/KVWMVDumpProfile.h"
#include "platform/com/com.h"

// {57547E8E-A094-4E92-A83E-D23FC19CC5FE}
TX_GUID(CLSID_KVFxRec, 0x57547E8E, 0xA094, 0x4E92, 0xA8, 0x3E, 0xD2, 0x3F, 0xC1, 0x9C, 0xC5, 0xFE);
// {FD2B7B7D-26AA-475D-A06D-9300E2522190}
TX_GUID(IID_IKVFxRec, 0xFD2B7B7D, 0x26AA, 0x475D, 0xA0, 0x6D, 0x93, 0x00, 0xE2, 0x52, 0x21, 0x90);

// Sent to the notify window. DEVICECHANGE: wParam the lower-case device path (WCHAR*), lParam
// 0x8000 arrival or 0x8004 removal; LOWDISKSPACE: wParam the low 32 bits of the free bytes;
// FILESPLIT: wParam the new output file (WCHAR*); RECORDFAILED: wParam the failure (HRESULT) of a
// write or of a switch to the next file, after which the engine has stopped the recording and
// finished what it wrote. The pointers are valid during the call only.
constexpr UINT WM_KVFXREC_DEVICECHANGE = 0x4ED;
constexpr UINT WM_KVFXREC_LOWDISKSPACE = 0x4EE;
constexpr UINT WM_KVFXREC_FILESPLIT = 0x4EF;
constexpr UINT WM_KVFXREC_RECORDFAILED = 0x4F0;

// Flags of StartPreview and StartSeamlessPreview.
constexpr DWORD KVFXREC_PREVIEW_AUDIO = 1;
// Flags of StartRecord.
constexpr DWORD KVFXREC_RECORD_SHOWVIDEO = 1;
constexpr DWORD KVFXREC_RECORD_VIDEOONLY = 2;
constexpr DWORD KVFXREC_RECORD_PLAYAUDIO = 4;

// nCapInfoID of GetVideoCapInfo and GetStillCapInfo: width and height (two ints), or the
// compression four-character code (one int).
constexpr int KVFXREC_CAPINFO_SIZE = 1;
constexpr int KVFXREC_CAPINFO_COMPRESSION = 2;

struct IKVFxRec : IUnknown {
  virtual HRESULT Initialize() = 0;
  virtual HRESULT Uninitialize() = 0;
  virtual HRESULT GetCurrentState(int* pnStatus) = 0;
  virtual HRESULT EnumAudioDevice() = 0;
  virtual HRESULT GetAudioDeviceCount(int* pnCount) = 0;
  // szName has room for 260 characters.
  virtual HRESULT GetAudioDeviceName(int nIndex, WCHAR* szName) = 0;
  virtual HRESULT GetCurrentAudioDevice(int* pnIndex) = 0;
  virtual HRESULT SetCurrentAudioDevice(int nIndex) = 0;
  virtual HRESULT SetSilentWavPath(const WCHAR* szPath) = 0;
  virtual HRESULT EnumVideoCap() = 0;
  virtual HRESULT GetVideoCapCount(int* pnCount) = 0;
  virtual HRESULT GetVideoCapInfo(int nIndex, int nCapInfoID, int* pnInfo) = 0;
  virtual HRESULT GetVideoCap(int* pnIndex) = 0;
  virtual HRESULT SetVideoCap(int nIndex) = 0;
  virtual HRESULT GetVideoProcAmpRange(LONG lProperty, LONG* plMin, LONG* plMax, LONG* plStep,
                                       LONG* plDefault, LONG* plFlags) = 0;
  virtual HRESULT GetVideoProcAmp(LONG lProperty, LONG* plValue, LONG* plFlags) = 0;
  virtual HRESULT SetVideoProcAmp(LONG lProperty, LONG lValue, LONG lFlags) = 0;
  virtual HRESULT SetVideoWindow(HWND hWnd) = 0;
  virtual HRESULT SetVideoWindowPosition(int nLeft, int nTop, int nWidth, int nHeight) = 0;
  virtual HRESULT SetNotifyWindow(HWND hWnd) = 0;
  virtual HRESULT SetVideoRenderer(int nType) = 0;
  virtual HRESULT StartPreview(DWORD dwFlags) = 0;
  virtual HRESULT StopPreview() = 0;
  virtual HRESULT ResumeGraph() = 0;
  virtual HRESULT PauseGraph() = 0;
  virtual HRESULT StartRecord(DWORD dwFlags) = 0;
  virtual HRESULT StopRecord() = 0;
  virtual HRESULT SetProfile(const KVWMVDumpProfile* pProfile) = 0;
  virtual HRESULT StartSeamlessPreview(DWORD dwFlags) = 0;
  virtual HRESULT StopSeamlessPreview() = 0;
  virtual HRESULT StartSeamlessRecord(DWORD dwRecFlags) = 0;
  virtual HRESULT StopSeamlessRecord() = 0;
  virtual HRESULT StartIntervalRecord(DWORD dwRecFlags) = 0;
  virtual HRESULT StopIntervalRecord() = 0;
  // 100 ns units.
  virtual HRESULT SetInterval(LONGLONG llInterval) = 0;
  virtual HRESULT GetInterval(LONGLONG* pllInterval) = 0;
  virtual HRESULT GetCurrentMode(int* pnMode) = 0;
  virtual HRESULT EnumStillCap() = 0;
  virtual HRESULT GetStillCapCount(int* pnCount) = 0;
  virtual HRESULT GetStillCapInfo(int nIndex, int nCapInfoID, int* pnInfo) = 0;
  virtual HRESULT GetStillCap(int* pnIndex) = 0;
  virtual HRESULT SetStillCap(int nIndex) = 0;
  virtual HRESULT SetBoundarySize(LONGLONG llBytes) = 0;
  virtual HRESULT SetSplitSize(LONGLONG llBytes) = 0;
  virtual HRESULT UpdateVideoWindow() = 0;
  virtual HRESULT SetSourcePosition(int nLeft, int nTop, int nWidth, int nHeight) = 0;
  virtual HRESULT SetDestinationPosition(int nLeft, int nTop, int nWidth, int nHeight) = 0;
  virtual HRESULT SetPreferredFrameRate(float fFrameRate) = 0;
};
TX_DECLARE_IID(IKVFxRec, IID_IKVFxRec);
