// An engine that answers the client's calls from a table of cameras and writes down each call, so
// that the tests can see what the client asked of it and in which order.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Interfaces/IKVFxRec.h"
#include "Interfaces/IKVFxRecProxies.h"

namespace kvtest {

// One format of a capture or still pin: its size and compression (0 for uncompressed RGB).
struct FakeCap {
  int nWidth;
  int nHeight;
  // Handed out as an int through GetVideoCapInfo or GetStillCapInfo when the compression is asked
  // for.
  DWORD dwCompression;
};

// A camera is known to the client by its position in the list, so two entries may share a name and
// still be told apart by index or path.
struct FakeCameraEntry {
  std::u16string name;
  std::u16string path;
  // Set to false for a camera that can be listed and selected but makes StartSeamlessPreview fail.
  bool bPreviews = true;
};

// All interfaces live in one object and share one reference count and one call log, so the order
// of calls is visible even across interfaces. The count never destroys the object: whoever creates
// the engine owns it and can read its fields after the client has let go.
class FakeFxRec final : public IKVFxRec,
                        public IKVFxRecWebCameraProperty,
                        public IKVFxRecEffectSetting,
                        public IKVMotionDetect,
                        public IKVFxRecTimeStampMaker,
                        public IKVFxRecFreeHandDrawer,
                        public IKVFxRecStillStreamConfig {
 public:
  // What the engine holds and answers; the tests set it up and read it back.
  std::vector<FakeCameraEntry> cameras;
  // Cameras plugged in or pulled since: the list the next enumeration or initialisation finds.
  std::optional<std::vector<FakeCameraEntry>> nextCameras;
  // -1 means no camera is selected. Filling cameras directly does not change this, because
  // Initialize picks a camera only when nextCameras is set; a test that fills cameras itself must
  // also set the index or have SetVideoDevice called.
  int nSelected = -1;
  // 0 is idle, 1 previewing and 2 recording, as the seamless start and stop methods use it.
  // StartSeamlessRecord only logs, so a test that needs the recording state writes 2 here itself.
  int nState = 0;
  // SetVideoCap stores an index without a range check; a bad one shows up only when
  // GetVideoCapInfo is asked about it with a filled table.
  int nVideoCap = 0;
  // Width, then height, in the order GetVideoCapInfo returns them.
  int capSize[2] = {640, 480};
  // Returned as it is by Initialize, which still logs the call and takes over waiting cameras.
  HRESULT hrInitialize = S_OK;
  HRESULT hrEnumStillCap = S_OK;
  HRESULT hrStartAvatar = S_OK;
  // Starts at -1 so that a test can tell "not set yet" from a client that asked for a size of 0.
  LONGLONG llSplitSize = -1;
  RECT destination = {};
  BYTE bFrameProcessorFlag1 = 0;
  // The sink the client registered, or null before AdviseCallback and after a matching
  // UnadviseCallback. A test can call through it to play engine events, after checking for null.
  IKVEffectEventSink* pSink = nullptr;
  // Read by GetPenColor only while bHasPenColor is true, so set both; a colour of 0 on its own
  // cannot signal a missing pen.
  DWORD dwPenColor = 0;
  bool bHasPenColor = false;
  // The colour of the latest DrawStamp. Since 0 is also the start value, use Count to tell whether
  // a stamp was drawn at all.
  DWORD dwStampColor = 0;
  // Format tables; without video formats every index answers capSize.
  std::vector<FakeCap> videoCaps;
  // Unlike the video table there is no fallback: while this is empty, every index is refused with
  // E_INVALIDARG and the count is 0.
  std::vector<FakeCap> stillCaps;
  // -1 until SetStillCap or a test chooses a format. GetStillCap passes the value on unchecked,
  // including -1.
  int nStillCap = -1;
  HRESULT hrGetStillCap = S_OK;
  std::vector<std::u16string> microphones;
  // -1 means no microphone is chosen. SetCurrentAudioDevice stores any index, and only
  // GetAudioDeviceName checks one against the list.
  int nAudio = -1;
  // Brightness and contrast of the camera's amplifier, 0 to 255 in steps of 1 unless set.
  LONG procAmp[2] = {128, 64};
  // Scales the maximum and the default of the reported range but not the values in procAmp: with a
  // step of 10, a stored 128 is still reported as 128 while the default becomes 1280.
  LONG procStep = 1;
  // Affects the range query only; reading and writing the two values keeps working when this is a
  // failure code.
  HRESULT hrProcAmpRange = S_OK;
  // Method names in call order, failed calls included and repeats kept. Nothing in this class
  // empties it, so a test interested in a later phase clears it first.
  std::vector<std::string> calls;

  // The calls with this name, and whether one name came before another.
  int Count(const std::string& name) const;
  // Looks at the first occurrence of each name, and is false when either is absent.
  bool Before(const std::string& first, const std::string& second) const;
  bool HasInterface(REFIID riid) const;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return ++m_nRefs; }
  // Only counts down and deletes nothing, so the engine may be a local variable or a member of a
  // test.
  ULONG Release() override { return --m_nRefs; }
  // References the client still holds. It starts at 0, so a balanced client brings it back to 0.
  ULONG GetRefs() const { return m_nRefs; }

  HRESULT Initialize() override;
  // Leaves nState, the selection and the sink as they were, so a test can see what the client
  // failed to stop or release beforehand.
  HRESULT Uninitialize() override { return Called("Uninitialize", S_OK); }
  HRESULT GetCurrentState(int* pnState) override;
  // The format tables are not rebuilt here: a test fills them before the client asks, and they
  // survive any number of enumerations.
  HRESULT EnumVideoCap() override { return Called("EnumVideoCap", S_OK); }
  // Gives the chosen result but leaves stillCaps in place, so the still formats can be read even
  // after a failed enumeration.
  HRESULT EnumStillCap() override { return Called("EnumStillCap", hrEnumStillCap); }
  HRESULT GetVideoCap(int* pnIndex) override;
  HRESULT SetVideoCap(int nIndex) override;
  HRESULT GetVideoCapInfo(int nIndex, int nInfo, int* pnInfo) override;
  HRESULT GetStillCap(int* pnIndex) override;
  HRESULT SetStillCap(int nIndex) override;
  HRESULT GetVideoCapCount(int* pnCount) override;
  HRESULT GetStillCapCount(int* pnCount) override;
  HRESULT GetStillCapInfo(int nIndex, int nInfo, int* pnInfo) override;
  HRESULT GetAudioDeviceCount(int* pnCount) override;
  HRESULT GetAudioDeviceName(int nIndex, WCHAR* szName) override;
  HRESULT GetCurrentAudioDevice(int* pnIndex) override;
  HRESULT SetCurrentAudioDevice(int nIndex) override;
  HRESULT GetVideoProcAmpRange(LONG lProperty, LONG* plMin, LONG* plMax, LONG* plStep, LONG* plDefault,
                               LONG* plFlags) override;
  HRESULT GetVideoProcAmp(LONG lProperty, LONG* plValue, LONG* plFlags) override;
  HRESULT SetVideoProcAmp(LONG lProperty, LONG lValue, LONG lFlags) override;
  HRESULT StartSeamlessPreview(DWORD dwFlags) override;
  HRESULT StopSeamlessPreview() override;
  HRESULT StopSeamlessRecord() override;
  HRESULT SetSplitSize(LONGLONG llBytes) override;
  // A null profile is refused, yet the attempt is still logged. The contents of the profile are
  // not looked at.
  HRESULT SetProfile(const KVWMVDumpProfile* pProfile) override {
    return Called("SetProfile", pProfile ? S_OK : E_POINTER);
  }
  HRESULT SetDestinationPosition(int nLeft, int nTop, int nWidth, int nHeight) override;
  HRESULT SetVideoWindowPosition(int nLeft, int nTop, int nWidth, int nHeight) override;
  HRESULT SetVideoRenderer(int nType) override;

  HRESULT GetVideoDeviceCounts(int* pnCount) override;
  HRESULT GetRealVideoDeviceName(int nIndex, WCHAR* szName) override;
  HRESULT GetNowSelectedVideoDevice(int* pnIndex) override;
  HRESULT SetVideoDevice(int nIndex) override;
  HRESULT GetVideoDeviceNameAndPath(int nIndex, WCHAR* szName, WCHAR* szPath) override;
  HRESULT EnumVideoDevice() override;
  HRESULT SetFrameProcessorFlag1Old(BYTE bFlag) override;
  HRESULT GetFrameProcessorFlag1Old(BYTE* pbFlag) override;

  HRESULT AdviseCallback(IKVEffectEventSink* pEventSink, DWORD* pdwCookie) override;
  HRESULT UnadviseCallback(DWORD dwCookie) override;
  // The result is set by the test through hrStartAvatar; the string argument is neither checked
  // nor kept.
  HRESULT StartAvatar(LPCWSTR) override { return Called("StartAvatar", hrStartAvatar); }
  HRESULT GetPenColor(DWORD* pdwArgb) override;
  HRESULT DrawStamp(FLOAT x, FLOAT y, const DWORD* pdwArgb) override;

  // Every other slot writes down its name and succeeds.
  HRESULT EnumAudioDevice() override { return Called("EnumAudioDevice", S_OK); }
  HRESULT SetSilentWavPath(const WCHAR*) override { return Called("SetSilentWavPath", S_OK); }
  HRESULT SetVideoWindow(HWND) override { return Called("SetVideoWindow", S_OK); }
  HRESULT SetNotifyWindow(HWND) override { return Called("SetNotifyWindow", S_OK); }
  // Unlike StartSeamlessPreview this needs no camera and leaves nState alone.
  HRESULT StartPreview(DWORD) override { return Called("StartPreview", S_OK); }
  HRESULT StopPreview() override { return Called("StopPreview", S_OK); }
  HRESULT ResumeGraph() override { return Called("ResumeGraph", S_OK); }
  HRESULT PauseGraph() override { return Called("PauseGraph", S_OK); }
  HRESULT StartRecord(DWORD) override { return Called("StartRecord", S_OK); }
  HRESULT StopRecord() override { return Called("StopRecord", S_OK); }
  HRESULT StartSeamlessRecord(DWORD) override { return Called("StartSeamlessRecord", S_OK); }
  HRESULT StartIntervalRecord(DWORD) override { return Called("StartIntervalRecord", S_OK); }
  HRESULT StopIntervalRecord() override { return Called("StopIntervalRecord", S_OK); }
  HRESULT SetInterval(LONGLONG) override { return Called("SetInterval", S_OK); }
  // Getters in this group that return through a pointer report success without writing to it. The
  // caller's variable keeps its old value, so client code under test must give it one beforehand.
  HRESULT GetInterval(LONGLONG*) override { return Called("GetInterval", S_OK); }
  HRESULT GetCurrentMode(int*) override { return Called("GetCurrentMode", S_OK); }
  HRESULT SetBoundarySize(LONGLONG) override { return Called("SetBoundarySize", S_OK); }
  HRESULT UpdateVideoWindow() override { return Called("UpdateVideoWindow", S_OK); }
  HRESULT SetSourcePosition(int, int, int, int) override { return Called("SetSourcePosition", S_OK); }
  HRESULT SetPreferredFrameRate(float) override { return Called("SetPreferredFrameRate", S_OK); }
  HRESULT ShowVideoDeviceProperty() override { return Called("ShowVideoDeviceProperty", S_OK); }
  // Does not move nSelected; a selection by the client counts only through SetVideoDevice.
  HRESULT SelectVideoDevice(int) override { return Called("SelectVideoDevice", S_OK); }
  HRESULT SetIMMode(BOOL) override { return Called("SetIMMode", S_OK); }
  HRESULT SetStandAloneApp(const WCHAR*, const WCHAR*) override { return Called("SetStandAloneApp", S_OK); }
  HRESULT DoVideoDeviceProperty(HWND, BOOL) override { return Called("DoVideoDeviceProperty", S_OK); }
  HRESULT SaveVideoDeviceName(int) override { return Called("SaveVideoDeviceName", S_OK); }
  HRESULT SetKeepDeviceOpen(BOOL) override { return Called("SetKeepDeviceOpen", S_OK); }
  HRESULT Reserved(DWORD) override { return Called("Reserved", S_OK); }
  HRESULT SetReservedFlag(BOOL) override { return Called("SetReservedFlag", S_OK); }
  HRESULT GetReservedFlag(BOOL*) override { return Called("GetReservedFlag", S_OK); }
  HRESULT SetTimeShiftFrames(int) override { return Called("SetTimeShiftFrames", S_OK); }
  HRESULT GetTimeShiftFrames(int*) override { return Called("GetTimeShiftFrames", S_OK); }
  HRESULT SetTimeShiftFramesAlt(int) override { return Called("SetTimeShiftFramesAlt", S_OK); }
  HRESULT GetTimeShiftFramesAlt(int*) override { return Called("GetTimeShiftFramesAlt", S_OK); }
  HRESULT LockExposure() override { return Called("LockExposure", S_OK); }
  HRESULT UnlockExposure() override { return Called("UnlockExposure", S_OK); }
  HRESULT StopIMLink() override { return Called("StopIMLink", S_OK); }
  // Independent of the variant ending in Old: the value is dropped here and bFrameProcessorFlag1
  // does not change.
  HRESULT SetFrameProcessorFlag1(BYTE) override { return Called("SetFrameProcessorFlag1", S_OK); }
  HRESULT GetFrameProcessorFlag1(BYTE*) override { return Called("GetFrameProcessorFlag1", S_OK); }
  HRESULT SetFrameProcessorFlag2(BYTE) override { return Called("SetFrameProcessorFlag2", S_OK); }
  HRESULT GetFrameProcessorFlag2(BYTE*) override { return Called("GetFrameProcessorFlag2", S_OK); }
  HRESULT SetEffect(LPCWSTR, INT, INT) override { return Called("SetEffect", S_OK); }
  HRESULT ClearEffect(INT) override { return Called("ClearEffect", S_OK); }
  HRESULT GetOutputFrame(BYTE*, const KVFrameFormat*, KVFrameInfo*) override { return Called("GetOutputFrame", S_OK); }
  HRESULT TakeSnapshotWithTimeStamp(LPCWSTR, INT, INT, const KVTimeStampFormat*, const KVTimeStampFont*, const FLOAT*) override { return Called("TakeSnapshotWithTimeStamp", S_OK); }
  HRESULT TakeSnapshotAtSize(LPCWSTR, INT, INT) override { return Called("TakeSnapshotAtSize", S_OK); }
  HRESULT TakeSnapshot(LPCWSTR) override { return Called("TakeSnapshot", S_OK); }
  HRESULT TakeSnapshotEx(LPCWSTR, INT) override { return Called("TakeSnapshotEx", S_OK); }
  HRESULT GetCurrentFrame(BYTE*, KVFrameFormat*) override { return Called("GetCurrentFrame", S_OK); }
  HRESULT GetCurrentFrameEx(BYTE*, KVFrameFormat*, INT) override { return Called("GetCurrentFrameEx", S_OK); }
  // Void methods use the one-argument Called, which only logs.
  void ShowFreeHandCanvas(BYTE) override { Called("ShowFreeHandCanvas"); }
  // BYTE{} is 0 and also fixes the type that Called returns. The answer stays 0 even after
  // ShowFreeHandCanvas(1), because no setting is remembered.
  BYTE IsFreeHandCanvasShown() override { return Called("IsFreeHandCanvasShown", BYTE{}); }
  void ShowPicture(BYTE) override { Called("ShowPicture"); }
  BYTE IsPictureShown() override { return Called("IsPictureShown", BYTE{}); }
  HRESULT SetPicture(INT, INT, const BYTE*, INT) override { return Called("SetPicture", S_OK); }
  void EnableFileSharing(BYTE) override { Called("EnableFileSharing"); }
  BYTE IsFileSharingEnabled() override { return Called("IsFileSharingEnabled", BYTE{}); }
  void SetFileSharingMode(INT) override { Called("SetFileSharingMode"); }
  // Answers 0 whatever SetFileSharingMode was given; the log shows that a mode was set, not which
  // one.
  INT GetFileSharingMode() override { return Called("GetFileSharingMode", INT{}); }
  void SetFileSharingRectA(FLOAT, FLOAT, FLOAT, FLOAT) override { Called("SetFileSharingRectA"); }
  void GetFileSharingRectA(FLOAT*, FLOAT*, FLOAT*, FLOAT*) override { Called("GetFileSharingRectA"); }
  void SetFileSharingRectB(FLOAT, FLOAT, FLOAT, FLOAT) override { Called("SetFileSharingRectB"); }
  void GetFileSharingRectB(FLOAT*, FLOAT*, FLOAT*, FLOAT*) override { Called("GetFileSharingRectB"); }
  HRESULT SetFileSharingBuffer(INT, INT, const BYTE*, INT, INT) override { return Called("SetFileSharingBuffer", S_OK); }
  void SetFileSharingRectC(FLOAT, FLOAT, FLOAT, FLOAT) override { Called("SetFileSharingRectC"); }
  void GetFileSharingRectC(FLOAT*, FLOAT*, FLOAT*, FLOAT*) override { Called("GetFileSharingRectC"); }
  void SetFileSharingRectD(FLOAT, FLOAT, FLOAT, FLOAT) override { Called("SetFileSharingRectD"); }
  void GetFileSharingRectD(FLOAT*, FLOAT*, FLOAT*, FLOAT*) override { Called("GetFileSharingRectD"); }
  HRESULT StopAvatar() override { return Called("StopAvatar", S_OK); }
  void SetAvatarOption(BYTE) override { Called("SetAvatarOption"); }
  BYTE GetAvatarOption() override { return Called("GetAvatarOption", BYTE{}); }
  void SetEffectKind(INT) override { Called("SetEffectKind"); }
  INT GetEffectKind() override { return Called("GetEffectKind", INT{}); }
  void SetAvatarParams(INT, INT) override { Called("SetAvatarParams"); }
  void GetAvatarParams(INT*, INT*) override { Called("GetAvatarParams"); }
  HRESULT TakeSnapshotWithTimeStampEx(LPCWSTR, INT, INT, const KVTimeStampFormat*, const KVTimeStampFont*, const FLOAT*, INT) override { return Called("TakeSnapshotWithTimeStampEx", S_OK); }
  HRESULT TakeSnapshotAtSizeEx(LPCWSTR, INT, INT, INT) override { return Called("TakeSnapshotAtSizeEx", S_OK); }
  HRESULT EnableMotionDetect(BOOL) override { return Called("EnableMotionDetect", S_OK); }
  // The nine arguments are dropped and the final pointer is not written to.
  HRESULT SetMotionDetectParams(INT, INT, INT, INT, INT, INT, FLOAT, FLOAT, INT*) override { return Called("SetMotionDetectParams", S_OK); }
  void EnableTimeStamp(BYTE) override { Called("EnableTimeStamp"); }
  BYTE IsTimeStampEnabled() override { return Called("IsTimeStampEnabled", BYTE{}); }
  void SetTimeStampFormat(const KVTimeStampFormat*) override { Called("SetTimeStampFormat"); }
  void GetTimeStampFormat(KVTimeStampFormat*) override { Called("GetTimeStampFormat"); }
  HRESULT SetTimeStampFont(const KVTimeStampFont*) override { return Called("SetTimeStampFont", S_OK); }
  void GetTimeStampFont(KVTimeStampFont*) override { Called("GetTimeStampFont"); }
  void GetTimeStampPosition(FLOAT*) override { Called("GetTimeStampPosition"); }
  HRESULT SetTimeStampPosition(const FLOAT*) override { return Called("SetTimeStampPosition", S_OK); }
  HRESULT DrawTimeStamp(BYTE*, INT, INT, INT, BYTE, BYTE) override { return Called("DrawTimeStamp", S_OK); }
  HRESULT UpdateTimeStampText() override { return Called("UpdateTimeStampText", S_OK); }
  // Succeeds without writing any text, so the buffer must already be terminated if the caller goes
  // on to read it.
  HRESULT GetTimeStampText(WCHAR*) override { return Called("GetTimeStampText", S_OK); }
  HRESULT CreateCanvas(INT, INT) override { return Called("CreateCanvas", S_OK); }
  HRESULT GetCanvasSize(INT*, INT*) override { return Called("GetCanvasSize", S_OK); }
  HRESULT ClearCanvas() override { return Called("ClearCanvas", S_OK); }
  HRESULT GetCanvasBufferSize(DWORD*) override { return Called("GetCanvasBufferSize", S_OK); }
  HRESULT GetCanvasBits(BYTE*) override { return Called("GetCanvasBits", S_OK); }
  HRESULT SaveCanvas(LPCWSTR) override { return Called("SaveCanvas", S_OK); }
  HRESULT SetPenWidth(FLOAT) override { return Called("SetPenWidth", S_OK); }
  HRESULT GetPenWidth(FLOAT*) override { return Called("GetPenWidth", S_OK); }
  // Only logged: dwPenColor and bHasPenColor stay as the test set them, so GetPenColor does not
  // return what was passed here.
  HRESULT SetPenColor(const DWORD*) override { return Called("SetPenColor", S_OK); }
  HRESULT SetEraserWidth(FLOAT) override { return Called("SetEraserWidth", S_OK); }
  HRESULT GetEraserWidth(FLOAT*) override { return Called("GetEraserWidth", S_OK); }
  HRESULT BeginPenStroke(FLOAT, FLOAT) override { return Called("BeginPenStroke", S_OK); }
  HRESULT EndPenStroke(FLOAT, FLOAT) override { return Called("EndPenStroke", S_OK); }
  HRESULT BeginEraserStroke(FLOAT, FLOAT) override { return Called("BeginEraserStroke", S_OK); }
  HRESULT EndEraserStroke(FLOAT, FLOAT) override { return Called("EndEraserStroke", S_OK); }
  HRESULT StrokeTo(FLOAT, FLOAT) override { return Called("StrokeTo", S_OK); }
  HRESULT SetStampImage(LPCWSTR) override { return Called("SetStampImage", S_OK); }
  HRESULT SetStampScale(FLOAT, FLOAT) override { return Called("SetStampScale", S_OK); }
  HRESULT IsStillStreamSupported(BYTE*) override { return Called("IsStillStreamSupported", S_OK); }
  HRESULT SetStillStreamFormat(AM_MEDIA_TYPE*) override { return Called("SetStillStreamFormat", S_OK); }
  // Success here comes without a media type: the caller's pointer is left as it was, so it should
  // start as null before anything is freed through it.
  HRESULT GetStillStreamFormat(AM_MEDIA_TYPE**) override { return Called("GetStillStreamFormat", S_OK); }
  HRESULT GetStillNumberOfCapabilities(INT*, INT*) override { return Called("GetStillNumberOfCapabilities", S_OK); }
  HRESULT GetStillStreamCaps(INT, AM_MEDIA_TYPE**, BYTE*) override { return Called("GetStillStreamCaps", S_OK); }
  HRESULT TakeStillPicture(LPCWSTR) override { return Called("TakeStillPicture", S_OK); }
  HRESULT IsStillPinRunning(BYTE*) override { return Called("IsStillPinRunning", S_OK); }
  HRESULT EnableStillPin(BOOL) override { return Called("EnableStillPin", S_OK); }

 private:
  // Logs the name and hands the value back unchanged, which lets a method do both in its return
  // statement. The argument is evaluated before the name is added, so state changes inside it come
  // first. T follows the argument, hence S_OK for an HRESULT and INT{} or BYTE{} for plain values.
  template <class T>
  T Called(const char* szName, T value) {
    calls.emplace_back(szName);
    return value;
  }
  void Called(const char* szName) { calls.emplace_back(szName); }
  // Runs before the logging in Initialize and EnumVideoDevice, and does nothing when no new list
  // is waiting.
  void TakeNextCameras();
  // Guards every index into cameras. With two cameras, 0 and 1 pass while -1 and 2 fail; with an
  // empty list nothing passes. The size is cast to int so that a negative index is not compared as
  // a huge unsigned number.
  bool IsCamera(int nIndex) const { return nIndex >= 0 && nIndex < static_cast<int>(cameras.size()); }

  // Raised by a successful QueryInterface as well as by AddRef.
  ULONG m_nRefs = 0;
};

// Hands out the fake engine where the client creates the engine by its class id.
class FakeFxRecFactory : public IClassFactory {
 public:
  // Keeps a plain pointer and takes no reference, so the engine must outlive the factory and
  // GetRefs shows the client's references alone.
  explicit FakeFxRecFactory(FakeFxRec* pEngine) : m_pEngine(pEngine) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    *ppv = this;
    return S_OK;
  }
  // Fixed answers instead of a count: the factory's lifetime belongs to the code that made it, and
  // no number of Release calls ends it.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  // Every call returns the same engine rather than a new one, with its state and log intact. Two
  // creations leave one object with two references, both taken by the engine's QueryInterface,
  // which also refuses interfaces it does not know.
  HRESULT CreateInstance(IUnknown*, REFIID riid, void** ppv) override { return m_pEngine->QueryInterface(riid, ppv); }
  // Locks are accepted but not counted, as the lifetime here does not depend on them.
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  FakeFxRec* m_pEngine;
};

}  // namespace kvtest
