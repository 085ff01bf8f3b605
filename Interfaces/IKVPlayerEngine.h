// The player component: an in-process server (KVPlayer.so) whose class and interface ids are
// those of Interfaces/KVMediaEngines.h. Operations in slot order, counting IUnknown's three; the unnamed slots exist but are not called.
#pragma once

#include "Interfaces/KVMediaEngines.h"
#include "platform/base/base.h"
#include "platform/com/com.h"
#include "platform/gdi/gdi.h"

// {5137324D-53C4-4E2A-A87F-44C9610A0455}
TX_GUID(IID_PlayerEngineProperties, 0x5137324D, 0x53C4, 0x4E2A, 0xA8, 0x7F, 0x44, 0xC9, 0x61, 0x0A, 0x04,
        0x55);

// Posted to the picture's window when a played file has ended.
constexpr UINT WM_PLAYER_ENDED = 0x800B;

struct IKVPlayerEngine : IUnknown {
  virtual HRESULT Unused3() = 0;  // 3
  // The window the picture is shown in, and where; the end of playback is posted to it.
  virtual HRESULT SetVideoRect(HWND hWnd, LONG nLeft, LONG nTop, LONG nRight, LONG nBottom) = 0;  // 4
  virtual HRESULT SetMode(INT nMode) = 0;                                                         // 5
  virtual HRESULT Unused6() = 0;                                                                  // 6
  virtual HRESULT Close() = 0;                                                                    // 7
  virtual HRESULT ShowPicture(BOOL bShow) = 0;                                                    // 8
  virtual HRESULT Unused9() = 0;                                                                  // 9
  virtual HRESULT Unused10() = 0;                                                                 // 10
  virtual HRESULT Unused11() = 0;                                                                 // 11
  virtual HRESULT Unused12() = 0;                                                                 // 12
  virtual HRESULT Unused13() = 0;                                                                 // 13
  virtual HRESULT Unused14() = 0;                                                                 // 14
  virtual HRESULT Unused15() = 0;                                                                 // 15
  // Times are in 100 ns.
  virtual HRESULT GetDuration(LONGLONG* pllDuration) = 0;            // 16
  virtual HRESULT Unused17() = 0;                                    // 17
  virtual HRESULT Unused18() = 0;                                    // 18
  virtual HRESULT Unused19() = 0;                                    // 19
  virtual HRESULT Unused20() = 0;                                    // 20
  virtual HRESULT Unused21() = 0;                                    // 21
  virtual HRESULT Unused22() = 0;                                    // 22
  virtual HRESULT Unused23() = 0;                                    // 23
  virtual HRESULT Unused24() = 0;                                    // 24
  virtual HRESULT Unused25() = 0;                                    // 25
  virtual HRESULT Unused26() = 0;                                    // 26
  virtual HRESULT Unused27() = 0;                                    // 27
  virtual HRESULT Unused28() = 0;                                    // 28
  virtual HRESULT Unused29() = 0;                                    // 29
  virtual HRESULT Unused30() = 0;                                    // 30
  virtual HRESULT Unused31() = 0;                                    // 31
  virtual HRESULT Unused32() = 0;                                    // 32
  virtual HRESULT Unused33() = 0;                                    // 33
  virtual HRESULT Unused34() = 0;                                    // 34
  virtual HRESULT GetNativeSize(LONG* pnWidth, LONG* pnHeight) = 0;  // 35
  virtual HRESULT Unused36() = 0;                                    // 36
  virtual HRESULT Unused37() = 0;                                    // 37
  virtual HRESULT Unused38() = 0;                                    // 38
  virtual HRESULT Unused39() = 0;                                    // 39
  virtual HRESULT Unused40() = 0;                                    // 40
  virtual HRESULT Unused41() = 0;                                    // 41
  // A rate above 1 plays faster (the sound is then left out).
  virtual HRESULT Play(FLOAT fRate) = 0;                                                // 42
  virtual HRESULT Pause() = 0;                                                          // 43
  virtual HRESULT Stop() = 0;                                                           // 44
  virtual HRESULT GetPosition(LONGLONG* pllPosition) = 0;                               // 45
  virtual HRESULT Seek(LONGLONG llPosition, DWORD dwReserved1, DWORD dwReserved2) = 0;  // 46
  virtual HRESULT Unused47() = 0;                                                       // 47
  virtual HRESULT Unused48() = 0;                                                       // 48
  virtual HRESULT Unused49() = 0;                                                       // 49
  virtual HRESULT Unused50() = 0;                                                       // 50
  virtual HRESULT Unused51() = 0;                                                       // 51
  virtual HRESULT Unused52() = 0;                                                       // 52
  virtual HRESULT Unused53() = 0;                                                       // 53
  virtual HRESULT Unused54() = 0;                                                       // 54
  virtual HRESULT Unused55() = 0;                                                       // 55
  virtual HRESULT Unused56() = 0;                                                       // 56
  virtual HRESULT Unused57() = 0;                                                       // 57
  virtual HRESULT Unused58() = 0;                                                       // 58
  virtual HRESULT Unused59() = 0;                                                       // 59
  virtual HRESULT Unused60() = 0;                                                       // 60
  virtual HRESULT Unused61() = 0;                                                       // 61
  virtual HRESULT Unused62() = 0;                                                       // 62
  virtual HRESULT Unused63() = 0;                                                       // 63
  virtual HRESULT Unused64() = 0;                                                       // 64
  // Recordings and the snapshots' pictures; negative when the file cannot be played.
  virtual HRESULT Open(LPCWSTR szPath, DWORD dw1, DWORD dw2, DWORD dw3, DWORD dw4, DWORD dw5) = 0;  // 65
  // Draws the current picture into a 32-bit DIB section, fitted and centred on black.
  virtual HRESULT DrawCurrentPicture(HBITMAP hBitmap, INT nX, INT nY, INT nMode) = 0;  // 66
};

// The player's settings; property 5 is accepted and has no effect here.
struct IKVPlayerProperties : IUnknown {
  virtual HRESULT Unused3() = 0;                                       // 3
  virtual HRESULT SetProperty(INT nProperty, const void* pValue) = 0;  // 4
};
