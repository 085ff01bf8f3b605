#include "KVWebCameraSource/CKVInstanceName.h"

#include "platform/kernel/kernel.h"

namespace {
constexpr DWORD kReservationSize = 32;
// A search that keeps failing for reasons other than names in use gives up rather than spin.
constexpr int kMaxSearch = 65536;
}  // namespace

CKVInstanceName::CKVInstanceName(LPCWSTR szBaseName) : m_hReservation(nullptr) {
  lstrcpynW(m_szBaseName, szBaseName ? szBaseName : u"", _countof(m_szBaseName));
  lstrcpyW(m_szName, m_szBaseName);
  __TryReserve(m_szName);
}

CKVInstanceName::~CKVInstanceName() {
  __Release();
}

void CKVInstanceName::__Release() {
  if (m_hReservation) CloseHandle(m_hReservation);
  m_hReservation = nullptr;
}

BOOL CKVInstanceName::__TryReserve(LPCWSTR szName) {
  __Release();
  HANDLE hMapping =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, kReservationSize, szName);
  if (!hMapping) return FALSE;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(hMapping);
    return FALSE;
  }
  m_hReservation = hMapping;
  return TRUE;
}

BOOL CKVInstanceName::Reserve(LPCWSTR szName) {
  if (szName) {
    lstrcpynW(m_szBaseName, szName, _countof(m_szBaseName));
    lstrcpyW(m_szName, m_szBaseName);
    return __TryReserve(m_szName);
  }
  for (int n = 0; n < kMaxSearch; ++n) {
    WCHAR szCandidate[260];
    _snwprintf_s(szCandidate, _countof(szCandidate), _TRUNCATE, u"%s_%d", m_szBaseName, n);
    if (__TryReserve(szCandidate)) {
      lstrcpyW(m_szName, szCandidate);
      return TRUE;
    }
  }
  return FALSE;
}
