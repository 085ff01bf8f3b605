// The Windows Media profile table, built by a background thread at start so that the user
// interface never waits for it, and freed by a background thread at the end.
#pragma once

#include <atomic>

#include "Program/Helper/WMProfileInfo.h"
#include "platform/base/base.h"

struct WMProfileCacheEntry {
  WCHAR szKind[128];  // "WM"
  WCHAR szName[128];
  WMProfileInfo* pInfo;
};

class CWMProfileCache {
 public:
  CWMProfileCache();
  virtual ~CWMProfileCache();

  BOOL IsLoaded() const { return m_bLoaded; }
  UINT GetCount() const { return m_bLoaded ? m_nCount : 0; }
  HRESULT GetProfile(UINT nIndex, WMProfileCacheEntry** ppEntry);
  // Frees the table on a thread of its own and waits until it is gone.
  void FreeAsync();

 private:
  static void __LoaderThread(void* pParam);
  static void __FreeThread(void* pParam);

  // Set last by the loader thread, so a reader that sees it set sees the whole table.
  std::atomic<LONG> m_bLoaded;
  UINT m_nCount;
  std::atomic<WMProfileCacheEntry*> m_pEntries;
};
