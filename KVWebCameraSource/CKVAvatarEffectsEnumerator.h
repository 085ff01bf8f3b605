// Lists the avatar models the effects host can render, asked of the host once per reset and then
// served from a copy.
#pragma once

#include "Interfaces/IKVAvatarEffectsEnum.h"
#include "Interfaces/IOmbrelHost.h"
#include "KVWebCameraSource/CKVOmbrelLoader.h"
#include "platform/dshow/combase.h"

class CKVAvatarEffectsEnumerator : public CUnknown, public IKVAvatarEffectsEnum {
 public:
  static CUnknown* CreateInstance(LPUNKNOWN pOuter, HRESULT* phr);

  CKVAvatarEffectsEnumerator(LPUNKNOWN pOuter, HRESULT* phr);
  ~CKVAvatarEffectsEnumerator() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT SetPath(LPCWSTR szFolder) override;
  HRESULT Next(ULONG cWanted, BYTE* pRecords, ULONG* pcFetched) override;
  HRESULT Skip(ULONG cSkip) override;
  HRESULT Reset() override;

  CKVOmbrelLoader m_Loader;

 private:
  void __FreeRecords();

  BYTE* m_pRecords;
  ULONG m_nCount;
  ULONG m_nCursor;
  WCHAR m_szFolder[260];
};
