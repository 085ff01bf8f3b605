#include "Program/Helper/CWMProfileManager.h"

#include <cstring>
#include <map>
#include <mutex>

#include "Program/Helper/SystemUtility.h"
#include "platform/kernel/kernel.h"
#include "platform/shell/shell.h"

namespace {

// {E06D80E3-DB46-11CF-B4D1-00805F6CBBEA}
constexpr GUID kFormatMpeg2Video = {
    0xE06D80E3, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
constexpr ULONGLONG kMaxTextFile = 0xFFFFFFFFull;

WCHAR* DupText(LPCWSTR sz) {
  if (!sz) return nullptr;
  size_t n = static_cast<size_t>(lstrlenW(sz)) + 1;
  WCHAR* p = new WCHAR[n];
  std::memcpy(p, sz, n * sizeof(WCHAR));
  return p;
}

// Codec names by audio format tag (below 0x10000) or video FourCC; built once per process.
struct CodecNames {
  std::once_flag once;
  std::map<DWORD, std::u16string> names;
};

CodecNames& Codecs() {
  static CodecNames* s_pNames = new CodecNames;
  return *s_pNames;
}

WM_MEDIA_TYPE* MediaTypeOf(IWMStreamConfig* pConfig) {
  IWMMediaProps* pProps = nullptr;
  if (FAILED(pConfig->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(&pProps))) || !pProps) {
    return nullptr;
  }
  DWORD cb = 0;
  WM_MEDIA_TYPE* pType = nullptr;
  if (SUCCEEDED(pProps->GetMediaType(nullptr, &cb)) && cb >= sizeof(WM_MEDIA_TYPE)) {
    pType = reinterpret_cast<WM_MEDIA_TYPE*>(new BYTE[cb]);
    if (FAILED(pProps->GetMediaType(pType, &cb))) {
      delete[] reinterpret_cast<BYTE*>(pType);
      pType = nullptr;
    }
  }
  pProps->Release();
  return pType;
}

void FreeMediaType(WM_MEDIA_TYPE* pType) {
  delete[] reinterpret_cast<BYTE*>(pType);
}

void BuildCodecNames() {
  CodecNames& table = Codecs();
  table.names = {{0x161, u"Windows Media Audio V7"},
                 {0x130, u"ACELP.net"},
                 {MAKEFOURCC('M', 'S', 'S', '1'), u"Windows Media Screen V7"},
                 {MAKEFOURCC('W', 'M', 'V', '1'), u"Windows Media Video V7"},
                 {MAKEFOURCC('W', 'M', 'V', '2'), u"Windows Media Video V8"},
                 {MAKEFOURCC('M', 'P', '4', '3'), u"Windows Media MPEG-4 Video V3"},
                 {MAKEFOURCC('W', 'M', 'V', '3'), u"Windows Media Video V9"},
                 {MAKEFOURCC('M', 'P', '4', 'S'), u"ISO MPEG-4 Video V1"}};
  IWMProfileManager* pManager = nullptr;
  if (FAILED(WMCreateProfileManager(&pManager)) || !pManager) return;
  IWMProfileManager2* pManager2 = nullptr;
  if (SUCCEEDED(pManager->QueryInterface(IID_IWMProfileManager2, reinterpret_cast<void**>(&pManager2)))) {
    WMT_VERSION version = WMT_VER_4_0;
    if (SUCCEEDED(pManager2->GetSystemProfileVersion(&version)) && version == WMT_VER_4_0) {
      pManager2->SetSystemProfileVersion(WMT_VER_7_0);
    }
    pManager2->Release();
  }
  IWMCodecInfo2* pInfo = nullptr;
  if (SUCCEEDED(pManager->QueryInterface(IID_IWMCodecInfo2, reinterpret_cast<void**>(&pInfo))) && pInfo) {
    for (const GUID* pType : {&WMMEDIATYPE_Audio, &WMMEDIATYPE_Video}) {
      DWORD dwCodecs = 0;
      pInfo->GetCodecInfoCount(*pType, &dwCodecs);
      for (DWORD c = 0; c < dwCodecs; ++c) {
        DWORD dwFormats = 0;
        if (FAILED(pInfo->GetCodecFormatCount(*pType, c, &dwFormats)) || dwFormats == 0) continue;
        WCHAR szName[2000] = {};
        DWORD cch = _countof(szName);
        if (FAILED(pInfo->GetCodecName(*pType, c, szName, &cch))) continue;
        IWMStreamConfig* pConfig = nullptr;
        if (FAILED(pInfo->GetCodecFormat(*pType, c, 0, &pConfig)) || !pConfig) continue;
        WM_MEDIA_TYPE* pMedia = MediaTypeOf(pConfig);
        pConfig->Release();
        if (!pMedia) continue;
        DWORD dwKey = 0;
        if (pType == &WMMEDIATYPE_Audio && pMedia->formattype == FORMAT_WaveFormatEx &&
            pMedia->cbFormat >= sizeof(WAVEFORMATEX)) {
          dwKey = reinterpret_cast<const WAVEFORMATEX*>(pMedia->pbFormat)->wFormatTag;
        } else if (pType == &WMMEDIATYPE_Video && pMedia->cbFormat >= sizeof(VIDEOINFOHEADER)) {
          dwKey = reinterpret_cast<const VIDEOINFOHEADER*>(pMedia->pbFormat)->bmiHeader.biCompression;
        }
        FreeMediaType(pMedia);
        auto it = table.names.find(dwKey);
        if (dwKey && it != table.names.end()) it->second = szName;
      }
    }
    pInfo->Release();
  }
  pManager->Release();
}

HRESULT StreamType(IWMStreamConfig* pConfig, GUID* pType) {
  return pConfig->GetStreamType(pType);
}

void FreeStreamInfo(WMStreamInfo* p) {
  if (!p) return;
  delete[] p->pszCodecName;
  delete[] p->pszStreamName;
  delete[] p->pszConnectionName;
  FreeMediaType(p->pMediaType);
}

WM_MEDIA_TYPE* CopyMediaType(const WM_MEDIA_TYPE* pSource) {
  if (!pSource) return nullptr;
  size_t cb = sizeof(WM_MEDIA_TYPE) + pSource->cbFormat;
  auto* pCopy = reinterpret_cast<WM_MEDIA_TYPE*>(new BYTE[cb]);
  *pCopy = *pSource;
  pCopy->pbFormat = reinterpret_cast<BYTE*>(pCopy) + sizeof(WM_MEDIA_TYPE);
  if (pSource->cbFormat && pSource->pbFormat)
    std::memcpy(pCopy->pbFormat, pSource->pbFormat, pSource->cbFormat);
  pCopy->pUnk = nullptr;
  return pCopy;
}

void CopyStreamInfo(WMStreamInfo* pTarget, const WMStreamInfo* pSource) {
  *pTarget = *pSource;
  pTarget->pszCodecName = DupText(pSource->pszCodecName);
  pTarget->pszStreamName = DupText(pSource->pszStreamName);
  pTarget->pszConnectionName = DupText(pSource->pszConnectionName);
  pTarget->pMediaType = CopyMediaType(pSource->pMediaType);
}

}  // namespace

HRESULT ReadTextFile(LPCWSTR szPath, WCHAR** ppText) {
  if (!ppText) return E_POINTER;
  *ppText = nullptr;
  HANDLE hFile = CreateFileW(szPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) return E_FAIL;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(hFile, &size) || static_cast<ULONGLONG>(size.QuadPart) >= kMaxTextFile) {
    CloseHandle(hFile);
    return E_FAIL;
  }
  DWORD cb = static_cast<DWORD>(size.QuadPart) & ~1u;
  WCHAR* pText = new WCHAR[cb / 2 + 1];
  DWORD dwRead = 0;
  BOOL bRead = ReadFile(hFile, pText, cb, &dwRead, nullptr);
  CloseHandle(hFile);
  if (!bRead || dwRead != cb) {
    delete[] pText;
    return E_FAIL;
  }
  pText[cb / 2] = 0;
  *ppText = pText;
  return S_OK;
}

HRESULT ReadStreamInfo(IWMStreamConfig* pConfig, WMStreamInfo* pInfo) {
  WORD wNumber = 0;
  HRESULT hr = pConfig->GetStreamNumber(&wNumber);
  if (FAILED(hr)) return hr;
  pInfo->dwStreamNumber = wNumber;
  WORD cch = 0;
  if (FAILED(hr = pConfig->GetStreamName(nullptr, &cch))) return hr;
  pInfo->pszStreamName = new WCHAR[cch + 1]();
  if (FAILED(hr = pConfig->GetStreamName(pInfo->pszStreamName, &cch))) return hr;
  cch = 0;
  if (FAILED(hr = pConfig->GetConnectionName(nullptr, &cch))) return hr;
  pInfo->pszConnectionName = new WCHAR[cch + 1]();
  if (FAILED(hr = pConfig->GetConnectionName(pInfo->pszConnectionName, &cch))) return hr;
  if (FAILED(hr = pConfig->GetBitrate(&pInfo->dwBitrate))) return hr;
  if (FAILED(hr = pConfig->GetBufferWindow(&pInfo->dwBufferWindow))) return hr;
  pInfo->pMediaType = MediaTypeOf(pConfig);
  return pInfo->pMediaType ? S_OK : E_FAIL;
}

HRESULT GetAudioCodecName(IWMStreamConfig* pConfig, WCHAR** ppName) {
  std::call_once(Codecs().once, BuildCodecNames);
  *ppName = nullptr;
  GUID type;
  if (FAILED(StreamType(pConfig, &type)) || type != WMMEDIATYPE_Audio) return E_FAIL;
  WM_MEDIA_TYPE* pMedia = MediaTypeOf(pConfig);
  if (!pMedia || pMedia->formattype != FORMAT_WaveFormatEx || pMedia->cbFormat < sizeof(WAVEFORMATEX)) {
    FreeMediaType(pMedia);
    return E_FAIL;
  }
  WORD wTag = reinterpret_cast<const WAVEFORMATEX*>(pMedia->pbFormat)->wFormatTag;
  FreeMediaType(pMedia);
  if (wTag == 0x161 || wTag == 0x130) *ppName = DupText(Codecs().names[wTag].c_str());
  return S_OK;
}

HRESULT GetVideoCodecName(IWMStreamConfig* pConfig, WCHAR** ppName) {
  std::call_once(Codecs().once, BuildCodecNames);
  *ppName = nullptr;
  GUID type;
  if (FAILED(StreamType(pConfig, &type)) || type != WMMEDIATYPE_Video) return E_FAIL;
  WM_MEDIA_TYPE* pMedia = MediaTypeOf(pConfig);
  if (!pMedia || (pMedia->formattype != FORMAT_VideoInfo && pMedia->formattype != FORMAT_VideoInfo2) ||
      pMedia->cbFormat < sizeof(VIDEOINFOHEADER)) {
    FreeMediaType(pMedia);
    return E_FAIL;
  }
  DWORD dwFourcc = reinterpret_cast<const VIDEOINFOHEADER*>(pMedia->pbFormat)->bmiHeader.biCompression;
  FreeMediaType(pMedia);
  auto it = Codecs().names.find(dwFourcc);
  bool bKnown = it != Codecs().names.end() && dwFourcc > 0xFFFF;
  *ppName = DupText(bKnown ? it->second.c_str() : u"Windows Media Technology");
  return S_OK;
}

CWMProfileManager::CWMProfileManager(BOOL bSkipPal)
    : m_pManager(nullptr), m_pManager2(nullptr), m_pProfiles{}, m_nCount(0) {
  if (FAILED(WMCreateProfileManager(&m_pManager)) || !m_pManager) {
    m_pManager = nullptr;
    return;
  }
  if (FAILED(m_pManager->QueryInterface(IID_IWMProfileManager2, reinterpret_cast<void**>(&m_pManager2)))) {
    m_pManager2 = nullptr;
    return;
  }
  m_strFolder = GetProfileFolder();
  m_strSkipMarker = bSkipPal ? u"-PAL" : u"-NTSC";
  LoadProfileFolder();
}

CWMProfileManager::~CWMProfileManager() {
  while (m_nCount > 0) RemoveProfile(m_nCount - 1);
  if (m_pManager2) m_pManager2->Release();
  if (m_pManager) m_pManager->Release();
}

HRESULT CWMProfileManager::LoadProfileFolder() {
  CString strPattern = m_strFolder;
  if (strPattern.IsEmpty() || strPattern[strPattern.GetLength() - 1] != kPathSeparator)
    strPattern += kPathSeparator;
  WIN32_FIND_DATAW data;
  HANDLE hFind = FindFirstFileW(strPattern + u"*.*", &data);
  if (hFind == INVALID_HANDLE_VALUE) return E_FAIL;
  HRESULT hr = S_OK;
  do {
    if (lstrcmpW(data.cFileName, u".") == 0 || lstrcmpW(data.cFileName, u"..") == 0) continue;
    if (!m_strSkipMarker.IsEmpty() && TxWcsStr(data.cFileName, m_strSkipMarker)) continue;
    CString strPath = strPattern + data.cFileName;
    DWORD dwAttributes = GetFileAttributesW(strPath);
    if (dwAttributes == INVALID_FILE_ATTRIBUTES || (dwAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    hr = LoadProfileFile(strPath);
  } while (FindNextFileW(hFind, &data));
  FindClose(hFind);
  return hr;
}

HRESULT CWMProfileManager::LoadProfileFile(LPCWSTR szPath) {
  if (!m_pManager) return E_FAIL;
  if (m_nCount >= kMaxProfiles) return E_OUTOFMEMORY;
  WCHAR* pText = nullptr;
  HRESULT hr = ReadTextFile(szPath, &pText);
  if (FAILED(hr)) return hr;
  // A byte-order mark stays in the text; the profile reader skips it.
  IWMProfile* pProfile = nullptr;
  hr = m_pManager->LoadProfileByData(pText, &pProfile);
  delete[] pText;
  if (FAILED(hr) || !pProfile) return E_FAIL;
  auto* pInfo = new WMProfileInfo{};
  pInfo->pProfile = pProfile;
  m_pProfiles[m_nCount++] = pInfo;
  hr = ReadProfileInfo(pInfo);
  pInfo->pszFile = DupText(szPath);
  return hr;
}

HRESULT CWMProfileManager::ReadProfileInfo(WMProfileInfo* pInfo) {
  IWMProfile* pProfile = pInfo->pProfile;
  DWORD cch = 0;
  HRESULT hr = pProfile->GetName(nullptr, &cch);
  if (FAILED(hr)) return hr;
  pInfo->pszName = new WCHAR[cch + 1]();
  if (FAILED(hr = pProfile->GetName(pInfo->pszName, &cch))) return hr;
  cch = 0;
  if (FAILED(hr = pProfile->GetDescription(nullptr, &cch))) return hr;
  pInfo->pszDescription = new WCHAR[cch + 1]();
  if (FAILED(hr = pProfile->GetDescription(pInfo->pszDescription, &cch))) return hr;
  if (FAILED(hr = pProfile->GetStreamCount(&pInfo->dwStreamCount))) return hr;
  for (DWORD i = 0; i < pInfo->dwStreamCount; ++i) {
    IWMStreamConfig* pConfig = nullptr;
    if (FAILED(hr = pProfile->GetStream(i, &pConfig))) return hr;
    GUID type;
    hr = pConfig->GetStreamType(&type);
    if (SUCCEEDED(hr) && type == WMMEDIATYPE_Audio) {
      if (pInfo->pAudio) {
        pConfig->Release();
        return hr;  // only the first audio stream is described
      }
      pInfo->pAudio = new WMStreamInfo{};
      GetAudioCodecName(pConfig, &pInfo->pAudio->pszCodecName);
      hr = ReadStreamInfo(pConfig, pInfo->pAudio);
      if (SUCCEEDED(hr)) {
        const WM_MEDIA_TYPE* pMedia = pInfo->pAudio->pMediaType;
        if (pMedia->formattype != FORMAT_WaveFormatEx || pMedia->cbFormat < sizeof(WAVEFORMATEX)) {
          hr = E_FAIL;
        } else {
          auto* pWave = reinterpret_cast<const WAVEFORMATEX*>(pMedia->pbFormat);
          pInfo->pAudio->dwSampleRateOrWidth = pWave->nSamplesPerSec;
          pInfo->pAudio->dwChannelsOrHeight = pWave->nChannels;
        }
      }
    } else if (SUCCEEDED(hr) && type == WMMEDIATYPE_Video) {
      WMStreamInfo video = {};
      GetVideoCodecName(pConfig, &video.pszCodecName);
      hr = ReadStreamInfo(pConfig, &video);
      if (SUCCEEDED(hr)) {
        const WM_MEDIA_TYPE* pMedia = video.pMediaType;
        bool bFormat = pMedia->formattype == FORMAT_VideoInfo || pMedia->formattype == FORMAT_MPEGVideo ||
                       pMedia->formattype == kFormatMpeg2Video || pMedia->formattype == FORMAT_VideoInfo2;
        if (!bFormat || pMedia->cbFormat < sizeof(VIDEOINFOHEADER)) {
          hr = E_INVALIDARG;
        } else {
          auto* pHeader = reinterpret_cast<const VIDEOINFOHEADER*>(pMedia->pbFormat);
          video.dwSampleRateOrWidth = static_cast<DWORD>(pHeader->bmiHeader.biWidth);
          video.dwChannelsOrHeight = static_cast<DWORD>(pHeader->bmiHeader.biHeight);
          video.dwFrameRate =
              pHeader->AvgTimePerFrame ? static_cast<DWORD>(10000000 / pHeader->AvgTimePerFrame) : 0;
          IWMVideoMediaProps* pProps = nullptr;
          hr = pConfig->QueryInterface(IID_IWMVideoMediaProps, reinterpret_cast<void**>(&pProps));
          if (SUCCEEDED(hr) && pProps) {
            LONGLONG llSpacing = 0;
            hr = pProps->GetQuality(&video.dwQuality);
            if (SUCCEEDED(hr)) hr = pProps->GetMaxKeyFrameSpacing(&llSpacing);
            video.dwKeyFrameSpacing = static_cast<DWORD>(llSpacing / 10000000);
            pProps->Release();
          }
        }
      }
      if (SUCCEEDED(hr)) {
        auto* pVideo = new WMStreamInfo[pInfo->wVideoCount + 1];
        for (WORD v = 0; v < pInfo->wVideoCount; ++v) pVideo[v] = pInfo->pVideo[v];
        pVideo[pInfo->wVideoCount] = video;
        delete[] pInfo->pVideo;
        pInfo->pVideo = pVideo;
        ++pInfo->wVideoCount;
      } else {
        FreeStreamInfo(&video);
      }
    }
    pConfig->Release();
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

LONG CWMProfileManager::GetProfileInfo(int nIndex, WMProfileInfo** ppInfo) {
  if (!ppInfo) return ERROR_INVALID_PARAMETER;
  *ppInfo = nullptr;
  if (nIndex < 0 || nIndex >= m_nCount) return ERROR_INVALID_INDEX;
  auto* pCopy = new WMProfileInfo{};
  LONG lResult = CloneProfileInfo(pCopy, m_pProfiles[nIndex]);
  if (lResult != 0) {
    FreeProfileInfo(&pCopy);
    return lResult;
  }
  *ppInfo = pCopy;
  return 0;
}

LONG CWMProfileManager::CloneProfileInfo(WMProfileInfo* pTarget, const WMProfileInfo* pSource) {
  if (!pTarget || !pSource) return ERROR_INVALID_PARAMETER;
  *pTarget = WMProfileInfo{};
  pTarget->dwReserved[0] = pSource->dwReserved[0];
  pTarget->dwReserved[1] = pSource->dwReserved[1];
  pTarget->pszName = DupText(pSource->pszName);
  pTarget->pszDescription = DupText(pSource->pszDescription);
  pTarget->pszFile = DupText(pSource->pszFile);
  pTarget->dwStreamCount = pSource->dwStreamCount;
  // The copy gets a profile of its own: the source saved to text and loaded again.
  if (pSource->pProfile && m_pManager) {
    DWORD cch = 0;
    if (SUCCEEDED(m_pManager->SaveProfile(pSource->pProfile, nullptr, &cch)) && cch) {
      WCHAR* pText = new WCHAR[cch + 1]();
      if (SUCCEEDED(m_pManager->SaveProfile(pSource->pProfile, pText, &cch))) {
        m_pManager->LoadProfileByData(pText, &pTarget->pProfile);
      }
      delete[] pText;
    }
  }
  if (pSource->pAudio) {
    pTarget->pAudio = new WMStreamInfo{};
    CopyStreamInfo(pTarget->pAudio, pSource->pAudio);
  }
  if (pSource->wVideoCount) {
    pTarget->pVideo = new WMStreamInfo[pSource->wVideoCount];
    for (WORD v = 0; v < pSource->wVideoCount; ++v) CopyStreamInfo(&pTarget->pVideo[v], &pSource->pVideo[v]);
    pTarget->wVideoCount = pSource->wVideoCount;
  }
  return 0;
}

LONG CWMProfileManager::FreeProfileInfo(WMProfileInfo** ppInfo) {
  if (!ppInfo || !*ppInfo) return ERROR_INVALID_PARAMETER;
  WMProfileInfo* pInfo = *ppInfo;
  if (pInfo->pProfile) pInfo->pProfile->Release();
  delete[] pInfo->pszName;
  delete[] pInfo->pszDescription;
  delete[] pInfo->pszFile;
  if (pInfo->pAudio) {
    FreeStreamInfo(pInfo->pAudio);
    delete pInfo->pAudio;
  }
  for (WORD v = 0; v < pInfo->wVideoCount; ++v) FreeStreamInfo(&pInfo->pVideo[v]);
  delete[] pInfo->pVideo;
  delete pInfo;
  *ppInfo = nullptr;
  return 0;
}

LONG CWMProfileManager::RemoveProfile(int nIndex) {
  if (nIndex < 0 || nIndex >= m_nCount) return ERROR_INVALID_INDEX;
  FreeProfileInfo(&m_pProfiles[nIndex]);
  for (int i = nIndex; i + 1 < m_nCount; ++i) m_pProfiles[i] = m_pProfiles[i + 1];
  m_pProfiles[--m_nCount] = nullptr;
  return 0;
}
