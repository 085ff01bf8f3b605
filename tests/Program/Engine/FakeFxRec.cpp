/*
 * Plays the capture engine for the tests: engine calls answer from plain public fields and hand
 * their result to Called, which adds the method's name to the calls list and returns that result.
 * A rejected call is therefore logged just like a successful one, while QueryInterface and the
 * query helpers leave no entry. Camera changes wait in nextCameras until Initialize or
 * EnumVideoDevice moves them into the live list, and later index checks go by that list. Output
 * pointers are written without a null check, so callers must pass real storage.
 */
#include "tests/Program/Engine/FakeFxRec.h"

#include <algorithm>

namespace kvtest {

namespace {

void CopyName(const std::u16string& text, WCHAR* szTarget) {
  // Leaves room for the terminator: a name of 300 characters is cut to 259 and the zero lands at
  // index 259, so the target must hold up to 260 characters. An empty name writes just the zero.
  const size_t n = std::min<size_t>(text.size(), 259);
  std::copy_n(text.begin(), n, szTarget);
  szTarget[n] = 0;
}

}  // namespace

int FakeFxRec::Count(const std::string& name) const {
  // The match is on the whole string, so a call logged with its argument, such as
  // SetVideoRenderer(3), is not counted under the bare method name.
  return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

bool FakeFxRec::Before(const std::string& first, const std::string& second) const {
  const auto a = std::find(calls.begin(), calls.end(), first);
  const auto b = std::find(calls.begin(), calls.end(), second);
  // Compares first occurrences only: for the log A, B, A both "A before B" is true and "B before
  // A" is false. A name that was not called, or the same name passed twice, gives false.
  return a != calls.end() && b != calls.end() && a < b;
}

bool FakeFxRec::HasInterface(REFIID riid) const {
  // This list has to match the branches of QueryInterface. Asking here takes no reference, so a
  // test can probe without disturbing GetRefs.
  return riid == IID_IUnknown || riid == IID_IKVFxRec || riid == IID_IKVFxRecWebCameraProperty ||
         riid == IID_IKVFxRecEffectSetting || riid == IID_IKVMotionDetect || riid == IID_IKVFxRecTimeStampMaker ||
         riid == IID_IKVFxRecFreeHandDrawer || riid == IID_IKVFxRecStillStreamConfig;
}

HRESULT FakeFxRec::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Each interface is a separate base with its own address inside the object, so the cast must
  // name the exact base. IUnknown shares the IKVFxRec pointer, which keeps COM identity: every
  // query for IUnknown gives the same address.
  if (riid == IID_IUnknown || riid == IID_IKVFxRec) *ppv = static_cast<IKVFxRec*>(this);
  if (riid == IID_IKVFxRecWebCameraProperty) *ppv = static_cast<IKVFxRecWebCameraProperty*>(this);
  if (riid == IID_IKVFxRecEffectSetting) *ppv = static_cast<IKVFxRecEffectSetting*>(this);
  if (riid == IID_IKVMotionDetect) *ppv = static_cast<IKVMotionDetect*>(this);
  if (riid == IID_IKVFxRecTimeStampMaker) *ppv = static_cast<IKVFxRecTimeStampMaker*>(this);
  if (riid == IID_IKVFxRecFreeHandDrawer) *ppv = static_cast<IKVFxRecFreeHandDrawer*>(this);
  if (riid == IID_IKVFxRecStillStreamConfig) *ppv = static_cast<IKVFxRecStillStreamConfig*>(this);
  if (!*ppv) return E_NOINTERFACE;
  // Counted only once an interface was found; a refused query leaves the count as it was.
  AddRef();
  return S_OK;
}

void FakeFxRec::TakeNextCameras() {
  // An unset optional means nothing changed, whereas a set but empty list means all cameras were
  // pulled.
  if (!nextCameras) return;
  cameras = *nextCameras;
  nextCameras.reset();
  // The selection is kept by index, not by name. With index 2 selected and one camera left it
  // falls back to 0, and with none left to -1; an index still in range stays, even if another
  // camera now sits there.
  if (!IsCamera(nSelected)) nSelected = cameras.empty() ? -1 : 0;
}

HRESULT FakeFxRec::Initialize() {
  // The new list is taken over even when hrInitialize makes the call fail.
  TakeNextCameras();
  return Called("Initialize", hrInitialize);
}

HRESULT FakeFxRec::EnumVideoDevice() {
  TakeNextCameras();
  return Called("EnumVideoDevice", S_OK);
}

HRESULT FakeFxRec::GetCurrentState(int* pnState) {
  *pnState = nState;
  return Called("GetCurrentState", S_OK);
}

HRESULT FakeFxRec::GetVideoCap(int* pnIndex) {
  *pnIndex = nVideoCap;
  return Called("GetVideoCap", S_OK);
}

HRESULT FakeFxRec::SetVideoCap(int nIndex) {
  nVideoCap = nIndex;
  return Called("SetVideoCap", S_OK);
}

namespace {

HRESULT CapInfo(const std::vector<FakeCap>& caps, int nIndex, int nInfo, int* pnInfo) {
  // The index is checked before the kind of information, and a rejected request leaves pnInfo
  // untouched. A size request needs room for two ints, a compression request for one.
  if (nIndex < 0 || nIndex >= static_cast<int>(caps.size())) return E_INVALIDARG;
  const FakeCap& cap = caps[static_cast<size_t>(nIndex)];
  if (nInfo == KVFXREC_CAPINFO_SIZE) {
    pnInfo[0] = cap.nWidth;
    pnInfo[1] = cap.nHeight;
    return S_OK;
  }
  if (nInfo == KVFXREC_CAPINFO_COMPRESSION) {
    pnInfo[0] = static_cast<int>(cap.dwCompression);
    return S_OK;
  }
  return E_INVALIDARG;
}

}  // namespace

HRESULT FakeFxRec::GetVideoCapInfo(int nIndex, int nInfo, int* pnInfo) {
  // With a format table the index must be valid. Without one, any index, even a negative one, gets
  // capSize, and only the size can be asked for, although GetVideoCapCount then reports 0.
  if (!videoCaps.empty()) return Called("GetVideoCapInfo", CapInfo(videoCaps, nIndex, nInfo, pnInfo));
  if (nInfo != KVFXREC_CAPINFO_SIZE) return Called("GetVideoCapInfo", E_INVALIDARG);
  pnInfo[0] = capSize[0];
  pnInfo[1] = capSize[1];
  return Called("GetVideoCapInfo", S_OK);
}

HRESULT FakeFxRec::GetVideoCapCount(int* pnCount) {
  *pnCount = static_cast<int>(videoCaps.size());
  return Called("GetVideoCapCount", S_OK);
}

HRESULT FakeFxRec::GetStillCap(int* pnIndex) {
  *pnIndex = nStillCap;
  // The index is written before the result is chosen, so the caller receives nStillCap even when
  // hrGetStillCap is a failure.
  return Called("GetStillCap", hrGetStillCap);
}

HRESULT FakeFxRec::SetStillCap(int nIndex) {
  nStillCap = nIndex;
  return Called("SetStillCap", S_OK);
}

HRESULT FakeFxRec::GetStillCapCount(int* pnCount) {
  *pnCount = static_cast<int>(stillCaps.size());
  return Called("GetStillCapCount", S_OK);
}

HRESULT FakeFxRec::GetStillCapInfo(int nIndex, int nInfo, int* pnInfo) {
  return Called("GetStillCapInfo", CapInfo(stillCaps, nIndex, nInfo, pnInfo));
}

HRESULT FakeFxRec::GetAudioDeviceCount(int* pnCount) {
  *pnCount = static_cast<int>(microphones.size());
  return Called("GetAudioDeviceCount", S_OK);
}

HRESULT FakeFxRec::GetAudioDeviceName(int nIndex, WCHAR* szName) {
  if (nIndex < 0 || nIndex >= static_cast<int>(microphones.size())) return Called("GetAudioDeviceName", E_INVALIDARG);
  CopyName(microphones[static_cast<size_t>(nIndex)], szName);
  return Called("GetAudioDeviceName", S_OK);
}

HRESULT FakeFxRec::GetCurrentAudioDevice(int* pnIndex) {
  *pnIndex = nAudio;
  return Called("GetCurrentAudioDevice", S_OK);
}

HRESULT FakeFxRec::GetVideoProcAmpRange(LONG lProperty, LONG* plMin, LONG* plMax, LONG* plStep, LONG* plDefault,
                                        LONG* plFlags) {
  // Only the properties 0 and 1 exist, matching the two entries of procAmp. A failure code in
  // hrProcAmpRange is a switch: the caller sees E_FAIL whatever code was set. With procStep 10 the
  // range becomes 0 to 2550 with default 1280.
  if (lProperty < 0 || lProperty > 1 || FAILED(hrProcAmpRange)) return Called("GetVideoProcAmpRange", E_FAIL);
  *plMin = 0;
  *plMax = 255 * procStep;
  *plStep = procStep;
  *plDefault = 128 * procStep;
  *plFlags = 2;
  return Called("GetVideoProcAmpRange", S_OK);
}

HRESULT FakeFxRec::GetVideoProcAmp(LONG lProperty, LONG* plValue, LONG* plFlags) {
  if (lProperty < 0 || lProperty > 1) return Called("GetVideoProcAmp", E_FAIL);
  *plValue = procAmp[lProperty];
  *plFlags = 2;
  return Called("GetVideoProcAmp", S_OK);
}

HRESULT FakeFxRec::SetVideoProcAmp(LONG lProperty, LONG lValue, LONG) {
  if (lProperty < 0 || lProperty > 1) return Called("SetVideoProcAmp", E_FAIL);
  // Stored as given, without clamping to the range or rounding to the step, so a test sees exactly
  // what the client sent.
  procAmp[lProperty] = lValue;
  return Called("SetVideoProcAmp", S_OK);
}

HRESULT FakeFxRec::SetCurrentAudioDevice(int nIndex) {
  nAudio = nIndex;
  return Called("SetCurrentAudioDevice", S_OK);
}

HRESULT FakeFxRec::StartSeamlessPreview(DWORD) {
  // The IsCamera check must come first because it guards the index into cameras; -1 for no
  // selection ends here. A failed start leaves nState alone.
  if (!IsCamera(nSelected) || !cameras[static_cast<size_t>(nSelected)].bPreviews) {
    return Called("StartSeamlessPreview", E_FAIL);
  }
  nState = 1;
  return Called("StartSeamlessPreview", S_OK);
}

HRESULT FakeFxRec::StopSeamlessPreview() {
  // Acts only on state 1, so stopping the preview in state 2 changes nothing.
  if (nState == 1) nState = 0;
  return Called("StopSeamlessPreview", S_OK);
}

HRESULT FakeFxRec::StopSeamlessRecord() {
  // Falls back to 1, not 0: the preview goes on after a recording ends.
  if (nState == 2) nState = 1;
  return Called("StopSeamlessRecord", S_OK);
}

HRESULT FakeFxRec::SetSplitSize(LONGLONG llBytes) {
  llSplitSize = llBytes;
  return Called("SetSplitSize", S_OK);
}

HRESULT FakeFxRec::SetDestinationPosition(int nLeft, int nTop, int nWidth, int nHeight) {
  // The last two members of the RECT hold width and height, not edges: (10, 20, 300, 200) reads
  // back with right 300 and bottom 200.
  destination = {nLeft, nTop, nWidth, nHeight};
  return Called("SetDestinationPosition", S_OK);
}

HRESULT FakeFxRec::SetVideoWindowPosition(int, int, int, int) {
  return Called("SetVideoWindowPosition", S_OK);
}

HRESULT FakeFxRec::SetVideoRenderer(int nType) {
  // The argument goes into the logged name so that tests can check it. Every type other than 3 is
  // logged as 2.
  return Called(nType == 3 ? "SetVideoRenderer(3)" : "SetVideoRenderer(2)", S_OK);
}

HRESULT FakeFxRec::GetVideoDeviceCounts(int* pnCount) {
  *pnCount = static_cast<int>(cameras.size());
  return Called("GetVideoDeviceCounts", S_OK);
}

HRESULT FakeFxRec::GetRealVideoDeviceName(int nIndex, WCHAR* szName) {
  if (!IsCamera(nIndex)) return Called("GetRealVideoDeviceName", E_FAIL);
  CopyName(cameras[static_cast<size_t>(nIndex)].name, szName);
  return Called("GetRealVideoDeviceName", S_OK);
}

HRESULT FakeFxRec::GetNowSelectedVideoDevice(int* pnIndex) {
  *pnIndex = nSelected;
  return Called("GetNowSelectedVideoDevice", S_OK);
}

HRESULT FakeFxRec::SetVideoDevice(int nIndex) {
  if (!IsCamera(nIndex)) return Called("SetVideoDevice", E_FAIL);
  nSelected = nIndex;
  return Called("SetVideoDevice", S_OK);
}

HRESULT FakeFxRec::GetVideoDeviceNameAndPath(int nIndex, WCHAR* szName, WCHAR* szPath) {
  if (!IsCamera(nIndex)) return Called("GetVideoDeviceNameAndPath", E_FAIL);
  CopyName(cameras[static_cast<size_t>(nIndex)].name, szName);
  CopyName(cameras[static_cast<size_t>(nIndex)].path, szPath);
  return Called("GetVideoDeviceNameAndPath", S_OK);
}

HRESULT FakeFxRec::SetFrameProcessorFlag1Old(BYTE bFlag) {
  bFrameProcessorFlag1 = bFlag;
  return Called("SetFrameProcessorFlag1Old", S_OK);
}

HRESULT FakeFxRec::GetFrameProcessorFlag1Old(BYTE* pbFlag) {
  *pbFlag = bFrameProcessorFlag1;
  return Called("GetFrameProcessorFlag1Old", S_OK);
}

HRESULT FakeFxRec::AdviseCallback(IKVEffectEventSink* pEventSink, DWORD* pdwCookie) {
  // There is one sink slot, so a second call replaces the first sink. No reference is taken here;
  // the sink must outlive its use.
  pSink = pEventSink;
  *pdwCookie = 7;
  return Called("AdviseCallback", S_OK);
}

HRESULT FakeFxRec::UnadviseCallback(DWORD dwCookie) {
  // A wrong cookie keeps the sink in place and is refused. The right one succeeds even if no sink
  // is set.
  if (dwCookie == 7) pSink = nullptr;
  return Called("UnadviseCallback", dwCookie == 7 ? S_OK : E_INVALIDARG);
}

HRESULT FakeFxRec::GetPenColor(DWORD* pdwArgb) {
  // On failure the caller's colour is left unwritten.
  if (!bHasPenColor) return Called("GetPenColor", E_FAIL);
  *pdwArgb = dwPenColor;
  return Called("GetPenColor", S_OK);
}

HRESULT FakeFxRec::DrawStamp(FLOAT, FLOAT, const DWORD* pdwArgb) {
  // The colour is read through the pointer, so it must not be null; the position is not kept.
  dwStampColor = *pdwArgb;
  return Called("DrawStamp", S_OK);
}

}  // namespace kvtest
