// The WMV writer filter's custom interface, its class ids, delivery policies, states and the
// message it posts when the first samples of a recording reached the file.
#pragma once

#include "Interfaces/KVWMVDumpProfile.h"
#include "platform/com/com.h"

TX_GUID(CLSID_KVWMVDump, 0xD82643A7, 0xC692, 0x4A70, 0x83, 0xE7, 0xDB, 0x81, 0xA0, 0xA4, 0x1E, 0x77);
TX_GUID(CLSID_KVWMVDumpPropertyPage, 0x41E0C5A8, 0xE937, 0x415E, 0x8C, 0x16, 0x0D, 0x20, 0x5D, 0xD1, 0x35,
        0x63);
TX_GUID(CLSID_KVWMVDummySrc, 0x75EB8AE2, 0x1671, 0x4259, 0x89, 0x70, 0x48, 0xBB, 0xB6, 0xCD, 0xCD, 0x19);
TX_GUID(IID_IKVWMVDump, 0x61F06CB2, 0x8322, 0x462C, 0xBF, 0x9B, 0x74, 0x3F, 0x94, 0x26, 0x58, 0xE1);

// Delivery policies.
constexpr DWORD KWMD_BLOCK = 0;
constexpr DWORD KWMD_SEND = 1;
constexpr DWORD KWMD_INTERVAL_SEND = 2;

// States of the inner graph.
constexpr DWORD KWMD_STOPPED = 0;
constexpr DWORD KWMD_PAUSED = 1;
constexpr DWORD KWMD_HALTED = 2;
constexpr DWORD KWMD_RUNNING = 3;
constexpr DWORD KWMD_SWITCHING = 4;

// Posted to the notify window (wParam 0, lParam 0) once per start of delivery.
constexpr UINT WM_KVWMVDUMP_FIRSTSAMPLE = 0x709;

struct IKVWMVDump : IUnknown {
  virtual HRESULT GetState(DWORD* pdwState) = 0;
  virtual HRESULT SetDeliveryPolicy(DWORD dwPolicy) = 0;
  virtual HRESULT GetDeliveryPolicy(DWORD* pdwPolicy) = 0;
  virtual HRESULT SetRecordFlags(DWORD dwRecFlags) = 0;
  virtual HRESULT GetRecordFlags(DWORD* pdwRecFlags) = 0;
  virtual HRESULT SetProfile(const KVWMVDumpProfile* pProfile) = 0;
  virtual HRESULT GetProfile(KVWMVDumpProfile* pProfile) = 0;
  virtual HRESULT SetInterval(LONGLONG llInterval) = 0;
  virtual HRESULT GetInterval(LONGLONG* pllInterval) = 0;
  virtual HRESULT SetNotifyWindow(HWND hWnd) = 0;
};
TX_DECLARE_IID(IKVWMVDump, IID_IKVWMVDump);
