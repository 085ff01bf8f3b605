// The avatar effects enumerator of the virtual camera's library.
#pragma once

#include "platform/com/com.h"

// {F25D0A11-BCDD-408D-8479-E3B1953E6CD3}
TX_GUID(CLSID_KVAvatarEffectsEnumerator, 0xF25D0A11, 0xBCDD, 0x408D, 0x84, 0x79, 0xE3, 0xB1, 0x95, 0x3E, 0x6C,
        0xD3);
// {3958B91C-EE76-4F08-8B78-165066298842}
TX_GUID(IID_IKVAvatarEffectsEnum, 0x3958B91C, 0xEE76, 0x4F08, 0x8B, 0x78, 0x16, 0x50, 0x66, 0x29, 0x88, 0x42);

struct IKVAvatarEffectsEnum : IUnknown {
  virtual HRESULT SetPath(LPCWSTR szFolder) = 0;
  // Records of KV_AVATAR_RECORD_SIZE bytes each.
  virtual HRESULT Next(ULONG cWanted, BYTE* pRecords, ULONG* pcFetched) = 0;
  virtual HRESULT Skip(ULONG cSkip) = 0;
  virtual HRESULT Reset() = 0;
};
TX_DECLARE_IID(IKVAvatarEffectsEnum, IID_IKVAvatarEffectsEnum);
