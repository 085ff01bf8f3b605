/*
 * Small system queries and conversions that keep no state between calls: each one asks Windows or
 * the language layer afresh. The text converters work in two passes, first measuring and then
 * converting into a buffer of exactly that size. The session functions are looked up by name at
 * run time, so an absent export becomes a failure result. The file-name and folder helpers rest on
 * LanguageCode and EntryFolder, which turn a failed lookup into an empty string.
 */
#include "Mirror/Helper/MirrorSystemUtility.h"

#include <new>

#include "Program/Common/PathAux.h"
#include "Program/Helper/ProcAddress.h"
#include "Program/Helper/SystemUtility.h"
#include "outside/MUITransfer/MUITransfer.h"
#include "platform/kernel/module.h"
#include "platform/shell/path.h"
#include "platform/user/metrics.h"

namespace {

constexpr DWORD WTS_CURRENT_SESSION = 0xFFFFFFFF;
constexpr int WTSSessionId = 4;
using PFN_WTSQuerySessionInformationA = BOOL (*)(HANDLE, DWORD, int, char**, DWORD*);
using PFN_WTSFreeMemory = void (*)(void*);
using PFN_WTSGetActiveConsoleSessionId = DWORD (*)();

CString LanguageCode() {
  WCHAR szCode[MAX_PATH] = {0};
  if (FAILED(GetMUILanguageCode(szCode))) return CString();
  return CString(szCode);
}

// A failed language lookup adds nothing, so the stem "TitleTemplate" then gives
// "TitleTemplate.xml".
CString TemplateFileName(LPCWSTR szStem) {
  return CString(szStem) + LanguageCode() + u".xml";
}

CString EntryFolder(LPCWSTR szEntry) {
  WCHAR szPath[MAX_PATH] = {0};
  if (FAILED(GetMUIEntryPath(szEntry, szPath))) return CString();
  CString strFolder(szPath);
  // The empty test must come first, since the last character's index would be -1 in an empty
  // string.
  if (strFolder.IsEmpty() || strFolder[strFolder.GetLength() - 1] != kPathSeparator) strFolder += kPathSeparator;
  return strFolder;
}

}  // namespace

BOOL MultiByteToWideAlloc(const char* szText, WCHAR** ppOut) {
  if (!ppOut) return FALSE;
  *ppOut = nullptr;
  if (!szText) return FALSE;
  // The length -1 makes the count include the terminating zero, so "abc" measures 4 and the buffer
  // needs no extra element.
  int nLength = MultiByteToWideChar(CP_ACP, 0, szText, -1, nullptr, 0);
  if (nLength <= 0) return FALSE;
  WCHAR* pBuffer = new (std::nothrow) WCHAR[nLength];
  if (!pBuffer) return FALSE;
  // The second pass must write exactly the measured count; otherwise the buffer is freed and
  // *ppOut stays null.
  if (MultiByteToWideChar(CP_ACP, 0, szText, -1, pBuffer, nLength) != nLength) {
    delete[] pBuffer;
    return FALSE;
  }
  *ppOut = pBuffer;
  return TRUE;
}

BOOL WideToMultiByteAlloc(LPCWSTR szText, char** ppOut) {
  if (!ppOut) return FALSE;
  *ppOut = nullptr;
  if (!szText) return FALSE;
  // Measured in bytes, not characters: under UTF-8 a two-byte letter needs 3 with its terminator.
  int nLength = WideCharToMultiByte(CP_ACP, 0, szText, -1, nullptr, 0, nullptr, nullptr);
  if (nLength <= 0) return FALSE;
  char* pBuffer = new (std::nothrow) char[nLength];
  if (!pBuffer) return FALSE;
  if (WideCharToMultiByte(CP_ACP, 0, szText, -1, pBuffer, nLength, nullptr, nullptr) != nLength) {
    delete[] pBuffer;
    return FALSE;
  }
  *ppOut = pBuffer;
  return TRUE;
}

BOOL HasMultipleMonitors() {
  return GetSystemMetrics(SM_CMONITORS) > 1;
}

BOOL GetCurrentSessionId(DWORD* pdwOut) {
  if (!pdwOut) return FALSE;
  HMODULE hWtsApi = LoadLibraryW(u"Wtsapi32.DLL");
  if (!hWtsApi) return FALSE;
  auto pfnQuery = GetProcAddressAs<PFN_WTSQuerySessionInformationA>(hWtsApi, "WTSQuerySessionInformationA");
  auto pfnFree = GetProcAddressAs<PFN_WTSFreeMemory>(hWtsApi, "WTSFreeMemory");
  BOOL bFound = FALSE;
  char* pBuffer = nullptr;
  DWORD cbBuffer = 0;
  // The null server handle means the local machine. The answer arrives in a buffer that the
  // session library allocated.
  if (pfnQuery && pfnQuery(nullptr, WTS_CURRENT_SESSION, WTSSessionId, &pBuffer, &cbBuffer) && pBuffer) {
    if (cbBuffer >= sizeof(DWORD)) {
      *pdwOut = *reinterpret_cast<const DWORD*>(pBuffer);
      bFound = TRUE;
    }
    // Freed even when the answer was too short to use; the identifier has already been copied out.
    if (pfnFree) pfnFree(pBuffer);
  }
  // Unloaded last, because both function pointers lead into this library.
  FreeLibrary(hWtsApi);
  return bFound;
}

DWORD GetActiveConsoleSessionId() {
  HMODULE hKernel = LoadLibraryW(u"Kernel32.DLL");
  if (!hKernel) return 0xFFFFFFFF;
  auto pfnActive = GetProcAddressAs<PFN_WTSGetActiveConsoleSessionId>(hKernel, "WTSGetActiveConsoleSessionId");
  // The fallback is the same value the system function returns when no session is attached to the
  // console, so callers test for one value only.
  DWORD dwSession = pfnActive ? pfnActive() : 0xFFFFFFFF;
  FreeLibrary(hKernel);
  return dwSession;
}

HRESULT GetMUIStubValue(int* pnOut) {
  if (pnOut) *pnOut = 1;
  return S_OK;
}

int MUIGetLanguageCount() {
  IMUITransfer* pTransfer = GetMUITransferObject();
  return pTransfer ? pTransfer->GetLanguageCount() : 0;
}

HRESULT MUIGetLanguage(int nIndex, WCHAR* szName, WCHAR* szValue) {
  IMUITransfer* pTransfer = GetMUITransferObject();
  return pTransfer ? pTransfer->GetLanguage(nIndex, szName, szValue) : E_FAIL;
}

HRESULT MUISelectLanguage(LPCWSTR szName) {
  IMUITransfer* pTransfer = GetMUITransferObject();
  return pTransfer ? pTransfer->SelectLanguage(szName) : E_FAIL;
}

CString GetTitleTemplateFileName() {
  return TemplateFileName(u"TitleTemplate");
}

CString GetObjectTemplateFileName() {
  return TemplateFileName(u"objectTemplate");
}

CString GetCharTemplateFolder() {
  CString strFolder(u"CharTemplate");
  strFolder += kPathSeparator;
  CString strCode = LanguageCode();
  // The separator is added only together with a code, so an empty code does not leave a doubled
  // one.
  if (!strCode.IsEmpty()) strFolder += strCode + kPathSeparator;
  return strFolder;
}

CString GetPromotionFolder() {
  WCHAR szPath[MAX_PATH] = {0};
  // The entry is returned just as the language layer reports it; unlike EntryFolder, this adds no
  // trailing separator.
  if (SUCCEEDED(GetMUIEntryPath(u"POU", szPath))) return CString(szPath);
  CString strFolder = GetProgramFolder();
  AppendPath(strFolder, u"Promotion/");
  return strFolder;
}

CString GetPlugInFolder() {
  return EntryFolder(u"PlugIn");
}

CString GetSkinEntryFolder() {
  return EntryFolder(u"Skin");
}
