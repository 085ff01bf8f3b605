#include "Program/Definition/ProductVersion.h"

#include <algorithm>
#include <string>

#include "platform/kernel/kernel.h"

#ifndef TX_PRODUCT_VERSION
#define TX_PRODUCT_VERSION ""
#endif

// The record of this build, which the program file holds.
extern const char g_szTxVersionRecord[];
[[gnu::used]] const char g_szTxVersionRecord[] = TX_VERSION_RECORD_MARKER TX_PRODUCT_VERSION;

BOOL ReadProductVersionOfFile(LPCWSTR szPath, CString& strVersion) {
  strVersion.Empty();
  WCHAR szOwn[MAX_PATH] = {};
  if (!szPath || !*szPath) {
    if (!GetModuleFileNameW(nullptr, szOwn, MAX_PATH)) return FALSE;
    szPath = szOwn;
  }
  HANDLE hFile = CreateFileW(szPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) return FALSE;
  // The record may straddle two reads: the tail of the previous read is kept in front. A marker
  // followed at once by its NUL is the text this search is made with, which the file holds too.
  const std::string strMarker = TX_VERSION_RECORD_MARKER;
  constexpr size_t kMaxVersion = 64;
  std::string strWindow;
  std::string strFound;
  char buffer[65536];
  DWORD dwRead = 0;
  while (strFound.empty() && ReadFile(hFile, buffer, sizeof(buffer), &dwRead, nullptr) && dwRead > 0) {
    strWindow.append(buffer, dwRead);
    size_t nKeep = strMarker.size() + kMaxVersion;
    size_t nAt = 0;
    while ((nAt = strWindow.find(strMarker, nAt)) != std::string::npos) {
      size_t nStart = nAt + strMarker.size();
      size_t nEnd = strWindow.find('\0', nStart);
      if (nEnd == std::string::npos && strWindow.size() - nStart < kMaxVersion) {
        nKeep = strWindow.size() - nAt;  // read on for the rest of this record
        break;
      }
      strFound = strWindow.substr(nStart, std::min(nEnd == std::string::npos ? kMaxVersion : nEnd - nStart, kMaxVersion));
      if (!strFound.empty()) break;
      nAt = nStart;
    }
    if (strWindow.size() > nKeep) strWindow.erase(0, strWindow.size() - nKeep);
  }
  CloseHandle(hFile);
  if (strFound.empty()) return FALSE;
  strVersion = CString(tx::FromUtf8(strFound));
  return TRUE;
}

// The running program's file holds this very record; it is taken from memory, as the program may
// run from a copy or under a program folder that is not its file's.
BOOL GetProductVersion(CString& strVersion) {
  strVersion = CString(tx::FromUtf8(g_szTxVersionRecord + sizeof(TX_VERSION_RECORD_MARKER) - 1));
  return !strVersion.IsEmpty();
}
