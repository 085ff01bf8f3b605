#include "KVWebCameraSource/CKVWebCamSourceFilter.h"

#include <cmath>
#include <cstring>

#include "KVWebCameraSource/CKVWebCamSourcePin.h"
#include "KVWebCameraSource/KVGraphHelpers.h"
#include "KVWebCameraSource/KVPixelKernels.h"
#include "Program/Common/CRegValueDword.h"
#include "platform/com/com_ptr.h"
#include "platform/dshow/formats.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell.h"

namespace {

const AMOVIESETUP_MEDIATYPE kPinTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24}};
const CLSID kNoFilter = GUID_NULL;
const AMOVIESETUP_PIN kPins[] = {{u"Output", FALSE, TRUE, FALSE, FALSE, &kNoFilter, u"Input", 1, kPinTypes}};

const WCHAR kSwitchKey[] = u"SOFTWARE\\Korvane\\Common\\KVWebCamSource\\";

BYTE ReadSwitch(LPCWSTR szName, DWORD dwDefault) {
  CRegValueDword value(HKEY_LOCAL_MACHINE, kSwitchKey, szName, FALSE);
  return (value.Read() ? value.GetValue() : dwDefault) != 0 ? 1 : 0;
}

}  // namespace

extern const AMOVIESETUP_FILTER g_sudKVWebCameraSource = {&CLSID_KVWebCameraSource, u"TX web camera filter",
                                                          MERIT_DO_NOT_USE, 1, kPins};

INT SaturationFactorForHost(LPCWSTR szHostName) {
  size_t cch = szHostName ? static_cast<size_t>(lstrlenW(szHostName)) : 0;
  return _wcsnicmp(szHostName ? szHostName : u"", u"msnmsgr", cch) == 0 ? 180 : 256;
}

CUnknown* CKVWebCamSourceFilter::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  auto* pFilter = new (std::nothrow) CKVWebCamSourceFilter(pUnk, phr);
  if (!pFilter && phr) *phr = E_OUTOFMEMORY;
  return pFilter;
}

CKVWebCamSourceFilter::CKVWebCamSourceFilter(LPUNKNOWN pUnk, HRESULT* phr)
    : CSource(u"TX web camera filter", pUnk, CLSID_KVWebCameraSource, phr),
      m_TimeStampMaker(GetOwner(), phr),
      m_bTimeStampChanged(0),
      m_FreeHandDrawer(GetOwner(), phr),
      m_bDrawingChanged(1),
      m_gdiplusToken(0),
      m_bActive(FALSE),
      m_pRenderers{},
      m_pLogo(nullptr),
      m_hHandOffMutex(nullptr),
      m_hHandOffRequest(nullptr),
      m_hHandOffReady(nullptr),
      m_nHandOffWidth(0),
      m_nHandOffHeight(0),
      m_nHandOffStride(0),
      m_nHandOffPixelCode(0),
      m_bHandOffTimeStampDrawn(0),
      m_nLastHandOffLength(0),
      m_nHandOffRequests(0),
      m_bDeviceOpened(FALSE),
      m_pPin(nullptr),
      m_nCurrentDevice(0),
      m_bRunning(FALSE),
      m_pChannel1(nullptr),
      m_pChannel2(nullptr),
      m_ExportFormat{80, 60, 320, 4, 3},
      m_pChannel3(nullptr),
      m_hLinkThreads{},
      m_hWorkerThread(nullptr),
      m_bStop(FALSE),
      m_hStopEvent(nullptr),
      m_hAvatarThread(nullptr),
      m_hAvatarStopEvent(nullptr),
      m_fPrevProcessingRate(0),
      m_szHostName{},
      m_szModuleFolder{},
      m_szAppPath{},
      m_szInfoFilePath{},
      m_szSuffixFilePath{},
      m_szSuffix{},
      m_PreviewFormat{80, 60, 320, 1, 4, 3},
      m_nAspectX(4),
      m_nAspectY(3),
      m_tFrameTime(333333),
      m_nOutputWidth(320),
      m_nOutputHeight(240),
      m_tRequestedFrameTime(333333),
      m_nFixedWidth(320),
      m_nFixedHeight(240),
      m_bFixedSize(FALSE),
      m_bIMMode(TRUE),
      m_nCapturePlan(0),
      m_bReservedFlag(TRUE),
      m_nTransitionKind(0),
      m_nFlashCounter(0),
      m_nShutterCounter(0),
      m_tCaptureStartClock(-1),
      m_tTimeShiftBase(-1),
      m_tLastDeliveredStart(0),
      m_bSyncWithOuterClock(1),
      m_bAvatarOption(0),
      m_nAvatarWidth(480),
      m_nAvatarHeight(360),
      m_nOutputStride(960),
      m_nSaturationFactor(256),
      m_fColorRemapFactor(0),
      m_bKeepDeviceOpen(FALSE),
      m_tOuterClock(0),
      m_tInnerClock(0),
      m_pInstanceName(nullptr),
      m_nTimeShiftFrames(0),
      m_nTimeShiftFramesAlt(0),
      m_pEventSink(nullptr),
      m_bDisplayTracking(0),
      m_bFixedFrameRateInIM(1),
      m_nFrameExportInterval(100),
      m_bCameraFrameExport(0),
      m_bDirty(FALSE) {
  InitializeCriticalSection(&m_csHandOff);
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&m_gdiplusToken, &input, nullptr);
  m_pInstanceName = new (std::nothrow) CKVInstanceName(u"KVWebCamera");

  CAutoLock lock(&m_cStateLock);
  if (m_pInstanceName && !m_pInstanceName->IsReserved()) m_pInstanceName->Reserve(nullptr);
  if (phr && FAILED(*phr)) return;

  m_hStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_hAvatarStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_hHandOffMutex = CreateMutexW(nullptr, FALSE, nullptr);
  m_hHandOffRequest = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_hHandOffReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);

  WCHAR szExe[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, szExe, MAX_PATH);
  lstrcpynW(m_szHostName, PathFindFileNameW(szExe), 256);
  PathRemoveExtensionW(m_szHostName);
  m_nSaturationFactor = SaturationFactorForHost(m_szHostName);

  GetModuleFolder(tx::ModuleFromAddress(&g_sudKVWebCameraSource), m_szModuleFolder, 260);
  LoadAppName(m_szModuleFolder);

  m_CaptureGraph.SetStillNotification(StillNotification, this);

  WCHAR szConfig[MAX_PATH];
  lstrcpynW(szConfig, m_szModuleFolder, MAX_PATH);
  wcscat_s(szConfig, MAX_PATH, u"Configuration.xml");
  if (PathFileExistsW(szConfig)) {
    m_DeviceConfig.Load(szConfig);
  } else {
    OutputDebugStringW(u"[KVWebCameraSource] Configuration.xml: absent, defaults apply\n");
  }
  m_CaptureGraph.SetConfiguration(&m_DeviceConfig);

  m_pPin = new (std::nothrow) CKVWebCamSourcePin(phr, this, u"Video Output Pin");
  if (!m_pPin) {
    if (phr) *phr = E_OUTOFMEMORY;
    return;
  }
  if (phr && FAILED(*phr)) return;

  // The effects host loads its companions from this folder.
  CKVOmbrelLoader::AddFolderToPath(m_szModuleFolder);
  m_nFrameExportInterval = m_DeviceConfig.GetFrameExportInterval();
  m_fColorRemapFactor = static_cast<FLOAT>(m_DeviceConfig.m_Global.nRemapColorValue * (1.0 / 180));
  m_bSyncWithOuterClock = m_DeviceConfig.m_Default.bSyncWithOuterRC ? 1 : 0;
  m_nTimeShiftFrames = m_DeviceConfig.m_Default.nLeftShiftFrames;

  m_bDisplayTracking = ReadSwitch(u"DisplayTracking", 0);
  m_bFixedFrameRateInIM = ReadSwitch(u"UseFixedFrameRateInIM", 1);

  if (FAILED(OpenCamera())) {
    m_nOutputWidth = 320;
    m_nOutputHeight = 240;
    m_nOutputStride = 960;
    HRESULT hr = LoadLogo();
    if (FAILED(hr) && phr) *phr = hr;
  } else {
    HRESULT hr = StartIPC();
    if (FAILED(hr)) {
      if (phr) *phr = hr;
    } else {
      m_hWorkerThread = CreateThread(nullptr, 0, WorkerThreadProc, this, 0, nullptr);
    }
  }
}

CKVWebCamSourceFilter::~CKVWebCamSourceFilter() {
  if (m_hHandOffReady) ResetEvent(m_hHandOffReady);
  if (m_hHandOffMutex) ReleaseMutex(m_hHandOffMutex);
  StopAvatarMonitor();
  // The worker reads the camera graph's events, so it ends before the graph goes.
  __StopWorker();
  // The link threads answer requests through the pin and read frames from the camera graph: they
  // end before either goes.
  StopIPC();
  // One held past its wait (in a modal property frame) still uses the filter: it is waited for.
  for (HANDLE& hThread : m_hLinkThreads) {
    if (!hThread) continue;
    WaitForSingleObject(hThread, INFINITE);
    CloseHandle(hThread);
    hThread = nullptr;
  }
  if (m_bActive) {
    m_CaptureGraph.StopStreaming();
    m_CaptureGraph.TearDown();
    m_CaptureGraph.CloseDevice();
    m_bDeviceOpened = FALSE;
    m_CaptureGraph.EnableStillPath(0);
    m_CaptureGraph.ReleaseAll();
  }
  if (!m_bActive) {
    delete m_pLogo;
    m_pLogo = nullptr;
  }
  delete m_pPin;
  m_pPin = nullptr;
  if (m_bActive && m_szSuffixFilePath[0]) DeleteFileW(m_szSuffixFilePath);
  delete m_pInstanceName;
  {
    // A still picture the camera graph still finishes reports to no sink once it is gone.
    CAutoLock lock(&m_csEventSink);
    if (m_pEventSink) m_pEventSink->Release();
    m_pEventSink = nullptr;
  }
  for (HANDLE h : {m_hStopEvent, m_hAvatarStopEvent, m_hHandOffMutex, m_hHandOffRequest, m_hHandOffReady}) {
    if (h) CloseHandle(h);
  }
  for (CKVShareMemChannel* pChannel : {m_pChannel3, m_pChannel2, m_pChannel1}) {
    if (pChannel) {
      pChannel->Close();
      delete pChannel;
    }
  }
  __ClearDeviceList();
  DeleteCriticalSection(&m_csHandOff);
  delete m_pLogo;
  DeleteFrameRenderers();
  if (m_gdiplusToken) Gdiplus::GdiplusShutdown(m_gdiplusToken);
}

void CKVWebCamSourceFilter::__StopWorker() {
  if (!m_hWorkerThread) return;
  m_bStop = TRUE;
  if (m_hStopEvent) SetEvent(m_hStopEvent);
  // Woken, it ends within one look at the camera's events; one held past any bound in a call to
  // the client's graph still uses this filter, so it is waited for.
  WaitForSingleObject(m_hWorkerThread, INFINITE);
  CloseHandle(m_hWorkerThread);
  m_hWorkerThread = nullptr;
}

void CKVWebCamSourceFilter::__ClearDeviceList() {
  std::vector<WCSDeviceRecord*> old;
  {
    CAutoLock lock(&m_csDeviceList);
    old.swap(m_DeviceList);
  }
  for (WCSDeviceRecord* pRecord : old) delete pRecord;
}

HRESULT CKVWebCamSourceFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown) return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  if (riid == IID_IPersistPropertyBag) return GetInterface(static_cast<IPersistPropertyBag*>(this), ppv);
  if (riid == IID_IPersistStream) return GetInterface(static_cast<IPersistStream*>(this), ppv);
  if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  if (riid == IID_IAMVideoProcAmp) return GetInterface(static_cast<IAMVideoProcAmp*>(this), ppv);
  if (riid == IID_IAMCameraControl) return GetInterface(static_cast<IAMCameraControl*>(this), ppv);
  if (riid == IID_IAMVideoControl) return GetInterface(static_cast<IAMVideoControl*>(this), ppv);
  if (riid == IID_ISetWebCameraProperty) return GetInterface(static_cast<ISetWebCameraProperty*>(this), ppv);
  if (riid == IID_IWebCamEffectSetting) return GetInterface(static_cast<IWebCamEffectSetting*>(this), ppv);
  if (riid == IID_IStillStreamConfig) return GetInterface(static_cast<IStillStreamConfig*>(this), ppv);
  if (riid == IID_ITimeStampMaker) return GetInterface(static_cast<ITimeStampMaker*>(this), ppv);
  if (riid == IID_IKVMotionDetect) return GetInterface(static_cast<IKVMotionDetect*>(this), ppv);
  if (riid == IID_IFreeHandDrawer) return GetInterface(static_cast<IFreeHandDrawer*>(this), ppv);
  return CSource::NonDelegatingQueryInterface(riid, ppv);
}

// --- Filter state ---

HRESULT CKVWebCamSourceFilter::GetClassID(CLSID* pClsid) {
  if (!pClsid) return E_POINTER;
  *pClsid = CLSID_KVWebCameraSource;
  return S_OK;
}

HRESULT CKVWebCamSourceFilter::Stop() {
  CAutoLock lock(&m_cStateLock);
  if (m_State == State_Stopped) return S_OK;
  HRESULT hr = CSource::Stop();
  if (m_bActive) {
    {
      // A device switch from the link or the property page changes the same graph.
      CAutoLock cameraLock(&m_csCamera);
      m_CaptureGraph.UnlockExposure();
      if (!m_bKeepDeviceOpen) {
        hr = m_CaptureGraph.StopStreaming();
        m_CaptureGraph.TearDown();
        m_tTimeShiftBase = -1;
        m_DeliveryScratch.clear();
        m_DeliveryScratch.shrink_to_fit();
      } else if (m_bReservedFlag) {
        hr = m_CaptureGraph.Pause();
      }
    }
    m_bRunning = FALSE;
    if (m_bIMMode) NotifyAppQuit();
    m_tCaptureStartClock = -1;
  }
  return hr;
}

HRESULT CKVWebCamSourceFilter::Pause() {
  CAutoLock lock(&m_cStateLock);
  if (m_State == State_Paused) return S_OK;
  if (!m_pPin || !m_pPin->IsConnected()) {
    m_State = State_Paused;
    return S_OK;
  }
  if (m_State == State_Running) return CSource::Pause();
  HRESULT hr = CSource::Pause();
  if (FAILED(hr)) return hr;
  hr = StartCapture();
  m_State = State_Running;
  return hr;
}

HRESULT CKVWebCamSourceFilter::Run(REFERENCE_TIME tStart) {
  CAutoLock lock(&m_cStateLock);
  HRESULT hr = CSource::Run(tStart);
  if (SUCCEEDED(hr)) m_bRunning = TRUE;
  return hr;
}

HRESULT CKVWebCamSourceFilter::GetState(DWORD, FILTER_STATE* pState) {
  if (!pState) return E_POINTER;
  CAutoLock lock(&m_cStateLock);
  *pState = m_State;
  return m_State == State_Paused ? VFW_S_CANT_CUE : S_OK;
}

HRESULT CKVWebCamSourceFilter::SetSyncSource(IReferenceClock* pClock) {
  CAutoLock lock(&m_cStateLock);
  HRESULT hr = CSource::SetSyncSource(pClock);
  if (!m_bActive) return hr;
  // The camera's own clock serves when its frames are timed by the main program or its device.
  if (m_DeviceConfig.m_Global.nSyncVideoDevice || m_bIMMode || !m_bSyncWithOuterClock)
    return m_CaptureGraph.SetDefaultSyncSource();
  return m_CaptureGraph.SetSyncSource(pClock);
}

HRESULT CKVWebCamSourceFilter::QueryVendorInfo(LPWSTR* pVendorInfo) {
  return E_NOTIMPL;
}

int CKVWebCamSourceFilter::GetPinCount() {
  return 1;
}

CBasePin* CKVWebCamSourceFilter::GetPin(int n) {
  return n == 0 ? m_pPin : nullptr;
}

const AMOVIESETUP_FILTER* CKVWebCamSourceFilter::GetSetupData() {
  return &g_sudKVWebCameraSource;
}

// --- Logo ---

HRESULT CKVWebCamSourceFilter::LoadLogo() {
  WCHAR szPath[MAX_PATH];
  WCHAR szCanonical[MAX_PATH];
  lstrcpynW(szPath, m_szModuleFolder, MAX_PATH);
  wcscat_s(szPath, MAX_PATH, u"KVLogo.jpg");
  if (!PathCanonicalizeW(szCanonical, szPath) || !PathFileExistsW(szCanonical)) return E_FAIL;
  HANDLE hFile = CreateFileW(szCanonical, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) return E_FAIL;
  CloseHandle(hFile);

  Gdiplus::Image* pImage = Gdiplus::Image::FromFile(szCanonical);
  if (!pImage) return E_OUTOFMEMORY;
  if (pImage->GetWidth() == 0 || pImage->GetHeight() == 0) {
    delete pImage;
    return E_FAIL;
  }
  auto* pThumb = static_cast<Gdiplus::Bitmap*>(
      pImage->GetThumbnailImage(static_cast<UINT>(m_nOutputWidth), static_cast<UINT>(m_nOutputHeight)));
  delete pImage;
  if (!pThumb) return E_OUTOFMEMORY;

  const INT w = static_cast<INT>(pThumb->GetWidth());
  const INT h = static_cast<INT>(pThumb->GetHeight());
  auto* pNew = new (std::nothrow) Gdiplus::Bitmap(w, h, Gdiplus::PixelFormat24bppRGB);
  Gdiplus::Bitmap* pClone = nullptr;
  if (pNew) {
    Gdiplus::Rect rect(0, 0, w, h);
    Gdiplus::PixelFormat format = pThumb->GetPixelFormat();
    Gdiplus::BitmapData dst = {};
    if (pNew->LockBits(&rect, Gdiplus::ImageLockModeWrite, Gdiplus::PixelFormat24bppRGB, &dst) ==
        Gdiplus::Ok) {
      Gdiplus::BitmapData src = {};
      bool bConverted = false;
      if ((format == Gdiplus::PixelFormat32bppARGB || format == Gdiplus::PixelFormat32bppRGB) &&
          pThumb->LockBits(&rect, Gdiplus::ImageLockModeRead, format, &src) == Gdiplus::Ok) {
        ConvertRGB32ToRGB24(w, h, src.Stride, static_cast<const BYTE*>(src.Scan0), dst.Stride,
                            static_cast<BYTE*>(dst.Scan0));
        pThumb->UnlockBits(&src);
        bConverted = true;
      } else if (format == Gdiplus::PixelFormat24bppRGB &&
                 pThumb->LockBits(&rect, Gdiplus::ImageLockModeRead, format, &src) == Gdiplus::Ok) {
        for (INT y = 0; y < h; ++y) {
          std::memcpy(static_cast<BYTE*>(dst.Scan0) + y * dst.Stride,
                      static_cast<const BYTE*>(src.Scan0) + y * src.Stride, static_cast<size_t>(w) * 3);
        }
        pThumb->UnlockBits(&src);
        bConverted = true;
      }
      if (!bConverted) {
        // A picture of any other depth shows as white.
        for (INT y = 0; y < h; ++y)
          std::memset(static_cast<BYTE*>(dst.Scan0) + y * dst.Stride, 0xFF, static_cast<size_t>(w) * 3);
      }
      pNew->UnlockBits(&dst);
      pClone = pNew->Clone(0, 0, w, h, Gdiplus::PixelFormat24bppRGB);
    }
    delete pNew;
  }
  delete pThumb;
  if (!pClone) return E_FAIL;
  delete m_pLogo;
  m_pLogo = pClone;
  return S_OK;
}

// --- Delivery ---

HRESULT CKVWebCamSourceFilter::GetDeliveryBuffer(IMediaSample** ppSample, DWORD* pcbSize, BYTE** ppData,
                                                 REFERENCE_TIME* pTime) {
  if (pTime) *pTime = 0;
  if (pcbSize) *pcbSize = 0;
  if (!ppSample || !ppData || !m_pPin) return E_POINTER;
  *ppSample = nullptr;
  *ppData = nullptr;
  HRESULT hr = m_pPin->GetDeliveryBuffer(ppSample, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  hr = (*ppSample)->GetPointer(ppData);
  if (FAILED(hr)) {
    (*ppSample)->Release();
    *ppSample = nullptr;
    *ppData = nullptr;
    return hr;
  }
  if (pcbSize) *pcbSize = static_cast<DWORD>((*ppSample)->GetSize());
  return S_OK;
}

HRESULT CKVWebCamSourceFilter::DeliverFrame(IMediaSample* pSample, REFERENCE_TIME tStart,
                                            REFERENCE_TIME tStop) {
  if (!pSample || !m_pPin) return S_OK;
  if (tStart == -1) {
    pSample->SetSyncPoint(FALSE);
  } else {
    pSample->SetSyncPoint(TRUE);
    pSample->SetTime(&tStart, &tStop);
  }
  m_pPin->DeliverSample(pSample);
  m_tLastDeliveredStart = tStart;
  return S_OK;
}

// --- Persistence and pages ---

HRESULT CKVWebCamSourceFilter::InitNew() {
  return S_OK;
}

HRESULT CKVWebCamSourceFilter::BagLoad(IPropertyBag*, IErrorLog*) {
  return S_OK;
}

HRESULT CKVWebCamSourceFilter::BagSave(IPropertyBag*, BOOL, BOOL) {
  return E_NOTIMPL;
}

HRESULT CKVWebCamSourceFilter::IsDirty() {
  return m_bDirty ? S_OK : S_FALSE;
}

// The layer has no stream interface to read or write a header through.
HRESULT CKVWebCamSourceFilter::StreamLoad(IStream* pStream) {
  return pStream ? E_NOTIMPL : E_POINTER;
}

HRESULT CKVWebCamSourceFilter::StreamSave(IStream* pStream, BOOL bClearDirty) {
  return pStream ? E_NOTIMPL : E_POINTER;
}

HRESULT CKVWebCamSourceFilter::GetSizeMax(ULARGE_INTEGER* pcbSize) {
  if (!pcbSize) return E_POINTER;
  pcbSize->QuadPart = 24;
  return S_OK;
}

HRESULT CKVWebCamSourceFilter::GetPages(CAUUID* pPages) {
  if (!pPages) return E_POINTER;
  pPages->cElems = 0;
  pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  if (!pPages->pElems) return E_OUTOFMEMORY;
  pPages->cElems = 1;
  pPages->pElems[0] = CLSID_KVWebCamProperty;
  return S_OK;
}

// --- ISetWebCameraProperty: switches ---

HRESULT CKVWebCamSourceFilter::SetKeepDeviceOpen(BOOL bKeep) {
  m_bKeepDeviceOpen = bKeep;
  return S_OK;
}
HRESULT CKVWebCamSourceFilter::Reserved(DWORD) {
  return S_OK;
}
HRESULT CKVWebCamSourceFilter::SetReservedFlag(BOOL bFlag) {
  m_bReservedFlag = bFlag;
  return S_OK;
}
HRESULT CKVWebCamSourceFilter::GetReservedFlag(BOOL* pbFlag) {
  if (pbFlag) *pbFlag = m_bReservedFlag;
  return S_OK;
}
HRESULT CKVWebCamSourceFilter::SetTimeShiftFrames(int nFrames) {
  m_nTimeShiftFrames = nFrames;
  return S_OK;
}
HRESULT CKVWebCamSourceFilter::GetTimeShiftFrames(int* pnFrames) {
  if (pnFrames) *pnFrames = m_nTimeShiftFrames;
  return S_OK;
}
HRESULT CKVWebCamSourceFilter::SetTimeShiftFramesAlt(int nFrames) {
  m_nTimeShiftFramesAlt = nFrames;
  return S_OK;
}
HRESULT CKVWebCamSourceFilter::GetTimeShiftFramesAlt(int* pnFrames) {
  if (pnFrames) *pnFrames = m_nTimeShiftFramesAlt;
  return S_OK;
}

// IWebCamEffectSetting and IStillStreamConfig: CKVWebCamSourceFilterEffects.cpp.

// --- ITimeStampMaker ---
// The render strategies draw the stamp under the engine lock; the settings change under it too, as
// a new font deletes the one a drawing may be using.

void CKVWebCamSourceFilter::EnableTimeStamp(BYTE bEnable) {
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  m_bTimeStampChanged = 1;
  m_TimeStampMaker.EnableTimeStamp(bEnable);
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
}
BYTE CKVWebCamSourceFilter::IsTimeStampEnabled() {
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  BYTE bEnabled = m_TimeStampMaker.IsTimeStampEnabled();
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
  return bEnabled;
}
void CKVWebCamSourceFilter::SetTimeStampFormat(const KVTimeStampFormat* pFormat) {
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  m_bTimeStampChanged = 1;
  m_TimeStampMaker.SetTimeStampFormat(pFormat);
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
}
void CKVWebCamSourceFilter::GetTimeStampFormat(KVTimeStampFormat* pFormat) {
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  m_TimeStampMaker.GetTimeStampFormat(pFormat);
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
}
HRESULT CKVWebCamSourceFilter::SetTimeStampFont(const KVTimeStampFont* pFont) {
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  m_bTimeStampChanged = 1;
  HRESULT hr = m_TimeStampMaker.SetTimeStampFont(pFont);
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
  return hr;
}
void CKVWebCamSourceFilter::GetTimeStampFont(KVTimeStampFont* pFont) {
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  m_TimeStampMaker.GetTimeStampFont(pFont);
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
}
void CKVWebCamSourceFilter::GetTimeStampPosition(FLOAT* pPosition) {
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  m_TimeStampMaker.GetTimeStampPosition(pPosition);
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
}
HRESULT CKVWebCamSourceFilter::SetTimeStampPosition(const FLOAT* pPosition) {
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  m_bTimeStampChanged = 1;
  HRESULT hr = m_TimeStampMaker.SetTimeStampPosition(pPosition);
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
  return hr;
}
HRESULT CKVWebCamSourceFilter::DrawTimeStamp(BYTE* pPixels, INT nWidth, INT nHeight, INT nPixelFormat,
                                             BYTE bBottomUp, BYTE bForce) {
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  HRESULT hr = m_TimeStampMaker.DrawTimeStamp(pPixels, nWidth, nHeight, nPixelFormat, bBottomUp, bForce);
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
  return hr;
}
HRESULT CKVWebCamSourceFilter::UpdateTimeStampText() {
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  HRESULT hr = m_TimeStampMaker.UpdateTimeStampText();
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
  return hr;
}
HRESULT CKVWebCamSourceFilter::GetTimeStampText(WCHAR* szText) {
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  HRESULT hr = m_TimeStampMaker.GetTimeStampText(szText);
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
  return hr;
}

// --- IFreeHandDrawer ---

DWORD CKVWebCamSourceFilter::RemapColor(DWORD dwArgb) const {
  if (m_nSaturationFactor == 256) return dwArgb;
  auto channel = [this](DWORD value) -> DWORD {
    // The factor comes from the configuration; a product beyond int range is cut, not undefined.
    double scaled = std::trunc(static_cast<double>(value) * m_fColorRemapFactor);
    if (!(scaled > -2147483648.0 && scaled < 2147483647.0)) scaled = 0;
    return static_cast<DWORD>(static_cast<int>(scaled)) & 0xFF;
  };
  return (dwArgb & 0xFF000000) | (channel((dwArgb >> 16) & 0xFF) << 16) |
         (channel((dwArgb >> 8) & 0xFF) << 8) | channel(dwArgb & 0xFF);
}

HRESULT CKVWebCamSourceFilter::CreateCanvas(INT nWidth, INT nHeight) {
  return __DrawingChanged(m_FreeHandDrawer.CreateCanvas(nWidth, nHeight));
}
HRESULT CKVWebCamSourceFilter::GetCanvasSize(INT* pnWidth, INT* pnHeight) {
  return m_FreeHandDrawer.GetCanvasSize(pnWidth, pnHeight);
}
HRESULT CKVWebCamSourceFilter::ClearCanvas() {
  return __DrawingChanged(m_FreeHandDrawer.ClearCanvas());
}
HRESULT CKVWebCamSourceFilter::GetCanvasBufferSize(DWORD* pcbSize) {
  return m_FreeHandDrawer.GetCanvasBufferSize(pcbSize);
}
HRESULT CKVWebCamSourceFilter::GetCanvasBits(BYTE* pBuffer) {
  return m_FreeHandDrawer.GetCanvasBits(pBuffer);
}
HRESULT CKVWebCamSourceFilter::SaveCanvas(LPCWSTR szPath) {
  return m_FreeHandDrawer.SaveCanvas(szPath);
}
HRESULT CKVWebCamSourceFilter::SetPenWidth(FLOAT fWidth) {
  return m_FreeHandDrawer.SetPenWidth(fWidth);
}
HRESULT CKVWebCamSourceFilter::GetPenWidth(FLOAT* pfWidth) {
  return m_FreeHandDrawer.GetPenWidth(pfWidth);
}
HRESULT CKVWebCamSourceFilter::SetPenColor(const DWORD* pdwArgb) {
  if (!pdwArgb || m_nSaturationFactor == 256) return m_FreeHandDrawer.SetPenColor(pdwArgb);
  DWORD dwRemapped = RemapColor(*pdwArgb);
  return m_FreeHandDrawer.SetPenColor(&dwRemapped);
}
HRESULT CKVWebCamSourceFilter::GetPenColor(DWORD* pdwArgb) {
  return m_FreeHandDrawer.GetPenColor(pdwArgb);
}
HRESULT CKVWebCamSourceFilter::SetEraserWidth(FLOAT fWidth) {
  return m_FreeHandDrawer.SetEraserWidth(fWidth);
}
HRESULT CKVWebCamSourceFilter::GetEraserWidth(FLOAT* pfWidth) {
  return m_FreeHandDrawer.GetEraserWidth(pfWidth);
}
HRESULT CKVWebCamSourceFilter::BeginPenStroke(FLOAT x, FLOAT y) {
  return __DrawingChanged(m_FreeHandDrawer.BeginPenStroke(x, y));
}
HRESULT CKVWebCamSourceFilter::EndPenStroke(FLOAT x, FLOAT y) {
  return __DrawingChanged(m_FreeHandDrawer.EndPenStroke(x, y));
}
HRESULT CKVWebCamSourceFilter::BeginEraserStroke(FLOAT x, FLOAT y) {
  return __DrawingChanged(m_FreeHandDrawer.BeginEraserStroke(x, y));
}
HRESULT CKVWebCamSourceFilter::EndEraserStroke(FLOAT x, FLOAT y) {
  return __DrawingChanged(m_FreeHandDrawer.EndEraserStroke(x, y));
}
HRESULT CKVWebCamSourceFilter::StrokeTo(FLOAT x, FLOAT y) {
  return __DrawingChanged(m_FreeHandDrawer.StrokeTo(x, y));
}
HRESULT CKVWebCamSourceFilter::SetStampImage(LPCWSTR szPath) {
  return m_FreeHandDrawer.SetStampImage(szPath);
}
HRESULT CKVWebCamSourceFilter::SetStampScale(FLOAT fScaleX, FLOAT fScaleY) {
  return m_FreeHandDrawer.SetStampScale(fScaleX, fScaleY);
}
HRESULT CKVWebCamSourceFilter::DrawStamp(FLOAT x, FLOAT y, const DWORD* pdwArgb) {
  if (!pdwArgb || m_nSaturationFactor == 256)
    return __DrawingChanged(m_FreeHandDrawer.DrawStamp(x, y, pdwArgb));
  DWORD dwRemapped = RemapColor(*pdwArgb);
  return __DrawingChanged(m_FreeHandDrawer.DrawStamp(x, y, &dwRemapped));
}
