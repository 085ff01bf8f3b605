#include "KVFxRec/KVFxRec.h"

#include <atomic>
#include <cstdarg>
#include <cstring>

#include "Interfaces/KVWebCameraSourceGuids.h"
#include "KVFxRec/GraphUtility.h"
#include "platform/base/debug.h"
#include "platform/base/format.h"
#include "platform/base/wstr.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/module.h"
#include "platform/registry/registry.h"
#include "platform/shell/path.h"

namespace {

const WCHAR kSwitchKey[] = u"SoftWare\\Korvane\\Common\\KVFxRec\\";
const WCHAR kMessageWindowClass[] = u"KVFxRec Message Receive Window";
const WCHAR kMessageWindowTitle[] = u"KVFxRec Message Receiver";
// Graph events reach the message window as this message.
constexpr UINT WM_GRAPHNOTIFY = WM_APP + 1;
// The trace's message, in characters.
constexpr size_t kMaxLogMessage = 522;

std::atomic<KVFxRec*> g_pCurrentEngine{nullptr};

// A 4-byte value below HKEY_LOCAL_MACHINE; FALSE when the key or the value is missing.
BOOL ReadSwitch(HKEY hKey, LPCWSTR szValue, DWORD* pdwValue) {
  DWORD dwType = 0, dwData = 0, cbData = sizeof(dwData);
  if (RegQueryValueExW(hKey, szValue, nullptr, &dwType, reinterpret_cast<LPBYTE>(&dwData), &cbData) !=
          ERROR_SUCCESS ||
      cbData != sizeof(dwData))
    return FALSE;
  *pdwValue = dwData;
  return TRUE;
}

template <typename T>
void ReleaseAndClear(T** pp) {
  if (*pp) {
    (*pp)->Release();
    *pp = nullptr;
  }
}

}  // namespace

CUnknown* KVFxRec::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  auto* pEngine = new (std::nothrow) KVFxRec(pUnk, phr);
  if (!pEngine && phr) *phr = E_OUTOFMEMORY;
  return pEngine;
}

KVFxRec* KVFxRec::GetCurrentEngine() {
  return g_pCurrentEngine.load();
}

KVFxRec::KVFxRec(LPUNKNOWN pUnk, HRESULT* phr)
    : CUnknown(u"KVFxRec", pUnk, phr),
      m_pGraph(nullptr),
      m_pMediaEvent(nullptr),
      m_pIKVWebCamSource(nullptr),
      m_pIKVWebCamProperty(nullptr),
      m_pIKVWebCamEffect(nullptr),
      m_pIKVWebCamStillStream(nullptr),
      m_pIKVTimeStampMaker(nullptr),
      m_pIKVFreeHandDrawer(nullptr),
      m_pIKVMotionDetect(nullptr),
      m_pIKVWebCamVCap(nullptr),
      m_pIKVVideoProcAmp(nullptr),
      m_pIKVWMVDump(nullptr),
      m_dwRotRegister(0),
      m_dwCreateTick(GetTickCount()),
      m_pOverlay(nullptr),
      m_bKeepDeviceOpen(FALSE),
      m_bDumpMsg(FALSE),
      m_bExposeGraph(FALSE),
      m_nPreferedVideoRenderer(-1),
      m_nStatus(0),
      m_nMode(0),
      m_hVideoWnd(nullptr),
      m_hNotifyWnd(nullptr),
      m_nVideoLeft(0),
      m_nVideoTop(0),
      m_nVideoWidth(0),
      m_nVideoHeight(0),
      m_nSourceLeft(0),
      m_nSourceTop(0),
      m_nSourceWidth(-1),
      m_nSourceHeight(-1),
      m_nDestinationLeft(0),
      m_nDestinationTop(0),
      m_nDestinationWidth(-1),
      m_nDestinationHeight(-1),
      m_nRendererType(0),
      m_nCurAudioDeviceIdx(-1),
      m_nCurVideoCapIdx(-1),
      m_nCurStillCapIdx(-1),
      m_fPreferredFrameRate(-1.0f),
      m_szSilentWavPath{},
      m_hMessageWnd(nullptr),
      m_hDevNotify(nullptr),
      m_Profile{},
      m_nRecordTimer(0),
      m_bLowDiskNotified(FALSE),
      m_llBoundarySize(52428800),
      m_llSplitSize(0),
      m_szCurrentOutputFile{} {
  __ReadSwitches();

  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&m_pGraph));
  if (SUCCEEDED(hr))
    hr = m_pGraph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&m_pMediaEvent));
  if (FAILED(hr)) {
    Log(u"CoCreateInstance for the filter graph failed with code 0x%x", hr);
    if (phr) *phr = hr;
    return;
  }
  if (m_bExposeGraph) {
    hr = AddGraphToRot(m_pGraph, &m_dwRotRegister);
    Log(u"AddGraphToRot return 0x%x", hr);
  }

  // A second engine of the process finds the class registered already, which is what it needs.
  WNDCLASSW wc = {};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = MessageWindowProc;
  wc.hInstance = tx::ModuleFromAddress(reinterpret_cast<const void*>(&g_pCurrentEngine));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  wc.lpszClassName = kMessageWindowClass;
  RegisterClassW(&wc);

  std::memset(&m_Profile, 0, sizeof(m_Profile));
  lstrcpynW(m_szSilentWavPath, u"Silent.wav", 260);
  m_AudioDevices.clear();
  g_pCurrentEngine.store(this);
}

KVFxRec::~KVFxRec() {
  // A client that never uninitialised still leaves nothing behind: no window, no filter.
  if (m_pIKVWebCamProperty || m_hMessageWnd) Uninitialize();
  if (m_pGraph) {
    StopGraph(m_pGraph);
    ReleaseAndClear(&m_pMediaEvent);
    ClearGraph(m_pGraph);
    if (m_bExposeGraph && m_dwRotRegister) RemoveGraphFromRot(m_dwRotRegister);
    ReleaseAndClear(&m_pGraph);
  }
  __ClearCaps(&m_VideoCaps);
  __ClearCaps(&m_StillCaps);
  m_AudioDevices.clear();
  // The message window must not reach an engine that is gone.
  KVFxRec* pSelf = this;
  g_pCurrentEngine.compare_exchange_strong(pSelf, nullptr);
}

HRESULT KVFxRec::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IKVFxRec) return GetInterface(static_cast<IKVFxRec*>(this), ppv);
  if (riid == IID_IKVFxRecWebCameraProperty)
    return GetInterface(static_cast<IKVFxRecWebCameraProperty*>(this), ppv);
  if (riid == IID_IKVFxRecEffectSetting) return GetInterface(static_cast<IKVFxRecEffectSetting*>(this), ppv);
  if (riid == IID_IKVFxRecStillStreamConfig)
    return GetInterface(static_cast<IKVFxRecStillStreamConfig*>(this), ppv);
  if (riid == IID_IKVFxRecTimeStampMaker)
    return GetInterface(static_cast<IKVFxRecTimeStampMaker*>(this), ppv);
  if (riid == IID_IKVFxRecFreeHandDrawer)
    return GetInterface(static_cast<IKVFxRecFreeHandDrawer*>(this), ppv);
  if (riid == IID_IKVMotionDetect) return GetInterface(static_cast<IKVMotionDetect*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

void KVFxRec::__ReadSwitches() {
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSwitchKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return;
  DWORD dwValue = 0;
  if (ReadSwitch(hKey, u"DumpMsg", &dwValue)) m_bDumpMsg = dwValue != 0;
  if (ReadSwitch(hKey, u"ExposeGraph", &dwValue)) m_bExposeGraph = dwValue != 0;
  if (ReadSwitch(hKey, u"PreferedVideoRenderer", &dwValue)) {
    m_nPreferedVideoRenderer = static_cast<int>(dwValue);
    m_nRendererType = m_nPreferedVideoRenderer;
  }
  RegCloseKey(hKey);
}

void KVFxRec::Log(LPCWSTR szFormat, ...) {
  if (!m_bDumpMsg) return;
  WCHAR szMessage[kMaxLogMessage + 1];
  va_list args;
  va_start(args, szFormat);
  _vsnwprintf_s(szMessage, kMaxLogMessage + 1, _TRUNCATE, szFormat, args);
  va_end(args);
  WCHAR szLine[kMaxLogMessage + 40];
  _snwprintf_s(szLine, kMaxLogMessage + 40, _TRUNCATE, u"[KVFxRec] %s [%u]\n", szMessage,
               static_cast<unsigned>(GetTickCount() - m_dwCreateTick));
  OutputDebugStringW(szLine);
}

HRESULT KVFxRec::Initialize() {
  if (m_hMessageWnd) return S_FALSE;
  // What a failed start left is given back, so that a retry starts over.
  __ReleaseFilterInterfaces();

  HRESULT hr = CoCreateInstance(CLSID_KVWebCameraSource, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ISetWebCameraProperty, reinterpret_cast<void**>(&m_pIKVWebCamProperty));
  if (FAILED(hr)) {
    m_pIKVWebCamProperty = nullptr;
    Log(u"CoCreateInstance for ISetWebCameraProperty failed with code 0x%x", hr);
    return hr;
  }
  hr = m_pIKVWebCamProperty->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&m_pIKVWebCamSource));
  if (FAILED(hr)) {
    m_pIKVWebCamSource = nullptr;
    Log(u"QueryInterface of IBaseFilter from ISetWebCameraProperty failed with code 0x%x", hr);
    return hr;
  }

  struct FilterInterface {
    REFIID riid;
    void** ppv;
    LPCWSTR szFailure;
  };
  const FilterInterface interfaces[] = {
      {IID_IWebCamEffectSetting, reinterpret_cast<void**>(&m_pIKVWebCamEffect),
       u"QueryInterface of IWebCamEffectSetting from ISetWebCameraProperty failed with code 0x%x"},
      {IID_IStillStreamConfig, reinterpret_cast<void**>(&m_pIKVWebCamStillStream),
       u"QueryInterface of IStillStreamConfig from ISetWebCameraProperty failed with code 0x%x"},
      {IID_ITimeStampMaker, reinterpret_cast<void**>(&m_pIKVTimeStampMaker),
       u"QueryInterface of ITimeStampMaker from ISetWebCameraProperty failed with code 0x%x"},
      {IID_IFreeHandDrawer, reinterpret_cast<void**>(&m_pIKVFreeHandDrawer),
       u"QueryInterface of IFreeHandDrawer from ISetWebCameraProperty failed with code 0x%x"},
      {IID_IKVMotionDetect, reinterpret_cast<void**>(&m_pIKVMotionDetect),
       u"QueryInterface of IKVMotionDetect from ISetWebCameraProperty failed with code 0x%x"},
  };
  for (const FilterInterface& item : interfaces) {
    hr = m_pIKVWebCamSource->QueryInterface(item.riid, item.ppv);
    if (FAILED(hr)) {
      *item.ppv = nullptr;
      Log(item.szFailure, hr);
      return hr;
    }
  }

  IPin* pPin = nullptr;
  hr = FindPin(m_pIKVWebCamSource, PINDIR_OUTPUT, GUID_NULL, &pPin);
  if (FAILED(hr) || !pPin) {
    Log(u"Find output pin from m_pIKVWebCamSource failed with code 0x%x", FAILED(hr) ? hr : E_FAIL);
  } else {
    hr = pPin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&m_pIKVWebCamVCap));
    if (FAILED(hr)) {
      m_pIKVWebCamVCap = nullptr;
      Log(u"QueryInterface of IAMStreamConfig from the output pin failed with code 0x%x", hr);
    }
    pPin->Release();
  }

  hr = m_pIKVWebCamSource->QueryInterface(IID_IAMVideoProcAmp, reinterpret_cast<void**>(&m_pIKVVideoProcAmp));
  if (FAILED(hr)) {
    m_pIKVVideoProcAmp = nullptr;
    Log(u"QueryInterface of IAMVideoProcAmp from ISetWebCameraProperty failed with code 0x%x", hr);
  }

  hr = CoCreateInstance(CLSID_KVWMVDump, nullptr, CLSCTX_INPROC_SERVER, IID_IKVWMVDump,
                        reinterpret_cast<void**>(&m_pIKVWMVDump));
  if (FAILED(hr)) {
    m_pIKVWMVDump = nullptr;
    Log(u"CoCreateInstance for IKVWMVDump failed with code 0x%x", hr);
    return hr;
  }

  m_hMessageWnd =
      CreateWindowExW(WS_EX_TOOLWINDOW, kMessageWindowClass, kMessageWindowTitle, WS_POPUP, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                      tx::ModuleFromAddress(reinterpret_cast<const void*>(&g_pCurrentEngine)), nullptr);
  if (!m_hMessageWnd) {
    // Without the window there are no device, graph or timer messages: a start would fail later.
    hr = HRESULT_FROM_WIN32(GetLastError());
    if (SUCCEEDED(hr)) hr = E_FAIL;
    Log(u"CreateWindowEx for the message window failed with code 0x%x", hr);
    return hr;
  }

  DEV_BROADCAST_DEVICEINTERFACE_W filter = {};
  filter.dbcc_size = sizeof(filter);
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = KSCATEGORY_CAPTURE;
  m_hDevNotify = RegisterDeviceNotificationW(m_hMessageWnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);

  if (m_pMediaEvent)
    m_pMediaEvent->SetNotifyWindow(reinterpret_cast<OAHWND>(m_hMessageWnd), static_cast<LONG>(WM_GRAPHNOTIFY),
                                   0);

  CreateOverlay();
  return S_OK;
}

HRESULT KVFxRec::Uninitialize() {
  if (m_pGraph) {
    StopGraph(m_pGraph);
    ClearGraph(m_pGraph);
  }
  m_nStatus = 0;
  m_nMode = 0;
  ReleaseOverlay();
  if (m_pMediaEvent) m_pMediaEvent->SetNotifyWindow(0, 0, 0);
  if (m_hDevNotify) {
    UnregisterDeviceNotification(m_hDevNotify);
    m_hDevNotify = nullptr;
  }
  if (m_hMessageWnd) {
    DestroyWindow(m_hMessageWnd);
    m_hMessageWnd = nullptr;
  }
  // The window took its timer with it.
  m_nRecordTimer = 0;
  __ClearCaps(&m_VideoCaps);
  m_nCurVideoCapIdx = -1;
  __ReleaseFilterInterfaces();
  // The flag was the released filter's; a new instance opens and closes its device as it likes.
  m_bKeepDeviceOpen = FALSE;
  return S_OK;
}

void KVFxRec::__ReleaseFilterInterfaces() {
  ReleaseAndClear(&m_pIKVWebCamVCap);
  ReleaseAndClear(&m_pIKVVideoProcAmp);
  ReleaseAndClear(&m_pIKVMotionDetect);
  ReleaseAndClear(&m_pIKVFreeHandDrawer);
  ReleaseAndClear(&m_pIKVTimeStampMaker);
  ReleaseAndClear(&m_pIKVWebCamStillStream);
  ReleaseAndClear(&m_pIKVWebCamEffect);
  ReleaseAndClear(&m_pIKVWebCamSource);
  ReleaseAndClear(&m_pIKVWebCamProperty);
  ReleaseAndClear(&m_pIKVWMVDump);
}

HRESULT KVFxRec::GetCurrentState(int* pnStatus) {
  if (!pnStatus) return E_POINTER;
  *pnStatus = m_nStatus;
  return S_OK;
}

HRESULT KVFxRec::GetCurrentMode(int* pnMode) {
  if (!pnMode) return E_POINTER;
  *pnMode = m_nMode;
  return S_OK;
}

HRESULT KVFxRec::SetSilentWavPath(const WCHAR* szPath) {
  if (!szPath || !PathFileExistsW(szPath)) {
    Log(u"The Path Specified for silent.wav does not exist(%s)", szPath ? szPath : u"");
    return E_INVALIDARG;
  }
  lstrcpynW(m_szSilentWavPath, szPath, 260);
  return S_OK;
}

HRESULT KVFxRec::GetVideoProcAmpRange(LONG lProperty, LONG* plMin, LONG* plMax, LONG* plStep, LONG* plDefault,
                                      LONG* plFlags) {
  if (!m_pIKVVideoProcAmp) return E_FAIL;
  return m_pIKVVideoProcAmp->GetRange(lProperty, plMin, plMax, plStep, plDefault, plFlags);
}

HRESULT KVFxRec::GetVideoProcAmp(LONG lProperty, LONG* plValue, LONG* plFlags) {
  if (!m_pIKVVideoProcAmp) return E_FAIL;
  return m_pIKVVideoProcAmp->Get(lProperty, plValue, plFlags);
}

HRESULT KVFxRec::SetVideoProcAmp(LONG lProperty, LONG lValue, LONG lFlags) {
  if (!m_pIKVVideoProcAmp) return E_FAIL;
  return m_pIKVVideoProcAmp->Set(lProperty, lValue, lFlags);
}

HRESULT KVFxRec::SetNotifyWindow(HWND hWnd) {
  m_hNotifyWnd = hWnd;
  return S_OK;
}

HRESULT KVFxRec::SetInterval(LONGLONG llInterval) {
  if (!m_pIKVWMVDump) return E_FAIL;
  return m_pIKVWMVDump->SetInterval(llInterval);
}

HRESULT KVFxRec::GetInterval(LONGLONG* pllInterval) {
  if (!m_pIKVWMVDump) return E_FAIL;
  return m_pIKVWMVDump->GetInterval(pllInterval);
}
