#include "Program/Helper/CSingleInstanceGuard.h"

#include "Program/Common/DumpMsg.h"
#include "platform/kernel/mapping.h"
#include "platform/kernel/module.h"
#include "platform/kernel/process.h"
#include "platform/shell/path.h"
#include "platform/user/window.h"

namespace {

constexpr DWORD kMappingSize = 32;
constexpr int kCompareLength = 256;

// The executable's name without folder and extension.
CString ProgramName(LPCWSTR szPath) {
  WCHAR szName[MAX_PATH] = {};
  lstrcpynW(szName, PathFindFileNameW(szPath), MAX_PATH);
  PathRemoveExtensionW(szName);
  return CString(szName);
}

}  // namespace

CSingleInstanceGuard* CSingleInstanceGuard::Create(LPCWSTR szMappingName) {
  HANDLE hMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, kMappingSize, szMappingName);
  if (!hMapping) return nullptr;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(hMapping);
    return nullptr;
  }
  return new CSingleInstanceGuard(hMapping);
}

CSingleInstanceGuard::~CSingleInstanceGuard() {
  CloseHandle(m_hMapping);
}

BOOL CSingleInstanceGuard::IsAnotherCopyRunning() {
  WCHAR szModule[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, szModule, MAX_PATH);
  const CString strOwnName = ProgramName(szModule);
  HANDLE hSnapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (hSnapshot == INVALID_HANDLE_VALUE) return FALSE;
  int nCopies = 0;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL bMore = Process32FirstW(hSnapshot, &entry); bMore; bMore = Process32NextW(hSnapshot, &entry)) {
    if (_wcsnicmp(ProgramName(entry.szExeFile), strOwnName, kCompareLength) == 0) ++nCopies;
  }
  CloseHandle(hSnapshot);
  return nCopies > 1;
}

void PopupPreviousInstance(LPCWSTR szWindowClass) {
  DumpMsgW(u"PopupPreviousInstance:");
  HWND hPrevious = FindWindowW(szWindowClass, nullptr);
  if (!hPrevious) return;
  DumpMsgW(u"pWndPrev:%d", static_cast<int>(reinterpret_cast<INT_PTR>(hPrevious)));
  HWND hPopup = GetLastActivePopup(hPrevious);
  DumpMsgW(u"pWndChild:%d", static_cast<int>(reinterpret_cast<INT_PTR>(hPopup)));
  if (IsIconic(hPrevious)) ShowWindow(hPrevious, SW_RESTORE);
  SetForegroundWindow(hPopup);
}
