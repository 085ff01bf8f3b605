#include "Program/Definition/Definition.h"

#include "Program/Common/CRegValueString.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Common/RegSetting.h"
#include "Program/Definition/CProgramProfile.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/user/metrics.h"
#include "platform/user/window.h"

static const char* const s_szTraceSource = "./Definition/Definition";

LPCWSTR GetUserRegKey() {
  return GetProgramProfile().szUserRegKey;
}
LPCWSTR GetBuildInfoRegKey() {
  return GetProgramProfile().szBuildInfoRegKey;
}
LPCWSTR GetUserNameEnvName() {
  return u"USERNAME";
}

const CString& GetProductName() {
  static const CString s_strName = [] {
    CRegValueString value(HKEY_LOCAL_MACHINE, GetUserRegKey(), u"Prod_Name", FALSE);
    return value.Read() ? CString(value.GetValue()) : CString(u"Lumisk");
  }();
  return s_strName;
}

const CString& GetAppTitle() {
  static const CString s_strTitle = [] {
    CString strTitle;
    strTitle.LoadString(160);
    return strTitle;
  }();
  return s_strTitle;
}

BOOL IsHighResolutionScreen() {
  static const BOOL s_bHigh = GetSystemMetrics(SM_CXSCREEN) >= 1280 && GetSystemMetrics(SM_CYSCREEN) >= 1024;
  return s_bHigh;
}

BOOL IsOnHoldPictureEnabled() {
  static const BOOL s_bEnabled = !GetHideOnHoldPicture();
  return s_bEnabled;
}

void ClampRectToScreen(RECT* pRect, int nWidth, int nHeight) {
  if (!pRect) return;
  int nScreenWidth = GetSystemMetrics(SM_CXSCREEN);
  int nScreenHeight = GetSystemMetrics(SM_CYSCREEN);
  pRect->right = pRect->left + nWidth;
  pRect->bottom = pRect->top + nHeight;
  if (pRect->right > nScreenWidth) {
    pRect->left = nScreenWidth - nWidth;
    pRect->right = nScreenWidth;
  }
  if (pRect->bottom > nScreenHeight) {
    pRect->top = nScreenHeight - nHeight;
    pRect->bottom = nScreenHeight;
  }
}

const CString& GetModeName(int nMode) {
  static const CString s_strCapture(u"Capture");
  static const CString s_strSnapshot(u"Snapshot");
  return nMode == 1 ? s_strCapture : s_strSnapshot;
}

void GetFileTimes(LPCWSTR szPath, FILETIME* pCreation, FILETIME* pLastAccess, FILETIME* pLastWrite) {
  HANDLE hFile = CreateFileW(szPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) {
    DUMP_MSG_HEADER(s_szTraceSource);
    DumpMsgW(u"Open file error: %s\n", szPath);
    return;
  }
  FILETIME ftCreation, ftAccess, ftWrite;
  if (GetFileTime(hFile, &ftCreation, &ftAccess, &ftWrite)) {
    if (pCreation) *pCreation = ftCreation;
    if (pLastAccess) *pLastAccess = ftAccess;
    if (pLastWrite) *pLastWrite = ftWrite;
  }
  CloseHandle(hFile);
}

LONGLONG Int64TimesMillion(LONGLONG llValue) {
  return llValue * 1000000;
}
LONGLONG Int64DivMillion(LONGLONG llValue) {
  return llValue / 1000000;
}

void SplitHMS(LONGLONG llTime, int* pnHours, int* pnMinutes, int* pnSeconds) {
  int nWhole = static_cast<int>(llTime / 10000000);
  if (pnSeconds) *pnSeconds = nWhole % 60;
  if (pnMinutes) *pnMinutes = (nWhole / 60) % 60;
  if (pnHours) *pnHours = nWhole / 3600;
}

CPointPair PointClientToScreen(const POINT& pt, HWND hWnd) {
  POINT converted = pt;
  ClientToScreen(hWnd, &converted);
  return CPointPair(converted.x, converted.y);
}

CPointPair PointScreenToClient(const POINT& pt, HWND hWnd) {
  POINT converted = pt;
  ScreenToClient(hWnd, &converted);
  return CPointPair(converted.x, converted.y);
}
