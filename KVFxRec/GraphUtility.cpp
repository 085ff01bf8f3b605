#include "KVFxRec/GraphUtility.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/format.h"
#include "platform/com/com_ptr.h"
#include "platform/kernel/process.h"

namespace {

// The running object table of this process: graphs registered for inspection, each kept alive
// while registered.
struct RotEntry {
  std::u16string strName;
  IUnknown* pObject;
};

std::mutex& RotLock() {
  static std::mutex lock;
  return lock;
}

std::map<DWORD, RotEntry>& RotTable() {
  static auto* table = new std::map<DWORD, RotEntry>;
  return *table;
}

HRESULT FindNamedFilter(IGraphBuilder* pGraph, LPCWSTR wszName, IBaseFilter** ppFilter) {
  if (!pGraph || !wszName) return E_FAIL;
  return pGraph->FindFilterByName(wszName, ppFilter);
}

// The first pin of the direction with that name; a null name takes the first of the direction.
HRESULT FindPinByName(IBaseFilter* pFilter, PIN_DIRECTION dir, LPCWSTR wszPinName, BOOL bFreeOnly,
                      IPin** ppPin) {
  if (!wszPinName) return FindPin(pFilter, dir, GUID_NULL, ppPin, bFreeOnly);
  CComPtr<IEnumPins> pEnum;
  if (FAILED(pFilter->EnumPins(&pEnum)) || !pEnum) return E_FAIL;
  CComPtr<IPin> pPin;
  while (pEnum->Next(1, &pPin, nullptr) == S_OK) {
    PIN_INFO info{};
    if (SUCCEEDED(pPin->QueryPinInfo(&info))) {
      if (info.pFilter) info.pFilter->Release();
      CComPtr<IPin> pConnected;
      const bool bTaken = bFreeOnly && SUCCEEDED(pPin->ConnectedTo(&pConnected)) && pConnected;
      if (info.dir == dir && !bTaken && std::u16string_view(info.achName) == wszPinName) {
        *ppPin = pPin.Detach();
        return S_OK;
      }
    }
    pPin.Release();
  }
  return E_FAIL;
}

HRESULT ConnectPins(IGraphBuilder* pGraph, IPin* pOut, IPin* pIn, BOOL bDirect, const AM_MEDIA_TYPE* pmt) {
  return bDirect ? pGraph->ConnectDirect(pOut, pIn, pmt) : pGraph->Connect(pOut, pIn);
}

}  // namespace

HRESULT ClearGraph(IGraphBuilder* pGraph) {
  if (!pGraph) return E_POINTER;
  CComQIPtr<IMediaControl> pControl(pGraph);
  if (!pControl) return E_FAIL;
  OAFilterState state = State_Running;
  if (FAILED(pControl->GetState(100, &state)) || state != State_Stopped) return E_FAIL;
  CComPtr<IEnumFilters> pEnum;
  if (FAILED(pGraph->EnumFilters(&pEnum)) || !pEnum) return E_FAIL;
  std::vector<IBaseFilter*> filters;
  IBaseFilter* pFilter = nullptr;
  while (filters.size() < 100 && pEnum->Next(1, &pFilter, nullptr) == S_OK) filters.push_back(pFilter);
  for (IBaseFilter* f : filters) {
    pGraph->RemoveFilter(f);
    f->Release();
  }
  return S_OK;
}

HRESULT AddFilterByCLSID(IGraphBuilder* pGraph, REFCLSID clsid, LPCWSTR wszName) {
  if (!pGraph || !wszName) return E_FAIL;
  CComPtr<IBaseFilter> pFilter;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void**>(&pFilter))) ||
      !pFilter)
    return E_FAIL;
  return pGraph->AddFilter(pFilter, wszName);
}

HRESULT RemoveFilterByName(IGraphBuilder* pGraph, LPCWSTR wszName) {
  if (!pGraph || !wszName) return E_FAIL;
  CComPtr<IBaseFilter> pFilter;
  if (FAILED(pGraph->FindFilterByName(wszName, &pFilter)) || !pFilter) return E_FAIL;
  return pGraph->RemoveFilter(pFilter);
}

HRESULT FindFilterInterface(IGraphBuilder* pGraph, LPCWSTR wszName, REFIID riid, void** ppv) {
  if (!pGraph || !wszName || !ppv) return E_FAIL;
  CComPtr<IBaseFilter> pFilter;
  HRESULT hr = pGraph->FindFilterByName(wszName, &pFilter);
  if (FAILED(hr)) return hr;
  if (riid == IID_IBaseFilter) {
    *ppv = pFilter.Detach();
    return S_OK;
  }
  return pFilter->QueryInterface(riid, ppv);
}

HRESULT FindFilterPinByName(IGraphBuilder* pGraph, LPCWSTR wszFilterName, LPCWSTR wszPinName, IPin** ppPin) {
  if (!pGraph || !wszFilterName || !ppPin) return E_FAIL;
  CComPtr<IBaseFilter> pFilter;
  HRESULT hr = pGraph->FindFilterByName(wszFilterName, &pFilter);
  if (FAILED(hr)) return hr;
  return pFilter->FindPin(wszPinName, ppPin);
}

HRESULT GetGraphState(IGraphBuilder* pGraph, LONG msTimeout, OAFilterState* pState) {
  if (!pGraph || !pState) return E_FAIL;
  CComQIPtr<IMediaControl> pControl(pGraph);
  if (!pControl) return E_NOINTERFACE;
  return pControl->GetState(msTimeout, pState);
}

HRESULT RunGraph(IGraphBuilder* pGraph) {
  if (!pGraph) return E_FAIL;
  CComPtr<IMediaControl> pControl;
  HRESULT hr = pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pControl));
  if (FAILED(hr)) return hr;
  hr = pControl->Run();
  if (hr == S_FALSE) {
    OAFilterState state = State_Stopped;
    if (FAILED(pControl->GetState(1000, &state)) || state != State_Running) return E_FAIL;
  }
  return hr;
}

HRESULT PauseGraph(IGraphBuilder* pGraph) {
  if (!pGraph) return E_FAIL;
  CComPtr<IMediaControl> pControl;
  HRESULT hr = pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pControl));
  if (FAILED(hr)) return hr;
  hr = pControl->Pause();
  if (hr == S_FALSE) {
    OAFilterState state = State_Stopped;
    return pControl->GetState(1000, &state);
  }
  return hr;
}

HRESULT StopGraph(IGraphBuilder* pGraph) {
  if (!pGraph) return E_FAIL;
  CComPtr<IMediaControl> pControl;
  HRESULT hr = pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pControl));
  if (FAILED(hr)) return hr;
  return pControl->Stop();
}

HRESULT AddGraphToRot(IUnknown* pUnkGraph, DWORD* pdwRegister) {
  if (!pUnkGraph || !pdwRegister) return E_POINTER;
  static DWORD s_dwNext = 0;
  const auto address = static_cast<DWORD>(reinterpret_cast<uintptr_t>(pUnkGraph));
  std::u16string strName =
      u"!" + tx::FormatWide(u"FilterGraph %08x pid %08x", address, GetCurrentProcessId());
  std::lock_guard<std::mutex> lock(RotLock());
  const DWORD dwCookie = ++s_dwNext;
  pUnkGraph->AddRef();
  RotTable()[dwCookie] = RotEntry{std::move(strName), pUnkGraph};
  *pdwRegister = dwCookie;
  return S_OK;
}

void RemoveGraphFromRot(DWORD dwRegister) {
  IUnknown* pObject = nullptr;
  {
    std::lock_guard<std::mutex> lock(RotLock());
    auto it = RotTable().find(dwRegister);
    if (it == RotTable().end()) return;
    pObject = it->second.pObject;
    RotTable().erase(it);
  }
  pObject->Release();
}

HRESULT FindPin(IBaseFilter* pFilter, PIN_DIRECTION dir, REFGUID majortype, IPin** ppPin, BOOL bFreeOnly) {
  if (!pFilter || !ppPin) return E_FAIL;
  *ppPin = nullptr;
  CComPtr<IEnumPins> pEnum;
  if (FAILED(pFilter->EnumPins(&pEnum)) || !pEnum) return E_FAIL;
  CComPtr<IPin> pPin;
  while (pEnum->Next(1, &pPin, nullptr) == S_OK) {
    PIN_DIRECTION pinDir;
    bool bMatch = SUCCEEDED(pPin->QueryDirection(&pinDir)) && pinDir == dir;
    if (bMatch && bFreeOnly) {
      CComPtr<IPin> pConnected;
      if (SUCCEEDED(pPin->ConnectedTo(&pConnected)) && pConnected) bMatch = false;
    }
    if (bMatch && majortype != GUID_NULL) {
      // Decided by the first type the pin lists.
      bMatch = false;
      CComPtr<IEnumMediaTypes> pTypes;
      AM_MEDIA_TYPE* pmt = nullptr;
      if (SUCCEEDED(pPin->EnumMediaTypes(&pTypes)) && pTypes && pTypes->Next(1, &pmt, nullptr) == S_OK &&
          pmt) {
        bMatch = pmt->majortype == majortype;
        DeleteMediaType(pmt);
      }
    }
    if (bMatch) {
      *ppPin = pPin.Detach();
      return S_OK;
    }
    pPin.Release();
  }
  return E_FAIL;
}

HRESULT FindFilterPin(IGraphBuilder* pGraph, LPCWSTR wszFilterName, PIN_DIRECTION dir, REFGUID majortype,
                      IPin** ppPin, BOOL bFreeOnly) {
  CComPtr<IBaseFilter> pFilter;
  if (FAILED(FindNamedFilter(pGraph, wszFilterName, &pFilter)) || !pFilter) return E_FAIL;
  return FindPin(pFilter, dir, majortype, ppPin, bFreeOnly);
}

HRESULT ConnectFilters(IGraphBuilder* pGraph, LPCWSTR wszFrom, REFGUID fromMajortype, LPCWSTR wszTo,
                       REFGUID toMajortype, BOOL bDirect, const AM_MEDIA_TYPE* pmt) {
  CComPtr<IPin> pOut, pIn;
  if (FAILED(FindFilterPin(pGraph, wszFrom, PINDIR_OUTPUT, fromMajortype, &pOut)) ||
      FAILED(FindFilterPin(pGraph, wszTo, PINDIR_INPUT, toMajortype, &pIn)))
    return E_FAIL;
  return ConnectPins(pGraph, pOut, pIn, bDirect, pmt);
}

HRESULT ConnectFilterPins(IGraphBuilder* pGraph, LPCWSTR wszFrom, LPCWSTR wszFromPin, LPCWSTR wszTo,
                          REFGUID toMajortype, BOOL bDirect, const AM_MEDIA_TYPE* pmt) {
  if (!pGraph || !wszFrom || !wszTo) return E_FAIL;
  CComPtr<IPin> pOut, pIn;
  if (wszFromPin) {
    if (FAILED(FindFilterPinByName(pGraph, wszFrom, wszFromPin, &pOut)) || !pOut) return E_FAIL;
  } else if (FAILED(FindFilterPin(pGraph, wszFrom, PINDIR_OUTPUT, GUID_NULL, &pOut))) {
    return E_FAIL;
  }
  if (FAILED(FindFilterPin(pGraph, wszTo, PINDIR_INPUT, toMajortype, &pIn))) return E_FAIL;
  return ConnectPins(pGraph, pOut, pIn, bDirect, pmt);
}

HRESULT ConnectFilterPinsByName(IGraphBuilder* pGraph, LPCWSTR wszFrom, LPCWSTR wszFromPin, LPCWSTR wszTo,
                                LPCWSTR wszToPin, BOOL bDirect, const AM_MEDIA_TYPE* pmt, BOOL bFreeOnly) {
  CComPtr<IBaseFilter> pFrom, pTo;
  if (FAILED(FindNamedFilter(pGraph, wszFrom, &pFrom)) || !pFrom ||
      FAILED(FindNamedFilter(pGraph, wszTo, &pTo)) || !pTo)
    return E_FAIL;
  CComPtr<IPin> pOut, pIn;
  if (FAILED(FindPinByName(pFrom, PINDIR_OUTPUT, wszFromPin, bFreeOnly, &pOut)) ||
      FAILED(FindPinByName(pTo, PINDIR_INPUT, wszToPin, bFreeOnly, &pIn)))
    return E_FAIL;
  return ConnectPins(pGraph, pOut, pIn, bDirect, pmt);
}

// ---- Windows Media custom profiles

HRESULT ConfigureStream(IWMStreamConfig* pConfig, WORD wStreamNum, LPCWSTR wszStreamName,
                        LPCWSTR wszConnectionName, DWORD dwBitrate, WM_MEDIA_TYPE* pmt) {
  if (!pConfig) return E_POINTER;
  HRESULT hr = pConfig->SetStreamNumber(wStreamNum);
  if (SUCCEEDED(hr)) hr = pConfig->SetStreamName(wszStreamName);
  if (SUCCEEDED(hr)) hr = pConfig->SetConnectionName(wszConnectionName);
  if (SUCCEEDED(hr)) hr = pConfig->SetBitrate(dwBitrate);
  if (SUCCEEDED(hr) && pmt) {
    CComPtr<IWMMediaProps> pProps;
    hr = pConfig->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(&pProps));
    if (SUCCEEDED(hr)) hr = pProps->SetMediaType(pmt);
  }
  return hr;
}

namespace {

// The media type of a codec format, in a buffer that holds its format block too.
HRESULT ReadMediaType(IWMStreamConfig* pConfig, std::vector<BYTE>& buffer) {
  CComPtr<IWMMediaProps> pProps;
  HRESULT hr = pConfig->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(&pProps));
  if (FAILED(hr)) return hr;
  DWORD cb = 0;
  hr = pProps->GetMediaType(nullptr, &cb);
  if (FAILED(hr)) return hr;
  if (cb < sizeof(WM_MEDIA_TYPE)) return E_FAIL;
  buffer.assign(cb, 0);
  return pProps->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data()), &cb);
}

}  // namespace

HRESULT AddAudioStreamConfig(DWORD dwFormatTag, DWORD dwBitrate, DWORD dwSampleRate, DWORD dwChannels,
                             BOOL bPreferSmallBlocks, IWMProfile* pProfile, IWMProfileManager* pManager) {
  if (!pProfile || !pManager) return E_POINTER;
  CComPtr<IWMCodecInfo> pInfo;
  HRESULT hr = pManager->QueryInterface(IID_IWMCodecInfo, reinterpret_cast<void**>(&pInfo));
  if (FAILED(hr)) return hr;
  DWORD cCodecs = 0;
  hr = pInfo->GetCodecInfoCount(WMMEDIATYPE_Audio, &cCodecs);
  if (FAILED(hr)) return hr;

  std::vector<BYTE> best;
  for (DWORD i = 0; i < cCodecs; ++i) {
    DWORD cFormats = 0;
    if (FAILED(pInfo->GetCodecFormatCount(WMMEDIATYPE_Audio, i, &cFormats))) continue;
    for (DWORD j = 0; j < cFormats; ++j) {
      CComPtr<IWMStreamConfig> pFormat;
      std::vector<BYTE> buffer;
      if (FAILED(pInfo->GetCodecFormat(WMMEDIATYPE_Audio, i, j, &pFormat)) ||
          FAILED(ReadMediaType(pFormat, buffer)))
        continue;
      const auto* pmt = reinterpret_cast<const WM_MEDIA_TYPE*>(buffer.data());
      if (pmt->formattype != WMFORMAT_WaveFormatEx || pmt->cbFormat < sizeof(WAVEFORMATEX)) continue;
      const auto* pwfx = reinterpret_cast<const WAVEFORMATEX*>(pmt->pbFormat);
      const int64_t diff = static_cast<int64_t>(pwfx->nAvgBytesPerSec) * 8 - dwBitrate;
      if (diff <= -250 || diff >= 250 || pwfx->nSamplesPerSec != dwSampleRate ||
          pwfx->nChannels != dwChannels || pwfx->wFormatTag != dwFormatTag)
        continue;
      if (!best.empty()) {
        const auto* pBest = reinterpret_cast<const WAVEFORMATEX*>(
            reinterpret_cast<const WM_MEDIA_TYPE*>(best.data())->pbFormat);
        // On equal block alignment the later format wins.
        const bool bBetter = bPreferSmallBlocks ? pwfx->nBlockAlign <= pBest->nBlockAlign
                                                : pwfx->nBlockAlign >= pBest->nBlockAlign;
        if (!bBetter) continue;
      }
      best = std::move(buffer);
    }
  }
  if (best.empty()) return NS_E_AUDIO_CODEC_NOT_INSTALLED;

  auto* pChosen = reinterpret_cast<WM_MEDIA_TYPE*>(best.data());
  const auto* pwfx = reinterpret_cast<const WAVEFORMATEX*>(pChosen->pbFormat);
  WM_MEDIA_TYPE mt = *pChosen;
  mt.majortype = WMMEDIATYPE_Audio;
  mt.subtype = FourccGuid(pwfx->wFormatTag);
  mt.bFixedSizeSamples = TRUE;
  mt.bTemporalCompression = FALSE;
  mt.lSampleSize = pwfx->nBlockAlign;
  mt.formattype = WMFORMAT_WaveFormatEx;
  mt.pUnk = nullptr;
  mt.cbFormat = static_cast<ULONG>(sizeof(WAVEFORMATEX) + pwfx->cbSize);
  if (mt.cbFormat > pChosen->cbFormat) return E_FAIL;

  CComPtr<IWMStreamConfig> pStream;
  hr = pProfile->CreateNewStream(WMMEDIATYPE_Audio, &pStream);
  if (FAILED(hr)) return hr;
  hr = ConfigureStream(pStream, 1, u"Audio Stream", u"Audio", pwfx->nAvgBytesPerSec * 8, &mt);
  if (FAILED(hr)) return hr;
  return pProfile->AddStream(pStream);
}

HRESULT AddVideoStreamConfig(IWMProfile* pProfile, IWMProfileManager* pManager, WORD wStreamNum,
                             DWORD dwFourCC, DWORD dwBitrate, DWORD dwWidth, DWORD dwHeight,
                             DWORD dwFrameRate, DWORD dwQuality, DWORD dwSecPerKey) {
  if (!pProfile || !pManager) return E_POINTER;
  if (dwFrameRate == 0) return E_INVALIDARG;
  CComPtr<IWMCodecInfo> pInfo;
  HRESULT hr = pManager->QueryInterface(IID_IWMCodecInfo, reinterpret_cast<void**>(&pInfo));
  if (FAILED(hr)) return hr;
  DWORD cCodecs = 0;
  hr = pInfo->GetCodecInfoCount(WMMEDIATYPE_Video, &cCodecs);
  if (FAILED(hr)) return hr;

  CComPtr<IWMStreamConfig> pStream;
  std::vector<BYTE> buffer;
  for (DWORD i = 0; i < cCodecs && !pStream; ++i) {
    DWORD cFormats = 0;
    if (FAILED(pInfo->GetCodecFormatCount(WMMEDIATYPE_Video, i, &cFormats))) continue;
    for (DWORD j = 0; j < cFormats; ++j) {
      CComPtr<IWMStreamConfig> pFormat;
      if (FAILED(pInfo->GetCodecFormat(WMMEDIATYPE_Video, i, j, &pFormat)) ||
          FAILED(ReadMediaType(pFormat, buffer)))
        continue;
      const auto* pmt = reinterpret_cast<const WM_MEDIA_TYPE*>(buffer.data());
      if (pmt->formattype == WMFORMAT_VideoInfo && pmt->cbFormat >= sizeof(VIDEOINFOHEADER) &&
          reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat)->bmiHeader.biCompression == dwFourCC) {
        pStream = pFormat;
        break;
      }
    }
  }
  if (!pStream) return NS_E_VIDEO_CODEC_NOT_INSTALLED;

  // The format's own type, changed in its buffer: size, rectangles, rate and frame time.
  auto* pmt = reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data());
  auto* pvih = reinterpret_cast<VIDEOINFOHEADER*>(pmt->pbFormat);
  pvih->rcSource = RECT{0, 0, static_cast<LONG>(dwWidth), static_cast<LONG>(dwHeight)};
  pvih->rcTarget = pvih->rcSource;
  pvih->bmiHeader.biWidth = static_cast<LONG>(dwWidth);
  pvih->bmiHeader.biHeight = static_cast<LONG>(dwHeight);
  pvih->dwBitRate = dwBitrate;
  pvih->AvgTimePerFrame = 10000000 / dwFrameRate;

  CComPtr<IWMVideoMediaProps> pProps;
  hr = pStream->QueryInterface(IID_IWMVideoMediaProps, reinterpret_cast<void**>(&pProps));
  if (FAILED(hr)) return hr;
  hr = pProps->SetQuality(dwQuality);
  if (SUCCEEDED(hr)) hr = pProps->SetMaxKeyFrameSpacing(static_cast<LONGLONG>(dwSecPerKey) * 10000000);
  if (SUCCEEDED(hr)) hr = ConfigureStream(pStream, wStreamNum, u"Video Stream", u"Video", dwBitrate, pmt);
  if (FAILED(hr)) return hr;
  return pProfile->AddStream(pStream);
}

HRESULT AddScriptStreamConfig(IWMProfile* pProfile, WORD wStreamNum, DWORD dwBitrate) {
  if (!pProfile) return E_POINTER;
  CComPtr<IWMStreamConfig> pStream;
  HRESULT hr = pProfile->CreateNewStream(WMMEDIATYPE_Script, &pStream);
  if (FAILED(hr)) return hr;
  WM_MEDIA_TYPE mt{};
  mt.majortype = WMMEDIATYPE_Script;
  mt.subtype = WMSCRIPTTYPE_TwoStrings;
  mt.bFixedSizeSamples = FALSE;
  mt.bTemporalCompression = FALSE;
  mt.lSampleSize = 16;
  mt.formattype = FORMAT_None;
  hr = ConfigureStream(pStream, wStreamNum, u"Script Stream", u"Script", dwBitrate, &mt);
  if (FAILED(hr)) return hr;
  return pProfile->AddStream(pStream);
}

HRESULT AddMutexObject(IWMProfile* pProfile, DWORD dwVideoStreams) {
  if (!pProfile) return E_POINTER;
  CComPtr<IWMMutualExclusion> pMutex;
  HRESULT hr = pProfile->CreateNewMutualExclusion(&pMutex);
  if (FAILED(hr)) return hr;
  hr = pMutex->SetType(CLSID_WMMUTEX_Bitrate);
  for (DWORD i = 0; i < dwVideoStreams && SUCCEEDED(hr); ++i)
    hr = pMutex->AddStream(static_cast<WORD>(i + 2));
  if (FAILED(hr)) return hr;
  return pProfile->AddMutualExclusion(pMutex);
}

HRESULT CreateCustomProfile(const AudioStreamParams* pAudio, const ScriptStreamParams* pScript,
                            DWORD dwVideoStreams, const VideoStreamParams* pVideo, IWMProfile** ppProfile) {
  if (!ppProfile || dwVideoStreams >= 64 || (dwVideoStreams && !pVideo)) return E_INVALIDARG;
  *ppProfile = nullptr;
  CComPtr<IWMProfileManager> pManager;
  HRESULT hr = WMCreateProfileManager(&pManager);
  if (FAILED(hr)) return hr;
  CComPtr<IWMProfile> pProfile;
  hr = pManager->CreateEmptyProfile(WMT_VER_7_0, &pProfile);
  if (FAILED(hr)) return hr;
  hr = pProfile->SetName(u"Custom Profile");
  if (SUCCEEDED(hr) && pAudio)
    hr = AddAudioStreamConfig(pAudio->dwFormatTag, pAudio->dwBitrate, pAudio->dwSampleRate,
                              pAudio->dwChannels, dwVideoStreams > 0, pProfile, pManager);
  for (DWORD i = 0; i < dwVideoStreams && SUCCEEDED(hr); ++i) {
    const VideoStreamParams& vp = pVideo[i];
    hr = AddVideoStreamConfig(pProfile, pManager, static_cast<WORD>(i + 2), vp.dwFourCC, vp.dwBitrate,
                              vp.dwWidth, vp.dwHeight, vp.dwFrameRate, vp.dwQuality, vp.dwSecPerKey);
  }
  if (SUCCEEDED(hr) && dwVideoStreams > 1) hr = AddMutexObject(pProfile, dwVideoStreams);
  if (SUCCEEDED(hr) && pScript)
    hr = AddScriptStreamConfig(pProfile, static_cast<WORD>(dwVideoStreams + 2), pScript->dwBitrate);
  if (FAILED(hr)) return hr;
  *ppProfile = pProfile.Detach();
  return S_OK;
}
