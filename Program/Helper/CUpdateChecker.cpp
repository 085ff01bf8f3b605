#include "Program/Helper/CUpdateChecker.h"

#include <string>

#include "Program/Common/CRegValueBinary.h"
#include "Program/Common/CRegValueString.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Common/PathAux.h"
#include "Program/Definition/Definition.h"
#include "Program/Definition/ProductVersion.h"
#include "Program/Helper/ProcAddress.h"
#include "Program/Helper/SystemUtility.h"
#include "outside/UloParser/UloParser.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/user/user.h"

static const char* const s_szTraceSource = "./Helper/CUpdateChecker";

namespace {

const WCHAR kLowestVersion[] = u"0.00.0000";
const WCHAR kAlwaysUpgrade[] = u"AlwaysUpgrade";

CUpdateChecker::PostMessageFn g_pfnPostMessage = &PostMessageW;

// An identification value of the installation, kept by the installer under the build-information
// key; empty when it is not there.
CString GetInstallValue(LPCWSTR szName) {
  CRegValueString value(HKEY_LOCAL_MACHINE, GetBuildInfoRegKey(), szName, FALSE);
  return value.Read() ? CString(value.GetValue()) : CString();
}

// "a.b.c" into its three parts; parts that are missing stay empty.
void SplitVersion(const CString& strVersion, CString* pstrMajor, CString* pstrMinor, CString* pstrRest) {
  int nFirst = strVersion.Find(u'.');
  if (nFirst < 0) {
    *pstrMajor = strVersion;
    pstrMinor->Empty();
    pstrRest->Empty();
    return;
  }
  *pstrMajor = strVersion.Left(nFirst);
  int nSecond = strVersion.Find(u'.', nFirst + 1);
  if (nSecond < 0) {
    *pstrMinor = strVersion.Mid(nFirst + 1);
    pstrRest->Empty();
    return;
  }
  *pstrMinor = strVersion.Mid(nFirst + 1, nSecond - nFirst - 1);
  *pstrRest = strVersion.Mid(nSecond + 1);
}

}  // namespace

const CString& GetUloParserPath() {
  static const CString s_strPath = [] {
    CString strPath = GetProgramFolder();
    AppendPath(strPath, u"Farroway/UloParser.dll");
    return strPath;
  }();
  return s_strPath;
}

BOOL CompareVersionStrings(LPCWSTR szFirst, LPCWSTR szSecond) {
  CString a[3];
  CString b[3];
  SplitVersion(CString(szFirst), &a[0], &a[1], &a[2]);
  SplitVersion(CString(szSecond), &b[0], &b[1], &b[2]);
  for (int i = 0; i < 3; ++i) {
    int nA = _wtoi(a[i]);
    int nB = _wtoi(b[i]);
    if (nA != nB) return nA < nB;
  }
  return FALSE;
}

BOOL GetAppPathExe(LPCWSTR szName, CString* pstrPath) {
  pstrPath->Empty();
  CString strName(szName);
  for (int nTry = 0; nTry < 2; ++nTry) {
    CString strKey = GetAppPathsRegKey();
    strKey += u"\\";
    strKey += strName;
    strKey.MakeLower();
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, strKey, 0, KEY_READ, &hKey) == ERROR_SUCCESS) {
      WCHAR szValue[512] = {};
      DWORD cbValue = sizeof(szValue) - sizeof(WCHAR);
      DWORD dwType = 0;
      LSTATUS status =
          RegQueryValueExW(hKey, nullptr, nullptr, &dwType, reinterpret_cast<LPBYTE>(szValue), &cbValue);
      RegCloseKey(hKey);
      if (status == ERROR_SUCCESS && (dwType == REG_SZ || dwType == REG_EXPAND_SZ)) {
        *pstrPath = szValue;
        return TRUE;
      }
    }
    strName += u".exe";
  }
  return FALSE;
}

BOOL GetProductVersionOfFile(LPCWSTR szPath, CString* pstrMajor, CString* pstrMinor, CString* pstrRest) {
  CString strVersion;
  if (!ReadProductVersionOfFile(szPath, strVersion)) return FALSE;
  SplitVersion(strVersion, pstrMajor, pstrMinor, pstrRest);
  return TRUE;
}

void BuildUpdateRequestInfo(UpdateRequestInfo* pInfo) {
  pInfo->strProductName = GetProductName();
  CString strInstalled;
  GetAppPathExe(pInfo->strProductName, &strInstalled);
  pInfo->strMajor.Empty();
  pInfo->strMinor.Empty();
  pInfo->strBuild.Empty();
  if (!strInstalled.IsEmpty()) {
    GetProductVersionOfFile(strInstalled, &pInfo->strMajor, &pInfo->strMinor, &pInfo->strBuild);
  }
  pInfo->strProductVersion = GetInstallValue(u"ProductVersion");
  pInfo->strChannel = GetInstallValue(u"Channel");
  pInfo->strVersionType = GetInstallValue(u"VersionType");
  pInfo->strLanguage = GetInstallValue(u"Language");
  pInfo->strVendor = GetInstallValue(u"VendorName");
  pInfo->strSR = GetInstallValue(u"SR_No");
  pInfo->strBU = GetInstallValue(u"BU");
}

void CUpdateChecker::SetMessagePoster(PostMessageFn pfnPost) {
  g_pfnPostMessage = pfnPost ? pfnPost : &PostMessageW;
}

CUpdateChecker::CUpdateChecker(HWND hNotifyWnd) : m_hNotifyWnd(hNotifyWnd) {
  m_hUloParser = LoadLibraryW(GetUloParserPath());
}

CUpdateChecker::~CUpdateChecker() {
  // The worker may be between setting the done flag and posting its message, so its end is
  // waited for even when the flag is set.
  if (m_hWorker) {
    WaitForSingleObject(m_hWorker, INFINITE);
    CloseHandle(m_hWorker);
    m_hWorker = nullptr;
  }
  if (m_pQuery) {
    m_pQuery->Release();
    m_pQuery = nullptr;
  }
  if (m_hUloParser) {
    FreeLibrary(m_hUloParser);
    m_hUloParser = nullptr;
  }
}

void CUpdateChecker::Start() {
  if (m_hWorker) return;
  m_hWorker = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
  if (m_hWorker) SetThreadPriority(m_hWorker, THREAD_PRIORITY_BELOW_NORMAL);
}

BOOL CUpdateChecker::IsDone() const {
  return !m_hWorker || m_bDone.load(std::memory_order_acquire);
}

DWORD CUpdateChecker::ThreadProc(LPVOID pParam) {
  CUpdateChecker* pThis = static_cast<CUpdateChecker*>(pParam);
  pThis->CheckForUpdate(FALSE);
  pThis->m_bDone.store(1, std::memory_order_release);
  if (pThis->m_hNotifyWnd) {
    g_pfnPostMessage(pThis->m_hNotifyWnd, WM_UPDATE_CHECK_DONE, 0, 0);
  }
  return 0;
}

BOOL CUpdateChecker::CheckForUpdate(BOOL bFirstRun) {
  if (!m_hUloParser) return FALSE;
  auto pfnIsConnected = GetProcAddressAs<PFN_IsInterNetConnected>(m_hUloParser, "IsInterNetConnected");
  if (!pfnIsConnected) return FALSE;
  m_nOnline = pfnIsConnected();
  if (m_nOnline != 1) return FALSE;

  auto pfnCreate = GetProcAddressAs<PFN_CreateUpgradeObj>(m_hUloParser, "CreateUpgradeObj");
  if (!pfnCreate) return FALSE;
  IUpgradeObj* pQuery = pfnCreate();
  if (!pQuery) return FALSE;
  if (m_pQuery) m_pQuery->Release();
  m_pQuery = pQuery;

  UpdateRequestInfo info;
  BuildUpdateRequestInfo(&info);
  WCHAR szLanguage[MAX_PATH] = {};
  CString strLanguage = SUCCEEDED(GetMUILanguageCode(szLanguage)) ? CString(szLanguage) : info.strLanguage;
  m_pQuery->SetField(u"APPNAME", GetAppTitle());
  m_pQuery->SetField(u"NOTIFYTYPE", u"POU");
  m_pQuery->SetField(u"PRODUCTNAME", GetProductName());
  m_pQuery->SetField(u"PRODUCTVERSION", info.strProductVersion);
  m_pQuery->SetField(u"MAJORVER", info.strMajor);
  m_pQuery->SetField(u"MINORVER", info.strMinor);
  m_pQuery->SetField(u"VERSIONTYPE", info.strVersionType);
  m_pQuery->SetField(u"CHANNEL", info.strChannel);
  m_pQuery->SetField(u"VENDORNAME", info.strVendor);
  m_pQuery->SetField(u"LANGUAGE", strLanguage);
  m_pQuery->SetField(u"BUILDNO", info.strBuild);
  m_pQuery->SetField(u"SR", info.strSR);
  m_pQuery->SetField(u"BU", info.strBU);

  m_nQueryResult = ULO_RESULT_NOT_RUN;
  CRegValueBinary runBefore(HKEY_CURRENT_USER, GetWebcamRegKey(), u"AppRunBefore", FALSE);
  int nFirstRun = bFirstRun ? 1 : 0;
  if (!bFirstRun && !(runBefore.Read() && runBefore.GetValue() == TRUE)) nFirstRun = 1;

  m_nQueryResult = m_pQuery->Query(nFirstRun, 0, 1);
  if (m_nQueryResult != ULO_RESULT_SUCCESS) {
    DUMP_MSG_HEADER(s_szTraceSource);
    DumpMsgA("Update query failed (%d), trying once more\n", m_nQueryResult);
    Sleep(2000);
    m_nQueryResult = m_pQuery->Query(0, 0, 1);
  }
  if (m_nQueryResult == ULO_RESULT_SUCCESS) {
    runBefore.SetValue(TRUE);
    runBefore.Write();
    __SelectNewestUpdate();
    __SelectEntries(UPDATE_CATEGORY_PACK);
    __SelectEntries(UPDATE_CATEGORY_PLUGIN);
  }
  return TRUE;
}

BOOL CUpdateChecker::__ReadField(int nCategory, int nIndex, int nField, CString* pstrText) {
  pstrText->Empty();
  if (!m_pQuery) return FALSE;
  int nLength = 0;
  if (!m_pQuery->GetField(nCategory, nIndex, nField, nullptr, &nLength) || nLength <= 0) return FALSE;
  WCHAR* pBuffer = pstrText->GetBuffer(nLength);
  BOOL bRead = m_pQuery->GetField(nCategory, nIndex, nField, pBuffer, &nLength);
  pstrText->ReleaseBuffer();
  return bRead;
}

CString CUpdateChecker::GetField(int nCategory, int nIndex, int nField) {
  CString strText;
  if (!__ReadField(nCategory, nIndex, nField, &strText) || strText.IsEmpty()) return CString();
  int cbAnsi = WideCharToMultiByte(CP_ACP, 0, strText, -1, nullptr, 0, nullptr, nullptr);
  if (cbAnsi <= 0) return CString();
  std::string strAnsi(static_cast<size_t>(cbAnsi), '\0');
  WideCharToMultiByte(CP_ACP, 0, strText, -1, strAnsi.data(), cbAnsi, nullptr, nullptr);
  int cchWide = MultiByteToWideChar(CP_ACP, 0, strAnsi.c_str(), -1, nullptr, 0);
  if (cchWide <= 0) return CString();
  CString strResult;
  MultiByteToWideChar(CP_ACP, 0, strAnsi.c_str(), -1, strResult.GetBuffer(cchWide), cchWide);
  strResult.ReleaseBuffer();
  return strResult;
}

int CUpdateChecker::GetPackCount() {
  return m_pQuery ? m_pQuery->Count(UPDATE_CATEGORY_PROMOTION) : 0;
}

void CUpdateChecker::GetPackInfo(int nIndex, CString* pstrName, CString* pstrText) {
  __ReadField(UPDATE_CATEGORY_PROMOTION, nIndex, 5001, pstrName);
  __ReadField(UPDATE_CATEGORY_PROMOTION, nIndex, 5007, pstrText);
}

BOOL CUpdateChecker::GetAPREGParameter(LPCWSTR szName, LPCWSTR szSection, CString* pstrValue) {
  pstrValue->Empty();
  if (!szName || !*szName || !szSection || !*szSection) return FALSE;
  CString strFile = GetProgramFolder();
  AppendPath(strFile, u"APREG.url");
  WCHAR szAddress[2048] = {};
  if (!GetPrivateProfileStringW(szSection, u"URL", u"", szAddress, 2048, strFile)) return FALSE;
  CString strAddress(szAddress);
  int nQuery = strAddress.Find(u'?');
  if (nQuery < 0) return FALSE;
  CString strName(szName);
  if (strName.Right(1) != u"=") strName += u"=";
  CString strParams = strAddress.Mid(nQuery + 1);
  int nStart = 0;
  while (nStart <= strParams.GetLength()) {
    int nEnd = strParams.Find(u'&', nStart);
    if (nEnd < 0) nEnd = strParams.GetLength();
    CString strParam = strParams.Mid(nStart, nEnd - nStart);
    if (strParam.GetLength() >= strName.GetLength() &&
        strParam.Left(strName.GetLength()).CompareNoCase(strName) == 0) {
      *pstrValue = strParam.Mid(strName.GetLength());
      return TRUE;
    }
    nStart = nEnd + 1;
  }
  return FALSE;
}

void CUpdateChecker::__SelectNewestUpdate() {
  if (!m_pQuery) return;
  int nCount = m_pQuery->Count(UPDATE_CATEGORY_PROGRAM);
  if (nCount <= 0) return;
  CString strBestVersion = kLowestVersion;
  CString strBestText;
  BOOL bBestAlways = FALSE;
  for (int i = 0; i < nCount; ++i) {
    CString strKind = GetField(UPDATE_CATEGORY_PROGRAM, i, 3001);
    CString strVersion = GetField(UPDATE_CATEGORY_PROGRAM, i, 3002);
    CString strText = GetField(UPDATE_CATEGORY_PROGRAM, i, 3008);
    BOOL bAlways = strKind == kAlwaysUpgrade;
    BOOL bTake = bAlways && !bBestAlways;
    if (bAlways == bBestAlways && CompareVersionStrings(strBestVersion, strVersion)) bTake = TRUE;
    if (bTake) {
      strBestVersion = strVersion;
      strBestText = strText;
      bBestAlways = bAlways;
      m_nUpdateIndex = i;
    }
  }
  if (CompareVersionStrings(u"", strBestVersion) || bBestAlways) {
    m_strUpdateText = strBestText;
  } else {
    m_strUpdateText.Empty();
    m_nUpdateIndex = -1;
  }
}

void CUpdateChecker::__SelectEntries(int nCategory) {
  if (!m_pQuery) return;
  int nCount = m_pQuery->Count(nCategory);
  if (nCount <= 0) return;
  BOOL bPlugIn = nCategory == UPDATE_CATEGORY_PLUGIN;
  CString strBestVersion = kLowestVersion;
  CString strBestText;
  for (int i = 0; i < nCount; ++i) {
    if (bPlugIn && GetField(nCategory, i, 4001) != UPDATE_FUNCTION_PLUGIN_TYPE) continue;
    CString strVersion = GetField(nCategory, i, bPlugIn ? 4005 : 2002);
    CString strText = GetField(nCategory, i, bPlugIn ? 4008 : 2008);
    if (CompareVersionStrings(strBestVersion, strVersion)) {
      strBestVersion = strVersion;
      strBestText = strText;
      m_nEntryIndex = i;
    }
  }
  if (bPlugIn) {
    m_strPlugInText = strBestText;
  } else if (CompareVersionStrings(kLowestVersion, strBestVersion)) {
    m_strPackText = strBestText;
  } else {
    m_strPackText.Empty();
    m_nEntryIndex = -1;
  }
}
