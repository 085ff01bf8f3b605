// The motion-detection interface, forwarded to the filter's own.
#include "KVFxRec/KVFxRec.h"

// Hands motion-detection calls to m_pIKVMotionDetect with their arguments unchanged and unchecked,
// and returns its HRESULT, or E_FAIL while that pointer is null.
HRESULT KVFxRec::EnableMotionDetect(BOOL bEnable) {
  if (!m_pIKVMotionDetect) return E_FAIL;
  return m_pIKVMotionDetect->EnableMotionDetect(bEnable);
}

HRESULT KVFxRec::SetMotionDetectParams(INT a, INT b, INT c, INT d, INT e, INT f, FLOAT g, FLOAT h,
                                       INT* pPair) {
  if (!m_pIKVMotionDetect) return E_FAIL;
  return m_pIKVMotionDetect->SetMotionDetectParams(a, b, c, d, e, f, g, h, pPair);
}
