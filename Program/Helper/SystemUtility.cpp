#include "Program/Helper/SystemUtility.h"

#include "Program/Common/CIniSection.h"
#include "Program/Common/CRegValueBinary.h"
#include "Program/Common/CRegValueString.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Common/PathAux.h"
#include "Program/Definition/CProgramProfile.h"
#include "Program/Definition/Definition.h"
#include "Program/Helper/ProcAddress.h"
#include "outside/MUITransfer/MUITransfer.h"
#include "platform/kernel/module.h"
#include "platform/kernel/profile.h"
#include "platform/registry/registry.h"
#include "platform/shell/path.h"
#include "platform/user/metrics.h"

static const char* const s_szTraceSource = "./Helper/SystemUtility";

namespace {

// The version this system reports of itself: the NT family at 6.1.
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
constexpr DWORD kReportedMajor = 6;
constexpr DWORD kReportedMinor = 1;

struct DLLVERSIONINFO {
  DWORD cbSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformID;
};
using PFN_DllGetVersion = HRESULT (*)(DLLVERSIONINFO*);
using PFN_WTSRegisterSessionNotification = BOOL (*)(HWND, DWORD);
using PFN_WTSUnRegisterSessionNotification = BOOL (*)(HWND);

const WCHAR kDefaultSoundKey[] = u"AppEvents\\Schemes\\Apps\\.Default\\.Default\\.Current";

HMODULE g_hMUITransfer = nullptr;
IMUITransfer* g_pMUITransfer = nullptr;

HMODULE g_hWtsApi = nullptr;
PFN_WTSRegisterSessionNotification g_pfnRegisterSession = nullptr;
PFN_WTSUnRegisterSessionNotification g_pfnUnregisterSession = nullptr;

CString& KeptDefaultSound() {
  static CString* s_pSound = new CString();
  return *s_pSound;
}

// The named entry of the language layer, else the file in the program folder.
CString GetLocalisedPath(LPCWSTR szEntry, LPCWSTR szFileName) {
  WCHAR szPath[MAX_PATH] = {0};
  if (SUCCEEDED(GetMUIEntryPath(szEntry, szPath))) return CString(szPath);
  CString strPath = GetProgramFolder();
  AppendPath(strPath, szFileName);
  return strPath;
}

void FreeWtsApi() {
  FreeLibrary(g_hWtsApi);
  g_hWtsApi = nullptr;
  // The addresses belong to the library just freed; a later load looks them up again.
  g_pfnRegisterSession = nullptr;
  g_pfnUnregisterSession = nullptr;
}

}  // namespace

int GetOSVersionCodeOf(DWORD dwPlatformId, DWORD dwMajor, DWORD dwMinor) {
  if (dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
    switch (dwMinor) {
      case 0:
        return 1;
      case 10:
        return 2;
      case 90:
        return 3;
      default:
        return 0;
    }
  }
  if (dwPlatformId != VER_PLATFORM_WIN32_NT) return 0;
  switch (dwMajor) {
    case 1:
    case 2:
      return 0;
    case 3:
      return 4;
    case 4:
      return 5;
    case 5:
      return dwMinor == 0 ? 6 : 7;
    case 6:
      return 8;
    default:
      return 7;
  }
}

int GetOSVersionCode() {
  return GetOSVersionCodeOf(VER_PLATFORM_WIN32_NT, kReportedMajor, kReportedMinor);
}

BOOL GetComCtl32Version(DWORD* pdwVersion) {
  static PFN_DllGetVersion s_pfnDllGetVersion = nullptr;
  if (!pdwVersion) return FALSE;
  if (!s_pfnDllGetVersion) {
    HMODULE hComCtl = GetModuleHandleW(u"comctl32.dll");
    if (!hComCtl) return FALSE;
    s_pfnDllGetVersion = GetProcAddressAs<PFN_DllGetVersion>(hComCtl, "DllGetVersion");
    if (!s_pfnDllGetVersion) return FALSE;
  }
  DLLVERSIONINFO info = {};
  info.cbSize = sizeof(info);
  if (FAILED(s_pfnDllGetVersion(&info))) return FALSE;
  *pdwVersion = MAKELONG(static_cast<WORD>(info.dwMinorVersion), static_cast<WORD>(info.dwMajorVersion));
  return TRUE;
}

void SwitchSystemSoundScheme(int bRestore) {
  CRegValueString sound(HKEY_CURRENT_USER, kDefaultSoundKey, u"", FALSE);
  if (!bRestore) {
    KeptDefaultSound() = sound.Read() ? sound.GetValue() : u"";
    sound.SetValue(GetSilentWavePath());
    sound.Write();
    return;
  }
  // An empty kept text means nothing was switched, or the beep had no sound of its own.
  if (KeptDefaultSound().IsEmpty()) return;
  sound.SetValue(KeptDefaultSound());
  sound.Write();
}

HRESULT InitMUITransfer() {
  DUMP_MSG_HEADER(s_szTraceSource);
  DumpMsgA("InitMUITransfer - Begin\n");
  CRegValueBinary enable(HKEY_LOCAL_MACHINE, GetWebcamRegKey(), u"EnableMUI", FALSE);
  if (enable.Read() && !enable.GetValue()) return S_OK;

  CString strFolder = GetProgramFolder();
  CString strLibrary = strFolder;
  AppendPath(strLibrary, u"MUITransfer/MUITransfer.dll");
  if (!g_hMUITransfer) g_hMUITransfer = LoadLibraryW(strLibrary);
  if (!g_hMUITransfer) return E_FAIL;

  PFN_GetMUITransfer pfnGet = GetProcAddressAs<PFN_GetMUITransfer>(g_hMUITransfer, "GetMUITransfer");
  if (!pfnGet) {
    FreeLibrary(g_hMUITransfer);
    g_hMUITransfer = nullptr;
    return E_FAIL;
  }

  CString strResource = strFolder, strReference = strFolder, strStartMenu = strFolder;
  AppendPath(strResource, GetProgramProfile().szMUIResourceFile);
  AppendPath(strReference, GetProgramProfile().szMUIReferenceFile);
  AppendPath(strStartMenu, u"MUITransfer/MUIStartMenu.xml");
  if (!PathFileExistsW(strResource) || !PathFileExistsW(strReference) || !PathFileExistsW(strStartMenu)) {
    return E_FAIL;
  }

  BOOL bVista = GetOSVersionCode() == 8;
  g_pMUITransfer = pfnGet(strResource, strReference, strStartMenu, 1, bVista);
  if (!g_pMUITransfer) {
    g_pMUITransfer = pfnGet(strResource, strReference, strStartMenu, 0, bVista);
    if (!g_pMUITransfer) return E_FAIL;
    if (g_pMUITransfer->GetLanguageCount() <= 0) return E_FAIL;
    WCHAR szName[MAX_PATH] = {0}, szValue[MAX_PATH] = {0};
    if (FAILED(g_pMUITransfer->GetLanguage(0, szName, szValue))) return E_FAIL;
    g_pMUITransfer->SelectLanguage(szName);
  }

  WCHAR szCode[MAX_PATH] = {0};
  GetMUILanguageCode(szCode);
  DUMP_MSG_HEADER(s_szTraceSource);
  DumpMsgA("InitMUITransfer - End\n");
  return S_OK;
}

IMUITransfer* GetMUITransferObject() {
  return g_hMUITransfer ? g_pMUITransfer : nullptr;
}

HRESULT UninitMUITransfer() {
  if (!g_hMUITransfer) return E_FAIL;
  PFN_ReleaseMUITransfer pfnRelease =
      GetProcAddressAs<PFN_ReleaseMUITransfer>(g_hMUITransfer, "ReleaseMUITransfer");
  if (pfnRelease && g_pMUITransfer) pfnRelease(g_pMUITransfer);
  g_pMUITransfer = nullptr;
  FreeLibrary(g_hMUITransfer);
  g_hMUITransfer = nullptr;
  return S_OK;
}

HRESULT GetMUILanguageCode(WCHAR* szCode) {
  // A library that gave no language object has no language either.
  if (!g_hMUITransfer || !g_pMUITransfer || !szCode) return E_FAIL;
  if (GetOSVersionCode() == 8) return g_pMUITransfer->GetLocaleLanguageCode(szCode);
  return g_pMUITransfer->GetLanguageCode(szCode);
}

HRESULT GetMUIEntryPath(LPCWSTR szName, WCHAR* szPath) {
  if (!szPath || !g_pMUITransfer || !szName) return E_FAIL;
  int nCount = g_pMUITransfer->GetEntryCount();
  for (int i = 0; i < nCount; ++i) {
    WCHAR szEntry[MAX_PATH] = {0}, szEntryPath[MAX_PATH] = {0};
    if (FAILED(g_pMUITransfer->GetEntry(i, szEntry, szEntryPath))) continue;
    if (_wcsicmp(szEntry, szName) == 0) {
      lstrcpynW(szPath, szEntryPath, MAX_PATH);
      return S_OK;
    }
  }
  return E_FAIL;
}

HMODULE LoadResourceDll() {
  if (g_pMUITransfer) {
    WCHAR szPath[MAX_PATH] = {0};
    g_pMUITransfer->GetResourceLibraryPath(szPath);
    if (szPath[0]) {
      HMODULE hModule = LoadLibraryW(szPath);
      if (hModule) return hModule;
    }
  }
  return LoadLibraryW(u"MWRc.dll");
}

CString GetProfileFolder() {
  return GetLocalisedPath(u"Profile", u"Profile");
}
CString GetHelpFilePath() {
  return GetLocalisedPath(u"Help", u"Language/LumiskHelp.htm");
}
CString GetTutorialFilePath() {
  return GetLocalisedPath(u"Tutorial", u"Language/LumiskTutorial.txt");
}
CString GetReadmeFilePath() {
  return GetLocalisedPath(u"Readme", u"LumiskReadme.htm");
}

void LoadPreferredEffectOrder(std::map<CString, int>& mapOrder) {
  CString strFile = GetProgramFolder();
  AppendPath(strFile, u"EffectScript/prefer_effect_list.ini");
  if (!PathFileExistsW(strFile)) return;
  for (UINT n = 1; n <= 100; ++n) {
    CString strKey;
    strKey.Format(u"effect_%u", n);
    WCHAR szName[MAX_PATH] = {0};
    GetPrivateProfileStringW(u"order", strKey, u"", szName, MAX_PATH, strFile);
    if (!szName[0]) break;
    mapOrder[CString(szName)] = static_cast<int>(n);
  }
}

WORD LookupPreferredEffectOrder(const std::map<CString, int>& mapOrder, LPCWSTR szName) {
  auto it = mapOrder.find(CString(szName));
  return it == mapOrder.end() ? static_cast<WORD>(0xFFFF) : static_cast<WORD>(it->second);
}

CIniSection& GetDevicePIDList() {
  // Kept until the process ends.
  static CIniSection s_devices(GetDevicePIDIniPath(), u"DevicePID", FALSE);
  return s_devices;
}

BOOL RegisterSessionNotification(HWND hWnd, DWORD dwFlags) {
  if (!g_hWtsApi) g_hWtsApi = LoadLibraryW(u"wtsapi32.dll");
  if (!g_hWtsApi) return FALSE;
  if (!g_pfnRegisterSession) {
    g_pfnRegisterSession =
        GetProcAddressAs<PFN_WTSRegisterSessionNotification>(g_hWtsApi, "WTSRegisterSessionNotification");
  }
  if (!g_pfnRegisterSession) {
    FreeWtsApi();
    return FALSE;
  }
  g_pfnRegisterSession(hWnd, dwFlags);
  return TRUE;
}

BOOL UnregisterSessionNotification(HWND hWnd) {
  if (!g_hWtsApi) return FALSE;
  if (!g_pfnUnregisterSession) {
    g_pfnUnregisterSession =
        GetProcAddressAs<PFN_WTSUnRegisterSessionNotification>(g_hWtsApi, "WTSUnRegisterSessionNotification");
  }
  if (!g_pfnUnregisterSession) {
    FreeWtsApi();
    return FALSE;
  }
  g_pfnUnregisterSession(hWnd);
  FreeWtsApi();
  return TRUE;
}

BOOL HasMonitorChanged(HWND hWnd) {
  // The nearest monitor is never none, so the first call always reports a change.
  static HMONITOR s_hLastMonitor = nullptr;
  HMONITOR hMonitor = MonitorFromWindow(hWnd, MONITOR_DEFAULTTONEAREST);
  if (hMonitor == s_hLastMonitor) return FALSE;
  s_hLastMonitor = hMonitor;
  return TRUE;
}
