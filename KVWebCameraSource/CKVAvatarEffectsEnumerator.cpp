#include "KVWebCameraSource/CKVAvatarEffectsEnumerator.h"

#include <cstring>

#include "platform/shell/shell.h"

CUnknown* CKVAvatarEffectsEnumerator::CreateInstance(LPUNKNOWN pOuter, HRESULT* phr) {
  CUnknown* pObject = new CKVAvatarEffectsEnumerator(pOuter, phr);
  if (phr && FAILED(*phr)) {
    delete pObject;
    return nullptr;
  }
  return pObject;
}

CKVAvatarEffectsEnumerator::CKVAvatarEffectsEnumerator(LPUNKNOWN pOuter, HRESULT* phr)
    : CUnknown(u"Korvane Avatar Effects Enumerator", pOuter, phr),
      m_pRecords(nullptr),
      m_nCount(0),
      m_nCursor(0) {
  m_szFolder[0] = 0;
}

CKVAvatarEffectsEnumerator::~CKVAvatarEffectsEnumerator() {
  __FreeRecords();
}

HRESULT CKVAvatarEffectsEnumerator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IKVAvatarEffectsEnum) {
    if (!ppv) return E_POINTER;
    *ppv = static_cast<IKVAvatarEffectsEnum*>(this);
    AddRef();
    return S_OK;
  }
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

void CKVAvatarEffectsEnumerator::__FreeRecords() {
  delete[] m_pRecords;
  m_pRecords = nullptr;
  m_nCount = 0;
  m_nCursor = 0;
}

HRESULT CKVAvatarEffectsEnumerator::SetPath(LPCWSTR szFolder) {
  m_szFolder[0] = 0;
  if (!szFolder || !*szFolder || !PathIsDirectoryW(szFolder)) return E_INVALIDARG;
  lstrcpynW(m_szFolder, szFolder, _countof(m_szFolder));
  return S_OK;
}

HRESULT CKVAvatarEffectsEnumerator::Reset() {
  __FreeRecords();
  if (!m_szFolder[0] || !PathIsDirectoryW(m_szFolder) || !m_Loader.m_bLibraryExists) return S_OK;
  if (!m_Loader.m_hModule && !m_Loader.Load(m_Loader.m_szLibraryPath)) return S_OK;
  if (!m_Loader.m_pfnGetHost || !m_Loader.m_pfnReleaseHost) return S_OK;
  IOmbrelHost* pHost = m_Loader.m_pfnGetHost();
  if (!pHost) return S_OK;
  INT nNumber = 0;
  if (SUCCEEDED(pHost->EnumAvatars(m_szFolder, nullptr, &nNumber)) && nNumber > 0) {
    BYTE* pAll = new BYTE[static_cast<size_t>(nNumber) * KV_AVATAR_RECORD_SIZE]();
    ULONG nKept = 0;
    for (INT nIndex = 0; nIndex < nNumber; ++nIndex) {
      INT nAsked = nIndex;
      if (FAILED(pHost->EnumAvatars(m_szFolder, pAll + static_cast<size_t>(nKept) * KV_AVATAR_RECORD_SIZE,
                                    &nAsked))) {
        break;
      }
      ++nKept;
    }
    if (nKept == static_cast<ULONG>(nNumber)) {
      m_pRecords = pAll;
    } else {
      m_pRecords = nKept ? new BYTE[static_cast<size_t>(nKept) * KV_AVATAR_RECORD_SIZE] : nullptr;
      if (m_pRecords) std::memcpy(m_pRecords, pAll, static_cast<size_t>(nKept) * KV_AVATAR_RECORD_SIZE);
      delete[] pAll;
    }
    m_nCount = nKept;
  }
  m_Loader.m_pfnReleaseHost(pHost);
  return S_OK;
}

HRESULT CKVAvatarEffectsEnumerator::Next(ULONG cWanted, BYTE* pRecords, ULONG* pcFetched) {
  if (!pcFetched) {
    if (cWanted != 1 || !pRecords) return E_INVALIDARG;
    if (m_nCursor >= m_nCount) return S_FALSE;
    std::memcpy(pRecords, m_pRecords + static_cast<size_t>(m_nCursor) * KV_AVATAR_RECORD_SIZE,
                KV_AVATAR_RECORD_SIZE);
    ++m_nCursor;
    return S_OK;
  }
  ULONG nLeft = m_nCursor < m_nCount ? m_nCount - m_nCursor : 0;
  ULONG n = cWanted <= nLeft ? cWanted : nLeft;
  if (n && !pRecords) return E_POINTER;
  if (n) {
    std::memcpy(pRecords, m_pRecords + static_cast<size_t>(m_nCursor) * KV_AVATAR_RECORD_SIZE,
                static_cast<size_t>(n) * KV_AVATAR_RECORD_SIZE);
  }
  m_nCursor += n;
  *pcFetched = n;
  return n == cWanted ? S_OK : S_FALSE;
}

HRESULT CKVAvatarEffectsEnumerator::Skip(ULONG cSkip) {
  if (cSkip > m_nCount - std::min(m_nCursor, m_nCount)) {
    m_nCursor = m_nCount;
    return S_FALSE;
  }
  m_nCursor += cSkip;
  return S_OK;
}
