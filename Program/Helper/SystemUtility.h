// System services of the programs: the operating-system code, common controls, monitor changes,
// the silent sound scheme, the language layer and the resource library, localised paths, the
// preferred effect order, the device alias list and session notifications.
#pragma once

#include <map>

#include "platform/base/base.h"

class CIniSection;

// 0..8; 8 for Windows Vista and later 6.x, which the programs treat as Vista throughout.
int GetOSVersionCode();
// The code for a reported platform (1: 9x family, 2: NT family) and version.
int GetOSVersionCodeOf(DWORD dwPlatformId, DWORD dwMajor, DWORD dwMinor);

// Major version in the high 16 bits, minor in the low 16 bits.
BOOL GetComCtl32Version(DWORD* pdwVersion);
BOOL HasMonitorChanged(HWND hWnd);
// 0 keeps the default beep's sound and puts the silent sound in its place; non-zero restores it.
void SwitchSystemSoundScheme(int bRestore);

class IMUITransfer;

HRESULT InitMUITransfer();
// The language-layer object that InitMUITransfer made; null without the layer.
IMUITransfer* GetMUITransferObject();
HRESULT UninitMUITransfer();
// szCode holds MAX_PATH characters.
HRESULT GetMUILanguageCode(WCHAR* szCode);
HRESULT GetMUIEntryPath(LPCWSTR szName, WCHAR* szPath);
HMODULE LoadResourceDll();

CString GetProfileFolder();
CString GetHelpFilePath();
CString GetTutorialFilePath();
CString GetReadmeFilePath();

// Effect name -> place, from EffectScript/prefer_effect_list.ini; empty when the file is missing.
void LoadPreferredEffectOrder(std::map<CString, int>& mapOrder);
// The place of the effect, or 0xFFFF when it is not listed.
WORD LookupPreferredEffectOrder(const std::map<CString, int>& mapOrder, LPCWSTR szName);

// The section DevicePID of DevicePID.ini, read on first use.
CIniSection& GetDevicePIDList();

BOOL RegisterSessionNotification(HWND hWnd, DWORD dwFlags);
BOOL UnregisterSessionNotification(HWND hWnd);
