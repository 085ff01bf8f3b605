// A camera filter and a WMV writer of the test's own, registered in this process under the
// classes the engine creates. The camera records every call of its custom interfaces and answers
// a scripted value; its still interface and its output pin's stream configuration answer from
// the configuration instead, so capture formats can be tested with any capability list.
#pragma once

#include <string>
#include <vector>

#include "Interfaces/IKVWMVDump.h"
#include "Interfaces/KVWebCameraSourceGuids.h"
#include "platform/dshow/baseclasses.h"
#include "platform/dshow/formats.h"
#include "platform/dshow/source.h"
#include "tests/KVFxRec/Engine/CameraSlots.h"

namespace kvtest {

// The media type pointers are borrowed: calls copy what they point to, so the test must keep those
// media types alive for as long as a camera may be asked about them. The defaults describe a
// camera with an output pin that has no formats and a still interface that is supported but has no
// formats either.
struct FakeCameraConfig {
  std::vector<GUID> refused;  // interfaces the camera does not answer
  // Read only in the camera's constructor, so changing it later neither adds nor removes a pin.
  // With it set, m_pPin stays null.
  bool bNoPin = false;
  // Read on each query, so the interface can be taken away from a camera that already exists; an
  // interface pointer obtained earlier keeps working.
  bool bNoProcAmp = false;
  // The output pin's capabilities; a null entry answers a null media type.
  std::vector<const AM_MEDIA_TYPE*> caps;
  // Only what GetNumberOfCapabilities reports. A different value lets a test act as a camera with
  // an unexpected structure size; GetStreamCaps still writes the full structure.
  int nCapsSize = sizeof(VIDEO_STREAM_CONFIG_CAPS);
  // Null makes the pin's GetFormat fail with E_FAIL and a null media type.
  const AM_MEDIA_TYPE* pCurrent = nullptr;
  BYTE bStillSupported = 1;
  // A null entry is counted like any other and answers S_OK with a null media type. An index
  // outside the list gives E_INVALIDARG.
  std::vector<const AM_MEDIA_TYPE*> stillCaps;
  const AM_MEDIA_TYPE* pStillCurrent = nullptr;
  // Returned by SetStillStreamFormat once the format has been recorded; a failure code tests a
  // refusal without losing sight of what was asked for.
  HRESULT hrSetStillFormat = S_OK;
};

class CFakeCamera;

// The camera the engine made last (null when it is gone) and the configuration of the next one.
CFakeCamera* LastCamera();
// One object for the whole process, and changes also reach a camera that is already running, since
// its methods look here again on each call. Assigning a default FakeCameraConfig restores the
// initial state.
FakeCameraConfig& CameraConfig();

// Takes part in connections as a normal source pin, but delivers no frames. Formats it offers come
// from the shared configuration and formats it is given are only stored, so the two can be
// compared independently.
class CFakeCameraPin : public CSourceStream, public IAMStreamConfig {
 public:
  CFakeCameraPin(HRESULT* phr, CSource* pFilter);
  // CSourceStream and IAMStreamConfig each bring in IUnknown. These three forwards give both the
  // same implementation in CBasePin, so a reference taken through either interface is counted in
  // one place.
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return CBasePin::QueryInterface(riid, ppv); }
  ULONG AddRef() override { return CBasePin::AddRef(); }
  ULONG Release() override { return CBasePin::Release(); }
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // Accepts whatever has the video major type, even a subtype that is not in caps, so a connection
  // is not limited to the listed formats. Null is turned down like a wrong type.
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int nPosition, CMediaType* pmt) override;
  // Asks for a single buffer, as large as the sample size of the connected format. It depends on
  // m_mt, so the media type must have been agreed first.
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;
  // S_FALSE tells the CSourceStream worker loop that the stream has ended, so a running graph gets
  // end of stream at once and no sample.
  HRESULT FillBuffer(IMediaSample*) override { return S_FALSE; }

  // Each format is deep-copied into a CMediaType, so the caller may free its own afterwards. Null
  // gives E_POINTER and records nothing.
  HRESULT SetFormat(AM_MEDIA_TYPE* pmt) override;
  HRESULT GetFormat(AM_MEDIA_TYPE** ppmt) override;
  HRESULT GetNumberOfCapabilities(int* pnCount, int* pnSize) override;
  HRESULT GetStreamCaps(int nIndex, AM_MEDIA_TYPE** ppmt, BYTE* pCaps) override;

  // The formats SetFormat was given, in order.
  std::vector<CMediaType> m_SetFormats;
};

// The interfaces behave in three ways. Most methods go through Record and return the scripted
// value; the still format methods answer from the configuration until m_bScripted is set;
// brightness keeps real state. Interface methods that are recorded have no other effect, so a
// setter does not change what the matching getter returns.
class CFakeCamera : public CSource,
                    public ISetWebCameraProperty,
                    public IWebCamEffectSetting,
                    public IStillStreamConfig,
                    public ITimeStampMaker,
                    public IFreeHandDrawer,
                    public IKVMotionDetect,
                    public IAMVideoProcAmp {
 public:
  static CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
  // Makes this the camera LastCamera() returns, also when it is constructed directly and not
  // through COM.
  CFakeCamera(LPUNKNOWN pUnk, HRESULT* phr);
  ~CFakeCamera() override;
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // The answer of the next recorded call and the last call recorded ("Name(args)").
  long long m_llNextResult = S_OK;
  // Holds one call only, so a test must look at it before the next recorded call replaces it. A
  // call without arguments still gets its brackets: LockExposure leaves "LockExposure()".
  std::string m_strLastCall;
  // Counts recorded calls and is not reset here. Comparing it before and after shows whether one
  // engine action made exactly one call; the still format methods and brightness do not add to it
  // in configuration mode.
  int m_nCalls = 0;
  // Still formats given to SetStillStreamFormat.
  std::vector<CMediaType> m_StillFormats;
  // Owned by the filter, not by this pointer, so a test may use it only while the camera is alive.
  CFakeCameraPin* m_pPin = nullptr;

  // The scripted value is not used up: it answers each later call until the test changes it. It is
  // wider than any return type so one field serves them all, and callers narrow it. With 257 set,
  // an INT getter returns 257 but a BYTE getter returns 1, as only the low eight bits survive.
  long long Record(const char* szName, const std::string& strArgs) {
    m_strLastCall = std::string(szName) + "(" + strArgs + ")";
    ++m_nCalls;
    return m_llNextResult;
  }

  // IAMVideoProcAmp: one property, brightness, from 0 to 255.
  HRESULT GetRange(LONG p, LONG* pMin, LONG* pMax, LONG* pStep, LONG* pDef, LONG* pCaps) override;
  // The flags are ignored, since Get reports manual control whatever was passed. A property other
  // than brightness gives E_PROP_ID_UNSUPPORTED and leaves the stored value alone.
  HRESULT Set(LONG p, LONG v, LONG f) override;
  HRESULT Get(LONG p, LONG* pv, LONG* pf) override;
  // Starts at 128, the same default that GetRange reports, so an untouched camera appears to be at
  // its default setting. If one changes, the other must follow.
  LONG m_lBrightness = 128;

  // IStillStreamConfig: from the configuration.
  HRESULT IsStillStreamSupported(BYTE* pbSupported) override;
  // In configuration mode the pointer is dereferenced to make the copy, so it must not be null. In
  // scripted mode nothing is added to m_StillFormats.
  HRESULT SetStillStreamFormat(AM_MEDIA_TYPE* pmt) override;
  HRESULT GetStillStreamFormat(AM_MEDIA_TYPE** ppmt) override;
  // The reported structure size is fixed here; nCapsSize affects the output pin only.
  HRESULT GetStillNumberOfCapabilities(INT* pnCount, INT* pnSize) override;
  HRESULT GetStillStreamCaps(INT nIndex, AM_MEDIA_TYPE** ppmt, BYTE* pCaps) override;
  HRESULT TakeStillPicture(LPCWSTR szPath) override {
    // This method and the next two are recorded whether m_bScripted is set or not, as the
    // configuration has no answer for them.
    return static_cast<HRESULT>(Record("TakeStillPicture", Describe(szPath)));
  }
  HRESULT IsStillPinRunning(BYTE* pbRunning) override {
    return static_cast<HRESULT>(Record("IsStillPinRunning", Describe(pbRunning)));
  }
  HRESULT EnableStillPin(BOOL bEnable) override {
    return static_cast<HRESULT>(Record("EnableStillPin", Describe(bEnable)));
  }
  // Set while the slot table runs: the still interface records and answers the scripted value.
  bool m_bScripted = false;

  // ISetWebCameraProperty
  HRESULT GetVideoDeviceCounts(int* pnCount) override {
    // As in the other getters with out pointers below, the pointer goes into the recorded text and
    // no device count is produced. A caller must set its own variable beforehand if it reads it
    // afterwards.
    return static_cast<HRESULT>(Record("GetVideoDeviceCounts", Describe(pnCount)));
  }
  HRESULT GetRealVideoDeviceName(int nIndex, WCHAR* szName) override {
    return static_cast<HRESULT>(Record("GetRealVideoDeviceName", Describe(nIndex, szName)));
  }
  HRESULT GetNowSelectedVideoDevice(int* pnIndex) override {
    // Independent of SetVideoDevice and SelectVideoDevice: no selected index is remembered here.
    return static_cast<HRESULT>(Record("GetNowSelectedVideoDevice", Describe(pnIndex)));
  }
  HRESULT SetVideoDevice(int nIndex) override {
    return static_cast<HRESULT>(Record("SetVideoDevice", Describe(nIndex)));
  }
  HRESULT ShowVideoDeviceProperty() override {
    // The empty string stands for no arguments and is used wherever a method has none, so the text
    // ends in "()".
    return static_cast<HRESULT>(Record("ShowVideoDeviceProperty", std::string()));
  }
  HRESULT SelectVideoDevice(int nIndex) override {
    return static_cast<HRESULT>(Record("SelectVideoDevice", Describe(nIndex)));
  }
  HRESULT SetIMMode(BOOL bIMMode) override {
    return static_cast<HRESULT>(Record("SetIMMode", Describe(bIMMode)));
  }
  HRESULT SetStandAloneApp(const WCHAR* szFirst, const WCHAR* szSecond) override {
    return static_cast<HRESULT>(Record("SetStandAloneApp", Describe(szFirst, szSecond)));
  }
  HRESULT DoVideoDeviceProperty(HWND hOwner, BOOL bShow) override {
    // No window is opened, so a test can follow the property dialog path without blocking on user
    // input.
    return static_cast<HRESULT>(Record("DoVideoDeviceProperty", Describe(hOwner, bShow)));
  }
  HRESULT GetVideoDeviceNameAndPath(int nIndex, WCHAR* szName, WCHAR* szPath) override {
    return static_cast<HRESULT>(Record("GetVideoDeviceNameAndPath", Describe(nIndex, szName, szPath)));
  }
  HRESULT EnumVideoDevice() override {
    return static_cast<HRESULT>(Record("EnumVideoDevice", std::string()));
  }
  HRESULT SaveVideoDeviceName(int nIndex) override {
    return static_cast<HRESULT>(Record("SaveVideoDeviceName", Describe(nIndex)));
  }
  HRESULT SetKeepDeviceOpen(BOOL bKeep) override {
    return static_cast<HRESULT>(Record("SetKeepDeviceOpen", Describe(bKeep)));
  }
  HRESULT Reserved(DWORD dwValue) override {
    return static_cast<HRESULT>(Record("Reserved", Describe(dwValue)));
  }
  HRESULT SetReservedFlag(BOOL bFlag) override {
    return static_cast<HRESULT>(Record("SetReservedFlag", Describe(bFlag)));
  }
  HRESULT GetReservedFlag(BOOL* pbFlag) override {
    return static_cast<HRESULT>(Record("GetReservedFlag", Describe(pbFlag)));
  }
  HRESULT SetTimeShiftFrames(int nFrames) override {
    // Has the same signature as SetTimeShiftFramesAlt. Only the recorded name tells the two apart,
    // so it must match the method exactly or a call through the wrong slot would go unnoticed.
    return static_cast<HRESULT>(Record("SetTimeShiftFrames", Describe(nFrames)));
  }
  HRESULT GetTimeShiftFrames(int* pnFrames) override {
    return static_cast<HRESULT>(Record("GetTimeShiftFrames", Describe(pnFrames)));
  }
  HRESULT SetTimeShiftFramesAlt(int nFrames) override {
    return static_cast<HRESULT>(Record("SetTimeShiftFramesAlt", Describe(nFrames)));
  }
  HRESULT GetTimeShiftFramesAlt(int* pnFrames) override {
    return static_cast<HRESULT>(Record("GetTimeShiftFramesAlt", Describe(pnFrames)));
  }
  HRESULT LockExposure() override { return static_cast<HRESULT>(Record("LockExposure", std::string())); }
  HRESULT UnlockExposure() override { return static_cast<HRESULT>(Record("UnlockExposure", std::string())); }
  HRESULT SetFrameProcessorFlag1Old(BYTE bFlag) override {
    // The Old pair and the pair without that suffix take the same arguments too; keep each literal
    // tied to its own method when copying these lines.
    return static_cast<HRESULT>(Record("SetFrameProcessorFlag1Old", Describe(bFlag)));
  }
  HRESULT GetFrameProcessorFlag1Old(BYTE* pbFlag) override {
    return static_cast<HRESULT>(Record("GetFrameProcessorFlag1Old", Describe(pbFlag)));
  }
  HRESULT StopIMLink() override { return static_cast<HRESULT>(Record("StopIMLink", std::string())); }
  HRESULT SetFrameProcessorFlag1(BYTE bFlag) override {
    return static_cast<HRESULT>(Record("SetFrameProcessorFlag1", Describe(bFlag)));
  }
  HRESULT GetFrameProcessorFlag1(BYTE* pbFlag) override {
    return static_cast<HRESULT>(Record("GetFrameProcessorFlag1", Describe(pbFlag)));
  }
  HRESULT SetFrameProcessorFlag2(BYTE bFlag) override {
    return static_cast<HRESULT>(Record("SetFrameProcessorFlag2", Describe(bFlag)));
  }
  HRESULT GetFrameProcessorFlag2(BYTE* pbFlag) override {
    return static_cast<HRESULT>(Record("GetFrameProcessorFlag2", Describe(pbFlag)));
  }
  // IWebCamEffectSetting
  HRESULT SetEffect(LPCWSTR szPath, INT nClass, INT nParam) override {
    // The effect path is not opened, so a test may pass a file that does not exist.
    return static_cast<HRESULT>(Record("SetEffect", Describe(szPath, nClass, nParam)));
  }
  HRESULT ClearEffect(INT nClass) override {
    return static_cast<HRESULT>(Record("ClearEffect", Describe(nClass)));
  }
  HRESULT GetOutputFrame(BYTE* pTarget, const KVFrameFormat* pFormat, KVFrameInfo* pInfo) override {
    // The target buffer is not filled with a frame; a test checks that the pointers arrived, not
    // the picture.
    return static_cast<HRESULT>(Record("GetOutputFrame", Describe(pTarget, pFormat, pInfo)));
  }
  HRESULT TakeSnapshotWithTimeStamp(LPCWSTR szPath, INT nWidth, INT nHeight, const KVTimeStampFormat* pFormat,
                                    const KVTimeStampFont* pFont, const FLOAT* pPosition) override {
    // Arguments are described in the order of the signature here and throughout, because the
    // expected text depends on that order as well as on the values.
    return static_cast<HRESULT>(
        Record("TakeSnapshotWithTimeStamp", Describe(szPath, nWidth, nHeight, pFormat, pFont, pPosition)));
  }
  HRESULT TakeSnapshotAtSize(LPCWSTR szPath, INT nWidth, INT nHeight) override {
    return static_cast<HRESULT>(Record("TakeSnapshotAtSize", Describe(szPath, nWidth, nHeight)));
  }
  HRESULT TakeSnapshot(LPCWSTR szPath) override {
    return static_cast<HRESULT>(Record("TakeSnapshot", Describe(szPath)));
  }
  HRESULT TakeSnapshotEx(LPCWSTR szPath, INT nKind) override {
    return static_cast<HRESULT>(Record("TakeSnapshotEx", Describe(szPath, nKind)));
  }
  HRESULT GetCurrentFrame(BYTE* pBuffer, KVFrameFormat* pFormat) override {
    return static_cast<HRESULT>(Record("GetCurrentFrame", Describe(pBuffer, pFormat)));
  }
  HRESULT GetCurrentFrameEx(BYTE* pBuffer, KVFrameFormat* pFormat, INT nKind) override {
    return static_cast<HRESULT>(Record("GetCurrentFrameEx", Describe(pBuffer, pFormat, nKind)));
  }
  // A method returning void drops the scripted value, so only m_strLastCall and m_nCalls show that
  // it was called.
  void ShowFreeHandCanvas(BYTE bShow) override { Record("ShowFreeHandCanvas", Describe(bShow)); }
  BYTE IsFreeHandCanvasShown() override {
    // The cast keeps the low eight bits: a scripted 1 reads as shown, and 256 would read as 0.
    return static_cast<BYTE>(Record("IsFreeHandCanvasShown", std::string()));
  }
  void ShowPicture(BYTE bShow) override { Record("ShowPicture", Describe(bShow)); }
  BYTE IsPictureShown() override { return static_cast<BYTE>(Record("IsPictureShown", std::string())); }
  HRESULT SetPicture(INT nWidth, INT nHeight, const BYTE* pPixels, INT bTopDown) override {
    // No copy of the pixels is stored in the camera, so a test that wants to check the image must
    // inspect its own buffer.
    return static_cast<HRESULT>(Record("SetPicture", Describe(nWidth, nHeight, pPixels, bTopDown)));
  }
  void EnableFileSharing(BYTE bEnable) override { Record("EnableFileSharing", Describe(bEnable)); }
  BYTE IsFileSharingEnabled() override {
    return static_cast<BYTE>(Record("IsFileSharingEnabled", std::string()));
  }
  void SetFileSharingMode(INT nMode) override { Record("SetFileSharingMode", Describe(nMode)); }
  // The scripted value is cut to 32 bits here; script a number within the INT range to get it back
  // unchanged.
  INT GetFileSharingMode() override { return static_cast<INT>(Record("GetFileSharingMode", std::string())); }
  void SetFileSharingRectA(FLOAT fLeft, FLOAT fRight, FLOAT fTop, FLOAT fBottom) override {
    // The order is left, right, top, bottom, not the left, top, right, bottom of a Windows RECT.
    // The four rectangle pairs A to D share it, and a swapped argument shows up in the recorded
    // text.
    Record("SetFileSharingRectA", Describe(fLeft, fRight, fTop, fBottom));
  }
  void GetFileSharingRectA(FLOAT* pfLeft, FLOAT* pfRight, FLOAT* pfTop, FLOAT* pfBottom) override {
    // The four floats are not written, so a caller sees whatever it had put into them.
    Record("GetFileSharingRectA", Describe(pfLeft, pfRight, pfTop, pfBottom));
  }
  void SetFileSharingRectB(FLOAT fLeft, FLOAT fRight, FLOAT fTop, FLOAT fBottom) override {
    Record("SetFileSharingRectB", Describe(fLeft, fRight, fTop, fBottom));
  }
  void GetFileSharingRectB(FLOAT* pfLeft, FLOAT* pfRight, FLOAT* pfTop, FLOAT* pfBottom) override {
    Record("GetFileSharingRectB", Describe(pfLeft, pfRight, pfTop, pfBottom));
  }
  HRESULT SetFileSharingBuffer(INT nWidth, INT nHeight, const BYTE* pPixels, INT bTopDown,
                               INT nPixelFormat) override {
    // Adds the pixel format as a fifth argument to the four that SetPicture takes.
    return static_cast<HRESULT>(
        Record("SetFileSharingBuffer", Describe(nWidth, nHeight, pPixels, bTopDown, nPixelFormat)));
  }
  void SetFileSharingRectC(FLOAT fLeft, FLOAT fRight, FLOAT fTop, FLOAT fBottom) override {
    Record("SetFileSharingRectC", Describe(fLeft, fRight, fTop, fBottom));
  }
  void GetFileSharingRectC(FLOAT* pfLeft, FLOAT* pfRight, FLOAT* pfTop, FLOAT* pfBottom) override {
    Record("GetFileSharingRectC", Describe(pfLeft, pfRight, pfTop, pfBottom));
  }
  void SetFileSharingRectD(FLOAT fLeft, FLOAT fRight, FLOAT fTop, FLOAT fBottom) override {
    Record("SetFileSharingRectD", Describe(fLeft, fRight, fTop, fBottom));
  }
  void GetFileSharingRectD(FLOAT* pfLeft, FLOAT* pfRight, FLOAT* pfTop, FLOAT* pfBottom) override {
    Record("GetFileSharingRectD", Describe(pfLeft, pfRight, pfTop, pfBottom));
  }
  HRESULT StartAvatar(LPCWSTR szPath) override {
    // No avatar state begins here: StopAvatar succeeds or fails by the scripted value alone, even
    // if StartAvatar was not called.
    return static_cast<HRESULT>(Record("StartAvatar", Describe(szPath)));
  }
  HRESULT StopAvatar() override { return static_cast<HRESULT>(Record("StopAvatar", std::string())); }
  void SetAvatarOption(BYTE bOption) override { Record("SetAvatarOption", Describe(bOption)); }
  BYTE GetAvatarOption() override { return static_cast<BYTE>(Record("GetAvatarOption", std::string())); }
  void SetEffectKind(INT nKind) override { Record("SetEffectKind", Describe(nKind)); }
  // After SetEffectKind(3) this still returns m_llNextResult, so a test must script 3 itself to
  // imitate a camera that remembers it.
  INT GetEffectKind() override { return static_cast<INT>(Record("GetEffectKind", std::string())); }
  HRESULT AdviseCallback(IKVEffectEventSink* pSink, DWORD* pdwCookie) override {
    // The sink is neither kept nor given a reference, so this camera raises no events. A test that
    // needs one must call the sink itself.
    return static_cast<HRESULT>(Record("AdviseCallback", Describe(pSink, pdwCookie)));
  }
  HRESULT UnadviseCallback(DWORD dwCookie) override {
    // Accepts whatever cookie it gets, because no list of registered sinks exists to check it
    // against.
    return static_cast<HRESULT>(Record("UnadviseCallback", Describe(dwCookie)));
  }
  void SetAvatarParams(INT nWidth, INT nHeight) override {
    Record("SetAvatarParams", Describe(nWidth, nHeight));
  }
  void GetAvatarParams(INT* pnWidth, INT* pnHeight) override {
    Record("GetAvatarParams", Describe(pnWidth, pnHeight));
  }
  HRESULT TakeSnapshotWithTimeStampEx(LPCWSTR szPath, INT nWidth, INT nHeight,
                                      const KVTimeStampFormat* pFormat, const KVTimeStampFont* pFont,
                                      const FLOAT* pPosition, INT nKind) override {
    // The same arguments as TakeSnapshotWithTimeStamp with nKind at the end; no file is written by
    // either.
    return static_cast<HRESULT>(Record("TakeSnapshotWithTimeStampEx",
                                       Describe(szPath, nWidth, nHeight, pFormat, pFont, pPosition, nKind)));
  }
  HRESULT TakeSnapshotAtSizeEx(LPCWSTR szPath, INT nWidth, INT nHeight, INT nKind) override {
    return static_cast<HRESULT>(Record("TakeSnapshotAtSizeEx", Describe(szPath, nWidth, nHeight, nKind)));
  }
  // ITimeStampMaker
  void EnableTimeStamp(BYTE bEnable) override { Record("EnableTimeStamp", Describe(bEnable)); }
  BYTE IsTimeStampEnabled() override {
    // Not linked to EnableTimeStamp; the answer is the low byte of the scripted value.
    return static_cast<BYTE>(Record("IsTimeStampEnabled", std::string()));
  }
  void SetTimeStampFormat(const KVTimeStampFormat* pFormat) override {
    Record("SetTimeStampFormat", Describe(pFormat));
  }
  void GetTimeStampFormat(KVTimeStampFormat* pFormat) override {
    Record("GetTimeStampFormat", Describe(pFormat));
  }
  HRESULT SetTimeStampFont(const KVTimeStampFont* pFont) override {
    // Unlike SetTimeStampFormat this returns a result, so a failing font can be scripted and the
    // engine's handling of it tested.
    return static_cast<HRESULT>(Record("SetTimeStampFont", Describe(pFont)));
  }
  void GetTimeStampFont(KVTimeStampFont* pFont) override { Record("GetTimeStampFont", Describe(pFont)); }
  void GetTimeStampPosition(FLOAT* pPosition) override {
    Record("GetTimeStampPosition", Describe(pPosition));
  }
  HRESULT SetTimeStampPosition(const FLOAT* pPosition) override {
    return static_cast<HRESULT>(Record("SetTimeStampPosition", Describe(pPosition)));
  }
  HRESULT DrawTimeStamp(BYTE* pPixels, INT nWidth, INT nHeight, INT nPixelFormat, BYTE bBottomUp,
                        BYTE bForce) override {
    // Both trailing BYTE flags have the same type, so the compiler cannot catch an exchange of
    // bBottomUp and bForce; the recorded order can.
    return static_cast<HRESULT>(
        Record("DrawTimeStamp", Describe(pPixels, nWidth, nHeight, nPixelFormat, bBottomUp, bForce)));
  }
  HRESULT UpdateTimeStampText() override {
    return static_cast<HRESULT>(Record("UpdateTimeStampText", std::string()));
  }
  HRESULT GetTimeStampText(WCHAR* szText) override {
    // No text is copied into szText. Initialize the buffer before the call if it will be read as a
    // string.
    return static_cast<HRESULT>(Record("GetTimeStampText", Describe(szText)));
  }
  // IFreeHandDrawer
  HRESULT CreateCanvas(INT nWidth, INT nHeight) override {
    // No canvas is allocated, so the other canvas methods do not depend on this one having been
    // called first.
    return static_cast<HRESULT>(Record("CreateCanvas", Describe(nWidth, nHeight)));
  }
  HRESULT GetCanvasSize(INT* pnWidth, INT* pnHeight) override {
    return static_cast<HRESULT>(Record("GetCanvasSize", Describe(pnWidth, pnHeight)));
  }
  HRESULT ClearCanvas() override { return static_cast<HRESULT>(Record("ClearCanvas", std::string())); }
  HRESULT GetCanvasBufferSize(DWORD* pcbSize) override {
    // No size is computed from CreateCanvas, so the caller must not allocate from the variable
    // unless it has initialized it.
    return static_cast<HRESULT>(Record("GetCanvasBufferSize", Describe(pcbSize)));
  }
  HRESULT GetCanvasBits(BYTE* pBuffer) override {
    return static_cast<HRESULT>(Record("GetCanvasBits", Describe(pBuffer)));
  }
  HRESULT SaveCanvas(LPCWSTR szPath) override {
    return static_cast<HRESULT>(Record("SaveCanvas", Describe(szPath)));
  }
  HRESULT SetPenWidth(FLOAT fWidth) override {
    return static_cast<HRESULT>(Record("SetPenWidth", Describe(fWidth)));
  }
  HRESULT GetPenWidth(FLOAT* pfWidth) override {
    return static_cast<HRESULT>(Record("GetPenWidth", Describe(pfWidth)));
  }
  HRESULT SetPenColor(const DWORD* pdwArgb) override {
    // The colour is passed by pointer, both here and in GetPenColor, while widths are passed to
    // their setters by value.
    return static_cast<HRESULT>(Record("SetPenColor", Describe(pdwArgb)));
  }
  HRESULT GetPenColor(DWORD* pdwArgb) override {
    return static_cast<HRESULT>(Record("GetPenColor", Describe(pdwArgb)));
  }
  HRESULT SetEraserWidth(FLOAT fWidth) override {
    return static_cast<HRESULT>(Record("SetEraserWidth", Describe(fWidth)));
  }
  HRESULT GetEraserWidth(FLOAT* pfWidth) override {
    return static_cast<HRESULT>(Record("GetEraserWidth", Describe(pfWidth)));
  }
  HRESULT BeginPenStroke(FLOAT x, FLOAT y) override {
    // Strokes have no state: an end or a StrokeTo without a begin is recorded and answered like
    // any other call. A test of the right order has to look at m_strLastCall after each step.
    return static_cast<HRESULT>(Record("BeginPenStroke", Describe(x, y)));
  }
  HRESULT EndPenStroke(FLOAT x, FLOAT y) override {
    return static_cast<HRESULT>(Record("EndPenStroke", Describe(x, y)));
  }
  HRESULT BeginEraserStroke(FLOAT x, FLOAT y) override {
    return static_cast<HRESULT>(Record("BeginEraserStroke", Describe(x, y)));
  }
  HRESULT EndEraserStroke(FLOAT x, FLOAT y) override {
    return static_cast<HRESULT>(Record("EndEraserStroke", Describe(x, y)));
  }
  HRESULT StrokeTo(FLOAT x, FLOAT y) override {
    return static_cast<HRESULT>(Record("StrokeTo", Describe(x, y)));
  }
  HRESULT SetStampImage(LPCWSTR szPath) override {
    return static_cast<HRESULT>(Record("SetStampImage", Describe(szPath)));
  }
  HRESULT SetStampScale(FLOAT fScaleX, FLOAT fScaleY) override {
    return static_cast<HRESULT>(Record("SetStampScale", Describe(fScaleX, fScaleY)));
  }
  HRESULT DrawStamp(FLOAT x, FLOAT y, const DWORD* pdwArgb) override {
    // The scripted result does not depend on whether SetStampImage was called before.
    return static_cast<HRESULT>(Record("DrawStamp", Describe(x, y, pdwArgb)));
  }
  // IKVMotionDetect
  HRESULT EnableMotionDetect(BOOL bEnable) override {
    return static_cast<HRESULT>(Record("EnableMotionDetect", Describe(bEnable)));
  }
  HRESULT SetMotionDetectParams(INT a, INT b, INT c, INT d, INT e, INT f, FLOAT g, FLOAT h,
                                INT* pPair) override {
    // Six integers, two floats and a pointer: with so many neighbours of one type, giving each a
    // different value in the test is what exposes a swapped pair.
    return static_cast<HRESULT>(Record("SetMotionDetectParams", Describe(a, b, c, d, e, f, g, h, pPair)));
  }
};

// The writer: records what the engine hands it.
class CFakeWriter : public CUnknown, public IKVWMVDump {
 public:
  // Besides building the writer, this makes it the one LastWriter() returns.
  static CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
  CFakeWriter(LPUNKNOWN pUnk, HRESULT* phr) : CUnknown(u"Fake writer", pUnk, phr) {}
  ~CFakeWriter() override;
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // Methods that answer E_NOTIMPL leave their arguments alone and record nothing, so a call to
  // them shows only through how the engine handles the failure.
  HRESULT GetState(DWORD* pdwState) override { return E_NOTIMPL; }
  // Every policy asked for is kept; the one named in m_dwFailingPolicy fails.
  HRESULT SetDeliveryPolicy(DWORD dwPolicy) override {
    // Stored before the comparison, so a failing request is kept as well. With m_dwFailingPolicy
    // at 2, requests 1, 2, 3 return S_OK, E_FAIL, S_OK and leave {1, 2, 3}.
    m_Policies.push_back(dwPolicy);
    return dwPolicy == m_dwFailingPolicy ? E_FAIL : S_OK;
  }
  HRESULT GetDeliveryPolicy(DWORD*) override { return E_NOTIMPL; }
  HRESULT SetRecordFlags(DWORD) override { return E_NOTIMPL; }
  HRESULT GetRecordFlags(DWORD*) override { return E_NOTIMPL; }
  // Appends a copy of the structure on each call, repeated profiles included, so the count also
  // tells how often it was set. The pointer must not be null.
  HRESULT SetProfile(const KVWMVDumpProfile* pProfile) override;
  HRESULT GetProfile(KVWMVDumpProfile*) override { return E_NOTIMPL; }
  // Keeps the last value only, and GetInterval returns it unchanged; there is no range check.
  HRESULT SetInterval(LONGLONG llInterval) override;
  HRESULT GetInterval(LONGLONG* pllInterval) override;
  HRESULT SetNotifyWindow(HWND) override { return E_NOTIMPL; }

  std::vector<KVWMVDumpProfile> m_Profiles;
  std::vector<DWORD> m_Policies;
  // A plain value comparison, so at the default a request for policy 99 fails and others succeed.
  // Set it before the engine creates its policy calls, through LastWriter().
  DWORD m_dwFailingPolicy = 99;
  LONGLONG m_llInterval = 0;
};
// Null before the engine has created a writer and again once the newest one is destroyed. The
// pointer carries no reference, so it must not be kept past the writer's life.
CFakeWriter* LastWriter();

// Registers the fakes under the camera's and the writer's classes for the life of the object;
// either can be left out to test what the engine does without it.
class FakeClasses {
 public:
  // Construct it before the engine creates its objects, as COM finds the fakes only once they are
  // registered. With both arguments true the camera is added before the writer.
  explicit FakeClasses(bool bCamera = true, bool bWriter = true);
  // Ends the registration only: fakes already created stay alive until their own references are
  // released.
  ~FakeClasses();
  // A copy would hold the same cookies and factories, and both destructors would then revoke and
  // release them.
  FakeClasses(const FakeClasses&) = delete;
  FakeClasses& operator=(const FakeClasses&) = delete;

 private:
  // Filled side by side with m_factories, one entry in each per registered class; both are empty
  // when both arguments are false.
  std::vector<DWORD> m_cookies;
  // Raw pointers that each hold one counted reference, released in the destructor after the
  // cookies are revoked.
  std::vector<IClassFactory*> m_factories;
};

}  // namespace kvtest
