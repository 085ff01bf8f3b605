#include "KVWebCameraSource/KVGraphHelpers.h"

#include <cwctype>
#include <string>

#include "platform/base/base.h"
#include "platform/com/com_ptr.h"
#include "platform/com/moniker.h"
#include "platform/dshow/formats.h"
#include "platform/kernel/kernel.h"
#include "platform/shell/shell.h"

HRESULT CreateCaptureGraph(ICaptureGraphBuilder2** ppBuilder, IGraphBuilder** ppGraph) {
  if (!ppBuilder || !ppGraph || *ppBuilder || *ppGraph) return E_POINTER;
  HRESULT hr =
      CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                       IID_ICaptureGraphBuilder2, reinterpret_cast<void**>(ppBuilder));
  if (FAILED(hr)) return hr;
  hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                        IID_IGraphBuilder, reinterpret_cast<void**>(ppGraph));
  if (FAILED(hr)) return hr;
  return (*ppBuilder)->SetFiltergraph(*ppGraph);
}

HRESULT AddFilterToGraph(IGraphBuilder* pGraph, const CLSID* pClsid, LPCWSTR szName, IBaseFilter** ppFilter) {
  if (!pGraph || !ppFilter || !pClsid) return E_POINTER;
  *ppFilter = nullptr;
  IBaseFilter* pFilter = nullptr;
  HRESULT hr = CoCreateInstance(*pClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&pFilter));
  if (FAILED(hr)) return hr;
  hr = pGraph->AddFilter(pFilter, szName);
  if (FAILED(hr)) {
    pFilter->Release();
    return hr;
  }
  *ppFilter = pFilter;
  return hr;
}

IPin* GetPin(IBaseFilter* pFilter, PIN_DIRECTION dir) {
  if (!pFilter) return nullptr;
  CComPtr<IEnumPins> pEnum;
  if (FAILED(pFilter->EnumPins(&pEnum)) || !pEnum) return nullptr;
  IPin* pPin = nullptr;
  while (pEnum->Next(1, &pPin, nullptr) == S_OK) {
    PIN_DIRECTION found;
    bool bMatch = pPin && SUCCEEDED(pPin->QueryDirection(&found)) && found == dir;
    IPin* pBorrowed = pPin;
    if (pPin) pPin->Release();
    if (bMatch) return pBorrowed;
  }
  return nullptr;
}

IPin* GetLastOutputPin(IBaseFilter* pFilter) {
  if (!pFilter) return nullptr;
  CComPtr<IEnumPins> pEnum;
  if (FAILED(pFilter->EnumPins(&pEnum)) || !pEnum) return nullptr;
  IPin* pLast = nullptr;
  IPin* pPin = nullptr;
  while (pEnum->Next(1, &pPin, nullptr) == S_OK) {
    PIN_DIRECTION found;
    if (pPin && SUCCEEDED(pPin->QueryDirection(&found)) && found == PINDIR_OUTPUT) pLast = pPin;
    if (pPin) pPin->Release();
  }
  return pLast;
}

void RemoveDownstream(IGraphBuilder* pGraph, IBaseFilter* pFilter) {
  if (!pGraph || !pFilter) return;
  CComPtr<IEnumPins> pEnum;
  if (FAILED(pFilter->EnumPins(&pEnum)) || !pEnum) return;
  pEnum->Reset();
  IPin* pPin = nullptr;
  while (pEnum->Next(1, &pPin, nullptr) == S_OK) {
    if (!pPin) continue;
    IPin* pPeer = nullptr;
    if (SUCCEEDED(pPin->ConnectedTo(&pPeer)) && pPeer) {
      PIN_INFO info = {};
      if (FAILED(pPeer->QueryPinInfo(&info))) {
        pPeer->Release();
        pPin->Release();
        return;
      }
      if (info.dir == PINDIR_INPUT) {
        RemoveDownstream(pGraph, info.pFilter);
        pGraph->Disconnect(pPeer);
        pGraph->Disconnect(pPin);
        pGraph->RemoveFilter(info.pFilter);
      }
      if (info.pFilter) info.pFilter->Release();
      pPeer->Release();
    }
    pPin->Release();
  }
}

HRESULT EmptyGraph(IGraphBuilder* pGraph) {
  if (!pGraph) return E_POINTER;
  CComPtr<IMediaControl> pControl;
  if (FAILED(pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pControl)))) return E_FAIL;
  OAFilterState state = State_Running;
  if (FAILED(pControl->GetState(100, &state)) || state != State_Stopped) return E_FAIL;
  CComPtr<IEnumFilters> pEnum;
  if (FAILED(pGraph->EnumFilters(&pEnum)) || !pEnum) return E_FAIL;
  pEnum->Reset();
  IBaseFilter* filters[100];
  int nCount = 0;
  IBaseFilter* pFilter = nullptr;
  while (nCount < 100 && pEnum->Next(1, &pFilter, nullptr) == S_OK) {
    if (pFilter) filters[nCount++] = pFilter;
  }
  pEnum.Release();
  for (int i = 0; i < nCount; ++i) {
    pGraph->RemoveFilter(filters[i]);
    filters[i]->Release();
  }
  return S_OK;
}

namespace {

// The named text of a device's property bag; empty when it is missing.
std::u16string ReadDeviceText(IMoniker* pMoniker, LPCWSTR szName) {
  CComPtr<IPropertyBag> pBag;
  if (FAILED(pMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&pBag))) ||
      !pBag) {
    return {};
  }
  VARIANT var;
  VariantInit(&var);
  std::u16string text;
  if (SUCCEEDED(pBag->Read(szName, &var, nullptr)) && var.vt == VT_BSTR && var.bstrVal) text = var.bstrVal;
  VariantClear(&var);
  return text;
}

// Four characters each, neither terminated; case is ignored.
bool SamePid(const WCHAR* a, const WCHAR* b) {
  for (int i = 0; i < 4; ++i) {
    WCHAR x = a[i] >= u'A' && a[i] <= u'Z' ? static_cast<WCHAR>(a[i] - u'A' + u'a') : a[i];
    WCHAR y = b[i] >= u'A' && b[i] <= u'Z' ? static_cast<WCHAR>(b[i] - u'A' + u'a') : b[i];
    if (x != y) return false;
  }
  return true;
}

HRESULT FindDevice(const CLSID* pCategory, LPCWSTR szName, const WCHAR* szPid, IBaseFilter** ppFilter) {
  if (!pCategory || !szName || !ppFilter) return E_POINTER;
  CComPtr<ICreateDevEnum> pDevEnum;
  if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                              reinterpret_cast<void**>(&pDevEnum)))) {
    return E_FAIL;
  }
  CComPtr<IEnumMoniker> pEnum;
  if (pDevEnum->CreateClassEnumerator(*pCategory, &pEnum, 0) != S_OK || !pEnum) return E_FAIL;
  *ppFilter = nullptr;
  pEnum->Reset();
  HRESULT hr = E_FAIL;
  IMoniker* pMoniker = nullptr;
  while (!*ppFilter && pEnum->Next(1, &pMoniker, nullptr) == S_OK) {
    if (!pMoniker) continue;
    if (ReadDeviceText(pMoniker, u"FriendlyName") == szName) {
      bool bTake = true;
      if (szPid) {
        WCHAR szFound[4];
        std::u16string path = ReadDeviceText(pMoniker, u"DevicePath");
        bTake = SUCCEEDED(ParseProductId(path.c_str(), szFound)) && SamePid(szFound, szPid);
      }
      if (bTake)
        hr = pMoniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(ppFilter));
    }
    pMoniker->Release();
  }
  return *ppFilter ? hr : E_FAIL;
}

}  // namespace

HRESULT FindVideoDeviceByName(const CLSID* pCategory, LPCWSTR szName, IBaseFilter** ppFilter) {
  return FindDevice(pCategory, szName, nullptr, ppFilter);
}

HRESULT FindVideoDeviceByNameAndPid(const CLSID* pCategory, LPCWSTR szName, const WCHAR* szPid,
                                    IBaseFilter** ppFilter) {
  if (!szPid) return E_POINTER;
  return FindDevice(pCategory, szName, szPid, ppFilter);
}

HRESULT ParseProductId(LPCWSTR szDevicePath, WCHAR* szPid) {
  if (!szDevicePath || !szPid) return E_FAIL;
  std::u16string path = szDevicePath;
  for (auto& c : path) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  size_t at = path.find(u"pid_");
  if (at == std::u16string::npos || path.size() < at + 8) return E_FAIL;
  path.copy(szPid, 4, at + 4);
  return S_OK;
}

HRESULT HasCrossbar(IMoniker* pDevice, BOOL* pbHasCrossbar) {
  if (!pDevice || !pbHasCrossbar) return E_POINTER;
  *pbHasCrossbar = FALSE;
  CComPtr<IGraphBuilder> pGraph;
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&pGraph));
  if (FAILED(hr)) return hr;
  CComPtr<ICaptureGraphBuilder2> pBuilder;
  hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                        IID_ICaptureGraphBuilder2, reinterpret_cast<void**>(&pBuilder));
  if (FAILED(hr)) return hr;
  pBuilder->SetFiltergraph(pGraph);
  CComPtr<IBaseFilter> pFilter;
  if (FAILED(pDevice->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&pFilter))) ||
      !pFilter) {
    return E_FAIL;
  }
  EmptyGraph(pGraph);
  pGraph->AddFilter(pFilter, u"Capture Source");
  CComPtr<IUnknown> pCrossbar;
  hr = pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, pFilter, IID_IAMCrossbar,
                               reinterpret_cast<void**>(&pCrossbar));
  if (SUCCEEDED(hr)) *pbHasCrossbar = TRUE;
  pGraph->RemoveFilter(pFilter);
  return hr;
}

HRESULT HasUsableVideoFormat(IBaseFilter* pDevice) {
  if (!pDevice) return E_POINTER;
  CComPtr<IAMStreamConfig> pConfig;
  HRESULT hr = pDevice->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&pConfig));
  if (FAILED(hr)) {
    IPin* pPin = GetPin(pDevice, PINDIR_OUTPUT);
    if (!pPin) return E_FAIL;
    hr = pPin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&pConfig));
    if (FAILED(hr)) return hr;
  }
  int nCount = 0;
  int nSize = 0;
  hr = pConfig->GetNumberOfCapabilities(&nCount, &nSize);
  if (FAILED(hr)) return hr;
  // The caps record is never shorter than the video one, whatever the device reports.
  std::u16string caps(static_cast<size_t>(nSize > 128 ? nSize : 128) / 2 + 1, u'\0');
  for (int i = 0; i < nCount; ++i) {
    AM_MEDIA_TYPE* pmt = nullptr;
    if (FAILED(pConfig->GetStreamCaps(i, &pmt, reinterpret_cast<BYTE*>(caps.data()))) || !pmt) continue;
    bool bUsable = pmt->subtype == MEDIASUBTYPE_RGB24 || pmt->subtype == MEDIASUBTYPE_RGB32 ||
                   pmt->subtype == MEDIASUBTYPE_YUY2;
    DeleteMediaType(pmt);
    if (bUsable) return S_OK;
  }
  return E_FAIL;
}

bool GetTempFileInTempDir(LPCWSTR szPrefix, UINT uUnique, WCHAR* szOut) {
  WCHAR szTemp[MAX_PATH];
  if (!szOut || GetTempPathW(MAX_PATH, szTemp) == 0) return false;
  return GetTempFileNameW(szTemp, szPrefix, uUnique, szOut) != 0;
}

void GetModuleFolder(HMODULE hModule, WCHAR* szBuffer, int nSize) {
  if (!szBuffer || nSize <= 0) return;
  WCHAR szPath[MAX_PATH] = {};
  GetModuleFileNameW(hModule, szPath, MAX_PATH);
  // Native paths have no drive: the folder is everything up to the last separator.
  WCHAR* szName = PathFindFileNameW(szPath);
  *szName = 0;
  lstrcpynW(szBuffer, szPath, nSize);
}

void GetFileNameOfPath(LPCWSTR szPath, WCHAR* szBuffer, int nSize) {
  if (!szBuffer || nSize <= 0) return;
  lstrcpynW(szBuffer, szPath ? PathFindFileNameW(szPath) : u"", nSize);
}
