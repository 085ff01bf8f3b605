// The older mixer library "KVAuMixer.dll": its API object and exports. Volumes run 0 to 10; the
// line 0xFFFF is the master playback line, other lines are accepted and leave the device as it is.
#pragma once

#include "platform/base/result.h"
#include "platform/base/types.h"

// Called on the library's thread with the registered context first; the volume callbacks get the
// new volume (0..10) and the mute callback the new state (0 or 1) as nValue.
using KVAUMIXER_CALLBACK = int (*)(void* pContext, DWORD dwMixer, DWORD dwLine, DWORD dwControl,
                                   DWORD dwChannel, int nValue);

constexpr int KVAUMIXER_LINE_MASTER = 0xFFFF;

// The operations the programs call, in slot order after the destructor (operation numbers as
// the library counts them in the comments).
class CKVAuMixerAPI {
 public:
  virtual ~CKVAuMixerAPI() {}
  virtual HRESULT RegisterPlayVolCallback(void* pContext, KVAUMIXER_CALLBACK pfn) = 0;   // 3
  virtual HRESULT UnregisterPlayVolCallback(void* pContext) = 0;                         // 4
  virtual HRESULT RegisterPlayMuteCallback(void* pContext, KVAUMIXER_CALLBACK pfn) = 0;  // 5
  virtual HRESULT UnregisterPlayMuteCallback(void* pContext) = 0;                        // 6
  virtual HRESULT RegisterRecVolCallback(void* pContext, KVAUMIXER_CALLBACK pfn) = 0;    // 7
  virtual HRESULT UnregisterRecVolCallback(void* pContext) = 0;                          // 8
  virtual HRESULT RegisterRecLineCallback(void* pContext, KVAUMIXER_CALLBACK pfn) = 0;   // 9
  virtual HRESULT UnregisterRecLineCallback(void* pContext) = 0;                         // 10
  virtual HRESULT Open(int nMixerId) = 0;                                                // 13
  virtual HRESULT SetVolume(int nVolume, int nLine) = 0;                                 // 15
  virtual HRESULT GetVolume(int* pnVolume, int nLine) = 0;                               // 16
  virtual HRESULT SetLineVolume(int nVolume, int nLine) = 0;                             // 17
  virtual HRESULT SetMute(BOOL bMute, int nLine) = 0;                                    // 19
  virtual HRESULT GetMute(BOOL* pbMute, int nLine) = 0;                                  // 20
  virtual HRESULT SetLineMute(BOOL bMute, int nLine, int nChannel) = 0;                  // 21
};

using PFN_GetKVAuMixerAPI = HRESULT (*)(CKVAuMixerAPI** ppApi, int nMixerId);
using PFN_GetMixerCount = int (*)();
// Name of mixer nIndex into szName (MAX_PATH characters).
using PFN_EnumMixer = HRESULT (*)(int nIndex, WCHAR* szName);
