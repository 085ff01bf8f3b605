/*
 * Runs a camera through a DirectShow graph, from finding the device to delivering frames and still
 * pictures. Prepare creates the graph, OpenDevice adds the camera and lists its formats, and Start
 * adds the frame processor, picks a pixel format and lets a connection plan join the filters,
 * after which Run, Pause and StopStreaming drive the result. TearDown undoes Start but keeps the
 * camera, CloseDevice lets the camera go, and ReleaseAll drops the graph itself. Frames leave
 * either by the three stream callbacks or by GetOutputFrame. Separate mutexes guard the processor
 * pointers, the event interface and the callback slots, because other threads use them while the
 * graph is rebuilt.
 */
#include "KVWebCameraSource/CKVCaptureGraph.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "KVWebCameraSource/CKVConnectionPlan.h"
#include "KVWebCameraSource/KVGraphHelpers.h"
#include "platform/com/com_ptr.h"
#include "platform/dshow/formats.h"
#include "platform/kernel/kernel.h"

namespace {

// Masked out of the capabilities and modes reported for the capture pin; TriggerStill sets the
// trigger on the still pin itself.
constexpr LONG kTriggerBits = VideoControlFlag_ExternalTriggerEnable | VideoControlFlag_Trigger;

// What __ChoosePixelFormat settled on; Start maps each value to its own connection plan.
enum : INT { kOutcomeRgb24, kOutcomeYuy2, kOutcomeNeither };

// Initial value of both the settable parameters and the set that Start sends. Its pair pointer is
// null, so no pair is passed on unless that changes.
const KVMotionParams kStartMotionParams = {0, 0, 50, 0, 0, 0, 1.0f, 1.0f, nullptr, {0, 0}};

// The bitmap header of a VideoInfo or VideoInfo2 block long enough to hold it.
BITMAPINFOHEADER* HeaderOf(const AM_MEDIA_TYPE* pmt) {
  // The format type alone proves nothing about the block's length, so each branch also checks the
  // size. A VIDEOINFOHEADER takes 48 bytes before its 40-byte bitmap header, 88 in all; a
  // VIDEOINFOHEADER2 takes 72 + 40 = 112. Null means that the caller has no header to read or
  // change.
  if (!pmt || !pmt->pbFormat) return nullptr;
  if (pmt->formattype == FORMAT_VideoInfo && pmt->cbFormat >= 88)
    return &reinterpret_cast<VIDEOINFOHEADER*>(pmt->pbFormat)->bmiHeader;
  if (pmt->formattype == FORMAT_VideoInfo2 && pmt->cbFormat >= 112)
    return &reinterpret_cast<VIDEOINFOHEADER2*>(pmt->pbFormat)->bmiHeader;
  return nullptr;
}

// Call this only for a type that HeaderOf accepted: whatever is not a full VideoInfo block is read
// as VideoInfo2 without another check. The result is in units of 100 ns, so 333333 is about 30
// frames per second.
REFERENCE_TIME FrameTimeOf(const AM_MEDIA_TYPE* pmt) {
  if (pmt->formattype == FORMAT_VideoInfo && pmt->cbFormat >= 88)
    return reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat)->AvgTimePerFrame;
  return reinterpret_cast<const VIDEOINFOHEADER2*>(pmt->pbFormat)->AvgTimePerFrame;
}

// Subtypes accepted for the still pin, both when its formats are listed and when its current
// format is judged.
bool IsUsableSubtype(const GUID& subtype) {
  return subtype == MEDIASUBTYPE_RGB24 || subtype == MEDIASUBTYPE_RGB32 || subtype == MEDIASUBTYPE_YUY2;
}

// Clears the pointer along with the reference, so releasing the same member twice does nothing.
// The teardown methods overlap and depend on this.
template <class T>
void ReleaseInterface(T*& p) {
  if (p) {
    p->Release();
    p = nullptr;
  }
}

// A capability record of the size the device reports; never smaller than the video one.
std::vector<BYTE> CapsBuffer(INT nCapsSize) {
  // A negative or zero size from the driver is raised to the 128 bytes of
  // VIDEO_STREAM_CONFIG_CAPS; a larger size, such as 200, is kept, so that GetStreamCaps has room
  // for the record the driver announced.
  return std::vector<BYTE>(
      std::max<size_t>(static_cast<size_t>(std::max(nCapsSize, 0)), sizeof(VIDEO_STREAM_CONFIG_CAPS)));
}

}  // namespace

// --- Construction ---

CKVCaptureGraph::CKVCaptureGraph()
    : m_ProcAmp(this),
      m_CameraControl(this),
      m_MotionDetect(this),
      m_MotionParams(kStartMotionParams),
      m_pConfig(nullptr),
      m_pfnStillNotify(nullptr),
      m_pStillNotifyContext(nullptr),
      m_pStillConfig(nullptr),
      m_pStillPin(nullptr),
      m_hStillThread(nullptr),
      m_bStillPathEnabled(0),
      m_nRunState(KV_GRAPH_STOPPED),
      m_pBuilder(nullptr),
      m_pGraph(nullptr),
      m_pCapture(nullptr),
      m_pProcessor(nullptr),
      m_pProcessorControl(nullptr),
      m_pTrackFilter(nullptr),
      m_bMotionDetect(0),
      m_StartMotionParams(kStartMotionParams),
      m_pMediaControl(nullptr),
      m_pMediaEvent(nullptr),
      m_pCaptureConfig(nullptr),
      m_tProcessorStart(0),
      m_szDeviceName{},
      m_pGrabber(nullptr),
      m_pNullRenderer(nullptr),
      m_StreamSlots{},
      m_nSpecialDevice(0),
      m_Exposure{0, -1, 0, 0, 0, 0, 0, 0, 0},
      m_fExposureRatio(3.0f),
      m_fIrisRatio(3.0f),
      m_bProcessorFlag1(0),
      m_bProcessorFlag2(0),
      m_bConnectWithRenderer(0),
      m_bStillAbort(false),
      m_nStillThreads(0) {}

// The abort flag must be set before the event is signalled, or a woken thread would go on to save
// and notify.
CKVCaptureGraph::~CKVCaptureGraph() {
  // A still-capture thread waits up to 5000 ms and then uses this graph: wake every one that is
  // left and let it end before the graph goes, without a notification to a filter in teardown.
  m_bStillAbort = true;
  // The event is signalled again on each round, since several threads may be waiting on it and one
  // signal need not wake them all. A thread lowers the count as its last use of the graph, so zero
  // means that none will touch these members again.
  while (m_nStillThreads.load() > 0) {
    SetEvent(m_GrabberCallback.m_hStillEvent);
    Sleep(1);
  }
  // The count can reach zero slightly before the thread function returns; this gives the latest
  // thread up to a second to finish.
  if (m_hStillThread) {
    WaitForSingleObject(m_hStillThread, 1000);
    CloseHandle(m_hStillThread);
  }
  ReleaseAll();
  // ReleaseAll leaves the camera reference in place, so it is dropped here.
  ReleaseInterface(m_pCapture);
}

// The pointer is kept, not the contents, so the configuration must outlive its use here. The
// default ratios and renderer choice apply until OpenDevice replaces them with those of the
// device; a null configuration leaves the current values as they are.
void CKVCaptureGraph::SetConfiguration(const CKVDeviceConfig* pConfig) {
  m_pConfig = pConfig;
  if (!pConfig) return;
  m_fExposureRatio = pConfig->m_Default.fExposureRatio;
  m_fIrisRatio = pConfig->m_Default.fIrisRatio;
  m_bConnectWithRenderer = pConfig->m_Default.bConnectWithVR ? 1 : 0;
}

void CKVCaptureGraph::SetStillNotification(KVStillNotify pfnNotify, void* pContext) {
  m_pfnStillNotify = pfnNotify;
  m_pStillNotifyContext = pContext;
}

// Has to succeed before OpenDevice, which refuses to work without both objects. A leftover half of
// the pair is released first, so the builder and the graph come from one creation.
HRESULT CKVCaptureGraph::Prepare() {
  if (m_pGraph && m_pBuilder) return S_OK;
  ReleaseInterface(m_pBuilder);
  ReleaseInterface(m_pGraph);
  return CreateCaptureGraph(&m_pBuilder, &m_pGraph);
}

// --- Opening a device ---

HRESULT CKVCaptureGraph::OpenDevice(const WCHAR* szFriendlyName, const WCHAR* szDevicePath) {
  if (!szFriendlyName || !szDevicePath) return E_POINTER;
  if (!m_pGraph || !m_pBuilder) return E_UNEXPECTED;
  // Opening while a camera is held replaces it: the running chain is dismantled first, then the
  // old camera leaves the graph.
  if (m_pCapture) {
    TearDown();
    CloseDevice();
  }

  WCHAR szPid[5] = {};
  // The product id in the device path tells apart cameras that share a friendly name. A path
  // without one falls back to the name alone.
  const bool bHasPid = SUCCEEDED(ParseProductId(szDevicePath, szPid));
  IBaseFilter* pCamera = nullptr;
  HRESULT hr =
      bHasPid ? FindVideoDeviceByNameAndPid(&CLSID_VideoInputDeviceCategory, szFriendlyName, szPid, &pCamera)
              : FindVideoDeviceByName(&CLSID_VideoInputDeviceCategory, szFriendlyName, &pCamera);
  if (FAILED(hr)) return hr;
  if (!pCamera) return E_FAIL;
  hr = m_pGraph->AddFilter(pCamera, szFriendlyName);
  if (FAILED(hr)) {
    pCamera->Release();
    return hr;
  }
  // From here the member owns the reference, which CloseDevice or the destructor releases.
  m_pCapture = pCamera;

  // The global sync setting overrides per-device treatment: with it on, the device is never marked
  // special and the renderer connection chosen below stays off.
  const bool bSync = m_pConfig && m_pConfig->m_Global.nSyncVideoDevice != 0;
  m_nSpecialDevice = (!bSync && m_pConfig && m_pConfig->IsSpecialDevice(szFriendlyName)) ? 1 : 0;
  // Copies at most 255 characters and always terminates the string.
  lstrcpynW(m_szDeviceName, szFriendlyName, 256);

  // The stream configuration of the capture pin is required, as format listing and selection go
  // through it. The still configuration and still pin that follow are optional, and their absence
  // only leaves null members.
  hr = m_pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, nullptr, m_pCapture, IID_IAMStreamConfig,
                                 reinterpret_cast<void**>(&m_pCaptureConfig));
  if (FAILED(hr)) return hr;
  if (FAILED(m_pBuilder->FindInterface(&PIN_CATEGORY_STILL, &MEDIATYPE_Video, m_pCapture, IID_IAMStreamConfig,
                                       reinterpret_cast<void**>(&m_pStillConfig))))
    m_pStillConfig = nullptr;
  if (FAILED(m_pBuilder->FindPin(m_pCapture, PINDIR_OUTPUT, &PIN_CATEGORY_STILL, nullptr, FALSE, 0,
                                 &m_pStillPin)))
    m_pStillPin = nullptr;

  // Lists of an earlier camera must be emptied first, because the build methods return at once
  // when a list already has entries.
  m_CaptureFormats = {};
  m_OutputFormats = {};
  m_StillFormats = {};
  __BuildCaptureFormats();
  if (!m_CaptureFormats.Indices.empty()) {
    AM_MEDIA_TYPE* pmt = nullptr;
    std::vector<BYTE> caps = CapsBuffer(m_CaptureFormats.nCapsSize);
    // Puts the camera into its first uncompressed format, so that it does not stay in a compressed
    // one it may have started with. The result of SetFormat is ignored, while that of
    // GetStreamCaps becomes the return value of the whole call.
    hr = m_pCaptureConfig->GetStreamCaps(m_CaptureFormats.Indices[0], &pmt, caps.data());
    if (SUCCEEDED(hr) && pmt) m_pCaptureConfig->SetFormat(pmt);
    if (pmt) DeleteMediaType(pmt);
  }
  __BuildOutputFormats();
  if (m_pStillConfig) ListStillFormats(nullptr, nullptr);

  // Replaces the defaults from SetConfiguration with the entry looked up by product id; a path
  // without an id uses the defaults again.
  if (m_pConfig) {
    const KVDeviceParams& params = bHasPid ? m_pConfig->LookupByPid(szPid) : m_pConfig->m_Default;
    m_fExposureRatio = params.fExposureRatio;
    m_fIrisRatio = params.fIrisRatio;
    m_bConnectWithRenderer = (!bSync && params.bConnectWithVR) ? 1 : 0;
  }
  return hr;
}

// Collects the capability numbers of uncompressed formats, which __ChoosePixelFormat later
// searches. YUY2 is taken by subtype alone, while RGB also needs a readable header with BI_RGB
// compression. On failure the list stays empty and its record size stays as it was.
void CKVCaptureGraph::__BuildCaptureFormats() {
  if (!m_pCaptureConfig || !m_CaptureFormats.Indices.empty()) return;
  int nCount = 0;
  int nSize = 0;
  if (FAILED(m_pCaptureConfig->GetNumberOfCapabilities(&nCount, &nSize))) return;
  std::vector<BYTE> caps = CapsBuffer(nSize);
  for (int i = 0; i < nCount; ++i) {
    AM_MEDIA_TYPE* pmt = nullptr;
    if (FAILED(m_pCaptureConfig->GetStreamCaps(i, &pmt, caps.data())) || !pmt) continue;
    bool bKeep = pmt->subtype == MEDIASUBTYPE_YUY2;
    if (pmt->subtype == MEDIASUBTYPE_RGB24 || pmt->subtype == MEDIASUBTYPE_RGB32) {
      const BITMAPINFOHEADER* pbih = HeaderOf(pmt);
      bKeep = pbih && pbih->biCompression == BI_RGB;
    }
    // The driver's own number is stored, not a position in this list, so that it can go straight
    // back to GetStreamCaps.
    if (bKeep) m_CaptureFormats.Indices.push_back(i);
    DeleteMediaType(pmt);
  }
  m_CaptureFormats.nCapsSize = nSize;
}

// Collects the formats offered to clients. With YUY2 at 0 and 1 and RGB24 at 2, the first pass
// keeps {2} and the second never runs; with YUY2 only, the first pass finds nothing and the second
// keeps {0, 1}. Types without a VideoInfo block are left out, so the list can differ from the
// capture list.
void CKVCaptureGraph::__BuildOutputFormats() {
  if (!m_pCaptureConfig || !m_OutputFormats.Indices.empty()) return;
  int nCount = 0;
  int nSize = 0;
  if (FAILED(m_pCaptureConfig->GetNumberOfCapabilities(&nCount, &nSize))) return;
  std::vector<BYTE> caps = CapsBuffer(nSize);
  // RGB formats first; YUY2 only for a camera that has none.
  for (int nPass = 0; nPass < 2 && m_OutputFormats.Indices.empty(); ++nPass) {
    for (int i = 0; i < nCount; ++i) {
      AM_MEDIA_TYPE* pmt = nullptr;
      if (FAILED(m_pCaptureConfig->GetStreamCaps(i, &pmt, caps.data())) || !pmt) continue;
      const bool bRgb = pmt->subtype == MEDIASUBTYPE_RGB24 || pmt->subtype == MEDIASUBTYPE_RGB32;
      if (pmt->formattype == FORMAT_VideoInfo && (nPass == 0 ? bRgb : pmt->subtype == MEDIASUBTYPE_YUY2))
        m_OutputFormats.Indices.push_back(i);
      DeleteMediaType(pmt);
    }
  }
  m_OutputFormats.nCapsSize = nSize;
}

// The index counts within the output list and is translated to the driver's capability number. The
// type returned describes what clients receive, not what the camera sends: RGB32 and YUY2 are
// rewritten as RGB24. On success the caller owns the type and must free it with DeleteMediaType.
HRESULT CKVCaptureGraph::GetOutputStreamCaps(INT nIndex, AM_MEDIA_TYPE** ppmt, BYTE* pCaps) {
  if (!m_pCaptureConfig) return E_NOINTERFACE;
  if (nIndex < 0 || nIndex >= GetOutputFormatCount()) return E_INVALIDARG;
  if (!ppmt || !pCaps) return E_POINTER;
  HRESULT hr = m_pCaptureConfig->GetStreamCaps(m_OutputFormats.Indices[nIndex], ppmt, pCaps);
  if (FAILED(hr) || !*ppmt) return FAILED(hr) ? hr : E_FAIL;
  AM_MEDIA_TYPE* pmt = *ppmt;
  BITMAPINFOHEADER* pbih = HeaderOf(pmt);
  // Only this copy of the type is rewritten; the camera's own format is not touched.
  if (pmt->subtype == MEDIASUBTYPE_RGB32 || pmt->subtype == MEDIASUBTYPE_YUY2) {
    pmt->subtype = MEDIASUBTYPE_RGB24;
    if (pbih) {
      pbih->biPlanes = 1;
      pbih->biBitCount = 24;
      pbih->biCompression = 0;
      // The height may be negative for a top-down picture, hence the absolute value. For 640 x 480
      // the size is 480 * 640 * 24 / 8 = 921600 bytes.
      pbih->biSizeImage = static_cast<DWORD>(std::abs(pbih->biHeight) * pbih->biWidth * 24 / 8);
      pbih->biXPelsPerMeter = pbih->biYPelsPerMeter = 100;
      pbih->biClrUsed = pbih->biClrImportant = 0;
      pmt->lSampleSize = pbih->biSizeImage;
    }
  } else if (pmt->subtype == MEDIASUBTYPE_RGB24 && pbih && pbih->biBitCount == 24 &&
             pbih->biCompression != 0) {
    pbih->biCompression = 0;
  }
  return hr;
}

// An index past the end gives VFW_S_NO_MORE_ITEMS, which is a success code, so callers must
// compare for it rather than rely on SUCCEEDED. A negative index passes this test and is refused
// by GetOutputStreamCaps with E_INVALIDARG.
HRESULT CKVCaptureGraph::GetOutputMediaType(INT nIndex, CMediaType* pmt) {
  if (nIndex >= GetOutputFormatCount()) return VFW_S_NO_MORE_ITEMS;
  if (!pmt) return E_POINTER;
  AM_MEDIA_TYPE* pType = nullptr;
  std::vector<BYTE> caps = CapsBuffer(m_OutputFormats.nCapsSize);
  HRESULT hr = GetOutputStreamCaps(nIndex, &pType, caps.data());
  if (FAILED(hr)) return hr;
  pmt->SetType(&pType->majortype);
  pmt->SetSubtype(&pType->subtype);
  pmt->SetFormatType(&pType->formattype);
  // SetFormat copies the format block, so the source type can be deleted right after it.
  if (!pmt->SetFormat(pType->pbFormat, pType->cbFormat)) hr = E_OUTOFMEMORY;
  DeleteMediaType(pType);
  return hr;
}

// The caller owns the result and frees it with DeleteMediaType; null stands for no open camera or
// a failed query.
AM_MEDIA_TYPE* CKVCaptureGraph::GetCurrentMediaType() {
  if (!m_pCaptureConfig) return nullptr;
  AM_MEDIA_TYPE* pmt = nullptr;
  if (FAILED(m_pCaptureConfig->GetFormat(&pmt))) return nullptr;
  return pmt;
}

// Starts from the camera's current type, so the pixel format is kept and only size and frame time
// change.
HRESULT CKVCaptureGraph::SetCaptureFormat(INT nWidth, INT nHeight, LONGLONG tFrameTime) {
  if (!m_pCaptureConfig) return E_NOINTERFACE;
  AM_MEDIA_TYPE* pmt = nullptr;
  HRESULT hr = m_pCaptureConfig->GetFormat(&pmt);
  if (FAILED(hr) || !pmt) return FAILED(hr) ? hr : E_FAIL;
  // A type without a full VideoInfo block is left unchanged, and the success code of GetFormat is
  // returned.
  if (pmt->formattype != FORMAT_VideoInfo || pmt->cbFormat < 88 || !pmt->pbFormat) {
    DeleteMediaType(pmt);
    return hr;
  }
  auto* pvih = reinterpret_cast<VIDEOINFOHEADER*>(pmt->pbFormat);
  // Remembered so that a refused change can be undone below by setting the earlier values again.
  const LONG nOldWidth = pvih->bmiHeader.biWidth;
  const LONG nOldHeight = pvih->bmiHeader.biHeight;
  const DWORD nOldSize = pvih->bmiHeader.biSizeImage;
  const REFERENCE_TIME tOldTime = pvih->AvgTimePerFrame;
  pvih->bmiHeader.biWidth = nWidth;
  pvih->bmiHeader.biHeight = nHeight;
  // The product is formed in 64 bits so that large sizes do not overflow before the division. YUY2
  // at 640 x 480 gives 16 * 640 * 480 / 8 = 614400 bytes.
  pvih->bmiHeader.biSizeImage =
      static_cast<DWORD>(static_cast<int64_t>(pvih->bmiHeader.biBitCount) * nWidth * nHeight / 8);
  pvih->AvgTimePerFrame = tFrameTime;
  hr = m_pCaptureConfig->SetFormat(pmt);
  if (FAILED(hr)) {
    pvih->bmiHeader.biWidth = nOldWidth;
    pvih->bmiHeader.biHeight = nOldHeight;
    pvih->bmiHeader.biSizeImage = nOldSize;
    pvih->AvgTimePerFrame = tOldTime;
    hr = m_pCaptureConfig->SetFormat(pmt);
  }
  DeleteMediaType(pmt);
  return hr;
}

// --- Building ---

HRESULT CKVCaptureGraph::Start(INT nIMMode, INT nPlanVariant) {
  // Every start gets a fresh processor; the one from an earlier start is released inside this
  // call.
  HRESULT hr = __AddFrameProcessor(nIMMode);
  if (FAILED(hr)) return hr;
  ReleaseInterface(m_pMediaControl);
  hr = m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pMediaControl));
  if (FAILED(hr)) return hr;
  if (!m_pCaptureConfig) return E_FAIL;
  AM_MEDIA_TYPE* pCurrent = nullptr;
  if (FAILED(m_pCaptureConfig->GetFormat(&pCurrent)) || !pCurrent) return E_FAIL;

  // Set in advance to the outcome that selects the default plan.
  INT nOutcome = kOutcomeNeither;
  __ChoosePixelFormat(pCurrent, &nOutcome);
  // A changed pixel format keeps the size and rate the camera had.
  if (const BITMAPINFOHEADER* pbih = HeaderOf(pCurrent))
    SetCaptureFormat(pbih->biWidth, pbih->biHeight, FrameTimeOf(pCurrent));
  DeleteMediaType(pCurrent);

  std::unique_ptr<CKVConnectionPlan> pPlan;
  // Plans exist for variant 0 only. The nothrow form turns a failed allocation into a null
  // pointer, which is tested below.
  if (nPlanVariant == 0) {
    if (nOutcome == kOutcomeRgb24)
      pPlan.reset(new (std::nothrow) CKVRgb24Plan(this));
    else if (nOutcome == kOutcomeYuy2)
      pPlan.reset(new (std::nothrow) CKVYuy2Plan(this));
    else
      pPlan.reset(new (std::nothrow) CKVDefaultPlan(this));
  }
  if (!pPlan) return E_OUTOFMEMORY;
  hr = m_bConnectWithRenderer ? pPlan->ConnectWithRenderer() : pPlan->Connect();
  if (FAILED(hr)) return hr;

  // A new processor knows nothing of flags set before it existed, so the remembered values are
  // sent to it now.
  if (m_pProcessor && m_pProcessorControl) {
    m_pProcessorControl->SetMirror(m_bProcessorFlag1);
    m_pProcessorControl->SetFlip(m_bProcessorFlag2);
  }
  // The results are ignored on purpose of optional use: without a track filter both calls return
  // without sending anything, and the start goes on.
  m_MotionDetect.EnableMotionDetect(m_bMotionDetect);
  __SendStartMotionParams();

  // The still branch is added only if the device has a still configuration and the path was
  // enabled; once asked for, its failure fails the start.
  if (m_pStillConfig && m_bStillPathEnabled) {
    hr = BuildGrabberChain();
    if (FAILED(hr)) return hr;
  }
  // GetEvent may be polling on another thread, so the event interface is swapped under its lock.
  std::lock_guard<std::mutex> hold(m_csEvents);
  ReleaseInterface(m_pMediaEvent);
  return m_pGraph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&m_pMediaEvent));
}

// The result is in pnOutcome; the return value is always S_OK. RGB24 is kept as it is, YUY2 gives
// way to RGB24 if the camera accepts it, and other formats try RGB24 and then YUY2. A compressed
// camera with 128-byte records and only YUY2 in its list fails the first try and ends with
// kOutcomeYuy2.
HRESULT CKVCaptureGraph::__ChoosePixelFormat(const AM_MEDIA_TYPE* pCurrent, INT* pnOutcome) {
  // Only a camera that reports 128-byte capability records is searched for another format.
  auto trySubtype = [this](const GUID& subtype) {
    std::vector<BYTE> caps = CapsBuffer(m_CaptureFormats.nCapsSize);
    for (INT nIndex : m_CaptureFormats.Indices) {
      AM_MEDIA_TYPE* pmt = nullptr;
      if (FAILED(m_pCaptureConfig->GetStreamCaps(nIndex, &pmt, caps.data())) || !pmt) continue;
      // A successful try has already switched the camera, so the search must stop at the first
      // hit. A format the driver refuses is skipped and the next one of the same subtype is tried.
      const bool bSet = pmt->subtype == subtype && SUCCEEDED(m_pCaptureConfig->SetFormat(pmt));
      DeleteMediaType(pmt);
      if (bSet) return true;
    }
    return false;
  };
  const bool bSearch = m_CaptureFormats.nCapsSize == 128;
  if (pCurrent->subtype == MEDIASUBTYPE_RGB24) {
    *pnOutcome = kOutcomeRgb24;
  } else if (pCurrent->subtype == MEDIASUBTYPE_YUY2) {
    *pnOutcome = bSearch && trySubtype(MEDIASUBTYPE_RGB24) ? kOutcomeRgb24 : kOutcomeYuy2;
  } else if (bSearch && trySubtype(MEDIASUBTYPE_RGB24)) {
    *pnOutcome = kOutcomeRgb24;
  } else if (bSearch && trySubtype(MEDIASUBTYPE_YUY2)) {
    *pnOutcome = kOutcomeYuy2;
  } else {
    *pnOutcome = kOutcomeNeither;
  }
  return S_OK;
}

// The old processor goes before the new one is created, so the two never coexist in these members.
HRESULT CKVCaptureGraph::__AddFrameProcessor(INT nIMMode) {
  if (!m_pGraph) return E_UNEXPECTED;
  __ReleaseFrameProcessor();
  IBaseFilter* pProcessor = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_KVFrameProcessor, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                IID_IBaseFilter, reinterpret_cast<void**>(&pProcessor));
  if (FAILED(hr)) return hr;
  IKVFrameProcessorControl* pControl = nullptr;
  // The control interface is optional here: without it the processor still joins the graph but
  // gets no callbacks and no mode.
  if (FAILED(pProcessor->QueryInterface(IID_IKVFrameProcessorControl, reinterpret_cast<void**>(&pControl))))
    pControl = nullptr;
  {
    // Both pointers change in one locked step, so a reader on another thread sees a matching pair.
    std::lock_guard<std::mutex> hold(m_csProcessor);
    m_pProcessor = pProcessor;
    m_pProcessorControl = pControl;
  }
  // Callbacks and mode are set before the filter enters the graph, and so before any frame can
  // flow.
  if (pControl) __AdviseFrameProcessor(nIMMode);
  return m_pGraph->AddFilter(m_pProcessor, nullptr);
}

void CKVCaptureGraph::__ReleaseFrameProcessor() {
  // Released outside the lock: the last release runs the processor's teardown, which may wait for
  // its streaming thread.
  IKVFrameProcessorControl* pControl = nullptr;
  IBaseFilter* pProcessor = nullptr;
  {
    std::lock_guard<std::mutex> hold(m_csProcessor);
    // After the swap the members are null: later callers find no processor, while a call in
    // progress holds its own reference. Calling this with no processor present does nothing.
    std::swap(pControl, m_pProcessorControl);
    std::swap(pProcessor, m_pProcessor);
  }
  ReleaseInterface(pControl);
  ReleaseInterface(pProcessor);
}

// The processor receives a plain pointer to this graph as callback context, so the graph must
// outlive its streaming; TearDown stops the graph and releases the processor for that reason.
void CKVCaptureGraph::__AdviseFrameProcessor(INT nIMMode) {
  CComPtr<IKVFrameCallbackRegister> pRegister;
  if (SUCCEEDED(m_pProcessorControl->QueryInterface(IID_IKVFrameCallbackRegister,
                                                    reinterpret_cast<void**>(&pRegister))) &&
      pRegister) {
    pRegister->RegisterStream0(__Forward0, this);
    pRegister->RegisterStream1(__Forward1, this);
    pRegister->RegisterStream2(__Forward2, this);
  }
  // The sync setting forces mode 0, otherwise a nonzero nIMMode forces 1, and otherwise the
  // special-device mark of 0 or 1 decides.
  INT nMode = m_nSpecialDevice;
  if (m_pConfig && m_pConfig->m_Global.nSyncVideoDevice != 0)
    nMode = 0;
  else if (nIMMode)
    nMode = 1;
  m_pProcessorControl->SetMode(nMode);
}

// Without a track filter this is no error but S_FALSE.
HRESULT CKVCaptureGraph::__SendStartMotionParams() {
  if (!m_pTrackFilter) return S_FALSE;
  CComPtr<IKVMotionDetect> pDetect;
  HRESULT hr = m_pTrackFilter->QueryInterface(IID_IKVMotionDetect, reinterpret_cast<void**>(&pDetect));
  if (FAILED(hr) || !pDetect) return FAILED(hr) ? hr : E_NOINTERFACE;
  const KVMotionParams& p = m_StartMotionParams;
  // pPair serves only as a flag here: the address handed over is that of this object's own array,
  // so a pointer copied from another parameter set is never followed. The fourth parameter is
  // always sent as 0.
  return pDetect->SetMotionDetectParams(p.a, p.b, p.c, 0, p.e, p.f, p.g, p.h,
                                        p.pPair ? m_StartMotionParams.nPair : nullptr);
}

// --- Running ---

HRESULT CKVCaptureGraph::Run() {
  if (m_nRunState == KV_GRAPH_RUNNING) return S_OK;
  if (!m_pMediaControl) return E_UNEXPECTED;
  m_nRunState = KV_GRAPH_RUNNING;
  HRESULT hr = m_pMediaControl->Run();
  if (SUCCEEDED(hr) && m_pProcessorControl) return m_pProcessorControl->GetStartTime(&m_tProcessorStart);
  return hr;
}

HRESULT CKVCaptureGraph::Pause() {
  if (m_nRunState == KV_GRAPH_PAUSED) return S_OK;
  if (!m_pMediaControl) return E_UNEXPECTED;
  m_nRunState = KV_GRAPH_PAUSED;
  return m_pMediaControl->Pause();
}

// Stopping twice, or with nothing built, succeeds. A graph that is stopped goes through pause
// first.
HRESULT CKVCaptureGraph::StopStreaming() {
  if (m_nRunState == KV_GRAPH_STOPPED) return S_OK;
  m_nRunState = KV_GRAPH_STOPPED;
  if (!m_pMediaControl) return S_OK;
  m_pMediaControl->Pause();
  return m_pMediaControl->Stop();
}

// Undoes Start while keeping the graph, the camera and its configuration interfaces, so Start can
// follow again without reopening. It works on a partly built chain too, as each step checks its
// pointer.
void CKVCaptureGraph::TearDown() {
  // The grabber is detached from its callback first, so that no still sample reaches
  // m_GrabberCallback while the chain comes apart.
  if (m_pGrabber) {
    CComPtr<ISampleGrabber> pGrabber;
    if (SUCCEEDED(m_pGrabber->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&pGrabber))) &&
        pGrabber)
      pGrabber->SetCallback(nullptr, 0);
  }
  // The graph must stop before its filters are taken out, since filters cannot be removed cleanly
  // while they stream.
  if (m_pMediaControl) m_pMediaControl->Stop();
  m_nRunState = KV_GRAPH_STOPPED;
  __ReleaseFrameProcessor();
  {
    std::lock_guard<std::mutex> hold(m_csEvents);
    ReleaseInterface(m_pMediaEvent);
  }
  ReleaseInterface(m_pMediaControl);
  // Takes out what hangs behind the camera, leaving the camera itself; the references held here
  // are dropped afterwards.
  if (m_pGraph && m_pCapture) RemoveDownstream(m_pGraph, m_pCapture);
  ReleaseInterface(m_pGrabber);
  ReleaseInterface(m_pNullRenderer);
  ReleaseInterface(m_pTrackFilter);
}

// Call TearDown first, as OpenDevice does. The camera has to leave the graph while m_pCapture
// still identifies it.
void CKVCaptureGraph::CloseDevice() {
  if (m_pGraph && m_pCapture) m_pGraph->RemoveFilter(m_pCapture);
  ReleaseInterface(m_pCaptureConfig);
  ReleaseInterface(m_pStillPin);
  ReleaseInterface(m_pStillConfig);
  ReleaseInterface(m_pCapture);
}

// Afterwards Prepare can build a new graph. The camera reference is not dropped here; the
// destructor does that after this call.
void CKVCaptureGraph::ReleaseAll() {
  TearDown();
  ReleaseInterface(m_pGraph);
  ReleaseInterface(m_pBuilder);
  ReleaseInterface(m_pCaptureConfig);
  ReleaseInterface(m_pStillPin);
  ReleaseInterface(m_pStillConfig);
}

// Empties the event queue without waiting and hands back the last event read, stopping early at a
// completion or abort so that a later event does not hide it. With three ordinary events queued,
// the third is reported. An empty queue also gives S_OK and leaves the outputs untouched, so
// callers should initialise them.
HRESULT CKVCaptureGraph::GetEvent(INT* pnCode, LONG_PTR* pParam1, LONG_PTR* pParam2) {
  std::lock_guard<std::mutex> hold(m_csEvents);
  if (!m_pMediaEvent) return S_FALSE;
  if (!pnCode || !pParam1 || !pParam2) return E_POINTER;
  for (;;) {
    LONG nCode = 0;
    LONG_PTR nParam1 = 0;
    LONG_PTR nParam2 = 0;
    if (FAILED(m_pMediaEvent->GetEvent(&nCode, &nParam1, &nParam2, 0))) break;
    HRESULT hr = m_pMediaEvent->FreeEventParams(nCode, nParam1, nParam2);
    if (FAILED(hr)) return hr;
    *pnCode = nCode;
    *pParam1 = nParam1;
    *pParam2 = nParam2;
    if (nCode == EC_COMPLETE || nCode == EC_USERABORT || nCode == EC_ERRORABORT) break;
  }
  return S_OK;
}

// A null clock is allowed by DirectShow and makes the graph run without one, each sample being
// handled as soon as it arrives.
HRESULT CKVCaptureGraph::SetSyncSource(IReferenceClock* pClock) {
  if (!m_pGraph) return E_FAIL;
  CComPtr<IMediaFilter> pMediaFilter;
  HRESULT hr = m_pGraph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&pMediaFilter));
  if (FAILED(hr)) return hr;
  return pMediaFilter->SetSyncSource(pClock);
}

HRESULT CKVCaptureGraph::SetDefaultSyncSource() {
  if (!m_pGraph) return E_FAIL;
  return m_pGraph->SetDefaultSyncSource();
}

// Asks the camera filter for its clock rather than the graph. The caller releases the reference it
// receives.
HRESULT CKVCaptureGraph::GetSourceSyncSource(IReferenceClock** ppClock) {
  if (!m_pCapture) return E_FAIL;
  return m_pCapture->GetSyncSource(ppClock);
}

// --- Frame processor ---

HRESULT CKVCaptureGraph::GetOutputFrame(BYTE* pTarget, const KVFrameFormat* pFormat, KVFrameInfo* pInfo) {
  // Called on the link's threads while Start may replace the processor: the reference taken here
  // keeps the one in use alive for the call, without holding the lock across it.
  CComPtr<IKVFrameProcessorControl> pControl;
  {
    std::lock_guard<std::mutex> hold(m_csProcessor);
    pControl = m_pProcessorControl;
  }
  if (!pControl) return E_FAIL;
  return pControl->GetOutputFrame(pTarget, pFormat, pInfo);
}

// The rate is set to 0 before the processor is looked up, so a caller that ignores E_FAIL still
// reads a defined value.
HRESULT CKVCaptureGraph::GetProcessorFrameRate(FLOAT* pRate) {
  if (!pRate) return E_POINTER;
  *pRate = 0;
  CComPtr<IKVFrameProcessorControl> pControl = __ProcessorControl();
  if (!pControl) return E_FAIL;
  return pControl->GetProcessingRate(pRate);
}

// The flags are set and read on the link's threads while Start may replace the processor: the
// reference taken under the lock keeps the one in use alive for the call.
CComPtr<IKVFrameProcessorControl> CKVCaptureGraph::__ProcessorControl() {
  std::lock_guard<std::mutex> hold(m_csProcessor);
  // The processor is tested together with its control, under the lock that changes them, so the
  // answer belongs to one state of the pair.
  return m_pProcessor ? m_pProcessorControl : nullptr;
}

// Holds the mirror setting. It is stored before the processor is looked up, so S_FALSE means that
// it is remembered and Start will send it to the next processor.
HRESULT CKVCaptureGraph::SetFrameProcessorFlag1(BYTE bFlag) {
  m_bProcessorFlag1 = bFlag;
  CComPtr<IKVFrameProcessorControl> pControl = __ProcessorControl();
  if (!pControl) return S_FALSE;
  return pControl->SetMirror(bFlag);
}

HRESULT CKVCaptureGraph::GetFrameProcessorFlag1(BYTE* pbFlag) {
  if (!pbFlag) return E_POINTER;
  *pbFlag = m_bProcessorFlag1;
  CComPtr<IKVFrameProcessorControl> pControl = __ProcessorControl();
  if (!pControl) return S_FALSE;
  // Seeded with the remembered value, so that a query that fails without writing leaves the
  // setting as it was. A value that the processor reports replaces the remembered one.
  BYTE bFlag = *pbFlag;
  HRESULT hr = pControl->GetMirror(&bFlag);
  m_bProcessorFlag1 = bFlag;
  *pbFlag = bFlag;
  return hr;
}

// The flip setting, remembered and sent on in the same way as the mirror flag.
HRESULT CKVCaptureGraph::SetFrameProcessorFlag2(BYTE bFlag) {
  m_bProcessorFlag2 = bFlag;
  CComPtr<IKVFrameProcessorControl> pControl = __ProcessorControl();
  if (!pControl) return S_FALSE;
  return pControl->SetFlip(bFlag);
}

HRESULT CKVCaptureGraph::GetFrameProcessorFlag2(BYTE* pbFlag) {
  if (!pbFlag) return E_POINTER;
  *pbFlag = m_bProcessorFlag2;
  CComPtr<IKVFrameProcessorControl> pControl = __ProcessorControl();
  if (!pControl) return S_FALSE;
  BYTE bFlag = *pbFlag;
  HRESULT hr = pControl->GetFlip(&bFlag);
  m_bProcessorFlag2 = bFlag;
  *pbFlag = bFlag;
  return hr;
}

// --- Exposure lock ---

HRESULT CKVCaptureGraph::__SetControl(LONG nProperty, FLOAT fRatio) {
  CComPtr<IAMCameraControl> pControl;
  m_pCapture->QueryInterface(IID_IAMCameraControl, reinterpret_cast<void**>(&pControl));
  KVExposureLock& e = m_Exposure;
  e.nProperty = nProperty;
  LONG nMin = 0, nMax = 0, nStep = 0, nDefault = 0, nCaps = 0;
  pControl->GetRange(nProperty, &nMin, &nMax, &nStep, &nDefault, &nCaps);
  // The range is recorded even if nothing gets changed, because UnlockExposure sets the default
  // kept here.
  e.nMin = nMin;
  e.nMax = nMax;
  e.nStep = nStep;
  e.nDefault = nDefault;
  e.nCapsFlags = nCaps;
  if (e.nFlags != CameraControl_Flags_Auto) {
    // Already manual: nothing to fix, but the unlock restores it all the same.
    e.bLocked = 1;
    return S_FALSE;
  }
  // The value lies one ratio-th of the way up the range, cut toward zero. For -11 to 1 and a ratio
  // of 3 it is 12 / 3 - 11 = -7; for -13 to -3 it is -9.67, cut to -9. The negated range test
  // below also catches infinity and NaN, which a zero ratio produces and which must not be cast to
  // LONG.
  const double dValue = std::trunc(static_cast<double>(nMax - nMin) / fRatio + nMin);
  // A ratio of 0 in the configuration gives no value to set.
  if (!(dValue > -2147483648.0 && dValue < 2147483648.0)) return E_INVALIDARG;
  HRESULT hr = pControl->Set(nProperty, static_cast<LONG>(dValue), CameraControl_Flags_Manual);
  e.bLocked = SUCCEEDED(hr) ? 1 : 0;
  return hr;
}

// Fixes exposure, or the iris if the camera cannot report exposure, at a manual value taken from
// the configured ratio. A camera with neither gives S_OK but no lock, and UnlockExposure then
// answers E_UNEXPECTED.
HRESULT CKVCaptureGraph::LockExposure() {
  if (!m_pCapture) return E_POINTER;
  CComPtr<IAMCameraControl> pControl;
  if (FAILED(m_pCapture->QueryInterface(IID_IAMCameraControl, reinterpret_cast<void**>(&pControl))) ||
      !pControl)
    return E_NOINTERFACE;
  // Cleared before the first query, so nothing recorded by an earlier lock survives into this one.
  m_Exposure = {0, -1, 0, 0, 0, 0, 0, 0, 0};
  LONG nValue = 0;
  LONG nFlags = 0;
  if (SUCCEEDED(pControl->Get(CameraControl_Exposure, &nValue, &nFlags))) {
    m_Exposure.nValue = nValue;
    m_Exposure.nFlags = nFlags;
    return __SetControl(CameraControl_Exposure, m_fExposureRatio);
  }
  if (SUCCEEDED(pControl->Get(CameraControl_Iris, &nValue, &nFlags))) {
    m_Exposure.nValue = nValue;
    m_Exposure.nFlags = nFlags;
    return __SetControl(CameraControl_Iris, m_fIrisRatio);
  }
  return S_OK;
}

HRESULT CKVCaptureGraph::UnlockExposure() {
  if (!m_pCapture) return E_POINTER;
  if (!m_Exposure.bLocked) return E_UNEXPECTED;
  CComPtr<IAMCameraControl> pControl;
  if (FAILED(m_pCapture->QueryInterface(IID_IAMCameraControl, reinterpret_cast<void**>(&pControl))) ||
      !pControl)
    return E_NOINTERFACE;
  if (m_Exposure.nProperty != CameraControl_Exposure && m_Exposure.nProperty != CameraControl_Iris)
    return E_FAIL;
  // Restores the flags seen before the lock, such as automatic, together with the driver's default
  // value rather than the value in use at the time.
  return pControl->Set(m_Exposure.nProperty, m_Exposure.nDefault, m_Exposure.nFlags);
}

// --- Motion detection ---

HRESULT CKVCaptureGraph::EnableMotionDetect(BOOL bEnable) {
  m_bMotionDetect = bEnable ? 1 : 0;
  if (!m_pTrackFilter) return E_POINTER;
  CComPtr<IKVMotionDetect> pDetect;
  HRESULT hr = m_pTrackFilter->QueryInterface(IID_IKVMotionDetect, reinterpret_cast<void**>(&pDetect));
  if (FAILED(hr) || !pDetect) return FAILED(hr) ? hr : E_NOINTERFACE;
  return pDetect->EnableMotionDetect(m_bMotionDetect);
}

// The unnamed fourth parameter is ignored and 0 is sent in its place. The values are stored before
// the filter is looked for, so they are kept even when the call ends in E_FAIL.
HRESULT CKVCaptureGraph::SetMotionDetectParams(INT a, INT b, INT c, INT, INT e, INT f, FLOAT g, FLOAT h,
                                               INT* pPair) {
  KVMotionParams& p = m_MotionParams;
  p.a = a;
  p.b = b;
  p.c = c;
  p.e = e;
  p.f = f;
  p.g = g;
  p.h = h;
  if (pPair) {
    // The two numbers are copied and the pointer aimed at the copy, so the caller's array need not
    // outlive the call.
    p.nPair[0] = pPair[0];
    p.nPair[1] = pPair[1];
    p.pPair = p.nPair;
  } else {
    p.pPair = nullptr;
  }
  if (!m_pTrackFilter) return E_FAIL;
  CComPtr<IKVMotionDetect> pDetect;
  HRESULT hr = m_pTrackFilter->QueryInterface(IID_IKVMotionDetect, reinterpret_cast<void**>(&pDetect));
  if (FAILED(hr) || !pDetect) return FAILED(hr) ? hr : E_NOINTERFACE;
  return pDetect->SetMotionDetectParams(p.a, p.b, p.c, 0, p.e, p.f, p.g, p.h, p.pPair);
}

// m_pGraph is the owning CKVCaptureGraph here, not the DirectShow graph that the outer class keeps
// under the same name.
HRESULT CKVCaptureGraph::CMotionDetect::EnableMotionDetect(BOOL bEnable) {
  return m_pGraph->EnableMotionDetect(bEnable);
}

HRESULT CKVCaptureGraph::CMotionDetect::SetMotionDetectParams(INT a, INT b, INT c, INT d, INT e, INT f,
                                                              FLOAT g, FLOAT h, INT* pPair) {
  return m_pGraph->SetMotionDetectParams(a, b, c, d, e, f, g, h, pPair);
}

// --- IAMVideoControl ---

HRESULT CKVCaptureGraph::__VideoControl(IAMVideoControl** ppControl, IPin** ppPin) {
  *ppControl = nullptr;
  *ppPin = nullptr;
  // Gives the caller both references or none; the video control methods turn any failure into
  // E_FAIL.
  if (!m_pCapture || !m_pCaptureConfig) return E_FAIL;
  if (FAILED(m_pCapture->QueryInterface(IID_IAMVideoControl, reinterpret_cast<void**>(ppControl))) ||
      !*ppControl)
    return E_FAIL;
  // The stream configuration interface was found on the capture pin, so asking it for IPin yields
  // that pin without another search.
  if (FAILED(m_pCaptureConfig->QueryInterface(IID_IPin, reinterpret_cast<void**>(ppPin))) || !*ppPin) {
    // Drops the control already obtained, so that a failure leaves both outputs null.
    ReleaseInterface(*ppControl);
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CKVCaptureGraph::VideoControlGetCaps(LONG* pFlags) {
  CComPtr<IAMVideoControl> pControl;
  CComPtr<IPin> pPin;
  if (FAILED(__VideoControl(&pControl, &pPin))) return E_FAIL;
  HRESULT hr = pControl->GetCaps(pPin, pFlags);
  // Still triggers belong to the still pin, which clients of this filter do not see.
  if (SUCCEEDED(hr) && pFlags) *pFlags &= ~kTriggerBits;
  return hr;
}

HRESULT CKVCaptureGraph::VideoControlSetMode(LONG nMode) {
  CComPtr<IAMVideoControl> pControl;
  CComPtr<IPin> pPin;
  if (FAILED(__VideoControl(&pControl, &pPin))) return E_FAIL;
  return pControl->SetMode(pPin, nMode);
}

HRESULT CKVCaptureGraph::VideoControlGetMode(LONG* pMode) {
  CComPtr<IAMVideoControl> pControl;
  CComPtr<IPin> pPin;
  if (FAILED(__VideoControl(&pControl, &pPin))) return E_FAIL;
  HRESULT hr = pControl->GetMode(pPin, pMode);
  // Hides the same trigger bits as the capability query, so the two answers agree.
  if (SUCCEEDED(hr) && pMode) *pMode &= ~kTriggerBits;
  return hr;
}

HRESULT CKVCaptureGraph::VideoControlGetCurrentActualFrameRate(LONGLONG* pFrameTime) {
  CComPtr<IAMVideoControl> pControl;
  CComPtr<IPin> pPin;
  if (FAILED(__VideoControl(&pControl, &pPin))) return E_FAIL;
  return pControl->GetCurrentActualFrameRate(pPin, pFrameTime);
}

HRESULT CKVCaptureGraph::VideoControlGetMaxAvailableFrameRate(LONG nIndex, SIZE dimensions,
                                                              LONGLONG* pFrameTime) {
  CComPtr<IAMVideoControl> pControl;
  CComPtr<IPin> pPin;
  if (FAILED(__VideoControl(&pControl, &pPin))) return E_FAIL;
  // Clients count within the output list. With a list of {2, 5}, index 1 asks the driver about its
  // capability 5 and index 2 is refused.
  if (nIndex < 0 || nIndex >= GetOutputFormatCount()) return E_INVALIDARG;
  return pControl->GetMaxAvailableFrameRate(pPin, m_OutputFormats.Indices[nIndex], dimensions, pFrameTime);
}

HRESULT CKVCaptureGraph::VideoControlGetFrameRateList(LONG nIndex, SIZE dimensions, LONG* pCount,
                                                      LONGLONG** ppList) {
  CComPtr<IAMVideoControl> pControl;
  CComPtr<IPin> pPin;
  if (FAILED(__VideoControl(&pControl, &pPin))) return E_FAIL;
  if (nIndex < 0 || nIndex >= GetOutputFormatCount()) return E_INVALIDARG;
  return pControl->GetFrameRateList(pPin, m_OutputFormats.Indices[nIndex], dimensions, pCount, ppList);
}

// --- Stream callbacks ---

void CKVCaptureGraph::SetStreamCallback(INT nStream, KVFrameCallback pfnEntry, void* pContext) {
  if (nStream < 0 || nStream > 2) return;
  std::lock_guard<std::mutex> hold(m_csStreamSlots);
  m_StreamSlots[nStream] = {pfnEntry, pContext};
}

// Returns 0 when there is no frame or no entry, otherwise whatever the entry returns.
INT CKVCaptureGraph::__Forward(INT nStream, KVFrameRecord* pFrame) {
  // The entry is called outside the lock, which its owner's locks must not be ordered against.
  StreamSlot slot{};
  {
    std::lock_guard<std::mutex> hold(m_csStreamSlots);
    slot = m_StreamSlots[nStream];
  }
  if (!pFrame || !slot.pfnEntry) return 0;
  return slot.pfnEntry(slot.pContext, pFrame);
}

// The registered callback carries only a context and a frame, so each stream has its own static
// function to supply the stream number.
INT CKVCaptureGraph::__Forward0(void* pContext, KVFrameRecord* pFrame) {
  return pContext ? static_cast<CKVCaptureGraph*>(pContext)->__Forward(0, pFrame) : 0;
}

INT CKVCaptureGraph::__Forward1(void* pContext, KVFrameRecord* pFrame) {
  return pContext ? static_cast<CKVCaptureGraph*>(pContext)->__Forward(1, pFrame) : 0;
}

INT CKVCaptureGraph::__Forward2(void* pContext, KVFrameRecord* pFrame) {
  return pContext ? static_cast<CKVCaptureGraph*>(pContext)->__Forward(2, pFrame) : 0;
}

// --- Still pin ---

HRESULT CKVCaptureGraph::ListStillFormats(INT* pnCount, INT* pnCapsSize) {
  if (!m_pStillConfig) return E_NOINTERFACE;
  HRESULT hr = S_OK;
  if (m_StillFormats.Indices.empty()) {
    int nCount = 0;
    int nSize = 0;
    hr = m_pStillConfig->GetNumberOfCapabilities(&nCount, &nSize);
    std::vector<BYTE> caps = CapsBuffer(nSize);
    // A failed count query skips the loop, and its error is what the method returns.
    for (int i = 0; SUCCEEDED(hr) && i < nCount; ++i) {
      AM_MEDIA_TYPE* pmt = nullptr;
      if (FAILED(m_pStillConfig->GetStreamCaps(i, &pmt, caps.data())) || !pmt) continue;
      if (IsUsableSubtype(pmt->subtype)) m_StillFormats.Indices.push_back(i);
      DeleteMediaType(pmt);
    }
    m_StillFormats.nCapsSize = nSize;
  }
  if (pnCount) *pnCount = static_cast<INT>(m_StillFormats.Indices.size());
  if (pnCapsSize) *pnCapsSize = m_StillFormats.nCapsSize;
  return hr;
}

// The index counts within the filtered still list, so ListStillFormats must have filled it;
// OpenDevice does so for a camera with a still configuration.
HRESULT CKVCaptureGraph::GetStillStreamCaps(INT nIndex, AM_MEDIA_TYPE** ppmt, BYTE* pCaps) {
  if (!m_pStillConfig) return E_NOINTERFACE;
  if (nIndex < 0 || nIndex >= static_cast<INT>(m_StillFormats.Indices.size())) return E_FAIL;
  return m_pStillConfig->GetStreamCaps(m_StillFormats.Indices[nIndex], ppmt, pCaps);
}

HRESULT CKVCaptureGraph::GetStillFormat(AM_MEDIA_TYPE** ppmt) {
  if (!m_pStillConfig) return E_FAIL;
  return m_pStillConfig->GetFormat(ppmt);
}

// Allowed only while the graph is stopped and the still pin is unconnected, because a connected
// pin has already agreed on its type.
HRESULT CKVCaptureGraph::SetStillFormat(AM_MEDIA_TYPE* pmt) {
  if (m_nRunState != KV_GRAPH_STOPPED) return E_FAIL;
  if (!pmt) return E_INVALIDARG;
  if (!m_pStillConfig) return E_FAIL;
  if (IsStillPinConnected()) return E_NOTIMPL;
  HRESULT hr = m_pStillConfig->SetFormat(pmt);
  if (FAILED(hr)) return hr;
  const BITMAPINFOHEADER* pbih = HeaderOf(pmt);
  if (!pbih) return E_FAIL;
  const INT nCode = CKVGrabberCallback::PixelCodeOf(pmt->subtype);
  if (pbih->biHeight == 0 || pbih->biWidth == 0 || nCode == KV_STILL_UNUSABLE) return E_INVALIDARG;
  // The grabber callback is told size and pixel code here, since the buffers it receives carry no
  // description of the picture.
  m_GrabberCallback.m_nStillWidth = pbih->biWidth;
  m_GrabberCallback.m_nStillHeight = pbih->biHeight;
  m_GrabberCallback.m_nStillPixelCode = nCode;
  return hr;
}

// True only if the driver reports the software trigger for the still pin; having a still pin is
// not enough.
bool CKVCaptureGraph::IsStillTriggerSupported() {
  if (!m_pStillPin || !m_pCapture) return false;
  CComPtr<IAMVideoControl> pControl;
  if (FAILED(m_pCapture->QueryInterface(IID_IAMVideoControl, reinterpret_cast<void**>(&pControl))) ||
      !pControl)
    return false;
  LONG nFlags = 0;
  return SUCCEEDED(pControl->GetCaps(m_pStillPin, &nFlags)) && (nFlags & VideoControlFlag_Trigger);
}

bool CKVCaptureGraph::IsStillPinConnected() {
  if (!m_pStillPin) return false;
  IPin* pPeer = nullptr;
  if (FAILED(m_pStillPin->ConnectedTo(&pPeer)) || !pPeer) return false;
  // ConnectedTo hands out a reference to the peer, which has to be returned although only its
  // existence matters.
  pPeer->Release();
  return true;
}

// Joins the still pin to a sample grabber and a null renderer, so that each still reaches
// m_GrabberCallback. The format is settled before the connection, which fixes it. A device whose
// still list is empty skips that step and connects with whatever it agrees on.
HRESULT CKVCaptureGraph::BuildGrabberChain() {
  if (!m_pStillPin) return E_FAIL;
  if (!m_pStillConfig) return E_NOINTERFACE;
  INT nCount = 0;
  INT nCapsSize = 0;
  HRESULT hr = ListStillFormats(&nCount, &nCapsSize);
  if (FAILED(hr)) return hr;
  if (nCount > 0) {
    AM_MEDIA_TYPE* pmt = nullptr;
    if (FAILED(m_pStillConfig->GetFormat(&pmt))) pmt = nullptr;
    // A usable current format is kept. Otherwise the listed ones are tried in order until the
    // driver accepts one, and the accepted type is kept for reading its size below.
    if (!pmt || !IsUsableSubtype(pmt->subtype)) {
      if (pmt) DeleteMediaType(pmt);
      pmt = nullptr;
      std::vector<BYTE> caps = CapsBuffer(nCapsSize);
      for (INT nIndex : m_StillFormats.Indices) {
        AM_MEDIA_TYPE* pTry = nullptr;
        if (FAILED(m_pStillConfig->GetStreamCaps(nIndex, &pTry, caps.data())) || !pTry) continue;
        if (SUCCEEDED(m_pStillConfig->SetFormat(pTry))) {
          pmt = pTry;
          break;
        }
        DeleteMediaType(pTry);
      }
      if (!pmt) return E_FAIL;
    }
    const BITMAPINFOHEADER* pbih = HeaderOf(pmt);
    const INT nCode = CKVGrabberCallback::PixelCodeOf(pmt->subtype);
    const bool bUsable = pbih && pbih->biWidth != 0 && pbih->biHeight != 0 && nCode != KV_STILL_UNUSABLE;
    if (bUsable) {
      m_GrabberCallback.m_nStillWidth = pbih->biWidth;
      m_GrabberCallback.m_nStillHeight = pbih->biHeight;
      m_GrabberCallback.m_nStillPixelCode = nCode;
    }
    // The header points into the type's format block, so its values are copied before the type is
    // freed.
    DeleteMediaType(pmt);
    if (!bUsable) return E_FAIL;
  }

  ReleaseInterface(m_pGrabber);
  if (FAILED(AddFilterToGraph(m_pGraph, &CLSID_SampleGrabber, u"Sample Grabber", &m_pGrabber))) return E_FAIL;
  CComPtr<ISampleGrabber> pGrabber;
  hr = m_pGrabber->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&pGrabber));
  if (FAILED(hr)) return hr;
  // The grabber need not keep a copy of each sample, as the callback sees them directly, and it
  // must not stop after the first one because more stills may follow.
  pGrabber->SetBufferSamples(FALSE);
  pGrabber->SetOneShot(FALSE);
  // Method 1 selects BufferCB, which gets the raw bytes, rather than SampleCB.
  hr = pGrabber->SetCallback(&m_GrabberCallback, 1);
  if (FAILED(hr)) return hr;
  // The still branch needs an end point to be complete; the null renderer takes the samples and
  // discards them.
  ReleaseInterface(m_pNullRenderer);
  if (FAILED(AddFilterToGraph(m_pGraph, &CLSID_NullRenderer, u"Null Renderer", &m_pNullRenderer)))
    return E_FAIL;
  return m_pBuilder->RenderStream(&PIN_CATEGORY_STILL, &MEDIATYPE_Video, m_pCapture, m_pGrabber,
                                  m_pNullRenderer);
}

// Asks the camera for one still. The picture arrives later through the grabber callback, not from
// this call.
HRESULT CKVCaptureGraph::TriggerStill() {
  if (!m_pCapture || !m_pStillPin) return E_FAIL;
  CComPtr<IAMVideoControl> pControl;
  if (FAILED(m_pCapture->QueryInterface(IID_IAMVideoControl, reinterpret_cast<void**>(&pControl))) ||
      !pControl)
    return E_NOINTERFACE;
  return pControl->SetMode(m_pStillPin, VideoControlFlag_Trigger);
}

// Starts a thread that waits for the picture, then fires the trigger, so the caller is not held
// up. The outcome of saving comes through the still notification; the return value tells only how
// the trigger went.
HRESULT CKVCaptureGraph::TakeStillPicture(const WCHAR* szPath) {
  if (!m_pStillPin || !IsStillPinConnected()) return E_FAIL;
  if (!szPath) return E_POINTER;
  // Each request keeps its own path: a second request comes while the first thread still waits.
  auto* pRequest = new (std::nothrow) StillRequest{this, {}};
  if (!pRequest) return E_OUTOFMEMORY;
  // Keeps up to 259 characters and the terminator; longer paths are cut.
  lstrcpynW(pRequest->szPath, szPath, 260);
  if (m_hStillThread) {
    // Closing the handle does not end the earlier thread. That one goes on with its own request
    // and stays counted in m_nStillThreads.
    CloseHandle(m_hStillThread);
    m_hStillThread = nullptr;
  }
  // Counted before the thread exists, so the destructor cannot miss it and the thread's own
  // decrement cannot come first.
  ++m_nStillThreads;
  m_hStillThread = CreateThread(nullptr, 0, __StillThread, pRequest, 0, nullptr);
  if (!m_hStillThread) {
    // No thread took over the request, so both the count and the allocation are undone here.
    --m_nStillThreads;
    delete pRequest;
  }
  return TriggerStill();
}

DWORD CKVCaptureGraph::__StillThread(LPVOID pParam) {
  // The thread owns the request from here on and frees it when it returns.
  std::unique_ptr<StillRequest> pRequest(static_cast<StillRequest*>(pParam));
  CKVCaptureGraph* pGraph = pRequest->pGraph;
  // A still that does not arrive within 5000 ms is reported as E_FAIL, with the path it was meant
  // for.
  const bool bSignalled = WaitForSingleObject(pGraph->m_GrabberCallback.m_hStillEvent, 5000) == WAIT_OBJECT_0;
  if (!pGraph->m_bStillAbort) {
    const HRESULT hr = bSignalled
                           ? pGraph->m_GrabberCallback.SaveStillPicture(
                                 pGraph->m_bProcessorFlag1, pGraph->m_bProcessorFlag2, pRequest->szPath)
                           : E_FAIL;
    // The notification runs on this thread, and the path it receives is valid only during the
    // call, because the request is freed afterwards.
    if (pGraph->m_pfnStillNotify)
      pGraph->m_pfnStillNotify(pGraph->m_pStillNotifyContext, hr, pRequest->szPath);
  }
  // Must stay the last use of the graph: once the count reaches zero the destructor may proceed
  // and the object may be gone.
  --pGraph->m_nStillThreads;
  return 0;
}
