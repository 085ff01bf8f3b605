// The time-stamp interface, forwarded to the filter's ITimeStampMaker. Slots without a result do
// nothing without the filter, and those answering a value answer 0.
#include "KVFxRec/KVFxRec.h"

void KVFxRec::EnableTimeStamp(BYTE bEnable) {
  if (m_pIKVTimeStampMaker) m_pIKVTimeStampMaker->EnableTimeStamp(bEnable);
}

BYTE KVFxRec::IsTimeStampEnabled() {
  return m_pIKVTimeStampMaker ? m_pIKVTimeStampMaker->IsTimeStampEnabled() : 0;
}

void KVFxRec::SetTimeStampFormat(const KVTimeStampFormat* pFormat) {
  if (m_pIKVTimeStampMaker) m_pIKVTimeStampMaker->SetTimeStampFormat(pFormat);
}

void KVFxRec::GetTimeStampFormat(KVTimeStampFormat* pFormat) {
  if (m_pIKVTimeStampMaker) m_pIKVTimeStampMaker->GetTimeStampFormat(pFormat);
}

HRESULT KVFxRec::SetTimeStampFont(const KVTimeStampFont* pFont) {
  if (!m_pIKVTimeStampMaker) return E_FAIL;
  return m_pIKVTimeStampMaker->SetTimeStampFont(pFont);
}

void KVFxRec::GetTimeStampFont(KVTimeStampFont* pFont) {
  if (m_pIKVTimeStampMaker) m_pIKVTimeStampMaker->GetTimeStampFont(pFont);
}

// The two floats of the position; 0.0, 0.0 without the filter.
void KVFxRec::GetTimeStampPosition(FLOAT* pPosition) {
  if (m_pIKVTimeStampMaker) {
    m_pIKVTimeStampMaker->GetTimeStampPosition(pPosition);
  } else if (pPosition) {
    pPosition[0] = 0.0f;
    pPosition[1] = 0.0f;
  }
}

HRESULT KVFxRec::SetTimeStampPosition(const FLOAT* pPosition) {
  if (!m_pIKVTimeStampMaker) return E_FAIL;
  return m_pIKVTimeStampMaker->SetTimeStampPosition(pPosition);
}

HRESULT KVFxRec::DrawTimeStamp(BYTE* pPixels, INT nWidth, INT nHeight, INT nPixelFormat, BYTE bBottomUp,
                               BYTE bForce) {
  if (!m_pIKVTimeStampMaker) return E_FAIL;
  return m_pIKVTimeStampMaker->DrawTimeStamp(pPixels, nWidth, nHeight, nPixelFormat, bBottomUp, bForce);
}

HRESULT KVFxRec::UpdateTimeStampText() {
  if (!m_pIKVTimeStampMaker) return E_FAIL;
  return m_pIKVTimeStampMaker->UpdateTimeStampText();
}

HRESULT KVFxRec::GetTimeStampText(WCHAR* szText) {
  if (!m_pIKVTimeStampMaker) return E_FAIL;
  return m_pIKVTimeStampMaker->GetTimeStampText(szText);
}
