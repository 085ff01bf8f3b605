// The mixer over "KVVistaAudioMixer.dll" (volumes 0 to 100), used when the system code is 8. It
// drives the device whose number is 1.
#pragma once

#include "Program/Helper/CAudioMixerBase.h"
#include "outside/KVVistaAudioMixer/KVVistaAudioAPI.h"

class IPlaybackCallback;

class CVistaAudioMixer : public CAudioMixerBase {
 public:
  explicit CVistaAudioMixer(IPlaybackCallback* pOwner);
  ~CVistaAudioMixer() override;

  BOOL InitMixerLibrary();
  BOOL UninitMixerLibrary();

  BOOL SetAPVolume(float fVolume);
  float GetAPVolume();
  BOOL SetAPVolumeMute(BOOL bMute);
  BOOL IsAPVolumeMute();

  BOOL SetVolume(float fVolume) override { return SetAPVolume(fVolume); }
  float GetVolume() override { return GetAPVolume(); }
  BOOL SetVolumeMute(BOOL bMute) override { return SetAPVolumeMute(bMute); }
  BOOL IsVolumeMute() override { return IsAPVolumeMute(); }

  BOOL FindDevice();
  void RegisterCallbacks();

  static int APControlChangeCallBack(void* pContext, KVVistaDeviceRecord record, int nVolume, int nReserved,
                                     int nMute);
  static int DeviceChangeCallBack(void* pContext);

  LPCWSTR GetDeviceName() const { return m_szDeviceName; }

 private:
  HMODULE m_hLibrary;
  IKVVistaAudioAPI* m_pApi;
  PFN_GetIKVVistaAudioAPI m_pfnGetIKVVistaAudioAPI;
  WCHAR* m_szDeviceName;  // MAX_PATH characters, made on the first initialisation
  int m_nWantedDevice;
  IPlaybackCallback* m_pOwner;
};
