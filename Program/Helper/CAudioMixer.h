// The mixer over the older mixer library "KVAuMixer.dll" (volumes 0 to 10).
#pragma once

#include "Program/Helper/CAudioMixerBase.h"
#include "outside/KVAuMixer/KVAuMixerAPI.h"

class IPlaybackCallback;

class CAudioMixer : public CAudioMixerBase {
 public:
  explicit CAudioMixer(IPlaybackCallback* pOwner);
  ~CAudioMixer() override;

  BOOL InitMixerLibrary();
  BOOL UninitMixerLibrary();

  BOOL SetVolume(float fVolume) override;
  float GetVolume() override;
  BOOL SetVolumeMute(BOOL bMute) override;
  BOOL IsVolumeMute() override;

  static int PlayVolChangeCallBack(void* pContext, DWORD dwMixer, DWORD dwLine, DWORD dwControl,
                                   DWORD dwChannel, int nValue);
  static int RecVolChangeCallBack(void* pContext, DWORD dwMixer, DWORD dwLine, DWORD dwControl,
                                  DWORD dwChannel, int nValue);
  static int RecLineChangeCallBack(void* pContext, DWORD dwMixer, DWORD dwLine, DWORD dwControl,
                                   DWORD dwChannel, int nValue);
  static int PlayMuteChangeCallBack(void* pContext, DWORD dwMixer, DWORD dwLine, DWORD dwControl,
                                    DWORD dwChannel, int nValue);

 private:
  HMODULE m_hLibrary;
  CKVAuMixerAPI* m_pApi;
  PFN_GetMixerCount m_pfnGetMixerCount;
  PFN_EnumMixer m_pfnEnumMixer;
  PFN_GetKVAuMixerAPI m_pfnGetKVAuMixerAPI;
  IPlaybackCallback* m_pOwner;
};
