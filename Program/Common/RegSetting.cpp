#include "Program/Common/RegSetting.h"

#include "Program/Common/CRegValueBinary.h"
#include "Program/Common/CRegValueDword.h"
#include "Program/Common/CRegValueString.h"
#include "Program/Common/PathAux.h"
#include "Program/Definition/CProgramProfile.h"
#include "Program/Definition/RegKeys.h"
#include "platform/registry/registry.h"

namespace {

constexpr WCHAR kVirtualCameraName[] = u"TX web camera filter";

void ReadBool(BOOL* pbValue, LPCWSTR szName, BOOL bDefault) {
  GetRegSettingBool(pbValue, szName, bDefault);
}
void ReadDword(DWORD* pdwValue, LPCWSTR szName, DWORD dwDefault) {
  GetRegSettingDWORD(pdwValue, szName, dwDefault);
}
void ReadString(CString* pstrValue, LPCWSTR szName) {
  GetRegSettingString(pstrValue, szName, CString());
}

void WriteString(const CString& strValue, LPCWSTR szName) {
  CRegValueString value(HKEY_CURRENT_USER, GetWebcamRegKey(), szName, TRUE);
  value.SetValue(strValue);
}

}  // namespace

void SetRegSettingBool(BOOL bValue, LPCWSTR szName) {
  CRegValueBinary value(HKEY_CURRENT_USER, GetWebcamRegKey(), szName, TRUE);
  value.SetValue(bValue);
}

BOOL GetRegSettingBool(BOOL* pbValue, LPCWSTR szName, BOOL bDefault) {
  CRegValueBinary value(HKEY_CURRENT_USER, GetWebcamRegKey(), szName, FALSE);
  if (!value.Read()) {
    *pbValue = bDefault;
    return TRUE;
  }
  *pbValue = value.GetValue();
  return FALSE;
}

void SetRegSettingDWORD(DWORD dwValue, LPCWSTR szName) {
  CRegValueDword value(HKEY_CURRENT_USER, GetWebcamRegKey(), szName, TRUE);
  value.SetValue(dwValue);
}

BOOL GetRegSettingDWORD(DWORD* pdwValue, LPCWSTR szName, DWORD dwDefault) {
  CRegValueDword value(HKEY_CURRENT_USER, GetWebcamRegKey(), szName, FALSE);
  if (!value.Read()) {
    *pdwValue = dwDefault;
    return TRUE;
  }
  *pdwValue = value.GetValue();
  return FALSE;
}

BOOL GetRegSettingString(CString* pstrValue, LPCWSTR szName, const CString& strDefault) {
  CRegValueString value(HKEY_CURRENT_USER, GetWebcamRegKey(), szName, FALSE);
  if (!value.Read()) {
    *pstrValue = strDefault;
    return TRUE;
  }
  *pstrValue = value.GetValue();
  return FALSE;
}

DWORD PackTopLeft(const POINT& pt) {
  DWORD dwX = pt.x < 0 ? 0 : static_cast<DWORD>(pt.x) & 0xFFFF;
  DWORD dwY = pt.y < 0 ? 0 : static_cast<DWORD>(pt.y) & 0xFFFF;
  return dwX | (dwY << 16);
}

POINT UnpackTopLeft(DWORD dwValue) {
  return POINT{static_cast<LONG>(LOWORD(dwValue)), static_cast<LONG>(HIWORD(dwValue))};
}

void SetStandaloneTopLeft(const POINT* pPoint) {
  SetRegSettingDWORD(PackTopLeft(*pPoint), u"StandaloneTopLeft");
}

BOOL GetStandaloneTopLeft(POINT* pPoint) {
  DWORD dwValue = 0;
  if (GetRegSettingDWORD(&dwValue, u"StandaloneTopLeft", 0)) {
    *pPoint = POINT{-1, -1};
    return TRUE;
  }
  *pPoint = UnpackTopLeft(dwValue);
  return FALSE;
}

void SetIMTopLeft(const POINT* pPoint) {
  SetRegSettingDWORD(PackTopLeft(*pPoint), u"IM_TopLeft");
}

void GetIMTopLeft(POINT* pPoint) {
  DWORD dwValue = 0;
  if (!GetRegSettingDWORD(&dwValue, u"IM_TopLeft", 0)) *pPoint = UnpackTopLeft(dwValue);
}

void GetShowAnimationSplash(BOOL* pbValue) {
  ReadBool(pbValue, u"ShowAnimationSplash", TRUE);
}

BOOL IsFirstLaunch() {
  static const BOOL s_bFirstLaunch = [] {
    CRegValueBinary value(HKEY_CURRENT_USER, GetWebcamRegKey(), GetProgramProfile().szFirstLaunchValue, TRUE);
    BOOL bFirst = value.Read() ? (value.GetValue() == 1) : TRUE;
    value.SetValue(FALSE);
    return bFirst;
  }();
  return s_bFirstLaunch;
}

void SetCaptureDevice(const CString& strValue) {
  WriteString(strValue, u"CaptureDevice");
}
void GetCaptureDevice(CString* pstrValue) {
  ReadString(pstrValue, u"CaptureDevice");
}
void SetCaptureQuality(DWORD dwValue) {
  SetRegSettingDWORD(dwValue, u"CaptureQuality");
}
void GetCaptureQuality(DWORD* pdwValue) {
  ReadDword(pdwValue, u"CaptureQuality", 0);
}
void SetShutterSpeed(DWORD dwValue) {
  SetRegSettingDWORD(dwValue, u"ShutterSpeed");
}
void GetShutterSpeed(DWORD* pdwValue) {
  ReadDword(pdwValue, u"ShutterSpeed", 0);
}
void SetDeviceResolution(const CString& strValue) {
  WriteString(strValue, u"DeviceResolution");
}
void GetDeviceResolution(CString* pstrValue) {
  ReadString(pstrValue, u"DeviceResolution");
}
void SetDeviceStillResolution(const CString& strValue) {
  WriteString(strValue, u"DeviceStillResolution");
}
void GetDeviceStillResolution(CString* pstrValue) {
  ReadString(pstrValue, u"DeviceStillResolution");
}
void SetCaptureWithAudio(BOOL bValue) {
  SetRegSettingBool(bValue, u"IsCaptureWithAudio");
}
void GetCaptureWithAudio(BOOL* pbValue) {
  ReadBool(pbValue, u"IsCaptureWithAudio", TRUE);
}
void SetCountDownEnable(BOOL bValue) {
  SetRegSettingBool(bValue, u"IsCountDownEnable");
}
void GetCountDownEnable(BOOL* pbValue) {
  ReadBool(pbValue, u"IsCountDownEnable", TRUE);
}
void SetLoadAfterLaunch(BOOL bValue) {
  SetRegSettingBool(bValue, u"IsLoadAfterLaunch");
}
void GetLoadAfterLaunch(BOOL* pbValue) {
  ReadBool(pbValue, u"IsLoadAfterLaunch", TRUE);
}
void SetAudioDevice(const CString& strValue) {
  WriteString(strValue, u"AudioDevice");
}
void GetAudioDevice(CString* pstrValue) {
  ReadString(pstrValue, u"AudioDevice");
}
void SetBurstCount(DWORD dwValue) {
  SetRegSettingDWORD(dwValue, u"BurstCount");
}

void GetBurstCount(ULONGLONG* pullCount) {
  DWORD dwCount = 3;
  ReadDword(&dwCount, u"BurstCount", 3);
  *pullCount = dwCount;
}

void SetVideoWorkFolder(const CString& strValue) {
  WriteString(strValue, u"VideoWorkFolder");
}

void GetVideoWorkFolder(CString* pstrValue) {
  CRegValueString value(HKEY_CURRENT_USER, GetWebcamRegKey(), u"VideoWorkFolder", FALSE);
  *pstrValue = value.Read() ? CString(value.GetValue()) : GetDefaultWorkFolder();
}

void SetPhotoWorkFolder(const CString& strValue) {
  WriteString(strValue, u"PhotoWorkFolder");
}

void GetPhotoWorkFolder(CString* pstrValue) {
  GetRegSettingString(pstrValue, u"PhotoWorkFolder", GetDefaultWorkFolder());
}

void GetConnectForUpdate(BOOL* pbValue) {
  CRegValueBinary user(HKEY_CURRENT_USER, GetWebcamRegKey(), u"ConnectForUpdate", FALSE);
  if (user.Read()) {
    *pbValue = user.GetValue();
    return;
  }
  CRegValueBinary machine(HKEY_LOCAL_MACHINE, GetWebcamRegKey(), u"ConnectForUpdate", FALSE);
  *pbValue = machine.Read() ? machine.GetValue() : TRUE;
}

void GetDisableBannerAndRunningText(BOOL* pbValue) {
  CRegValueBinary value(HKEY_LOCAL_MACHINE, GetWebcamRegKey(), u"DisableBannerAndRunningText", FALSE);
  *pbValue = value.Read() ? value.GetValue() : FALSE;
}

BOOL GetHideOnHoldPicture() {
  DWORD dwValue = 0;
  GetRegSettingDWORD(&dwValue, u"HideOnHoldPicture", 0);
  return dwValue != 0;
}

void SetRtcTermVideoCapture() {
  CRegValueString value(HKEY_CURRENT_USER, GetRTCRegKey(), u"TermVideoCapture", TRUE);
  value.SetValue(kVirtualCameraName);
}

void GetSkypeRecentUser(CString* pstrValue) {
  CRegValueString value(HKEY_CURRENT_USER, GetSkypePluginManagerRegKey(), u"RecentUsr", FALSE);
  *pstrValue = value.Read() ? CString(value.GetValue()) : CString();
}
