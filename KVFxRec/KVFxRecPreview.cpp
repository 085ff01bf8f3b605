// Pure and seamless preview, and pausing and resuming the graph.
#include "KVFxRec/GraphUtility.h"
#include "KVFxRec/KVFxRec.h"

HRESULT KVFxRec::StartPreview(DWORD dwFlags) {
  return __StartPreview(dwFlags, FALSE);
}

HRESULT KVFxRec::StartSeamlessPreview(DWORD dwFlags) {
  return __StartPreview(dwFlags, TRUE);
}

HRESULT KVFxRec::__StartPreview(DWORD dwFlags, BOOL bSeamless) {
  if (m_nStatus == 1) {
    Log(u"Preview is already started");
    return S_FALSE;
  }
  if (m_nStatus == 2) {
    Log(u"Can not start preview when KVFxRec is doing other task( %d )", m_nStatus);
    return E_UNEXPECTED;
  }
  return E_NOTIMPL;
}

HRESULT KVFxRec::StopPreview() {
  Log(u"StopPreview begin");
  if (m_nStatus == 0) {
    Log(u"Preview is already stopped");
    return S_FALSE;
  }
  if (m_nStatus == 2) {
    Log(u"Can not stop preview because preview is not started and KVFxRec is doing other task( %d )",
        m_nStatus);
    return E_UNEXPECTED;
  }
  return E_NOTIMPL;
}

HRESULT KVFxRec::StopSeamlessPreview() {
  return StopPreview();
}

HRESULT KVFxRec::ResumeGraph() {
  OAFilterState state = State_Stopped;
  const HRESULT hrState = GetGraphState(m_pGraph, 1000, &state);
  if (m_nStatus == 0) {
    Log(u"Graph is empty now");
    return E_FAIL;
  }
  if (SUCCEEDED(hrState) && state == State_Running) {
    Log(u"Graph is already running");
    return E_FAIL;
  }
  return RunGraph(m_pGraph);
}

HRESULT KVFxRec::PauseGraph() {
  OAFilterState state = State_Stopped;
  const HRESULT hrState = GetGraphState(m_pGraph, 1000, &state);
  if (FAILED(hrState) || state == State_Running) return ::PauseGraph(m_pGraph);
  Log(u"Graph is not running");
  return E_FAIL;
}
