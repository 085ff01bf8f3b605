#include "KVWebCameraSource/CKVConnectionPlan.h"

#include "Interfaces/IKVRegulatorScale.h"
#include "KVWebCameraSource/CKVCaptureGraph.h"
#include "KVWebCameraSource/KVGraphHelpers.h"
#include "platform/com/com_ptr.h"

HRESULT CKVConnectionPlan::ConnectSourceChain(IPin** ppOut) {
  *ppOut = nullptr;
  CKVCaptureGraph* g = m_pGraph;
  IPin* pOut = GetPin(g->m_pCapture, PINDIR_OUTPUT);
  if (!pOut) return E_FAIL;
  if (!g->m_bMotionDetect) {
    if (g->m_pTrackFilter) {
      g->m_pTrackFilter->Release();
      g->m_pTrackFilter = nullptr;
    }
    *ppOut = pOut;
    return S_OK;
  }
  CComPtr<IBaseFilter> pTrack;
  HRESULT hr = CoCreateInstance(CLSID_KVTrackFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&pTrack));
  if (FAILED(hr)) return hr;
  CComPtr<IKVMotionDetect> pDetect;
  if (SUCCEEDED(pTrack->QueryInterface(IID_IKVMotionDetect, reinterpret_cast<void**>(&pDetect))) && pDetect)
    pDetect->EnableMotionDetect(FALSE);
  hr = g->m_pGraph->AddFilter(pTrack, u"Korvane Track Filter");
  if (FAILED(hr)) return hr;
  if (g->m_pTrackFilter) g->m_pTrackFilter->Release();
  g->m_pTrackFilter = pTrack.Detach();
  IPin* pIn = GetPin(g->m_pTrackFilter, PINDIR_INPUT);
  if (!pIn) return E_FAIL;
  hr = g->m_pGraph->ConnectDirect(pOut, pIn, nullptr);
  if (FAILED(hr)) return hr;
  *ppOut = GetPin(g->m_pTrackFilter, PINDIR_OUTPUT);
  return *ppOut ? S_OK : E_FAIL;
}

HRESULT CKVConnectionPlan::ConnectThrough(IPin* pOut, const CLSID& clsid, IBaseFilter** ppFilter,
                                          IPin** ppNext) {
  *ppNext = nullptr;
  HRESULT hr = AddFilterToGraph(m_pGraph->m_pGraph, &clsid, nullptr, ppFilter);
  if (FAILED(hr)) return hr;
  IPin* pIn = GetPin(*ppFilter, PINDIR_INPUT);
  if (!pIn) return E_FAIL;
  hr = m_pGraph->m_pGraph->ConnectDirect(pOut, pIn, nullptr);
  if (FAILED(hr)) return hr;
  *ppNext = GetPin(*ppFilter, PINDIR_OUTPUT);
  return *ppNext ? S_OK : E_FAIL;
}

HRESULT CKVConnectionPlan::ConnectToProcessor(IPin* pOut) {
  IPin* pIn = GetPin(m_pGraph->m_pProcessor, PINDIR_INPUT);
  if (!pIn) return E_FAIL;
  return m_pGraph->m_pGraph->ConnectDirect(pOut, pIn, nullptr);
}

HRESULT CKVConnectionPlan::ConnectTee(IPin* pOut, IPin** ppRendererOut) {
  *ppRendererOut = nullptr;
  CComPtr<IBaseFilter> pTee;
  IPin* pTeeOut = nullptr;
  HRESULT hr = ConnectThrough(pOut, CLSID_InfTee, &pTee, &pTeeOut);
  if (FAILED(hr)) return hr;
  hr = ConnectToProcessor(pTeeOut);
  if (FAILED(hr)) return hr;
  // The tee offers a fresh output after each connection; the renderer takes that one.
  *ppRendererOut = GetLastOutputPin(pTee);
  return *ppRendererOut ? S_OK : E_FAIL;
}

HRESULT CKVConnectionPlan::ConnectRenderer(IPin* pOut, KVRendererFallback fallback) {
  IPin* pTeeOut = nullptr;
  HRESULT hr = ConnectTee(pOut, &pTeeOut);
  if (FAILED(hr)) return hr;
  // The renderer's window is never shown: the layer's renderer has none to show.
  CComPtr<IBaseFilter> pRenderer;
  hr = AddFilterToGraph(m_pGraph->m_pGraph, &CLSID_VideoRenderer, nullptr, &pRenderer);
  if (FAILED(hr)) return hr;
  IPin* pRendererIn = GetPin(pRenderer, PINDIR_INPUT);
  if (!pRendererIn) return E_FAIL;
  hr = m_pGraph->m_pGraph->ConnectDirect(pTeeOut, pRendererIn, nullptr);
  if (SUCCEEDED(hr) || fallback == KVRendererFallback::None) return hr;
  if (fallback == KVRendererFallback::IntelligentConnect)
    return m_pGraph->m_pGraph->Connect(pTeeOut, pRendererIn);
  CComPtr<IBaseFilter> pConverter;
  IPin* pConverterOut = nullptr;
  hr = ConnectThrough(pTeeOut, CLSID_Colour, &pConverter, &pConverterOut);
  if (FAILED(hr)) return hr;
  return m_pGraph->m_pGraph->ConnectDirect(pConverterOut, pRendererIn, nullptr);
}

HRESULT CKVConnectionPlan::ConnectStraight() {
  IPin* pOut = nullptr;
  HRESULT hr = ConnectSourceChain(&pOut);
  if (FAILED(hr)) return hr;
  return ConnectToProcessor(pOut);
}

HRESULT CKVRgb24Plan::Connect() {
  return ConnectStraight();
}

HRESULT CKVRgb24Plan::ConnectWithRenderer() {
  IPin* pOut = nullptr;
  HRESULT hr = ConnectSourceChain(&pOut);
  if (FAILED(hr)) return hr;
  return ConnectRenderer(pOut, KVRendererFallback::ColourConverter);
}

HRESULT CKVDefaultPlan::Connect() {
  return ConnectStraight();
}

HRESULT CKVDefaultPlan::ConnectWithRenderer() {
  IPin* pOut = nullptr;
  HRESULT hr = ConnectSourceChain(&pOut);
  if (FAILED(hr)) return hr;
  return ConnectRenderer(pOut, KVRendererFallback::None);
}

HRESULT CKVYuy2Plan::ConnectRegulator(IPin** ppOut) {
  IPin* pOut = nullptr;
  HRESULT hr = ConnectSourceChain(&pOut);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseFilter> pRegulator;
  return ConnectThrough(pOut, CLSID_KVVideoRegulator, &pRegulator, ppOut);
}

HRESULT CKVYuy2Plan::Connect() {
  IPin* pOut = nullptr;
  HRESULT hr = ConnectRegulator(&pOut);
  if (FAILED(hr)) return hr;
  return ConnectToProcessor(pOut);
}

HRESULT CKVYuy2Plan::ConnectWithRenderer() {
  IPin* pOut = nullptr;
  HRESULT hr = ConnectRegulator(&pOut);
  if (FAILED(hr)) return hr;
  return ConnectRenderer(pOut, KVRendererFallback::IntelligentConnect);
}
