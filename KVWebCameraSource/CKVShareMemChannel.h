// One channel of the link to the main program: a named mutex, event, optional second event and a
// named memory mapped into view. The filter creates them; the main program opens them by name.
#pragma once

#include "Interfaces/WCSShareMemory.h"
#include "platform/base/base.h"

// "<base>-<suffix>" cut to 19 characters, as the channel objects are named.
void FormatChannelObjectName(LPCWSTR szBase, LPCWSTR szSuffix, WCHAR szName[WCS_OBJECT_NAME_LENGTH]);

class CKVShareMemChannel {
 public:
  CKVShareMemChannel();
  virtual ~CKVShareMemChannel();

  // Creates the objects under their full names (an empty message-event name: none) and maps the
  // view only when every object exists; the caller tests IsOpen.
  void Open(LPCWSTR szMutexName, LPCWSTR szEventName, LPCWSTR szMessageEventName, LPCWSTR szMemoryName,
            DWORD dwProtect, DWORD dwViewAccess, DWORD dwSize);
  void Close();
  BOOL IsOpen() const { return m_pView != nullptr; }

  WCHAR m_szMutexName[WCS_OBJECT_NAME_LENGTH];
  WCHAR m_szEventName[WCS_OBJECT_NAME_LENGTH];
  WCHAR m_szMessageEventName[WCS_OBJECT_NAME_LENGTH];
  WCHAR m_szMemoryName[WCS_OBJECT_NAME_LENGTH];
  HANDLE m_hMutex;
  HANDLE m_hEvent;
  HANDLE m_hMessageEvent;
  HANDLE m_hMapping;
  LPVOID m_pView;
  DWORD m_dwViewSize;
};
