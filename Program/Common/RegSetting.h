// Settings accessors: the values under the settings key, written per user and read per user with
// a machine-wide fall-back. Getters answer TRUE when the default was used.
#pragma once

#include "platform/base/base.h"

void SetRegSettingBool(BOOL bValue, LPCWSTR szName);
BOOL GetRegSettingBool(BOOL* pbValue, LPCWSTR szName, BOOL bDefault);
void SetRegSettingDWORD(DWORD dwValue, LPCWSTR szName);
BOOL GetRegSettingDWORD(DWORD* pdwValue, LPCWSTR szName, DWORD dwDefault);
BOOL GetRegSettingString(CString* pstrValue, LPCWSTR szName, const CString& strDefault);

void SetStandaloneTopLeft(const POINT* pPoint);
BOOL GetStandaloneTopLeft(POINT* pPoint);
void SetIMTopLeft(const POINT* pPoint);
void GetIMTopLeft(POINT* pPoint);
void GetShowAnimationSplash(BOOL* pbValue);
BOOL IsFirstLaunch();
void SetCaptureDevice(const CString& strValue);
void GetCaptureDevice(CString* pstrValue);
void SetCaptureQuality(DWORD dwValue);
void GetCaptureQuality(DWORD* pdwValue);
void SetShutterSpeed(DWORD dwValue);
void GetShutterSpeed(DWORD* pdwValue);
void SetDeviceResolution(const CString& strValue);
void GetDeviceResolution(CString* pstrValue);
void SetDeviceStillResolution(const CString& strValue);
void GetDeviceStillResolution(CString* pstrValue);
void SetCaptureWithAudio(BOOL bValue);
void GetCaptureWithAudio(BOOL* pbValue);
void SetCountDownEnable(BOOL bValue);
void GetCountDownEnable(BOOL* pbValue);
void SetLoadAfterLaunch(BOOL bValue);
void GetLoadAfterLaunch(BOOL* pbValue);
void SetAudioDevice(const CString& strValue);
void GetAudioDevice(CString* pstrValue);
void SetBurstCount(DWORD dwValue);
void GetBurstCount(ULONGLONG* pullCount);
void SetVideoWorkFolder(const CString& strValue);
void GetVideoWorkFolder(CString* pstrValue);
// The mirror program's photo folder; the default work folder when none is stored.
void SetPhotoWorkFolder(const CString& strValue);
void GetPhotoWorkFolder(CString* pstrValue);
void GetConnectForUpdate(BOOL* pbValue);
void GetDisableBannerAndRunningText(BOOL* pbValue);
BOOL GetHideOnHoldPicture();
void SetRtcTermVideoCapture();
void GetSkypeRecentUser(CString* pstrValue);

// A window position packed into one number: x in the low 16 bits, y in the high 16 bits,
// negative coordinates stored as 0.
DWORD PackTopLeft(const POINT& pt);
POINT UnpackTopLeft(DWORD dwValue);
