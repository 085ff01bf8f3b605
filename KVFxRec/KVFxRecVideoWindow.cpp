// The video renderer choice and the placement of the video in the client's window.
#include "KVFxRec/KVFxRec.h"

HRESULT KVFxRec::SetVideoWindow(HWND hWnd) {
  m_hVideoWnd = hWnd;
  return S_OK;
}

HRESULT KVFxRec::SetVideoWindowPosition(int nLeft, int nTop, int nWidth, int nHeight) {
  m_nVideoLeft = nLeft;
  m_nVideoTop = nTop;
  m_nVideoWidth = nWidth;
  m_nVideoHeight = nHeight;
  return S_OK;
}

HRESULT KVFxRec::SetSourcePosition(int nLeft, int nTop, int nWidth, int nHeight) {
  m_nSourceLeft = nLeft;
  m_nSourceTop = nTop;
  m_nSourceWidth = nWidth;
  m_nSourceHeight = nHeight;
  return S_OK;
}

HRESULT KVFxRec::SetDestinationPosition(int nLeft, int nTop, int nWidth, int nHeight) {
  m_nDestinationLeft = nLeft;
  m_nDestinationTop = nTop;
  m_nDestinationWidth = nWidth;
  m_nDestinationHeight = nHeight;
  return S_OK;
}

// A renderer named in the registry wins over every client's choice.
HRESULT KVFxRec::SetVideoRenderer(int nType) {
  if (m_nPreferedVideoRenderer != -1) {
    m_nRendererType = m_nPreferedVideoRenderer;
    return S_FALSE;
  }
  if (nType < 0 || nType > 3) return E_UNEXPECTED;
  m_nRendererType = nType;
  return S_OK;
}

HRESULT KVFxRec::UpdateVideoWindow() {
  if (m_nStatus == 0) return E_UNEXPECTED;
  return E_NOTIMPL;
}
