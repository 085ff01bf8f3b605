// The still-picture interface, forwarded to the filter's IStillStreamConfig.
#include "KVFxRec/KVFxRec.h"

HRESULT KVFxRec::IsStillStreamSupported(BYTE* pbSupported) {
  if (!m_pIKVWebCamStillStream) return E_FAIL;
  return m_pIKVWebCamStillStream->IsStillStreamSupported(pbSupported);
}

HRESULT KVFxRec::SetStillStreamFormat(AM_MEDIA_TYPE* pmt) {
  if (!m_pIKVWebCamStillStream) return E_FAIL;
  return m_pIKVWebCamStillStream->SetStillStreamFormat(pmt);
}

HRESULT KVFxRec::GetStillStreamFormat(AM_MEDIA_TYPE** ppmt) {
  if (!m_pIKVWebCamStillStream) return E_FAIL;
  return m_pIKVWebCamStillStream->GetStillStreamFormat(ppmt);
}

HRESULT KVFxRec::GetStillNumberOfCapabilities(INT* pnCount, INT* pnSize) {
  if (!m_pIKVWebCamStillStream) return E_FAIL;
  return m_pIKVWebCamStillStream->GetStillNumberOfCapabilities(pnCount, pnSize);
}

HRESULT KVFxRec::GetStillStreamCaps(INT nIndex, AM_MEDIA_TYPE** ppmt, BYTE* pCaps) {
  if (!m_pIKVWebCamStillStream) return E_FAIL;
  return m_pIKVWebCamStillStream->GetStillStreamCaps(nIndex, ppmt, pCaps);
}

HRESULT KVFxRec::TakeStillPicture(LPCWSTR szPath) {
  if (!m_pIKVWebCamStillStream) return E_FAIL;
  return m_pIKVWebCamStillStream->TakeStillPicture(szPath);
}

HRESULT KVFxRec::IsStillPinRunning(BYTE* pbRunning) {
  if (!m_pIKVWebCamStillStream) return E_FAIL;
  return m_pIKVWebCamStillStream->IsStillPinRunning(pbRunning);
}

HRESULT KVFxRec::EnableStillPin(BOOL bEnable) {
  if (!m_pIKVWebCamStillStream) return E_FAIL;
  return m_pIKVWebCamStillStream->EnableStillPin(bEnable);
}
