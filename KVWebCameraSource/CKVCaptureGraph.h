// The virtual camera's private graph around the real camera: opens the device, chooses its pixel
// format, connects it through the frame processor (and on request the Track Filter, the Video
// Regulator and a hidden renderer), forwards the camera's controls, locks its exposure, passes
// the processor's frames to the filter's stream entries and saves pictures of the still pin.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "Interfaces/IKVFrameProcessor.h"
#include "Interfaces/IKVMotionDetect.h"
#include "KVWebCameraSource/CKVDeviceConfig.h"
#include "KVWebCameraSource/CKVGrabberCallback.h"
#include "platform/com/com_ptr.h"
#include "platform/dshow/dshow.h"
#include "platform/dshow/mtype.h"

class CKVCaptureGraph;

// Run states of the graph.
enum : INT { KV_GRAPH_RUNNING = 0, KV_GRAPH_STOPPED = 1, KV_GRAPH_PAUSED = 2 };

// Called on the still-capture thread with the outcome of a still picture and its file path.
using KVStillNotify = void (*)(void* pContext, HRESULT hr, WCHAR* szPath);

struct KVMotionParams {
  INT a, b, c, d, e, f;  // d is not used
  FLOAT g, h;
  INT* pPair;  // null, or nPair
  INT nPair[2];
};

struct KVExposureLock {
  BYTE bLocked;
  INT nProperty;  // -1, CameraControl_Exposure or CameraControl_Iris
  INT nValue, nFlags;
  INT nMin, nMax, nStep, nDefault, nCapsFlags;
};

// The capture pin's usable formats, the formats the output pin offers, or the still pin's.
struct KVFormatList {
  std::vector<INT> Indices;
  INT nCapsSize = 0;
};

class CKVCaptureGraph {
 public:
  // The camera's controls as the filter hands them on (IAMVideoProcAmp, IAMCameraControl): asked
  // of the camera at every call. Their IUnknown parts do nothing, since the graph is not a COM
  // object.
  template <class Control>
  class CControlForward : public Control {
   public:
    explicit CControlForward(CKVCaptureGraph* pGraph) : m_pGraph(pGraph) {}
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 0; }
    ULONG Release() override { return 0; }
    HRESULT GetRange(LONG p, LONG* pMin, LONG* pMax, LONG* pStep, LONG* pDef, LONG* pCaps) override {
      CComPtr<Control> pCamera = Camera();
      // HRESULT_FROM_WIN32(ERROR_NOT_FOUND) without a camera that has the control.
      return pCamera ? pCamera->GetRange(p, pMin, pMax, pStep, pDef, pCaps) : TxHr(0x80070490);
    }
    HRESULT Set(LONG p, LONG v, LONG f) override {
      CComPtr<Control> pCamera = Camera();
      return pCamera ? pCamera->Set(p, v, f) : E_FAIL;
    }
    HRESULT Get(LONG p, LONG* pv, LONG* pf) override {
      CComPtr<Control> pCamera = Camera();
      return pCamera ? pCamera->Get(p, pv, pf) : E_FAIL;
    }

   private:
    CComPtr<Control> Camera() {
      CComPtr<Control> pCamera;
      if (IBaseFilter* pSource = m_pGraph->GetCaptureSource())
        pSource->QueryInterface(TxIidOf<Control>::value, reinterpret_cast<void**>(&pCamera));
      return pCamera;
    }
    CKVCaptureGraph* m_pGraph;
  };
  using CProcAmp = CControlForward<IAMVideoProcAmp>;
  using CCameraControl = CControlForward<IAMCameraControl>;
  class CMotionDetect : public IKVMotionDetect {
   public:
    explicit CMotionDetect(CKVCaptureGraph* pGraph) : m_pGraph(pGraph) {}
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 0; }
    ULONG Release() override { return 0; }
    HRESULT EnableMotionDetect(BOOL bEnable) override;
    HRESULT SetMotionDetectParams(INT a, INT b, INT c, INT d, INT e, INT f, FLOAT g, FLOAT h,
                                  INT* pPair) override;

   private:
    CKVCaptureGraph* m_pGraph;
  };

  CKVCaptureGraph();
  ~CKVCaptureGraph();
  CKVCaptureGraph(const CKVCaptureGraph&) = delete;
  CKVCaptureGraph& operator=(const CKVCaptureGraph&) = delete;

  void SetConfiguration(const CKVDeviceConfig* pConfig);
  void SetStillNotification(KVStillNotify pfnNotify, void* pContext);
  // The graph and its builder, made once for the first device.
  HRESULT Prepare();
  HRESULT OpenDevice(const WCHAR* szFriendlyName, const WCHAR* szDevicePath);
  HRESULT SetCaptureFormat(INT nWidth, INT nHeight, LONGLONG tFrameTime);
  HRESULT Start(INT nIMMode, INT nPlanVariant);
  HRESULT Run();
  HRESULT Pause();
  HRESULT StopStreaming();
  void TearDown();
  void CloseDevice();
  void ReleaseAll();

  AM_MEDIA_TYPE* GetCurrentMediaType();
  HRESULT GetOutputStreamCaps(INT nIndex, AM_MEDIA_TYPE** ppmt, BYTE* pCaps);
  HRESULT GetOutputMediaType(INT nIndex, CMediaType* pmt);
  INT GetOutputFormatCount() const { return static_cast<INT>(m_OutputFormats.Indices.size()); }
  INT GetOutputCapsSize() const { return m_OutputFormats.nCapsSize; }
  HRESULT GetEvent(INT* pnCode, LONG_PTR* pParam1, LONG_PTR* pParam2);
  HRESULT SetSyncSource(IReferenceClock* pClock);
  HRESULT SetDefaultSyncSource();
  HRESULT GetSourceSyncSource(IReferenceClock** ppClock);

  HRESULT GetOutputFrame(BYTE* pTarget, const KVFrameFormat* pFormat, KVFrameInfo* pInfo);
  HRESULT GetProcessorFrameRate(FLOAT* pRate);
  HRESULT SetFrameProcessorFlag1(BYTE bFlag);
  HRESULT GetFrameProcessorFlag1(BYTE* pbFlag);
  HRESULT SetFrameProcessorFlag2(BYTE bFlag);
  HRESULT GetFrameProcessorFlag2(BYTE* pbFlag);
  HRESULT LockExposure();
  HRESULT UnlockExposure();
  HRESULT EnableMotionDetect(BOOL bEnable);
  HRESULT SetMotionDetectParams(INT a, INT b, INT c, INT d, INT e, INT f, FLOAT g, FLOAT h, INT* pPair);

  // IAMVideoControl of the camera's capture pin.
  HRESULT VideoControlGetCaps(LONG* pFlags);
  HRESULT VideoControlSetMode(LONG nMode);
  HRESULT VideoControlGetMode(LONG* pMode);
  HRESULT VideoControlGetCurrentActualFrameRate(LONGLONG* pFrameTime);
  HRESULT VideoControlGetMaxAvailableFrameRate(LONG nIndex, SIZE dimensions, LONGLONG* pFrameTime);
  HRESULT VideoControlGetFrameRateList(LONG nIndex, SIZE dimensions, LONG* pCount, LONGLONG** ppList);

  // Stream callbacks: the filter fills them before it starts the camera.
  void SetStreamCallback(INT nStream, KVFrameCallback pfnEntry, void* pContext);

  // Still pin.
  HRESULT ListStillFormats(INT* pnCount, INT* pnCapsSize);
  HRESULT GetStillStreamCaps(INT nIndex, AM_MEDIA_TYPE** ppmt, BYTE* pCaps);
  HRESULT GetStillFormat(AM_MEDIA_TYPE** ppmt);
  HRESULT SetStillFormat(AM_MEDIA_TYPE* pmt);
  void EnableStillPath(BYTE bEnable) { m_bStillPathEnabled = bEnable; }
  bool IsStillTriggerSupported();
  bool IsStillPinConnected();
  bool HasStillPin() const { return m_pStillPin != nullptr; }
  HRESULT BuildGrabberChain();
  HRESULT TakeStillPicture(const WCHAR* szPath);
  HRESULT TriggerStill();

  IBaseFilter* GetCaptureSource() const { return m_pCapture; }
  IGraphBuilder* GetGraph() const { return m_pGraph; }
  INT GetRunState() const { return m_nRunState; }
  LONGLONG GetProcessorStartTime() const { return m_tProcessorStart; }

  CProcAmp m_ProcAmp;
  CCameraControl m_CameraControl;
  CMotionDetect m_MotionDetect;
  // The still sample receiver of the still pin's grabber.
  CKVGrabberCallback m_GrabberCallback;

 private:
  friend class CKVConnectionPlan;
  friend class CKVRgb24Plan;
  friend class CKVDefaultPlan;
  friend class CKVYuy2Plan;

  struct StreamSlot {
    KVFrameCallback pfnEntry;
    void* pContext;
  };

  static INT __Forward0(void* pContext, KVFrameRecord* pFrame);
  static INT __Forward1(void* pContext, KVFrameRecord* pFrame);
  static INT __Forward2(void* pContext, KVFrameRecord* pFrame);
  INT __Forward(INT nStream, KVFrameRecord* pFrame);
  // What a still-capture thread owns: the path of its own request.
  struct StillRequest {
    CKVCaptureGraph* pGraph;
    WCHAR szPath[260];
  };
  static DWORD __StillThread(LPVOID pParam);

  HRESULT __AddFrameProcessor(INT nIMMode);
  void __ReleaseFrameProcessor();
  CComPtr<IKVFrameProcessorControl> __ProcessorControl();
  void __AdviseFrameProcessor(INT nIMMode);
  HRESULT __SendStartMotionParams();
  HRESULT __ChoosePixelFormat(const AM_MEDIA_TYPE* pCurrent, INT* pnOutcome);
  void __BuildCaptureFormats();
  void __BuildOutputFormats();
  HRESULT __VideoControl(IAMVideoControl** ppControl, IPin** ppPin);
  HRESULT __SetControl(LONG nProperty, FLOAT fRatio);
  void __ReleaseStill();

  KVMotionParams m_MotionParams;
  const CKVDeviceConfig* m_pConfig;
  KVStillNotify m_pfnStillNotify;
  void* m_pStillNotifyContext;
  KVFormatList m_StillFormats;
  IAMStreamConfig* m_pStillConfig;
  IPin* m_pStillPin;
  HANDLE m_hStillThread;
  BYTE m_bStillPathEnabled;
  INT m_nRunState;
  ICaptureGraphBuilder2* m_pBuilder;
  IGraphBuilder* m_pGraph;
  IBaseFilter* m_pCapture;
  // Written on the application thread under m_csProcessor, which GetOutputFrame's readers share.
  std::mutex m_csProcessor;
  IBaseFilter* m_pProcessor;
  IKVFrameProcessorControl* m_pProcessorControl;
  IBaseFilter* m_pTrackFilter;
  BYTE m_bMotionDetect;
  KVMotionParams m_StartMotionParams;
  IMediaControl* m_pMediaControl;
  IMediaEventEx* m_pMediaEvent;
  IAMStreamConfig* m_pCaptureConfig;
  LONGLONG m_tProcessorStart;
  WCHAR m_szDeviceName[256];
  IBaseFilter* m_pGrabber;
  IBaseFilter* m_pNullRenderer;
  std::mutex m_csStreamSlots;
  StreamSlot m_StreamSlots[3];
  INT m_nSpecialDevice;
  KVFormatList m_CaptureFormats;
  KVFormatList m_OutputFormats;
  KVExposureLock m_Exposure;
  FLOAT m_fExposureRatio;
  FLOAT m_fIrisRatio;
  std::atomic<BYTE> m_bProcessorFlag1;
  std::atomic<BYTE> m_bProcessorFlag2;
  BYTE m_bConnectWithRenderer;
  // The worker thread drains the events while a state change may release them.
  std::mutex m_csEvents;
  // Still-capture threads still running, and the graph's going away.
  std::atomic<bool> m_bStillAbort;
  std::atomic<int> m_nStillThreads;
};
