// The video renderer choice and the placement of the video in the client's window.
#include "Interfaces/IKVRegulatorScale.h"
#include "Interfaces/KVEVRWindow.h"
#include "KVFxRec/GraphUtility.h"
#include "KVFxRec/KVFxRec.h"
#include "platform/dshow/video_window.h"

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
  return ConfigVideoRenderer();
}

BOOL KVFxRec::__Failed(HRESULT hr, LPCWSTR szStep) {
  if (SUCCEEDED(hr)) return FALSE;
  Log(u"%s Failed with code 0x%x", szStep, hr);
  return TRUE;
}

HRESULT KVFxRec::AddVideoRenderer() {
  HRESULT hr = S_OK;
  switch (m_nRendererType) {
    case 1:
      __Failed(hr = AddFilterByCLSID(m_pGraph, CLSID_VideoMixingRenderer9, FN_VIDEO_RENDERER), u"Add VMR9");
      return hr;
    case 2:
      __Failed(hr = AddFilterByCLSID(m_pGraph, CLSID_VideoRenderer, FN_VIDEO_RENDERER), u"Add VideoRenderer");
      return hr;
    case 3:
      if (__Failed(hr = AddFilterByCLSID(m_pGraph, CLSID_EnhancedVideoRenderer, FN_VIDEO_RENDERER), u"Add EVR"))
        return hr;
      __Failed(hr = AddFilterByCLSID(m_pGraph, CLSID_KVEVRWindow, FN_KVEVR_WINDOW), u"Add KVEVR");
      return hr;
    default:
      __Failed(hr = AddFilterByCLSID(m_pGraph, CLSID_VideoMixingRenderer, FN_VIDEO_RENDERER), u"Add VMR7");
      return hr;
  }
}

HRESULT KVFxRec::ConnectToVideoRenderer(LPCWSTR szSourceName, LPCWSTR szPinName) {
  return __ConnectToVideoRenderer(szSourceName, szPinName, GUID_NULL, FALSE);
}

HRESULT KVFxRec::ConnectToVideoRendererByType(LPCWSTR szSourceName, REFGUID majortype) {
  return __ConnectToVideoRenderer(szSourceName, nullptr, majortype, TRUE);
}

// Direct connections only: a step either connects without inserted filters or the next
// converter is tried. Once the source is connected, a later failure is the answer.
HRESULT KVFxRec::__ConnectToVideoRenderer(LPCWSTR szSourceName, LPCWSTR szPinName, REFGUID majortype,
                                          BOOL bByType) {
  auto connectSource = [&](LPCWSTR szTo) {
    return bByType ? ConnectFilters(m_pGraph, szSourceName, majortype, szTo, GUID_NULL, TRUE, nullptr)
                   : ConnectFilterPins(m_pGraph, szSourceName, szPinName, szTo, GUID_NULL, TRUE, nullptr);
  };
  auto connectConverter = [&]() {
    HRESULT hr = ConnectFilters(m_pGraph, FN_COLOR_CONVERTER, GUID_NULL, FN_VIDEO_RENDERER, GUID_NULL, TRUE,
                                nullptr);
    __Failed(hr, u"Connect Color Space Converter and video renderer");
    return hr;
  };

  HRESULT hr = connectSource(FN_VIDEO_RENDERER);
  if (SUCCEEDED(hr)) return hr;
  Log(u"Connect %s and video renderer failed with 0x%x, try Color Space Converter first", szSourceName, hr);

  hr = AddFilterByCLSID(m_pGraph, CLSID_Colour, FN_COLOR_CONVERTER);
  if (FAILED(hr)) {
    Log(u"Add Color Space Converter failed with 0x%x", hr);
  } else {
    hr = connectSource(FN_COLOR_CONVERTER);
    if (SUCCEEDED(hr)) return connectConverter();
    Log(u"Connect %s and Color Space Converter also failed with 0x%x", szSourceName, hr);
    RemoveFilterByName(m_pGraph, FN_COLOR_CONVERTER);
  }

  Log(u"Color Space Converter also failed, try Korvane Video Regulator then");
  hr = AddFilterByCLSID(m_pGraph, CLSID_KVVideoRegulator, FN_VIDEO_REGULATOR);
  if (FAILED(hr)) {
    Log(u"Add Korvane Video Regulator failed with 0x%x", hr);
  } else if (FAILED(hr = connectSource(FN_VIDEO_REGULATOR))) {
    Log(u"Connect %s and Korvane Video Regulator also failed with 0x%x", szSourceName, hr);
    RemoveFilterByName(m_pGraph, FN_VIDEO_REGULATOR);
  } else {
    hr = ConnectFilters(m_pGraph, FN_VIDEO_REGULATOR, GUID_NULL, FN_VIDEO_RENDERER, GUID_NULL, TRUE, nullptr);
    if (SUCCEEDED(hr)) return hr;
    if (bByType) {
      __Failed(hr, u"Connect Korvane Video Regulator and video renderer");
      return hr;
    }
    Log(u"Connect Korvane Video Regulator and video renderer failed with 0x%x", hr);
    if (__Failed(hr = AddFilterByCLSID(m_pGraph, CLSID_Colour, FN_COLOR_CONVERTER), u"Add Color Space Converter"))
      return hr;
    hr = ConnectFilters(m_pGraph, FN_VIDEO_REGULATOR, GUID_NULL, FN_COLOR_CONVERTER, GUID_NULL, TRUE, nullptr);
    if (__Failed(hr, u"Connect Korvane Video Regulator and Color Space Converter")) return hr;
    return connectConverter();
  }

  Log(u"Even Korvane Video Regulator failed, try AVI Decompressor");
  if (__Failed(hr = AddFilterByCLSID(m_pGraph, CLSID_AVIDec, FN_AVI_DECOMPRESSOR), u"Add AVI Decompressor"))
    return hr;
  if (__Failed(hr = connectSource(FN_AVI_DECOMPRESSOR), u"Connect Front end Filter and AVI Decompressor"))
    return hr;
  hr = ConnectFilters(m_pGraph, FN_AVI_DECOMPRESSOR, GUID_NULL, FN_VIDEO_RENDERER, GUID_NULL, TRUE, nullptr);
  __Failed(hr, u"Connect AVI Decompressor and video renderer");
  return hr;
}

HRESULT KVFxRec::ConfigVideoRenderer() {
  Log(u"ConfigVideoRenderer HWND(%x), left = %d, top = %d, width = %d, height = %d",
      static_cast<unsigned>(reinterpret_cast<UINT_PTR>(m_hVideoWnd)), m_nVideoLeft, m_nVideoTop, m_nVideoWidth,
      m_nVideoHeight);
  IVideoWindow* pVideoWindow = nullptr;
  if (SUCCEEDED(m_pGraph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&pVideoWindow)))) {
    pVideoWindow->put_AutoShow(0);
    if (m_hVideoWnd && IsWindow(m_hVideoWnd)) {
      pVideoWindow->put_Owner(reinterpret_cast<OAHWND>(m_hVideoWnd));
      pVideoWindow->put_MessageDrain(reinterpret_cast<OAHWND>(m_hVideoWnd));
      pVideoWindow->put_WindowStyle(static_cast<LONG>(WS_CHILD));
    }
    if (m_nVideoLeft >= 0) pVideoWindow->put_Left(m_nVideoLeft);
    if (m_nVideoTop >= 0) pVideoWindow->put_Top(m_nVideoTop);
    if (m_nVideoWidth >= 0) pVideoWindow->put_Width(m_nVideoWidth);
    if (m_nVideoHeight >= 0) pVideoWindow->put_Height(m_nVideoHeight);
    pVideoWindow->put_Visible(-1);
    pVideoWindow->Release();
  }

  IBasicVideo* pBasicVideo = nullptr;
  HRESULT hr = m_pGraph->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&pBasicVideo));
  if (FAILED(hr)) return hr;
  if (m_nSourceWidth >= 0 && m_nSourceHeight >= 0) {
    hr = pBasicVideo->SetSourcePosition(m_nSourceLeft, m_nSourceTop, m_nSourceWidth, m_nSourceHeight);
    Log(u"ConfigVideoRenderer, SetSourcePosition with left = %d, top = %d, width = %d, height = %d, got 0x%x",
        m_nSourceLeft, m_nSourceTop, m_nSourceWidth, m_nSourceHeight, hr);
  }
  if (m_nDestinationWidth >= 0 && m_nDestinationHeight >= 0) {
    hr = pBasicVideo->SetDestinationPosition(m_nDestinationLeft, m_nDestinationTop, m_nDestinationWidth,
                                             m_nDestinationHeight);
    Log(u"ConfigVideoRenderer, SetDestinationPosition with left = %d, top = %d, width = %d, height = %d, got "
        u"0x%x",
        m_nDestinationLeft, m_nDestinationTop, m_nDestinationWidth, m_nDestinationHeight, hr);
  }
  pBasicVideo->Release();
  return hr;
}
