#include "Program/Helper/CWMProfileCache.h"

#include "Program/Helper/CWMProfileManager.h"
#include "platform/kernel/kernel.h"

namespace {
constexpr DWORD kPollInterval = 100;
}  // namespace

CWMProfileCache::CWMProfileCache() : m_bLoaded(FALSE), m_nCount(0), m_pEntries(nullptr) {
  _beginthread(__LoaderThread, 0, this);
}

CWMProfileCache::~CWMProfileCache() = default;

void CWMProfileCache::__LoaderThread(void* pParam) {
  auto* pCache = static_cast<CWMProfileCache*>(pParam);
  if (pCache->m_bLoaded) return;
  {
    CWMProfileManager manager(TRUE);
    int nCount = manager.GetCount();
    auto* pEntries = new WMProfileCacheEntry[nCount > 0 ? nCount : 1]();
    for (int i = 0; i < nCount; ++i) {
      WMProfileCacheEntry& entry = pEntries[i];
      manager.GetProfileInfo(i, &entry.pInfo);
      lstrcpynW(entry.szKind, u"WM", _countof(entry.szKind));
      if (entry.pInfo && entry.pInfo->pszName)
        lstrcpynW(entry.szName, entry.pInfo->pszName, _countof(entry.szName));
    }
    pCache->m_nCount = static_cast<UINT>(nCount);
    pCache->m_pEntries = pEntries;
  }
  // The manager is gone and the entries complete before anyone may read them.
  pCache->m_bLoaded = TRUE;
}

HRESULT CWMProfileCache::GetProfile(UINT nIndex, WMProfileCacheEntry** ppEntry) {
  if (!ppEntry) return E_POINTER;
  if (!m_bLoaded || nIndex >= m_nCount) return E_FAIL;
  *ppEntry = &m_pEntries[nIndex];
  return S_OK;
}

void CWMProfileCache::__FreeThread(void* pParam) {
  auto* pCache = static_cast<CWMProfileCache*>(pParam);
  // A cache destroyed while loading is freed only after the load.
  while (!pCache->m_bLoaded) Sleep(kPollInterval);
  WMProfileCacheEntry* pEntries = pCache->m_pEntries;
  for (UINT i = 0; i < pCache->m_nCount; ++i) {
    if (pEntries[i].pInfo) CWMProfileManager::FreeProfileInfo(&pEntries[i].pInfo);
  }
  delete[] pEntries;
  pCache->m_pEntries = nullptr;
}

void CWMProfileCache::FreeAsync() {
  while (!m_bLoaded) Sleep(kPollInterval);
  if (!m_pEntries) return;
  _beginthread(__FreeThread, 0, this);
  while (m_pEntries) Sleep(kPollInterval);
}
