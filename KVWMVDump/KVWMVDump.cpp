#include "KVWMVDump/KVWMVDump.h"

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <string>

#include "KVFxRec/GraphUtility.h"
#include "KVWMVDump/KVWMVDummySrc.h"
#include "KVWMVDump/KVWMVDumpInputPin.h"
#include "platform/base/debug.h"
#include "platform/base/format.h"
#include "platform/base/wstr.h"
#include "platform/com/com_ptr.h"
#include "platform/kernel/module.h"
#include "platform/registry/registry.h"
#include "platform/wm/asf_writer_filter.h"

namespace {

const WCHAR kRegKey[] = u"SoftWare\\Korvane\\Common\\KVWMVDump\\";
const WCHAR kWriterName[] = u"WM Asf Writer";
const WCHAR kVideoSrcName[] = u"WMV Dummy Source(Video)";
const WCHAR kAudioSrcName[] = u"WMV Dummy Source(Audio)";
// Where an unconfigured filter writes: the root, as the drive root would be.
const WCHAR kDefaultOutputFile[] = u"/test.wmv";

// A DWORD below HKEY_LOCAL_MACHINE; FALSE when the key or the value is missing.
BOOL ReadMachineDword(LPCWSTR wszKey, LPCWSTR wszValue, DWORD* pdwValue) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, wszKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return FALSE;
  DWORD dwType = 0, dwData = 0, cbData = sizeof(dwData);
  const LSTATUS status =
      RegQueryValueExW(hKey, wszValue, nullptr, &dwType, reinterpret_cast<LPBYTE>(&dwData), &cbData);
  RegCloseKey(hKey);
  if (status != ERROR_SUCCESS || cbData != sizeof(dwData)) return FALSE;
  *pdwValue = dwData;
  return TRUE;
}

// The executable's file name without folder and extension.
std::u16string HostProgramName() {
  WCHAR wszPath[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, wszPath, MAX_PATH);
  std::u16string strName(wszPath);
  const size_t slash = strName.find_last_of(u"/\\");
  if (slash != std::u16string::npos) strName.erase(0, slash + 1);
  const size_t dot = strName.find_last_of(u'.');
  if (dot != std::u16string::npos && dot > 0) strName.erase(dot);
  return strName;
}

const AMOVIESETUP_MEDIATYPE kVideoPinTypes[] = {
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32},
};
const AMOVIESETUP_PIN kSetupPins[] = {
    {u"Video Input", FALSE, FALSE, FALSE, FALSE, &GUID_NULL, nullptr, 2, kVideoPinTypes},
    {u"Audio Input", FALSE, FALSE, FALSE, FALSE, &GUID_NULL, nullptr, 0, nullptr},
};

}  // namespace

const AMOVIESETUP_FILTER g_sudKVWMVDump = {&CLSID_KVWMVDump, u"Korvane WMV Dumper (Lumisk)", MERIT_DO_NOT_USE,
                                           2, kSetupPins};

void KVWMVDump::Log(LPCWSTR wszFormat, ...) {
  // Read once per process; two first callers racing both read and store the same value.
  static std::atomic<int> s_nDumpMsg{-1};
  int nDumpMsg = s_nDumpMsg.load();
  if (nDumpMsg < 0) {
    DWORD dwValue = 0;
    nDumpMsg = ReadMachineDword(kRegKey, u"DumpMsg", &dwValue) && dwValue != 0 ? 1 : 0;
    s_nDumpMsg.store(nDumpMsg);
  }
  if (nDumpMsg == 0) return;
  WCHAR wszMessage[520];
  va_list args;
  va_start(args, wszFormat);
  _vsnwprintf_s(wszMessage, 520, _TRUNCATE, wszFormat, args);
  va_end(args);
  WCHAR wszLine[780];
  _snwprintf_s(wszLine, 780, _TRUNCATE, u"[KVWMVDump] %s\n", wszMessage);
  OutputDebugStringW(wszLine);
}

CUnknown* KVWMVDump::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  auto* pFilter = new (std::nothrow) KVWMVDump(pUnk, phr);
  if (!pFilter && phr) *phr = E_OUTOFMEMORY;
  return pFilter;
}

KVWMVDump::KVWMVDump(LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseFilter(u"KVWMVDump", pUnk, &m_csFilter, CLSID_KVWMVDump, phr),
      m_hNotifyWnd(nullptr),
      m_pInnerGraph(nullptr),
      m_pOuterClock(nullptr),
      m_pWMVDummyVSrc(nullptr),
      m_pWMVDummyASrc(nullptr),
      m_dwRotRegister(0),
      m_bExposeGraph(TRUE),
      m_bVideoDelivered(FALSE),
      m_bAudioDelivered(FALSE),
      m_kwmdState(KWMD_STOPPED),
      m_dwDeliveryPolicy(KWMD_BLOCK),
      m_dwProfileKind(1),
      m_dwProfileFlag(1),
      m_nOutputWidth(640),
      m_nOutputHeight(480),
      m_dwVBitrate(694000),
      m_dwVFrameRate(30),
      m_dwVQualityLevel(0),
      m_dwABitrate(192240),
      m_dwASampleRate(44100),
      m_dwAChannels(2),
      dwRecFlags(0),
      m_dwDefaultSecPerKey(10),
      m_dwRegMaxKeyFrameSpacing(-1),
      m_llInterval(30000000),
      m_tFirstPTS(-1),
      m_tIntervalOutTime(-1),
      m_llIntervalCount(-1),
      m_tLastIntervalPTS(0),
      m_bVideoStarted(FALSE),
      m_bAudioStarted(FALSE),
      m_tBasePTS(-1),
      m_tLastVidEnd(-1),
      m_tLastAudEnd(-1),
      m_tAudFrameDur(0),
      m_tSegmentStart(0),
      m_tDeliveredEnd(0) {
  lstrcpynW(m_wszOutputFileName, kDefaultOutputFile, 260);
  HRESULT hrLocal = S_OK;
  if (!phr) phr = &hrLocal;

  __ReadExposeGraph();

  m_pVideoPin.reset(new (std::nothrow)
                        KVWMVDumpInputPin(u"Video", this, &m_csFilter, &m_csVideoReceive, phr, u"Video"));
  m_pAudioPin.reset(new (std::nothrow)
                        KVWMVDumpInputPin(u"Audio", this, &m_csFilter, &m_csAudioReceive, phr, u"Audio"));
  if (!m_pVideoPin || !m_pAudioPin) {
    *phr = E_OUTOFMEMORY;
    return;
  }

  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&m_pInnerGraph));
  if (FAILED(hr)) {
    m_pInnerGraph = nullptr;
    *phr = hr;
    return;
  }

  if (m_bExposeGraph) {
    hr = AddGraphToRot(m_pInnerGraph, &m_dwRotRegister);
    Log(u"AddGraphToRot return 0x%x", hr);
  }

  hr = S_OK;
  auto* pVideoSrc = new (std::nothrow) KVWMVDummySrc(nullptr, &hr, FALSE);
  if (!pVideoSrc) hr = E_OUTOFMEMORY;
  if (FAILED(hr)) {
    delete pVideoSrc;
    *phr = hr;
    return;
  }
  m_pWMVDummyVSrc = pVideoSrc;
  m_pWMVDummyVSrc->NonDelegatingAddRef();

  auto* pAudioSrc = new (std::nothrow) KVWMVDummySrc(nullptr, &hr, TRUE);
  if (!pAudioSrc) hr = E_OUTOFMEMORY;
  if (FAILED(hr)) {
    delete pAudioSrc;
    *phr = hr;
    return;
  }
  m_pWMVDummyASrc = pAudioSrc;
  m_pWMVDummyASrc->NonDelegatingAddRef();

  m_pVideoPin->SetDummySource(m_pWMVDummyVSrc);
  m_pAudioPin->SetDummySource(m_pWMVDummyASrc);

  __ReadMaxKeyFrameSpacing();
  lstrcpynW(m_wszOutputFileName, kDefaultOutputFile, 260);
}

KVWMVDump::~KVWMVDump() {
  if (m_pInnerGraph) {
    StopGraph(m_pInnerGraph);
    __ReleaseBuffers();
    ClearGraph(m_pInnerGraph);
    if (m_bExposeGraph) RemoveGraphFromRot(m_dwRotRegister);
    m_pInnerGraph->Release();
    m_pInnerGraph = nullptr;
  }
  const ULONG ulVideo = m_pWMVDummyVSrc ? m_pWMVDummyVSrc->NonDelegatingRelease() : 0;
  m_pWMVDummyVSrc = nullptr;
  Log(u"KVWMVDump::Desturctor, after m_pWMVDummyVSrc->Release, count  = %d", ulVideo);
  const ULONG ulAudio = m_pWMVDummyASrc ? m_pWMVDummyASrc->NonDelegatingRelease() : 0;
  m_pWMVDummyASrc = nullptr;
  Log(u"KVWMVDump::Desturctor, after m_pWMVDummyASrc->Release, count  = %d", ulAudio);
  m_pVideoPin.reset();
  m_pAudioPin.reset();
}

void KVWMVDump::__ReadExposeGraph() {
  DWORD dwValue = 1;
  if (ReadMachineDword(kRegKey, u"ExposeGraph", &dwValue)) m_bExposeGraph = dwValue != 0;
}

void KVWMVDump::__ReadMaxKeyFrameSpacing() {
  const std::u16string strPath = std::u16string(kRegKey) + HostProgramName();
  Log(u"[Constructor] szRegPath = %s", strPath.c_str());
  DWORD dwValue = 0;
  m_dwRegMaxKeyFrameSpacing =
      ReadMachineDword(strPath.c_str(), u"MaxKeyFrameSpacing", &dwValue) ? static_cast<LONG>(dwValue) : -1;
  Log(u"[Constructor] m_dwRegMaxKeyFrameSpacing = %d", m_dwRegMaxKeyFrameSpacing);
}

void KVWMVDump::__ReleaseBuffers() {
  if (m_pVideoPin) m_pVideoPin->ReleaseBuffer();
  if (m_pAudioPin) m_pAudioPin->ReleaseBuffer();
}

BOOL KVWMVDump::__HoldsRecording() {
  CComPtr<IBaseFilter> pSource;
  return SUCCEEDED(FindFilterInterface(m_pInnerGraph, kVideoSrcName, IID_IBaseFilter,
                                       reinterpret_cast<void**>(&pSource))) &&
         pSource;
}

void KVWMVDump::__EndRecording() {
  // The audio pin passes samples while the writer stops: it takes the sound still on its way, up
  // to the recording's last picture, before it finishes the file. The writer refuses pictures
  // meanwhile, so none is passed from here on; a picture being passed is written first.
  {
    CAutoLock lockVideo(&m_csVideoReceive);
    m_bEndingRecording = true;
  }
  Log(u"KVWMVDump::SetDeliveryPolicy before StopGraph");
  StopGraph(m_pInnerGraph);
  m_kwmdState = KWMD_SWITCHING;
  Log(u"KVWMVDump::SetDeliveryPolicy before ReleaseBuffer");
  __ReleaseBuffers();
  ClearGraph2(m_pInnerGraph, kWriterName);
  m_kwmdState = KWMD_STOPPED;
  m_bEndingRecording = false;
  Log(u"KVWMVDump::SetDeliveryPolicy after ClearGraph2");
}

HRESULT KVWMVDump::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IKVWMVDump) return GetInterface(static_cast<IKVWMVDump*>(this), ppv);
  if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int KVWMVDump::GetPinCount() {
  return 2;
}

CBasePin* KVWMVDump::GetPin(int n) {
  if (n == 0) return m_pVideoPin.get();
  if (n == 1) return m_pAudioPin.get();
  return nullptr;
}

const AMOVIESETUP_FILTER* KVWMVDump::GetSetupData() {
  return &g_sudKVWMVDump;
}

HRESULT KVWMVDump::GetPages(CAUUID* pPages) {
  if (!pPages) return E_POINTER;
  pPages->cElems = 1;
  pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  if (!pPages->pElems) {
    pPages->cElems = 0;
    return E_OUTOFMEMORY;
  }
  pPages->pElems[0] = CLSID_KVWMVDumpPropertyPage;
  return S_OK;
}

HRESULT KVWMVDump::SetSyncSource(IReferenceClock* pClock) {
  m_pOuterClock = pClock;
  return CBaseFilter::SetSyncSource(pClock);
}

HRESULT KVWMVDump::Pause() {
  Log(u"KVWMVDump::Pause");
  const DWORD dwOldState = m_kwmdState;
  m_kwmdState = KWMD_SWITCHING;
  m_kwmdState = SUCCEEDED(PauseGraph(m_pInnerGraph)) ? KWMD_PAUSED : dwOldState;
  Log(u"KVWMVDump::Pause, after pause inner graph");

  CAutoLock lockVideo(&m_csVideoReceive);
  CAutoLock lockAudio(&m_csAudioReceive);
  Log(u"KVWMVDump::Pause, after lock");
  return CBaseFilter::Pause();
}

HRESULT KVWMVDump::Stop() {
  Log(u"KVWMVDump::Stop");
  const DWORD dwOldState = m_kwmdState;
  m_kwmdState = KWMD_SWITCHING;
  // The writer finishes its file when it stops, and would make it anew at the next start: a
  // recording that goes on at the next Run keeps its inner graph paused instead.
  const BOOL bRecording =
      (m_dwDeliveryPolicy == KWMD_SEND || m_dwDeliveryPolicy == KWMD_INTERVAL_SEND) && __HoldsRecording();
  const HRESULT hrInner = bRecording ? PauseGraph(m_pInnerGraph) : StopGraph(m_pInnerGraph);
  __ReleaseBuffers();
  m_kwmdState = SUCCEEDED(hrInner) ? KWMD_HALTED : dwOldState;
  Log(u"KVWMVDump::Stop, after stop inner graph");

  CAutoLock lockVideo(&m_csVideoReceive);
  CAutoLock lockAudio(&m_csAudioReceive);
  Log(u"KVWMVDump::Stop, after lock");
  return CBaseFilter::Stop();
}

HRESULT KVWMVDump::Run(REFERENCE_TIME tStart) {
  Log(u"KVWMVDump::Run");
  CAutoLock lockVideo(&m_csVideoReceive);
  CAutoLock lockAudio(&m_csAudioReceive);
  Log(u"KVWMVDump::Run, after lock");
  if (m_dwDeliveryPolicy == KWMD_SEND || m_dwDeliveryPolicy == KWMD_INTERVAL_SEND) {
    const DWORD dwOldState = m_kwmdState;
    m_kwmdState = KWMD_SWITCHING;
    ResetTimestamps();
    m_kwmdState = SUCCEEDED(RunGraph(m_pInnerGraph)) ? KWMD_RUNNING : dwOldState;
  }
  return CBaseFilter::Run(tStart);
}

HRESULT KVWMVDump::GetState(DWORD* pdwState) {
  if (!pdwState) return E_POINTER;
  *pdwState = m_kwmdState;
  return S_OK;
}

HRESULT KVWMVDump::SetDeliveryPolicy(DWORD dwPolicy) {
  if (dwPolicy == m_dwDeliveryPolicy) return S_OK;
  // A recording ends here whatever the outer graph did meanwhile: paused or halted, its inner
  // graph still holds the open file and the dummy sources.
  if (m_kwmdState == KWMD_RUNNING) {
    Log(u"KVWMVDump::SetDeliveryPolicy m_kwmdState == KWMD_RUNNING, stop graph first");
    __EndRecording();
  } else if (__HoldsRecording()) {
    Log(u"KVWMVDump::SetDeliveryPolicy m_kwmdState == %d with a recording, stop graph first", m_kwmdState.load());
    __EndRecording();
  }

  DWORD dwFlags;
  if (dwPolicy == KWMD_SEND) {
    dwFlags = dwRecFlags;
  } else if (dwPolicy == KWMD_INTERVAL_SEND) {
    dwFlags = dwRecFlags | KVWMVDUMP_RECFLAG_VIDEOONLY;
  } else {
    m_dwDeliveryPolicy = dwPolicy;
    return S_OK;
  }

  m_kwmdState = KWMD_SWITCHING;
  // The outer Pause leaves the (empty) inner graph paused; this graph manager takes filters and
  // connections only while stopped.
  StopGraph(m_pInnerGraph);
  BuildGraph2(dwFlags);
  {
    CAutoLock lock(&m_csTimestamp);
    m_tDeliveredEnd = 0;
  }
  ResetTimestamps();
  if (FAILED(RunGraph(m_pInnerGraph))) {
    // A run that failed part-way may leave filters paused, and a graph that is not stopped keeps
    // its filters.
    StopGraph(m_pInnerGraph);
    ClearGraph2(m_pInnerGraph, kWriterName);
    m_kwmdState = KWMD_STOPPED;
    return E_FAIL;
  }
  {
    CAutoLock lock(&m_csTimestamp);
    m_bVideoDelivered = FALSE;
    m_bAudioDelivered = FALSE;
  }
  m_bDeliveryFailed = false;
  m_dwDeliveryPolicy = dwPolicy;
  m_kwmdState = KWMD_RUNNING;
  return S_OK;
}

HRESULT KVWMVDump::GetDeliveryPolicy(DWORD* pdwPolicy) {
  if (!pdwPolicy) return E_POINTER;
  *pdwPolicy = m_dwDeliveryPolicy;
  return S_OK;
}

HRESULT KVWMVDump::SetRecordFlags(DWORD dwFlags) {
  dwRecFlags = dwFlags;
  CComPtr<IBaseFilter> pWriter;
  if (SUCCEEDED(FindFilterInterface(m_pInnerGraph, kWriterName, IID_IBaseFilter,
                                    reinterpret_cast<void**>(&pWriter))) &&
      pWriter)
    ConfigWMVEncorder(dwRecFlags);
  return S_OK;
}

HRESULT KVWMVDump::GetRecordFlags(DWORD* pdwRecFlags) {
  if (!pdwRecFlags) return E_POINTER;
  *pdwRecFlags = dwRecFlags;
  return S_OK;
}

HRESULT KVWMVDump::SetProfile(const KVWMVDumpProfile* pProfile) {
  if (!pProfile) return E_POINTER;
  // The whole field is copied and the last unit forced to 0, so a name without its terminator
  // cannot run past the buffer.
  std::memcpy(m_wszOutputFileName, pProfile->wszOutputFileName, sizeof(m_wszOutputFileName));
  m_wszOutputFileName[259] = 0;
  m_dwProfileKind = pProfile->dwProfileKind;
  m_dwProfileFlag = pProfile->dwProfileFlag;
  m_nOutputWidth = pProfile->nOutputWidth;
  m_nOutputHeight = pProfile->nOutputHeight;
  m_dwVBitrate = pProfile->dwVBitrate;
  m_dwVFrameRate = pProfile->dwVFrameRate;
  m_dwVQualityLevel = pProfile->dwVQualityLevel;
  m_dwABitrate = pProfile->dwABitrate;
  m_dwASampleRate = pProfile->dwASampleRate;
  m_dwAChannels = pProfile->dwAChannels;
  Log(u"KVWMVDump::SetProfile nOutputWidth x nOutputHeight = %d x %d", m_nOutputWidth, m_nOutputHeight);
  Log(u"KVWMVDump::SetProfile dwVBitrate = %d", m_dwVBitrate);
  Log(u"KVWMVDump::SetProfile dwVFrameRate = %d", m_dwVFrameRate);
  Log(u"KVWMVDump::SetProfile dwVQualityLevel = %d", m_dwVQualityLevel);
  Log(u"KVWMVDump::SetProfile dwABitrate = %d", m_dwABitrate);
  Log(u"KVWMVDump::SetProfile dwAChannels = %d", m_dwAChannels);
  Log(u"KVWMVDump::SetProfile dwASampleRate = %d", m_dwASampleRate);
  Log(u"KVWMVDump::SetProfile wszOutputFileName = [%s]", m_wszOutputFileName);
  return S_OK;
}

HRESULT KVWMVDump::GetProfile(KVWMVDumpProfile* pProfile) {
  if (!pProfile) return E_INVALIDARG;
  std::memcpy(pProfile->wszOutputFileName, m_wszOutputFileName, sizeof(m_wszOutputFileName));
  pProfile->dwProfileKind = m_dwProfileKind;
  pProfile->dwProfileFlag = m_dwProfileFlag;
  pProfile->nOutputWidth = m_nOutputWidth;
  pProfile->nOutputHeight = m_nOutputHeight;
  pProfile->dwVBitrate = m_dwVBitrate;
  pProfile->dwVFrameRate = m_dwVFrameRate;
  pProfile->dwVQualityLevel = m_dwVQualityLevel;
  pProfile->dwABitrate = m_dwABitrate;
  pProfile->dwASampleRate = m_dwASampleRate;
  pProfile->dwAChannels = m_dwAChannels;
  return S_OK;
}

HRESULT KVWMVDump::SetInterval(LONGLONG llInterval) {
  m_llInterval = llInterval;
  return S_OK;
}

HRESULT KVWMVDump::GetInterval(LONGLONG* pllInterval) {
  if (!pllInterval) return E_POINTER;
  *pllInterval = m_llInterval;
  return S_OK;
}

HRESULT KVWMVDump::SetNotifyWindow(HWND hWnd) {
  m_hNotifyWnd = hWnd;
  return S_OK;
}

void KVWMVDump::ResetTimestamps() {
  CAutoLock lock(&m_csTimestamp);
  m_tFirstPTS = -1;
  m_bVideoStarted = FALSE;
  m_bAudioStarted = FALSE;
  m_tBasePTS = -1;
  m_tLastVidEnd = -1;
  m_tLastAudEnd = -1;
  m_tSegmentStart = m_tDeliveredEnd;
  if (m_pVideoPin) m_pVideoPin->m_tFirstMTS = -1;
  if (m_pAudioPin) m_pAudioPin->m_tFirstMTS = -1;
}

HRESULT KVWMVDump::BuildGraph2(DWORD dwFlags) {
  Log(u"KVWMVDump::BuildGraph2 begin");
  HRESULT hr = S_OK;
  {
    CComPtr<IBaseFilter> pWriter;
    if (FAILED(FindFilterInterface(m_pInnerGraph, kWriterName, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&pWriter)))) {
      hr = AddFilterByCLSID(m_pInnerGraph, CLSID_WMAsfWriter, kWriterName);
      if (FAILED(hr)) {
        Log(u"%s Failed with code 0x%x", u"Add WM Asf Writer", hr);
        return hr;
      }
    }
  }
  hr = ConfigWMVEncorder(dwFlags);
  if (FAILED(hr)) {
    Log(u"%s Failed with code 0x%x", u"ConfigWMVEncorder", hr);
    return hr;
  }

  struct Source {
    KVWMVDummySrc* pSrc;
    LPCWSTR wszInstance, wszGet, wszName, wszAdd, wszConnect;
    const GUID* pMajor;
  };
  const Source sources[] = {
      {m_pWMVDummyVSrc, u"WMV Dummy Source instance(Video)", u"Get WMV Dummy Source(Video)", kVideoSrcName,
       u"Add WMV Dummy Source(Video)", u"Connect WMV Dummy Source video out to WM Asf Writer",
       &MEDIATYPE_Video},
      {m_pWMVDummyASrc, u"WMV Dummy Source instance(Audio)", u"Get WMV Dummy Source(Audio)", kAudioSrcName,
       u"Add WMV Dummy Source(Audio)", u"Connect WMV Dummy Source audio out to WM Asf Writer",
       &MEDIATYPE_Audio},
  };
  for (const Source& s : sources) {
    if (s.pMajor == &MEDIATYPE_Audio && (dwFlags & KVWMVDUMP_RECFLAG_VIDEOONLY)) break;
    if (!s.pSrc) {
      Log(u"%s is NULL, return 0x%x", s.wszInstance, E_FAIL);
      return E_FAIL;
    }
    CComPtr<IBaseFilter> pFilter;
    hr = s.pSrc->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&pFilter));
    if (FAILED(hr)) {
      Log(u"%s Failed with code 0x%x", s.wszGet, hr);
      return hr;
    }
    hr = m_pInnerGraph->AddFilter(pFilter, s.wszName);
    if (FAILED(hr)) {
      Log(u"%s Failed with code 0x%x", s.wszAdd, hr);
      return hr;
    }
    hr = ConnectFilterPins(m_pInnerGraph, s.wszName, u"1", kWriterName, *s.pMajor, TRUE, nullptr);
    if (FAILED(hr)) {
      Log(u"%s Failed with code 0x%x", s.wszConnect, hr);
      return hr;
    }
  }

  CComPtr<IMediaFilter> pMediaFilter;
  hr = m_pInnerGraph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&pMediaFilter));
  if (SUCCEEDED(hr)) hr = pMediaFilter->SetSyncSource(m_pOuterClock);
  if (FAILED(hr)) {
    Log(u"%s Failed with code 0x%x", u"SetSyncSource", hr);
    return hr;
  }
  Log(u"KVWMVDump::BuildGraph2 end successfully");
  return hr;
}

HRESULT KVWMVDump::ConfigWMVEncorder(DWORD dwFlags) {
  CComPtr<IConfigAsfWriter> pConfig;
  HRESULT hr = FindFilterInterface(m_pInnerGraph, kWriterName, IID_IConfigAsfWriter,
                                   reinterpret_cast<void**>(&pConfig));
  if (FAILED(hr)) return hr;

  AudioStreamParams ap = {m_dwABitrate, WAVE_FORMAT_WMAUDIO2, m_dwASampleRate, m_dwAChannels};
  VideoStreamParams vp = {
      MAKEFOURCC('W', 'M', 'V', '2'),
      m_dwVBitrate,
      static_cast<DWORD>(m_nOutputHeight),
      static_cast<DWORD>(m_nOutputWidth),
      m_dwVFrameRate,
      m_dwVQualityLevel,
      m_dwRegMaxKeyFrameSpacing > 0 ? static_cast<DWORD>(m_dwRegMaxKeyFrameSpacing) : m_dwDefaultSecPerKey};
  Log(u"[ConfigWMVEncorder] vp.dwSecPerKey = %d", vp.dwSecPerKey);

  CComPtr<IWMProfile> pProfile;
  hr = CreateCustomProfile((dwFlags & KVWMVDUMP_RECFLAG_VIDEOONLY) ? nullptr : &ap, nullptr, 1, &vp,
                           &pProfile);
  if (FAILED(hr)) return hr;
  pConfig->ConfigureFilterUsingProfile(pProfile);

  CComPtr<IServiceProvider> pProvider;
  if (SUCCEEDED(pConfig->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&pProvider)))) {
    CComPtr<IWMWriterAdvanced2> pAdvanced;
    hr = pProvider->QueryService(IID_IWMWriterAdvanced2, IID_IWMWriterAdvanced2,
                                 reinterpret_cast<void**>(&pAdvanced));
    if (FAILED(hr)) return hr;
    const DWORD dwDeinterlace = WM_DM_DEINTERLACE_NORMAL;
    pAdvanced->SetInputSetting(1, u"DeinterlaceMode", WMT_TYPE_DWORD,
                               reinterpret_cast<const BYTE*>(&dwDeinterlace), sizeof(dwDeinterlace));
  }

  CComPtr<IFileSinkFilter> pSink;
  hr = FindFilterInterface(m_pInnerGraph, kWriterName, IID_IFileSinkFilter, reinterpret_cast<void**>(&pSink));
  if (FAILED(hr)) return hr;
  return pSink->SetFileName(m_wszOutputFileName, nullptr);
}

HRESULT ClearGraph2(IGraphBuilder* pGraph, LPCWSTR wszKeep) {
  if (!pGraph) return E_POINTER;
  CComPtr<IMediaControl> pControl;
  if (FAILED(pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pControl)))) return E_FAIL;
  OAFilterState state = State_Running;
  if (FAILED(pControl->GetState(100, &state)) || state != State_Stopped) return E_FAIL;
  CComPtr<IEnumFilters> pEnum;
  if (FAILED(pGraph->EnumFilters(&pEnum)) || !pEnum) return E_FAIL;
  IBaseFilter* filters[100];
  ULONG cFilters = 0;
  IBaseFilter* pFilter = nullptr;
  while (cFilters < 100 && pEnum->Next(1, &pFilter, nullptr) == S_OK) filters[cFilters++] = pFilter;
  for (ULONG i = 0; i < cFilters; ++i) {
    FILTER_INFO info{};
    if (SUCCEEDED(filters[i]->QueryFilterInfo(&info))) {
      if (lstrcmpW(info.achName, wszKeep ? wszKeep : u"") != 0) pGraph->RemoveFilter(filters[i]);
      if (info.pGraph) info.pGraph->Release();
    }
    filters[i]->Release();
  }
  return S_OK;
}
