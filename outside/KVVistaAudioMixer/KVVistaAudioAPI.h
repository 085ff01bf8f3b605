// The mixer library "KVVistaAudioMixer.dll": its API object, device record and exports. Volumes
// run 0 to 100; devices are named by the record's name, device number 1 is the default playback
// device.
#pragma once

#include <cstddef>

#include "platform/base/result.h"
#include "platform/base/types.h"

// Filled by EnumDevice and passed by value to the control callback: 1,052 bytes.
struct KVVistaDeviceRecord {
  BYTE reserved0[4];
  int32_t nDeviceNumber;
  BYTE reserved1[524];
  WCHAR szName[260];
};
static_assert(sizeof(KVVistaDeviceRecord) == 1052);
static_assert(offsetof(KVVistaDeviceRecord, nDeviceNumber) == 4);
static_assert(offsetof(KVVistaDeviceRecord, szName) == 532);

// Called on the library's thread after the device's volume (0..100) or mute state changed.
using KVVISTA_CONTROL_CALLBACK = int (*)(void* pContext, KVVistaDeviceRecord record, int nVolume,
                                         int nReserved, int nMute);
// Called on the library's thread after the set of devices changed.
using KVVISTA_DEVICE_CALLBACK = int (*)(void* pContext);

// The operations the programs call, in slot order (operation numbers as the library counts them).
class IKVVistaAudioAPI {
 public:
  virtual HRESULT Open(int nMode) = 0;                             // 1
  virtual HRESULT SetVolume(LPCWSTR szDevice, int nVolume) = 0;    // 17
  virtual HRESULT GetVolume(LPCWSTR szDevice, int* pnVolume) = 0;  // 18
  virtual HRESULT SetMute(LPCWSTR szDevice, BOOL bMute) = 0;       // 22
  virtual HRESULT GetMute(LPCWSTR szDevice, BOOL* pbMute) = 0;     // 23
  virtual HRESULT RegisterControlCallback(void* pContext, LPCWSTR szDevice,
                                          KVVISTA_CONTROL_CALLBACK pfn) = 0;                // 42
  virtual HRESULT UnregisterControlCallback(LPCWSTR szDevice) = 0;                          // 43
  virtual HRESULT RegisterDeviceCallback(void* pContext, KVVISTA_DEVICE_CALLBACK pfn) = 0;  // 51
  virtual HRESULT UnregisterCallbacks() = 0;                                                // 52

 protected:
  // Released through ReleaseIKVVistaAudioAPI.
  virtual ~IKVVistaAudioAPI() {}
};

using PFN_GetIKVVistaAudioAPI = HRESULT (*)(IKVVistaAudioAPI** ppApi);
using PFN_ReleaseIKVVistaAudioAPI = void (*)(IKVVistaAudioAPI** ppApi);
using PFN_GetNumOfDevice = int (*)(int nFlow, int nState);
using PFN_EnumDevice = HRESULT (*)(int nFlow, int nState, int nIndex, KVVistaDeviceRecord* pRecord);
