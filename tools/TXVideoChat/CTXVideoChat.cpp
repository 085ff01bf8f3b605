#include "tools/TXVideoChat/CTXVideoChat.h"

#include "platform/com/moniker.h"
#include "platform/dshow/formats.h"
#include "platform/gdi/gdiplus.h"
#include "platform/kernel/kernel.h"
#include "platform/shell/shell.h"

namespace {

std::u16string FriendlyName(IMoniker* pMoniker) {
  CComPtr<IPropertyBag> pBag;
  if (FAILED(pMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&pBag))) ||
      !pBag) {
    return {};
  }
  VARIANT var;
  VariantInit(&var);
  std::u16string name;
  if (SUCCEEDED(pBag->Read(u"FriendlyName", &var, nullptr)) && var.vt == VT_BSTR && var.bstrVal)
    name = var.bstrVal;
  VariantClear(&var);
  return name;
}

bool EncoderForPath(LPCWSTR szPath, CLSID* pClsid) {
  static const struct {
    const char16_t* szExtension;
    const char16_t* szMime;
  } kTypes[] = {{u".bmp", u"image/bmp"}, {u".jpg", u"image/jpeg"}, {u".png", u"image/png"}};
  LPCWSTR szExtension = PathFindExtensionW(szPath);
  const char16_t* szMime = nullptr;
  for (const auto& t : kTypes) {
    if (lstrcmpiW(szExtension, t.szExtension) == 0) szMime = t.szMime;
  }
  if (!szMime) return false;
  UINT nCount = 0;
  UINT nSize = 0;
  Gdiplus::GetImageEncodersSize(&nCount, &nSize);
  std::vector<BYTE> buffer(nSize);
  auto* pCodecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
  if (nSize == 0 || Gdiplus::GetImageEncoders(nCount, nSize, pCodecs) != Gdiplus::Ok) return false;
  for (UINT i = 0; i < nCount; ++i) {
    if (lstrcmpW(pCodecs[i].MimeType, szMime) == 0) {
      *pClsid = pCodecs[i].Clsid;
      return true;
    }
  }
  return false;
}

}  // namespace

CTXVideoChat::CTXVideoChat() : m_pRenderer(nullptr), m_bComInit(FALSE) {
  m_bComInit = SUCCEEDED(CoInitialize(nullptr));
}

CTXVideoChat::~CTXVideoChat() {
  Stop();
  if (m_pRenderer) m_pRenderer->Release();
  m_pCamera.Release();
  m_pGraph.Release();
  if (m_bComInit) CoUninitialize();
}

HRESULT CTXVideoChat::ListCameras(std::vector<std::u16string>* pNames) {
  pNames->clear();
  CComPtr<ICreateDevEnum> pDevEnum;
  HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(&pDevEnum));
  if (FAILED(hr)) return hr;
  CComPtr<IEnumMoniker> pEnum;
  hr = pDevEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &pEnum, 0);
  if (hr != S_OK) return hr;
  IMoniker* pMoniker = nullptr;
  while (pEnum->Next(1, &pMoniker, nullptr) == S_OK) {
    pNames->push_back(FriendlyName(pMoniker));
    pMoniker->Release();
  }
  return S_OK;
}

HRESULT CTXVideoChat::OpenCamera(LPCWSTR szName) {
  CComPtr<ICreateDevEnum> pDevEnum;
  HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(&pDevEnum));
  if (FAILED(hr)) return hr;
  CComPtr<IEnumMoniker> pEnum;
  if (pDevEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &pEnum, 0) != S_OK) return E_FAIL;
  hr = E_FAIL;
  IMoniker* pMoniker = nullptr;
  while (!m_pCamera && pEnum->Next(1, &pMoniker, nullptr) == S_OK) {
    if (FriendlyName(pMoniker) == szName) {
      hr = pMoniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&m_pCamera));
    }
    pMoniker->Release();
  }
  if (!m_pCamera) return FAILED(hr) ? hr : E_FAIL;
  hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                        reinterpret_cast<void**>(&m_pGraph));
  if (FAILED(hr)) return hr;
  hr = m_pGraph->AddFilter(m_pCamera, szName);
  if (FAILED(hr)) return hr;
  HRESULT hrRenderer = S_OK;
  m_pRenderer = new CChatRenderer(&hrRenderer);
  m_pRenderer->AddRef();
  if (FAILED(hrRenderer)) return hrRenderer;
  return m_pGraph->AddFilter(m_pRenderer, u"Chat window");
}

IPin* CTXVideoChat::__OutputPin() {
  CComPtr<IEnumPins> pEnum;
  if (!m_pCamera || FAILED(m_pCamera->EnumPins(&pEnum))) return nullptr;
  IPin* pPin = nullptr;
  while (pEnum->Next(1, &pPin, nullptr) == S_OK) {
    PIN_DIRECTION dir;
    if (SUCCEEDED(pPin->QueryDirection(&dir)) && dir == PINDIR_OUTPUT) return pPin;
    pPin->Release();
  }
  return nullptr;
}

HRESULT CTXVideoChat::Negotiate(LONG nWidth, LONG nHeight) {
  CComPtr<IPin> pPin;
  pPin.Attach(__OutputPin());
  if (!pPin) return E_FAIL;
  CComPtr<IAMStreamConfig> pConfig;
  HRESULT hr = pPin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&pConfig));
  if (FAILED(hr)) return hr;
  int nCount = 0;
  int nSize = 0;
  hr = pConfig->GetNumberOfCapabilities(&nCount, &nSize);
  if (FAILED(hr)) return hr;
  std::vector<BYTE> caps(static_cast<size_t>(nSize > 128 ? nSize : 128));
  for (int i = 0; i < nCount; ++i) {
    AM_MEDIA_TYPE* pmt = nullptr;
    if (FAILED(pConfig->GetStreamCaps(i, &pmt, caps.data())) || !pmt) continue;
    bool bMatch = false;
    if (pmt->subtype == MEDIASUBTYPE_RGB24 && pmt->formattype == FORMAT_VideoInfo && pmt->pbFormat) {
      const auto* pvih = reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat);
      bMatch = (nWidth == 0 && nHeight == 0) ||
               (pvih->bmiHeader.biWidth == nWidth && pvih->bmiHeader.biHeight == nHeight);
    }
    if (bMatch) {
      hr = pConfig->SetFormat(pmt);
      // The connection asks for the same type, whatever the pin lists first.
      if (SUCCEEDED(hr)) m_Format = *pmt;
      DeleteMediaType(pmt);
      return hr;
    }
    DeleteMediaType(pmt);
  }
  return VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT CTXVideoChat::Connect() {
  CComPtr<IPin> pOut;
  pOut.Attach(__OutputPin());
  if (!pOut || !m_pRenderer) return E_FAIL;
  return m_pGraph->ConnectDirect(pOut, m_pRenderer->InputPin(), m_Format.IsValid() ? &m_Format : nullptr);
}

HRESULT CTXVideoChat::Run() {
  CComPtr<IMediaControl> pControl;
  HRESULT hr = m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pControl));
  return FAILED(hr) ? hr : pControl->Run();
}

LONG CTXVideoChat::WaitForEnd(DWORD ms) {
  CComPtr<IMediaEvent> pEvents;
  if (FAILED(m_pGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&pEvents)))) return 0;
  LONG nCode = 0;
  return SUCCEEDED(pEvents->WaitForCompletion(static_cast<LONG>(ms), &nCode)) ? nCode : 0;
}

HRESULT CTXVideoChat::Stop() {
  if (!m_pGraph) return S_FALSE;
  CComPtr<IMediaControl> pControl;
  if (FAILED(m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pControl)))) return E_FAIL;
  return pControl->Stop();
}

HRESULT CTXVideoChat::SaveFrame(LONG nFrame, LPCWSTR szPath) {
  TXChatFrame frame;
  if (!m_pRenderer || !m_pRenderer->GetKeptFrame(nFrame, &frame)) return E_FAIL;
  LONG nWidth = 0;
  LONG nHeight = 0;
  WORD nBits = 0;
  m_pRenderer->GetFormat(&nWidth, &nHeight, &nBits);
  INT nStride = static_cast<INT>((nWidth * 3 + 3) & ~3);
  if (nWidth <= 0 || nHeight <= 0 || frame.pixels.size() < static_cast<size_t>(nStride) * nHeight)
    return E_FAIL;
  CLSID clsid;
  if (!EncoderForPath(szPath, &clsid)) return E_INVALIDARG;
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&token, &input, nullptr);
  HRESULT hr;
  {
    // The rows come bottom-up: the picture starts at the last one.
    Gdiplus::Bitmap picture(static_cast<INT>(nWidth), static_cast<INT>(nHeight), -nStride,
                            Gdiplus::PixelFormat24bppRGB,
                            frame.pixels.data() + static_cast<size_t>(nStride) * (nHeight - 1));
    hr = picture.Save(szPath, &clsid) == Gdiplus::Ok ? S_OK : E_FAIL;
  }
  Gdiplus::GdiplusShutdown(token);
  return hr;
}
