#include "Program/CStillCaptureCallback.h"

#include "Program/FxRecNotify.h"
#include "platform/user/messages.h"

CStillCaptureCallback::CStillCaptureCallback(HWND hNotify) : m_hNotify(hNotify) {}

HRESULT CStillCaptureCallback::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // The sink has no interface id of its own: the filter keeps the pointer it is given.
  if (riid == IID_IUnknown) {
    *ppv = static_cast<IKVEffectEventSink*>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

HRESULT CStillCaptureCallback::OnStillEvent(HRESULT hrResult, const WCHAR* szPath) {
  if (FAILED(hrResult)) return E_FAIL;
  m_strPath = szPath ? szPath : u"";
  PostMessageW(m_hNotify, WM_FXREC_STILL_SAVED, 0, reinterpret_cast<LPARAM>(&m_strPath));
  return S_OK;
}

HRESULT CStillCaptureCallback::OnProcessingRateLow(const FLOAT*) {
  return E_FAIL;
}
