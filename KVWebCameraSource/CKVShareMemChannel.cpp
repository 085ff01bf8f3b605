#include "KVWebCameraSource/CKVShareMemChannel.h"

#include "platform/kernel/kernel.h"

void FormatChannelObjectName(LPCWSTR szBase, LPCWSTR szSuffix, WCHAR szName[WCS_OBJECT_NAME_LENGTH]) {
  _snwprintf_s(szName, WCS_OBJECT_NAME_LENGTH, _TRUNCATE, u"%s-%s", szBase, szSuffix);
}

CKVShareMemChannel::CKVShareMemChannel()
    : m_hMutex(nullptr),
      m_hEvent(nullptr),
      m_hMessageEvent(nullptr),
      m_hMapping(nullptr),
      m_pView(nullptr),
      m_dwViewSize(0) {
  m_szMutexName[0] = m_szEventName[0] = m_szMessageEventName[0] = m_szMemoryName[0] = 0;
}

CKVShareMemChannel::~CKVShareMemChannel() {
  Close();
}

void CKVShareMemChannel::Open(LPCWSTR szMutexName, LPCWSTR szEventName, LPCWSTR szMessageEventName,
                              LPCWSTR szMemoryName, DWORD dwProtect, DWORD dwViewAccess, DWORD dwSize) {
  lstrcpynW(m_szMutexName, szMutexName, WCS_OBJECT_NAME_LENGTH);
  lstrcpynW(m_szEventName, szEventName, WCS_OBJECT_NAME_LENGTH);
  lstrcpynW(m_szMessageEventName, szMessageEventName ? szMessageEventName : u"", WCS_OBJECT_NAME_LENGTH);
  lstrcpynW(m_szMemoryName, szMemoryName, WCS_OBJECT_NAME_LENGTH);
  m_hMutex = CreateMutexW(nullptr, FALSE, m_szMutexName);
  m_hEvent = CreateEventW(nullptr, TRUE, FALSE, m_szEventName);
  if (m_szMessageEventName[0]) m_hMessageEvent = CreateEventW(nullptr, TRUE, FALSE, m_szMessageEventName);
  m_hMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, dwProtect, 0, dwSize, m_szMemoryName);
  bool bAll = m_hMutex && m_hEvent && m_hMapping && (!m_szMessageEventName[0] || m_hMessageEvent);
  if (bAll) {
    m_pView = MapViewOfFile(m_hMapping, dwViewAccess, 0, 0, dwSize);
    if (m_pView) m_dwViewSize = dwSize;
  }
}

void CKVShareMemChannel::Close() {
  if (m_pView) UnmapViewOfFile(m_pView);
  m_pView = nullptr;
  m_dwViewSize = 0;
  for (HANDLE* ph : {&m_hMapping, &m_hMessageEvent, &m_hEvent, &m_hMutex}) {
    if (*ph) CloseHandle(*ph);
    *ph = nullptr;
  }
}
