// The capture and recording engine: one COM object that holds the virtual camera filter and the
// WMV writer, builds the preview and recording graphs around them, lists audio devices and capture
// formats, and mirrors the filter's custom interfaces for its clients.
#pragma once

#include <vector>

#include "Interfaces/IKVFxRec.h"
#include "Interfaces/IKVFxRecProxies.h"
#include "Interfaces/IKVWMVDump.h"
#include "platform/base/cstring.h"
#include "platform/ddraw/ddraw.h"
#include "platform/dshow/baseclasses.h"
#include "platform/user/device_change.h"
#include "platform/user/user.h"

// Names of the filters in the engine's graphs, by which they are found again.
#define FN_WEBCAM_SOURCE u"Korvane Web Camera Filter"
#define FN_VIDEO_RENDERER u"Video Renderer"
#define FN_KVEVR_WINDOW u"Korvane EVR Window"
#define FN_KVWMVDUMP u"Korvane WM Asf Writer Warpper"
#define FN_WMASF_WRITER u"WM Asf Writer"
#define FN_INFTEE_VIDEO u"Infinite Tee(Video)"
#define FN_INFTEE_AUDIO u"Infinite Tee(Audio)"
#define FN_AUDIO_SOURCE u"Audio Capture Source"
#define FN_DSOUND_RENDERER u"DSound Audio Renderer"
#define FN_ASYNC_SOURCE u"Async File Source"
#define FN_WAVE_PARSER u"Wave Parser"
#define FN_COLOR_CONVERTER u"Colour Space Converter"
#define FN_VIDEO_REGULATOR u"Korvane Video Regulator"
#define FN_AVI_DECOMPRESSOR u"AVI Decompressor"

// One entry of the audio device list.
struct KVAudioDevice {
  CString strUniqueName;
  CString strFriendlyName;
};

class KVFxRec : public CUnknown,
                public IKVFxRec,
                public IKVFxRecWebCameraProperty,
                public IKVFxRecEffectSetting,
                public IKVFxRecStillStreamConfig,
                public IKVFxRecTimeStampMaker,
                public IKVFxRecFreeHandDrawer,
                public IKVMotionDetect {
 public:
  static CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
  KVFxRec(LPUNKNOWN pUnk, HRESULT* phr);
  ~KVFxRec() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IKVFxRec
  HRESULT Initialize() override;
  HRESULT Uninitialize() override;
  HRESULT GetCurrentState(int* pnStatus) override;
  HRESULT EnumAudioDevice() override;
  HRESULT GetAudioDeviceCount(int* pnCount) override;
  HRESULT GetAudioDeviceName(int nIndex, WCHAR* szName) override;
  HRESULT GetCurrentAudioDevice(int* pnIndex) override;
  HRESULT SetCurrentAudioDevice(int nIndex) override;
  HRESULT SetSilentWavPath(const WCHAR* szPath) override;
  HRESULT EnumVideoCap() override;
  HRESULT GetVideoCapCount(int* pnCount) override;
  HRESULT GetVideoCapInfo(int nIndex, int nCapInfoID, int* pnInfo) override;
  HRESULT GetVideoCap(int* pnIndex) override;
  HRESULT SetVideoCap(int nIndex) override;
  HRESULT GetVideoProcAmpRange(LONG lProperty, LONG* plMin, LONG* plMax, LONG* plStep, LONG* plDefault,
                               LONG* plFlags) override;
  HRESULT GetVideoProcAmp(LONG lProperty, LONG* plValue, LONG* plFlags) override;
  HRESULT SetVideoProcAmp(LONG lProperty, LONG lValue, LONG lFlags) override;
  HRESULT SetVideoWindow(HWND hWnd) override;
  HRESULT SetVideoWindowPosition(int nLeft, int nTop, int nWidth, int nHeight) override;
  HRESULT SetNotifyWindow(HWND hWnd) override;
  HRESULT SetVideoRenderer(int nType) override;
  HRESULT StartPreview(DWORD dwFlags) override;
  HRESULT StopPreview() override;
  HRESULT ResumeGraph() override;
  HRESULT PauseGraph() override;
  HRESULT StartRecord(DWORD dwFlags) override;
  HRESULT StopRecord() override;
  HRESULT SetProfile(const KVWMVDumpProfile* pProfile) override;
  HRESULT StartSeamlessPreview(DWORD dwFlags) override;
  HRESULT StopSeamlessPreview() override;
  HRESULT StartSeamlessRecord(DWORD dwRecFlags) override;
  HRESULT StopSeamlessRecord() override;
  HRESULT StartIntervalRecord(DWORD dwRecFlags) override;
  HRESULT StopIntervalRecord() override;
  HRESULT SetInterval(LONGLONG llInterval) override;
  HRESULT GetInterval(LONGLONG* pllInterval) override;
  HRESULT GetCurrentMode(int* pnMode) override;
  HRESULT EnumStillCap() override;
  HRESULT GetStillCapCount(int* pnCount) override;
  HRESULT GetStillCapInfo(int nIndex, int nCapInfoID, int* pnInfo) override;
  HRESULT GetStillCap(int* pnIndex) override;
  HRESULT SetStillCap(int nIndex) override;
  HRESULT SetBoundarySize(LONGLONG llBytes) override;
  HRESULT SetSplitSize(LONGLONG llBytes) override;
  HRESULT UpdateVideoWindow() override;
  HRESULT SetSourcePosition(int nLeft, int nTop, int nWidth, int nHeight) override;
  HRESULT SetDestinationPosition(int nLeft, int nTop, int nWidth, int nHeight) override;
  HRESULT SetPreferredFrameRate(float fFrameRate) override;

  // IKVFxRecWebCameraProperty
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

  // IKVFxRecEffectSetting
  HRESULT SetEffect(LPCWSTR szPath, INT nClass, INT nParam) override;
  HRESULT ClearEffect(INT nClass) override;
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

  // IKVFxRecStillStreamConfig
  HRESULT IsStillStreamSupported(BYTE* pbSupported) override;
  HRESULT SetStillStreamFormat(AM_MEDIA_TYPE* pmt) override;
  HRESULT GetStillStreamFormat(AM_MEDIA_TYPE** ppmt) override;
  HRESULT GetStillNumberOfCapabilities(INT* pnCount, INT* pnSize) override;
  HRESULT GetStillStreamCaps(INT nIndex, AM_MEDIA_TYPE** ppmt, BYTE* pCaps) override;
  HRESULT TakeStillPicture(LPCWSTR szPath) override;
  HRESULT IsStillPinRunning(BYTE* pbRunning) override;
  HRESULT EnableStillPin(BOOL bEnable) override;

  // IKVFxRecTimeStampMaker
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

  // IKVFxRecFreeHandDrawer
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

  // IKVMotionDetect
  HRESULT EnableMotionDetect(BOOL bEnable) override;
  HRESULT SetMotionDetectParams(INT a, INT b, INT c, INT d, INT e, INT f, FLOAT g, FLOAT h,
                                INT* pPair) override;

  // The trace: formatted and sent to the debugger output only when DumpMsg is set.
  void Log(LPCWSTR szFormat, ...);

  // The engine most recently constructed in this process; the message window reaches it so.
  static KVFxRec* GetCurrentEngine();

  // Audio devices. The unique name of a device moniker is its device path, else the registry's
  // device path for its friendly name (QueryDeviceUniqueName), else its friendly name.
  HRESULT GetDeviceUniqueName(IMoniker* pMoniker, CString* pstrUniqueName);
  HRESULT QueryDeviceUniqueName(IMoniker* pMoniker, CString* pstrUniqueName);
  HRESULT QueryRegDevicePath(LPCWSTR szFriendlyName, CString* pstrDevicePath);
  // The filter of the current audio device; E_FAIL when no device of the list is current or the
  // device is gone.
  HRESULT GetAudioDevice(IBaseFilter** ppFilter);

  // Capture formats: applied by every graph build right after the camera filter is added.
  HRESULT ApplyCaptureFormats();
  static int ScoreMediaType(const AM_MEDIA_TYPE* pmtA, const AM_MEDIA_TYPE* pmtB);
  void TraceMediaType(const AM_MEDIA_TYPE* pmt);

  // The renderer of the current type, the video path to it with its fall-backs, and the
  // placement of its picture in the video window.
  HRESULT AddVideoRenderer();
  HRESULT ConnectToVideoRenderer(LPCWSTR szSourceName, LPCWSTR szPinName);
  HRESULT ConnectToVideoRendererByType(LPCWSTR szSourceName, REFGUID majortype);
  HRESULT ConfigVideoRenderer();

  // The graphs.
  HRESULT BuildPurePreviewGraph(DWORD dwFlags);
  HRESULT BuildSeamlessWMVGraph(DWORD dwFlags);
  HRESULT BuildRecordGraph(DWORD dwFlags);
  HRESULT ConfigAsfWriter(DWORD dwFlags);
  // The current audio device as "Audio Capture Source", or the silent wave file in its place.
  HRESULT AddAudioSource();

  // The hidden message window's procedure and the engine's side of it.
  static LRESULT MessageWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  LRESULT OnDeviceChange(WPARAM wParam, LPARAM lParam);
  LRESULT OnGraphNotify();
  void OnRecordTimer();

  // The overlay surface held from Initialize to Uninitialize.
  HRESULT CreateOverlay();
  void ReleaseOverlay();

  IGraphBuilder* m_pGraph;
  IMediaEventEx* m_pMediaEvent;

  IBaseFilter* m_pIKVWebCamSource;
  ISetWebCameraProperty* m_pIKVWebCamProperty;
  IWebCamEffectSetting* m_pIKVWebCamEffect;
  IStillStreamConfig* m_pIKVWebCamStillStream;
  ITimeStampMaker* m_pIKVTimeStampMaker;
  IFreeHandDrawer* m_pIKVFreeHandDrawer;
  IKVMotionDetect* m_pIKVMotionDetect;
  IAMStreamConfig* m_pIKVWebCamVCap;
  IAMVideoProcAmp* m_pIKVVideoProcAmp;
  IKVWMVDump* m_pIKVWMVDump;

  DWORD m_dwRotRegister;
  DWORD m_dwCreateTick;
  IDirectDrawSurface7* m_pOverlay;

  BOOL m_bKeepDeviceOpen;
  BOOL m_bDumpMsg;
  BOOL m_bExposeGraph;
  int m_nPreferedVideoRenderer;

  int m_nStatus;
  int m_nMode;

  HWND m_hVideoWnd;
  HWND m_hNotifyWnd;
  int m_nVideoLeft;
  int m_nVideoTop;
  int m_nVideoWidth;
  int m_nVideoHeight;
  int m_nSourceLeft;
  int m_nSourceTop;
  int m_nSourceWidth;
  int m_nSourceHeight;
  int m_nDestinationLeft;
  int m_nDestinationTop;
  int m_nDestinationWidth;
  int m_nDestinationHeight;

  int m_nRendererType;

  int m_nCurAudioDeviceIdx;
  int m_nCurVideoCapIdx;
  int m_nCurStillCapIdx;
  float m_fPreferredFrameRate;

  std::vector<KVAudioDevice> m_AudioDevices;
  WCHAR m_szSilentWavPath[260];
  std::vector<AM_MEDIA_TYPE*> m_VideoCaps;
  std::vector<AM_MEDIA_TYPE*> m_StillCaps;

  HWND m_hMessageWnd;
  HDEVNOTIFY m_hDevNotify;

  KVWMVDumpProfile m_Profile;

  UINT_PTR m_nRecordTimer;
  BOOL m_bLowDiskNotified;
  LONGLONG m_llBoundarySize;
  LONGLONG m_llSplitSize;
  WCHAR m_szCurrentOutputFile[260];

 private:
  void __ReadSwitches();
  // TRUE when hr failed; the step is then traced as "%s Failed with code 0x%x".
  BOOL __Failed(HRESULT hr, LPCWSTR szStep);
  HRESULT __ConnectToVideoRenderer(LPCWSTR szSourceName, LPCWSTR szPinName, REFGUID majortype, BOOL bByType);
  static void __CopyProfile(const KVWMVDumpProfile& from, KVWMVDumpProfile* pTo);
  void __StartRecordTimer();
  void __StopRecordTimer();
  // The split of the recording timer: the next free numbered name after the base output file,
  // and the switch of the running recording to it.
  BOOL __NextOutputFileName(WCHAR* szName);
  // Whether the next file can be made; if not, the recording goes on in the one it writes.
  HRESULT __ProbeOutputFile();
  HRESULT __SwitchOutputFile();
  // A recording that can write no more: stopped as its stop would, and the client told.
  void __FailRecording(HRESULT hr);
  HRESULT __CreateAudioEnumerator(IEnumMoniker** ppEnum);
  // The guards and the start shared by seamless and interval recording, and by both previews.
  HRESULT __StartWriterRecord(DWORD dwRecFlags, BOOL bInterval);
  HRESULT __StartPreview(DWORD dwFlags, BOOL bSeamless);
  void __ReleaseFilterInterfaces();
  // Rebuilds a capability list from the video pin or the still pin.
  HRESULT __EnumCaps(BOOL bStill);
  HRESULT __GetCapInfo(const std::vector<AM_MEDIA_TYPE*>& caps, int nIndex, int nCapInfoID, int* pnInfo);
  HRESULT __GetBestCap(BOOL bStill, int* pnIndex);
  static void __ClearCaps(std::vector<AM_MEDIA_TYPE*>* pCaps);
};
