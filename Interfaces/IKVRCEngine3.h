// The remote-control engine: a class that is not registered with the system; the mirror loads it
// from "KVRCEngine3.dll" beside itself and asks the library's class object for it. After
// RegisterWindow it posts WM_MIRROR_REMOTE_KEY to the target window with the key code in wParam:
// 1 to 52 the application-command codes, 10001 to 10066 media-centre keys.
#pragma once

#include "platform/com/com.h"

TX_GUID(CLSID_RCEngine3, 0xA75D1033, 0x4676, 0x4BEB, 0xB9, 0x8F, 0x78, 0xF7, 0xA9, 0x18, 0x1E, 0x06);
TX_GUID(IID_RCEngine3, 0xDFED6957, 0x62FB, 0x4DF8, 0x8E, 0x58, 0xDC, 0x3B, 0x29, 0x7C, 0xEA, 0x95);

constexpr UINT WM_MIRROR_REMOTE_KEY = 0xC500;

struct IRCEngine3 : IUnknown {
  virtual HRESULT RegisterWindow(HWND hTarget, HWND hOwner) = 0;
};
