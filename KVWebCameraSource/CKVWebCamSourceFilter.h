// The virtual camera: a source filter that clients open as a video capture device. It shows the
// real camera through a private capture graph when one opens (live), or the logo picture from its
// own folder (logo mode), and carries the effect, drawing and time-stamp surfaces of the suite.
#pragma once

#include <atomic>
#include <vector>

#include "Interfaces/IKVFrameProcessor.h"
#include "Interfaces/IKVMotionDetect.h"
#include "Interfaces/ISetWebCameraProperty.h"
#include "Interfaces/IStillStreamConfig.h"
#include "Interfaces/IWebCamEffectSetting.h"
#include "Interfaces/KVWebCameraSourceGuids.h"
#include "Interfaces/WCSShareMemory.h"
#include "KVWebCameraSource/CKVCaptureGraph.h"
#include "KVWebCameraSource/CKVDeviceConfig.h"
#include "KVWebCameraSource/CKVEffectEngine.h"
#include "KVWebCameraSource/CKVFreeHandDrawer.h"
#include "KVWebCameraSource/CKVImageConverter.h"
#include "KVWebCameraSource/CKVImageScaler.h"
#include "KVWebCameraSource/CKVInstanceName.h"
#include "KVWebCameraSource/CKVShareMemChannel.h"
#include "KVWebCameraSource/CKVTimeStampMaker.h"
#include "platform/com/moniker.h"
#include "platform/dshow/source.h"

class CKVWebCamSourcePin;
class CKVFrameRenderer;

// A rendered frame as the hand-off gives it to a consumer: 24-bit RGB rows, bottom-up.
struct KVHandOffFrame {
  std::vector<BYTE> Pixels;
  INT nWidth = 0;
  INT nHeight = 0;
  INT nStride = 0;
  INT nPixelCode = 0;  // 3: 24-bit RGB
  BYTE bTimeStampDrawn = 0;
};

// IAMVideoProcAmp and IAMCameraControl share their method names; these parts tell them apart.
class CKVProcAmpPart : public IAMVideoProcAmp {
 public:
  HRESULT GetRange(LONG p, LONG* pMin, LONG* pMax, LONG* pStep, LONG* pDef, LONG* pCaps) override {
    return ProcAmpGetRange(p, pMin, pMax, pStep, pDef, pCaps);
  }
  HRESULT Set(LONG p, LONG v, LONG f) override { return ProcAmpSet(p, v, f); }
  HRESULT Get(LONG p, LONG* pv, LONG* pf) override { return ProcAmpGet(p, pv, pf); }
  virtual HRESULT ProcAmpGetRange(LONG p, LONG* pMin, LONG* pMax, LONG* pStep, LONG* pDef, LONG* pCaps) = 0;
  virtual HRESULT ProcAmpSet(LONG p, LONG v, LONG f) = 0;
  virtual HRESULT ProcAmpGet(LONG p, LONG* pv, LONG* pf) = 0;
};

class CKVCameraControlPart : public IAMCameraControl {
 public:
  HRESULT GetRange(LONG p, LONG* pMin, LONG* pMax, LONG* pStep, LONG* pDef, LONG* pCaps) override {
    return CameraGetRange(p, pMin, pMax, pStep, pDef, pCaps);
  }
  HRESULT Set(LONG p, LONG v, LONG f) override { return CameraSet(p, v, f); }
  HRESULT Get(LONG p, LONG* pv, LONG* pf) override { return CameraGet(p, pv, pf); }
  virtual HRESULT CameraGetRange(LONG p, LONG* pMin, LONG* pMax, LONG* pStep, LONG* pDef, LONG* pCaps) = 0;
  virtual HRESULT CameraSet(LONG p, LONG v, LONG f) = 0;
  virtual HRESULT CameraGet(LONG p, LONG* pv, LONG* pf) = 0;
};

// IPersistStream and IPersistPropertyBag share Load and Save.
class CKVPersistStreamPart : public IPersistStream {
 public:
  HRESULT Load(IStream* pStream) override { return StreamLoad(pStream); }
  HRESULT Save(IStream* pStream, BOOL bClearDirty) override { return StreamSave(pStream, bClearDirty); }
  virtual HRESULT StreamLoad(IStream* pStream) = 0;
  virtual HRESULT StreamSave(IStream* pStream, BOOL bClearDirty) = 0;
};

class CKVPropertyBagPart : public IPersistPropertyBag {
 public:
  HRESULT Load(IPropertyBag* pBag, IErrorLog* pLog) override { return BagLoad(pBag, pLog); }
  HRESULT Save(IPropertyBag* pBag, BOOL bClearDirty, BOOL bSaveAll) override {
    return BagSave(pBag, bClearDirty, bSaveAll);
  }
  virtual HRESULT BagLoad(IPropertyBag* pBag, IErrorLog* pLog) = 0;
  virtual HRESULT BagSave(IPropertyBag* pBag, BOOL bClearDirty, BOOL bSaveAll) = 0;
};

class CKVWebCamSourceFilter : public CSource,
                              public CKVPropertyBagPart,
                              public CKVPersistStreamPart,
                              public ISpecifyPropertyPages,
                              public CKVProcAmpPart,
                              public CKVCameraControlPart,
                              public IAMVideoControl,
                              public ISetWebCameraProperty,
                              public IWebCamEffectSetting,
                              public IStillStreamConfig,
                              public ITimeStampMaker,
                              public IKVMotionDetect,
                              public IFreeHandDrawer {
  friend class CKVWebCamSourcePin;

 public:
  static CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
  CKVWebCamSourceFilter(LPUNKNOWN pUnk, HRESULT* phr);
  ~CKVWebCamSourceFilter() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IBaseFilter / IMediaFilter
  HRESULT GetClassID(CLSID* pClsid) override;
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME tStart) override;
  HRESULT GetState(DWORD dwMilliseconds, FILTER_STATE* pState) override;
  HRESULT SetSyncSource(IReferenceClock* pClock) override;
  HRESULT QueryVendorInfo(LPWSTR* pVendorInfo) override;
  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  const AMOVIESETUP_FILTER* GetSetupData() override;

  // IPersistPropertyBag and IPersistStream
  HRESULT InitNew() override;
  HRESULT BagLoad(IPropertyBag* pBag, IErrorLog* pLog) override;
  HRESULT BagSave(IPropertyBag* pBag, BOOL bClearDirty, BOOL bSaveAll) override;
  HRESULT IsDirty() override;
  HRESULT StreamLoad(IStream* pStream) override;
  HRESULT StreamSave(IStream* pStream, BOOL bClearDirty) override;
  HRESULT GetSizeMax(ULARGE_INTEGER* pcbSize) override;

  // ISpecifyPropertyPages
  HRESULT GetPages(CAUUID* pPages) override;

  // IAMVideoProcAmp, IAMCameraControl
  HRESULT ProcAmpGetRange(LONG p, LONG* pMin, LONG* pMax, LONG* pStep, LONG* pDef, LONG* pCaps) override;
  HRESULT ProcAmpSet(LONG p, LONG v, LONG f) override;
  HRESULT ProcAmpGet(LONG p, LONG* pv, LONG* pf) override;
  HRESULT CameraGetRange(LONG p, LONG* pMin, LONG* pMax, LONG* pStep, LONG* pDef, LONG* pCaps) override;
  HRESULT CameraSet(LONG p, LONG v, LONG f) override;
  HRESULT CameraGet(LONG p, LONG* pv, LONG* pf) override;

  // IAMVideoControl
  HRESULT GetCaps(IPin* pPin, LONG* pFlags) override;
  HRESULT SetMode(IPin* pPin, LONG nMode) override;
  HRESULT GetMode(IPin* pPin, LONG* pMode) override;
  HRESULT GetCurrentActualFrameRate(IPin* pPin, LONGLONG* pFrameTime) override;
  HRESULT GetMaxAvailableFrameRate(IPin* pPin, LONG nIndex, SIZE dimensions, LONGLONG* pFrameTime) override;
  HRESULT GetFrameRateList(IPin* pPin, LONG nIndex, SIZE dimensions, LONG* pCount,
                           LONGLONG** ppList) override;

  // ISetWebCameraProperty
  HRESULT GetVideoDeviceCounts(int* pnCount) override;
  HRESULT GetRealVideoDeviceName(int nIndex, WCHAR* szName) override;
  HRESULT GetNowSelectedVideoDevice(int* pnIndex) override;
  HRESULT SetVideoDevice(int nIndex) override;
  HRESULT ShowVideoDeviceProperty() override;
  HRESULT SelectVideoDevice(int nIndex) override;
  HRESULT SetIMMode(BOOL bIMMode) override;
  HRESULT SetStandAloneApp(const WCHAR* szFirst, const WCHAR* szSecond) override;
  HRESULT DoVideoDeviceProperty(HWND hOwner, BOOL bShow) override;
  HRESULT GetVideoDeviceNameAndPath(int nIndex, WCHAR* szName, WCHAR* szPath) override;
  HRESULT EnumVideoDevice() override;
  HRESULT SaveVideoDeviceName(int nIndex) override;
  HRESULT SetKeepDeviceOpen(BOOL bKeep) override;
  HRESULT Reserved(DWORD dwValue) override;
  HRESULT SetReservedFlag(BOOL bFlag) override;
  HRESULT GetReservedFlag(BOOL* pbFlag) override;
  HRESULT SetTimeShiftFrames(int nFrames) override;
  HRESULT GetTimeShiftFrames(int* pnFrames) override;
  HRESULT SetTimeShiftFramesAlt(int nFrames) override;
  HRESULT GetTimeShiftFramesAlt(int* pnFrames) override;
  HRESULT LockExposure() override;
  HRESULT UnlockExposure() override;
  HRESULT SetFrameProcessorFlag1Old(BYTE bFlag) override;
  HRESULT GetFrameProcessorFlag1Old(BYTE* pbFlag) override;
  HRESULT StopIMLink() override;
  HRESULT SetFrameProcessorFlag1(BYTE bFlag) override;
  HRESULT GetFrameProcessorFlag1(BYTE* pbFlag) override;
  HRESULT SetFrameProcessorFlag2(BYTE bFlag) override;
  HRESULT GetFrameProcessorFlag2(BYTE* pbFlag) override;

  // IWebCamEffectSetting
  HRESULT SetEffect(LPCWSTR szPath, INT nClass, INT nParam) override;
  HRESULT ClearEffect(INT nClass) override;
  // ClearEffect for the classes nFirst to nLast, under one hold of the engine lock.
  HRESULT ClearEffects(INT nFirst, INT nLast);
  HRESULT GetOutputFrame(BYTE* pTarget, const KVFrameFormat* pFormat, KVFrameInfo* pInfo) override;
  HRESULT TakeSnapshotWithTimeStamp(LPCWSTR szPath, INT nWidth, INT nHeight, const KVTimeStampFormat* pFormat,
                                    const KVTimeStampFont* pFont, const FLOAT* pPosition) override;
  HRESULT TakeSnapshotAtSize(LPCWSTR szPath, INT nWidth, INT nHeight) override;
  HRESULT TakeSnapshot(LPCWSTR szPath) override;
  HRESULT TakeSnapshotEx(LPCWSTR szPath, INT nKind) override;
  HRESULT GetCurrentFrame(BYTE* pBuffer, KVFrameFormat* pFormat) override;
  HRESULT GetCurrentFrameEx(BYTE* pBuffer, KVFrameFormat* pFormat, INT nKind) override;
  void ShowFreeHandCanvas(BYTE bShow) override;
  BYTE IsFreeHandCanvasShown() override;
  void ShowPicture(BYTE bShow) override;
  BYTE IsPictureShown() override;
  HRESULT SetPicture(INT nWidth, INT nHeight, const BYTE* pPixels, INT bTopDown) override;
  void EnableFileSharing(BYTE bEnable) override;
  BYTE IsFileSharingEnabled() override;
  void SetFileSharingMode(INT nMode) override;
  INT GetFileSharingMode() override;
  void SetFileSharingRectA(FLOAT fLeft, FLOAT fRight, FLOAT fTop, FLOAT fBottom) override;
  void GetFileSharingRectA(FLOAT* pfLeft, FLOAT* pfRight, FLOAT* pfTop, FLOAT* pfBottom) override;
  void SetFileSharingRectB(FLOAT fLeft, FLOAT fRight, FLOAT fTop, FLOAT fBottom) override;
  void GetFileSharingRectB(FLOAT* pfLeft, FLOAT* pfRight, FLOAT* pfTop, FLOAT* pfBottom) override;
  HRESULT SetFileSharingBuffer(INT nWidth, INT nHeight, const BYTE* pPixels, INT bTopDown,
                               INT nPixelFormat) override;
  void SetFileSharingRectC(FLOAT fLeft, FLOAT fRight, FLOAT fTop, FLOAT fBottom) override;
  void GetFileSharingRectC(FLOAT* pfLeft, FLOAT* pfRight, FLOAT* pfTop, FLOAT* pfBottom) override;
  void SetFileSharingRectD(FLOAT fLeft, FLOAT fRight, FLOAT fTop, FLOAT fBottom) override;
  void GetFileSharingRectD(FLOAT* pfLeft, FLOAT* pfRight, FLOAT* pfTop, FLOAT* pfBottom) override;
  HRESULT StartAvatar(LPCWSTR szPath) override;
  HRESULT StopAvatar() override;
  void SetAvatarOption(BYTE bOption) override;
  BYTE GetAvatarOption() override;
  void SetEffectKind(INT nKind) override;
  INT GetEffectKind() override;
  HRESULT AdviseCallback(IKVEffectEventSink* pSink, DWORD* pdwCookie) override;
  HRESULT UnadviseCallback(DWORD dwCookie) override;
  void SetAvatarParams(INT nWidth, INT nHeight) override;
  void GetAvatarParams(INT* pnWidth, INT* pnHeight) override;
  HRESULT TakeSnapshotWithTimeStampEx(LPCWSTR szPath, INT nWidth, INT nHeight,
                                      const KVTimeStampFormat* pFormat, const KVTimeStampFont* pFont,
                                      const FLOAT* pPosition, INT nKind) override;
  HRESULT TakeSnapshotAtSizeEx(LPCWSTR szPath, INT nWidth, INT nHeight, INT nKind) override;

  // IStillStreamConfig
  HRESULT IsStillStreamSupported(BYTE* pbSupported) override;
  HRESULT SetStillStreamFormat(AM_MEDIA_TYPE* pmt) override;
  HRESULT GetStillStreamFormat(AM_MEDIA_TYPE** ppmt) override;
  HRESULT GetStillNumberOfCapabilities(INT* pnCount, INT* pnSize) override;
  HRESULT GetStillStreamCaps(INT nIndex, AM_MEDIA_TYPE** ppmt, BYTE* pCaps) override;
  HRESULT TakeStillPicture(LPCWSTR szPath) override;
  HRESULT IsStillPinRunning(BYTE* pbRunning) override;
  HRESULT EnableStillPin(BOOL bEnable) override;

  // ITimeStampMaker, forwarded to the embedded maker
  void EnableTimeStamp(BYTE bEnable) override;
  BYTE IsTimeStampEnabled() override;
  void SetTimeStampFormat(const KVTimeStampFormat* pFormat) override;
  void GetTimeStampFormat(KVTimeStampFormat* pFormat) override;
  HRESULT SetTimeStampFont(const KVTimeStampFont* pFont) override;
  void GetTimeStampFont(KVTimeStampFont* pFont) override;
  void GetTimeStampPosition(FLOAT* pPosition) override;
  HRESULT SetTimeStampPosition(const FLOAT* pPosition) override;
  HRESULT DrawTimeStamp(BYTE* pPixels, INT nWidth, INT nHeight, INT nPixelFormat, BYTE bBottomUp,
                        BYTE bForce) override;
  HRESULT UpdateTimeStampText() override;
  HRESULT GetTimeStampText(WCHAR* szText) override;

  // IKVMotionDetect
  HRESULT EnableMotionDetect(BOOL bEnable) override;
  HRESULT SetMotionDetectParams(INT a, INT b, INT c, INT d, INT e, INT f, FLOAT g, FLOAT h,
                                INT* pPair) override;

  // IFreeHandDrawer, forwarded to the embedded drawer
  HRESULT CreateCanvas(INT nWidth, INT nHeight) override;
  HRESULT GetCanvasSize(INT* pnWidth, INT* pnHeight) override;
  HRESULT ClearCanvas() override;
  HRESULT GetCanvasBufferSize(DWORD* pcbSize) override;
  HRESULT GetCanvasBits(BYTE* pBuffer) override;
  HRESULT SaveCanvas(LPCWSTR szPath) override;
  HRESULT SetPenWidth(FLOAT fWidth) override;
  HRESULT GetPenWidth(FLOAT* pfWidth) override;
  HRESULT SetPenColor(const DWORD* pdwArgb) override;
  HRESULT GetPenColor(DWORD* pdwArgb) override;
  HRESULT SetEraserWidth(FLOAT fWidth) override;
  HRESULT GetEraserWidth(FLOAT* pfWidth) override;
  HRESULT BeginPenStroke(FLOAT x, FLOAT y) override;
  HRESULT EndPenStroke(FLOAT x, FLOAT y) override;
  HRESULT BeginEraserStroke(FLOAT x, FLOAT y) override;
  HRESULT EndEraserStroke(FLOAT x, FLOAT y) override;
  HRESULT StrokeTo(FLOAT x, FLOAT y) override;
  HRESULT SetStampImage(LPCWSTR szPath) override;
  HRESULT SetStampScale(FLOAT fScaleX, FLOAT fScaleY) override;
  HRESULT DrawStamp(FLOAT x, FLOAT y, const DWORD* pdwArgb) override;

  // Delivery operations of the logo loop and the render strategies.
  HRESULT GetDeliveryBuffer(IMediaSample** ppSample, DWORD* pcbSize, BYTE** ppData, REFERENCE_TIME* pTime);
  HRESULT DeliverFrame(IMediaSample* pSample, REFERENCE_TIME tStart, REFERENCE_TIME tStop);

  // Live frame path: the frame processor's stream entries (context: this filter), the sample-time
  // shift into the client's time, the hand-off of rendered frames to snapshots and exports, the
  // transition after a snapshot, and the render strategies and effect engine around a connection.
  static INT StreamEntry0(void* pContext, KVFrameRecord* pFrame);
  static INT StreamEntry1(void* pContext, KVFrameRecord* pFrame);
  static INT StreamEntry2(void* pContext, KVFrameRecord* pFrame);
  INT OnStreamFrame(INT nStream, KVFrameRecord* pFrame);
  // true when the frame is to be dropped.
  bool ShiftSampleTimes(REFERENCE_TIME* ptStart, REFERENCE_TIME* ptStop);
  void SampleClocks();
  // The hand-off requests made so far: a frame notes the count as it begins, and answers only a
  // request made before that, so a snapshot never shows a drawing or an effect older than itself.
  UINT HandOffRequests() const { return m_nHandOffRequests; }
  void HandOffFrame(const BYTE* pPixels, UINT cbLength, BYTE bTimeStampDrawn, UINT nRequestsAtBegin);
  // Waits for the next frame begun after the request and copies it; E_FAIL after a second without
  // one, E_POINTER when the frame does not hold as many rows as it says.
  HRESULT TakeHandOffFrame(KVHandOffFrame* pFrame);
  INT ApplyTransition24(BYTE* pPixels, int nWidth, int nHeight, int nStride, int nUnused1, int nUnused2);
  INT ApplyTransition32(BYTE* pPixels, int nWidth, int nHeight, int nStride, int nUnused1, int nUnused2);
  void CreateFrameRenderers();
  void DeleteFrameRenderers();
  BOOL IsOutputSmall() const;
  void SizeEffectEngine();
  void ReleaseEffectEngineBuffers();

  HRESULT LoadLogo();
  BOOL EnumVideoDevices();
  HRESULT OpenCamera();
  // Applies the host's remembered device to the current device.
  void ReadDeviceName();
  void WriteDeviceName(const WCSDeviceRecord* pRecord);
  HRESULT OpenVideoDevice(INT nIndex);
  HRESULT StartCapture();
  // The capture size for the output: 640 x 480 whenever the output exceeds it either way.
  void GetCaptureSize(INT* pnWidth, INT* pnHeight) const;
  // The camera graph's events, every 200 ms while live.
  static DWORD WorkerThreadProc(LPVOID pParam);

  // The colour a drawing call receives: remapped in a host that gets reduced saturation.
  DWORD RemapColor(DWORD dwArgb) const;

  // Live, with a still pin the camera can trigger.
  BOOL IsStillStreamAvailable();
  // Ends the avatar monitor; it does not return before that thread has ended.
  void StopAvatarMonitor();
  // The processing rate of the camera graph's frame processor; the avatar monitor asks it.
  virtual HRESULT GetProcessingRate(FLOAT* pfRate);
  // The camera graph's still-capture notification, passed on to the event sink.
  static void StillNotification(void* pContext, HRESULT hr, WCHAR* szPath);
  static DWORD AvatarMonitorThreadProc(LPVOID pParam);

  // The link to the main program: channels, information file, request dispatcher, frame exports,
  // filter messages and the hand-over.
  HRESULT StartIPC();
  HRESULT CreateChannels();
  HRESULT WriteInfoFile();
  HRESULT StopIPC();
  // Writes a filter message at offset 0 of channel 2 when its mutex comes within dwTimeout.
  BOOL SendFilterMessage(DWORD dwCode, const void* pPayload, DWORD dwLength, DWORD dwTimeout);
  // GETDEVICEINFO: the device list as the filter now holds it.
  void SendDeviceInfo();
  void WriteStandAloneApp(const WCSStandAloneAppRecord& record, LPCWSTR szValueName);
  HWND FindStandAloneApp(LPCWSTR szValueName);
  BOOL NotifyAppIMMode(BOOL* pbFound, LPCWSTR szValueName);
  BOOL NotifyAppQuit();
  void LoadAppName(LPCWSTR szFolder);
  // Starts the main program with the information file and the instance name.
  void LaunchApp();
  HRESULT ShowPropertyPage(IUnknown* pObject, HWND hOwner);
  static DWORD DispatcherThreadProc(LPVOID pParam);
  static DWORD PreviewExportThreadProc(LPVOID pParam);
  static DWORD FrameExportThreadProc(LPVOID pParam);
  // Completing a request: processed event, request event reset, mutex released.
  void CompleteRequest();

  CKVTimeStampMaker m_TimeStampMaker;
  // Set by the request threads, read and cleared by the stream's renderer.
  std::atomic<BYTE> m_bTimeStampChanged;
  CKVFreeHandDrawer m_FreeHandDrawer;
  std::atomic<BYTE> m_bDrawingChanged;
  ULONG_PTR m_gdiplusToken;
  BOOL m_bActive;
  CKVCaptureGraph m_CaptureGraph;
  CKVFrameRenderer* m_pRenderers[3];
  CKVEffectEngine m_EffectEngine;
  Gdiplus::Bitmap* m_pLogo;
  HANDLE m_hHandOffMutex;
  HANDLE m_hHandOffRequest;
  HANDLE m_hHandOffReady;
  CRITICAL_SECTION m_csHandOff;
  std::vector<BYTE> m_HandOffBuffer;
  INT m_nHandOffWidth;
  INT m_nHandOffHeight;
  INT m_nHandOffStride;
  INT m_nHandOffPixelCode;
  BYTE m_bHandOffTimeStampDrawn;
  UINT m_nLastHandOffLength;
  std::atomic<UINT> m_nHandOffRequests;
  std::vector<BYTE> m_DeliveryScratch;
  BOOL m_bDeviceOpened;
  CKVWebCamSourcePin* m_pPin;
  std::vector<WCSDeviceRecord*> m_DeviceList;
  // A re-enumeration replaces the list while the dispatcher, the messenger and the property page
  // read it: every reader copies what it needs under this lock, which is taken with no other inside.
  CCritSec m_csDeviceList;
  INT m_nCurrentDevice;
  std::atomic<BOOL> m_bRunning;
  CCritSec m_csCamera;
  CKVShareMemChannel* m_pChannel1;
  CKVShareMemChannel* m_pChannel2;
  CCritSec m_csExportFormat;
  INT m_ExportFormat[5];
  CKVImageConverter m_PixelConverter;
  CKVShareMemChannel* m_pChannel3;
  HANDLE m_hLinkThreads[3];
  HANDLE m_hWorkerThread;
  std::atomic<BOOL> m_bStop;
  HANDLE m_hStopEvent;
  HANDLE m_hAvatarThread;
  HANDLE m_hAvatarStopEvent;
  FLOAT m_fPrevProcessingRate;
  CKVDeviceConfig m_DeviceConfig;
  WCHAR m_szHostName[256];
  WCHAR m_szModuleFolder[260];
  WCHAR m_szAppPath[260];
  WCHAR m_szInfoFilePath[260];
  WCHAR m_szSuffixFilePath[260];
  WCHAR m_szSuffix[256];
  CCritSec m_csPreviewFormat;
  INT m_PreviewFormat[6];
  INT m_nAspectX;
  INT m_nAspectY;
  REFERENCE_TIME m_tFrameTime;
  INT m_nOutputWidth;
  INT m_nOutputHeight;
  REFERENCE_TIME m_tRequestedFrameTime;
  INT m_nFixedWidth;
  INT m_nFixedHeight;
  BOOL m_bFixedSize;
  std::atomic<BOOL> m_bIMMode;
  INT m_nCapturePlan;
  CMediaType m_StillFormat;
  BOOL m_bReservedFlag;
  // A snapshot starts its transition on the caller's thread while the render threads step it.
  std::atomic<INT> m_nTransitionKind;
  std::atomic<INT> m_nFlashCounter;
  std::atomic<INT> m_nShutterCounter;
  REFERENCE_TIME m_tCaptureStartClock;
  REFERENCE_TIME m_tTimeShiftBase;
  std::atomic<REFERENCE_TIME> m_tLastDeliveredStart;
  BYTE m_bSyncWithOuterClock;
  BYTE m_bAvatarOption;
  INT m_nAvatarWidth;
  INT m_nAvatarHeight;
  INT m_nOutputStride;
  INT m_nSaturationFactor;
  FLOAT m_fColorRemapFactor;
  BOOL m_bKeepDeviceOpen;
  REFERENCE_TIME m_tOuterClock;
  REFERENCE_TIME m_tInnerClock;
  CKVInstanceName* m_pInstanceName;
  CKVImageScaler m_FrameScaler;
  INT m_nTimeShiftFrames;
  INT m_nTimeShiftFramesAlt;
  IKVEffectEventSink* m_pEventSink;
  // The sink's cookie (a pointer does not fit a DWORD) and the lock that keeps the sink alive
  // while the monitor or a still notification calls it.
  DWORD m_dwEventSinkCookie = 0;
  CCritSec m_csEventSink;
  // The avatar monitor's thread id: a monitor whose id this no longer is ends itself. The lock is
  // held while a monitor is started, so the monitor reads its handle and id only once they are set.
  std::atomic<DWORD> m_dwAvatarThreadId{0};
  CCritSec m_csAvatarStart;
  BYTE m_bDisplayTracking;
  BYTE m_bFixedFrameRateInIM;
  INT m_nFrameExportInterval;
  std::atomic<BYTE> m_bCameraFrameExport;

  // Persistent-stream state: no filter data of its own.
  BOOL m_bDirty;

 private:
  HRESULT __CheckVideoControlPin(IPin* pPin);
  void __StopWorker();
  void __ClearDeviceList();
  // The usable cameras in enumeration order, and the index of the last webcam among them (-1: none).
  void __FindVideoDevices(std::vector<WCSDeviceRecord*>* pList, INT* pnLastWebcam);
  INT __DeviceCount();
  BOOL __CopyDeviceRecord(INT nIndex, WCSDeviceRecord* pRecord);
  std::vector<WCSDeviceRecord> __CopyDeviceList();
  INT __ApplyTransition(BYTE* pPixels, int nWidth, int nHeight, int nStride, int nPixelBytes);
  // Marks the drawing changed once the drawer has changed it: the renderer clears the mark before
  // it copies the canvas, so a change that lands during the copy is copied with the next frame.
  HRESULT __DrawingChanged(HRESULT hr) {
    m_bDrawingChanged = 1;
    return hr;
  }

  // Keeps the strategies from going while a stream thread renders with one.
  CCritSec m_csRenderers;
};

// The filter's registration data.
extern const AMOVIESETUP_FILTER g_sudKVWebCameraSource;
// The saturation factor a host executable gets: 180 for a messenger host, else 256.
INT SaturationFactorForHost(LPCWSTR szHostName);
