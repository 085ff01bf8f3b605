/*
 * Drives the capture engine through one COM object and the side interfaces queried from it.
 * Construction initialises the engine, lists the devices and selects a camera; StartPreview then
 * runs it, and on failure moves to cameras not yet in m_failedDevices. Changing a format or the
 * microphone stops preview and recording and restarts neither, so the caller has to. Device
 * indices, m_nCurrentDevice among them, belong to the latest enumeration, and -1 means no device.
 * Outcomes and device events go to m_hNotify as window messages.
 */
#include "Program/CFxRecWrapper.h"

#include <algorithm>
#include <cstdarg>

#include "Program/Common/CIniKeyMap.h"
#include "Program/Common/CIniSection.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Common/PathAux.h"
#include "Program/Common/RegSetting.h"
#include "Program/FxRecNotify.h"
#include "Program/Helper/ImageHelper.h"
#include "Program/Helper/SystemUtility.h"
#include "platform/base/wstr.h"
#include "platform/com/com.h"
#include "platform/kernel/disk.h"
#include "platform/shell/path.h"
#include "platform/user/messages.h"

static const char* const s_szTraceSource = "./FxRecWrapper";

namespace {

constexpr int kNameLength = 260;
// The length of an id such as "USB#VID_05C8&PID_010C".
constexpr int kUsbIdLength = 21;
// The renderer the engine uses on the systems of version code 8, and on the others.
constexpr int kRendererEnhanced = 3;
constexpr int kRendererDefault = 2;
constexpr int kStatePreviewing = 1;
constexpr int kStateRecording = 2;
constexpr DWORD kOpaqueBlack = 0xFF000000;

// Clears the caller's pointer too, so releasing the same member again does nothing.
template <class T>
void ReleaseInterface(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

}  // namespace

// Searches a lower-cased copy and returns the id in that lower case. It takes 21 characters from
// the first "usb" on, which is 3 + 1 + 8 + 1 + 8 for "usb#vid_05c8&pid_010c"; a path that ends
// sooner gives a shorter id.
CString GetUsbDeviceId(const CString& strPath) {
  CString strLower = strPath;
  strLower.MakeLower();
  const size_t at = strLower.str().find(u"usb");
  if (at == std::u16string::npos) return CString();
  return CString(strLower.str().substr(at, kUsbIdLength));
}

BOOL IsNtfsVolume(LPCWSTR szPath) {
  WCHAR szFileSystem[MAX_PATH] = {};
  if (!szPath || !GetVolumeInformationW(szPath, nullptr, 0, nullptr, nullptr, nullptr, szFileSystem, MAX_PATH)) {
    return FALSE;
  }
  return CString(szFileSystem).CompareNoCase(u"NTFS") == 0;
}

namespace txapp {

const CFxRecOptions CFxRecWrapper::kMainOptions = {FALSE, TRUE};
const CFxRecOptions CFxRecWrapper::kMirrorOptions = {TRUE, FALSE};

CFxRecWrapper::CFxRecWrapper(HWND hNotify, const CFxRecOptions& options)
    : m_hNotify(hNotify), m_options(options) {
  // When the engine cannot be created the object still exists, with its interface pointers null;
  // GetEngine() then returns null.
  if (FAILED(CoCreateInstance(CLSID_KVFxRec, nullptr, CLSCTX_INPROC_SERVER, IID_IKVFxRec,
                              reinterpret_cast<void**>(&m_pIKVFxRec))) ||
      !m_pIKVFxRec) {
    m_pIKVFxRec = nullptr;
    return;
  }
  // QueryInterface nulls its out pointer on failure, so the results go unchecked: a member left
  // null marks an interface the engine does not offer. These pointers are fetched once and kept
  // through Reset, which initialises the same object again.
  m_pIKVFxRec->QueryInterface(IID_IKVFxRecWebCameraProperty, reinterpret_cast<void**>(&m_pWebCameraProperty));
  m_pIKVFxRec->QueryInterface(IID_IKVFxRecEffectSetting, reinterpret_cast<void**>(&m_pEffectSetting));
  m_pIKVFxRec->QueryInterface(IID_IKVMotionDetect, reinterpret_cast<void**>(&m_pMotionDetect));
  m_pIKVFxRec->QueryInterface(IID_IKVFxRecTimeStampMaker, reinterpret_cast<void**>(&m_pTimeStampMaker));
  m_pIKVFxRec->QueryInterface(IID_IKVFxRecFreeHandDrawer, reinterpret_cast<void**>(&m_pFreeHandDrawer));
  m_pIKVFxRec->QueryInterface(IID_IKVFxRecStillStreamConfig, reinterpret_cast<void**>(&m_pStillStreamConfig));
  if (FAILED(m_pIKVFxRec->Initialize())) return;
  __ApplyDeviceMode();
  m_pIKVFxRec->EnumAudioDevice();
  m_pIKVFxRec->SetVideoWindow(hNotify);
  m_pIKVFxRec->SetSilentWavPath(GetSilentWavePath());
  m_pIKVFxRec->SetNotifyWindow(hNotify);
  EnumVideoDevice();
  int nIndex = -1;
  // A device the engine already reports as selected is kept, otherwise the first one is taken: two
  // cameras and no selection turn -1 into 0. Without devices -1 goes on, which
  // SelectAndEnumVideoDevice accepts as no selection.
  if (__GetDeviceCount() > 0) nIndex = m_nCurrentDevice == -1 ? 0 : m_nCurrentDevice;
  SelectAndEnumVideoDevice(nIndex);
  m_pIKVFxRec->SetVideoRenderer(GetOSVersionCode() == 8 ? kRendererEnhanced : kRendererDefault);
}

CFxRecWrapper::~CFxRecWrapper() {
  // The engine has to let go of the callback before it is deleted, or it would keep a pointer to
  // freed memory. The engine itself goes last, after the interfaces obtained from it.
  if (m_dwStillCookie && m_pEffectSetting) m_pEffectSetting->UnadviseCallback(m_dwStillCookie);
  m_dwStillCookie = 0;
  delete m_pStillCallback;
  m_pStillCallback = nullptr;
  ReleaseInterface(m_pWebCameraProperty);
  ReleaseInterface(m_pEffectSetting);
  ReleaseInterface(m_pMotionDetect);
  ReleaseInterface(m_pTimeStampMaker);
  ReleaseInterface(m_pFreeHandDrawer);
  ReleaseInterface(m_pStillStreamConfig);
  if (m_pIKVFxRec) m_pIKVFxRec->Uninitialize();
  ReleaseInterface(m_pIKVFxRec);
}

void CFxRecWrapper::__ApplyDeviceMode() {
  m_pIKVFxRec->SetBoundarySize(kBoundarySize);
  if (!m_pWebCameraProperty) return;
  m_pWebCameraProperty->SetIMMode(FALSE);
  if (m_options.bFrameProcessorFlag1) m_pWebCameraProperty->SetFrameProcessorFlag1Old(1);
}

// A missing interface and a failed query both count as no devices. Loops over the count then do
// not run, and a count above 0 proves that m_pWebCameraProperty is set, which several callers rely
// on.
int CFxRecWrapper::__GetDeviceCount() {
  int nCount = 0;
  if (!m_pWebCameraProperty || FAILED(m_pWebCameraProperty->GetVideoDeviceCounts(&nCount))) return 0;
  return nCount;
}

// The caller must already have checked m_pIKVFxRec.
void CFxRecWrapper::__StopSeamless() {
  m_pIKVFxRec->StopSeamlessRecord();
  m_pIKVFxRec->StopSeamlessPreview();
}

// The list holds indices, not names, so it means something only until the next EnumVideoDevice,
// which empties it.
BOOL CFxRecWrapper::__IsFailed(int nIndex) const {
  return std::find(m_failedDevices.begin(), m_failedDevices.end(), nIndex) != m_failedDevices.end();
}

void CFxRecWrapper::__Trace(const WCHAR* szFormat, ...) const {
  if (!m_options.bTrace || !IsDumpMsgEnabled()) return;
  va_list args;
  va_start(args, szFormat);
  CString strLine;
  strLine.FormatV(szFormat, args);
  va_end(args);
  // The finished line goes in as an argument, not as the format, so a percent sign in a device
  // name is not interpreted a second time.
  DumpMsgW(u"%s", strLine.GetString());
}

// A new enumeration can renumber the devices, so the current index is read again from the engine
// and the failure list is dropped. The first device whose USB id has an alias then sets the real
// name and alias pair that GetDisplayDeviceName uses; when none matches, the pair keeps its
// earlier values.
HRESULT CFxRecWrapper::EnumVideoDevice() {
  if (!m_pWebCameraProperty) return E_FAIL;
  const HRESULT hr = m_pWebCameraProperty->EnumVideoDevice();
  const int nCount = __GetDeviceCount();
  m_nCurrentDevice = -1;
  if (nCount >= 1) m_pWebCameraProperty->GetNowSelectedVideoDevice(&m_nCurrentDevice);
  m_failedDevices.clear();
  if (nCount < 1) return hr;
  const CIniKeyMap& aliases = GetDevicePIDList().GetKeys();
  for (int i = 0; i < nCount; ++i) {
    WCHAR szName[kNameLength] = {};
    WCHAR szPath[kNameLength] = {};
    if (FAILED(m_pWebCameraProperty->GetVideoDeviceNameAndPath(i, szName, szPath))) continue;
    CString strId = GetUsbDeviceId(szPath);
    // GetUsbDeviceId answers in lower case, while the alias list is looked up in upper case, as in
    // "USB#VID_05C8&PID_010C".
    strId.MakeUpper();
    if (strId.IsEmpty()) continue;
    const CString& strAlias = aliases.Lookup(strId);
    if (strAlias.IsEmpty()) continue;
    m_strRealDeviceName = szName;
    m_strDeviceAlias = strAlias;
    break;
  }
  return hr;
}

// Answers S_FALSE for -1, a deliberate "no device", and E_FAIL for another negative index or when
// there are no devices.
HRESULT CFxRecWrapper::SelectVideoDeviceIndex(int nIndex) {
  if (!m_pWebCameraProperty) return E_FAIL;
  m_pWebCameraProperty->StopIMLink();
  const int nCount = __GetDeviceCount();
  // Set before the engine is asked and kept even if SetVideoDevice fails, so a preview that then
  // fails is charged to this device in StartPreview.
  m_nCurrentDevice = nIndex;
  if (nCount < 1 || nIndex < 0) return nIndex == -1 ? S_FALSE : E_FAIL;
  const HRESULT hr = m_pWebCameraProperty->SetVideoDevice(nIndex);
  if (SUCCEEDED(hr)) {
    m_pWebCameraProperty->SaveVideoDeviceName(nIndex);
    PostMessageW(m_hNotify, WM_FXREC_DEVICE_SELECTED, 0, nIndex);
  }
  return hr;
}

// Selecting -1 counts as success here but lists no formats. For a real device the video and still
// formats are listed again, and whether the still listing succeeds decides m_bStillSupported,
// which StartPreview reads.
HRESULT CFxRecWrapper::SelectAndEnumVideoDevice(int nIndex) {
  const HRESULT hr = SelectVideoDeviceIndex(nIndex);
  if (hr == S_FALSE) return S_OK;
  if (hr != S_OK) return E_FAIL;
  m_pIKVFxRec->EnumVideoCap();
  m_bStillSupported = SUCCEEDED(m_pIKVFxRec->EnumStillCap());
  if (!m_bStillSupported) SetDeviceStillResolution(CString());
  return S_OK;
}

HRESULT CFxRecWrapper::SelectVideoDeviceByName(const CString& strName) {
  const int nCount = __GetDeviceCount();
  for (int i = 0; i < nCount; ++i) {
    WCHAR szName[kNameLength] = {};
    if (FAILED(m_pWebCameraProperty->GetRealVideoDeviceName(i, szName))) continue;
    // The first match wins, so of two cameras with the same name the lower index is selected.
    if (strName == CString(szName)) return SelectAndEnumVideoDevice(i);
  }
  return E_FAIL;
}

// Falls back to device 0 when no name is saved, or when the saved camera is absent or cannot be
// selected. With no devices at all the result is E_FAIL.
HRESULT CFxRecWrapper::SelectDefaultVideoDevice() {
  CString strSaved;
  GetCaptureDevice(&strSaved);
  if (!strSaved.IsEmpty() && SelectVideoDeviceByName(strSaved) == S_OK) return S_OK;
  return SelectAndEnumVideoDevice(0);
}

CString CFxRecWrapper::GetDisplayDeviceName(const CString& strName) const {
  if (!m_strRealDeviceName.IsEmpty() && strName.CompareNoCase(m_strRealDeviceName) == 0) return m_strDeviceAlias;
  return strName;
}

// Success can mean that another camera than the selected one is now running, because the result
// after a failure is that of __AutoSelect. If no devices remain, the first error is returned and
// no message is sent.
HRESULT CFxRecWrapper::StartPreview(DWORD dwFlags, BOOL bEnableStill) {
  if (!m_pIKVFxRec) return E_FAIL;
  if (m_bStillSupported && m_pStillStreamConfig) m_pStillStreamConfig->EnableStillPin(bEnableStill);
  m_bAvatarRunning = FALSE;
  const HRESULT hr = m_pIKVFxRec->StartSeamlessPreview(dwFlags);
  __Trace(u"CFxRecWrapper::StartPreview() : m_pIKVFxRec->StartSeamlessPreview() return : %x\n", hr);
  if (SUCCEEDED(hr)) {
    m_failedDevices.clear();
    return hr;
  }
  __StopSeamless();
  // Saved because m_nCurrentDevice is cleared next and __AutoSelect overwrites it, while the
  // message below still needs the name of the camera that failed.
  const int nFailed = m_nCurrentDevice;
  m_failedDevices.push_back(nFailed);
  m_nCurrentDevice = -1;
  const int nCount = __GetDeviceCount();
  __Trace(u"CFxRecWrapper::StartPreview() : GetVideoDeviceCounts() return : %d\n", nCount);
  if (nCount == 0) return hr;
  WCHAR szName[kNameLength] = {};
  const HRESULT hrName = m_pWebCameraProperty->GetRealVideoDeviceName(nFailed, szName);
  __Trace(u"CFxRecWrapper::StartPreview() : GetRealVideoDeviceName() return : %x, CurSelectDeviceIndex: %d, "
          u"DeviceName: %s\n",
          hrName, nFailed, szName);
  const HRESULT hrSelect = __AutoSelect();
  __Trace(u"CFxRecWrapper::StartPreview() : __AutoSelect() return : %x\n", hrSelect);
  // This has to be sent, not posted: szName is a local buffer, and a posted message would be read
  // after it is gone.
  SendMessageW(m_hNotify, SUCCEEDED(hrSelect) ? WM_FXREC_AUTOSELECT_OK : WM_FXREC_AUTOSELECT_FAILED, 0,
               reinterpret_cast<LPARAM>(szName));
  return hrSelect;
}

// Tries the devices in index order, leaving out those on the failed list. With three cameras and 0
// failed, it tries 1 and then 2. A camera that fails here is not added to the list, and a success
// leaves the list as it is, so a later failure of 2 still lets 1 be tried.
HRESULT CFxRecWrapper::__AutoSelect() {
  const int nCount = __GetDeviceCount();
  if (static_cast<int>(m_failedDevices.size()) >= nCount) return E_FAIL;
  for (int i = 0; i < nCount; ++i) {
    if (__IsFailed(i)) continue;
    SelectAndEnumVideoDevice(i);
    if (SUCCEEDED(m_pIKVFxRec->StartSeamlessPreview(0))) return S_OK;
  }
  // With no candidate left the list is emptied, so the next failed StartPreview can try these
  // cameras again.
  m_failedDevices.clear();
  return E_FAIL;
}

HRESULT CFxRecWrapper::StopPreview() {
  if (!m_pIKVFxRec) return E_FAIL;
  m_pIKVFxRec->StopSeamlessRecord();
  return m_pIKVFxRec->StopSeamlessPreview();
}

HRESULT CFxRecWrapper::GetCurrentState(int* pnState) {
  if (!m_pIKVFxRec) return E_FAIL;
  return m_pIKVFxRec->GetCurrentState(pnState);
}

// Initialises the engine afresh and leaves preview stopped. With bKeepUnselected the camera is not
// selected again and the result is that of the audio enumeration.
HRESULT CFxRecWrapper::Reset(BOOL bKeepUnselected) {
  if (!m_pIKVFxRec) return E_FAIL;
  // Read now because EnumVideoDevice below replaces m_nCurrentDevice.
  const int nIndex = bKeepUnselected ? -1 : m_nCurrentDevice;
  __StopSeamless();
  m_pIKVFxRec->Uninitialize();
  const HRESULT hrInit = m_pIKVFxRec->Initialize();
  if (m_options.bTrace && IsDumpMsgEnabled()) {
    DUMP_MSG_HEADER(s_szTraceSource);
    DumpMsgA("CFxRecWrapper::Reset() : m_pIKVFxRec->Initialize() return : %x\n", static_cast<unsigned>(hrInit));
  }
  if (FAILED(hrInit)) return hrInit;
  __ApplyDeviceMode();
  EnumVideoDevice();
  const HRESULT hrAudio = m_pIKVFxRec->EnumAudioDevice();
  if (bKeepUnselected) return hrAudio;
  const HRESULT hrSelect = SelectAndEnumVideoDevice(nIndex);
  __Trace(u"CFxRecWrapper::Reset() : SelectAndEnumVideoDevice() return : %x\n", hrSelect);
  return hrSelect;
}

HRESULT CFxRecWrapper::SetVideoFormatIndex(int nIndex) {
  if (!m_pIKVFxRec) return E_FAIL;
  __StopSeamless();
  return m_pIKVFxRec->SetVideoCap(nIndex);
}

// This getter can have side effects. An index of -1 means no current format, so the device is
// selected again to list its formats, which also posts WM_FXREC_DEVICE_SELECTED, and the engine is
// asked once more. The answer may still be -1.
HRESULT CFxRecWrapper::GetVideoCapIndex(int* pnIndex) {
  if (!m_pIKVFxRec || !pnIndex) return E_FAIL;
  HRESULT hr = m_pIKVFxRec->GetVideoCap(pnIndex);
  if (*pnIndex == -1) {
    SelectAndEnumVideoDevice(m_nCurrentDevice);
    hr = m_pIKVFxRec->GetVideoCap(pnIndex);
  }
  return hr;
}

HRESULT CFxRecWrapper::GetStillCapIndex(int* pnIndex) {
  if (!m_pIKVFxRec || !pnIndex) return E_FAIL;
  HRESULT hr = m_pIKVFxRec->GetStillCap(pnIndex);
  if (*pnIndex == -1) hr = m_pIKVFxRec->GetStillCap(pnIndex);
  return hr;
}

HRESULT CFxRecWrapper::SetAudioDeviceIndex(int nIndex) {
  if (!m_pIKVFxRec) return E_FAIL;
  __StopSeamless();
  return m_pIKVFxRec->SetCurrentAudioDevice(nIndex);
}

HRESULT CFxRecWrapper::SetStillCapIndex(int nIndex) {
  if (!m_pIKVFxRec) return E_FAIL;
  __StopSeamless();
  return m_pIKVFxRec->SetStillCap(nIndex);
}

HRESULT CFxRecWrapper::SetPreviewWindowRect(int x, int y, int nWidth, int nHeight) {
  if (!m_pIKVFxRec) return E_FAIL;
  // Starts at -1 so that a failed GetVideoCap that writes nothing counts as having no format.
  int nCap = -1;
  m_pIKVFxRec->GetVideoCap(&nCap);
  int size[2] = {};
  if (nCap == -1 || FAILED(m_pIKVFxRec->GetVideoCapInfo(nCap, KVFXREC_CAPINFO_SIZE, size)) || size[0] <= 0 ||
      size[1] <= 0 || nWidth <= 0 || nHeight <= 0) {
    // Without a format, or with nothing to fit into, the picture fills the window.
    m_pIKVFxRec->SetDestinationPosition(0, 0, -1, -1);
  } else {
    const NormRect unit = {0.0f, 1.0f, 0.0f, 1.0f};
    NormRect fit = unit;
    ScaleRectKeepAspect(&fit, static_cast<float>(size[0]) / static_cast<float>(size[1]),
                        static_cast<float>(nWidth), static_cast<float>(nHeight), &unit);
    // The fit is in fractions of the window and becomes whole pixels by truncation. In a window
    // 800 wide, left 0.125 and right 0.875 give x 100 and width 600. The x and y parameters play
    // no part in it; they only place the window.
    m_pIKVFxRec->SetDestinationPosition(static_cast<int>(nWidth * fit.left), static_cast<int>(nHeight * fit.top),
                                        static_cast<int>(nWidth * (fit.right - fit.left)),
                                        static_cast<int>(nHeight * (fit.bottom - fit.top)));
  }
  return m_pIKVFxRec->SetVideoWindowPosition(x, y, nWidth, nHeight);
}

// Hands the profile to the engine only after the target has passed the checks. Each refusal has
// its own code, so the caller can tell a full disk, a missing folder and a folder without write
// access apart.
HRESULT CFxRecWrapper::StartRecord(const KVWMVDumpProfile* pProfile) {
  if (!m_pIKVFxRec || !pProfile) return E_FAIL;
  const WCHAR* szFile = pProfile->wszOutputFileName;
  m_pIKVFxRec->SetSplitSize(IsNtfsVolume(szFile) ? 0 : (static_cast<LONGLONG>(1) << 32));
  if (GetFreeDiskSpace(szFile) < kMinimumFreeSpace) return STG_E_MEDIUMFULL;
  // The writer makes the file only once the recording runs, and cannot say why it did not: the
  // folder is asked here, where the caller can still tell the user.
  WCHAR szFolder[MAX_PATH] = {};
  // A copy is needed because PathRemoveFileSpecW cuts the string in place. lstrcpynW keeps at most
  // 259 characters and terminates the result.
  lstrcpynW(szFolder, szFile, MAX_PATH);
  PathRemoveFileSpecW(szFolder);
  if (!PathIsDirectoryW(szFolder)) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  if (!IsFolderWritable(szFolder)) return E_ACCESSDENIED;
  return m_pIKVFxRec->SetProfile(pProfile);
}

HRESULT CFxRecWrapper::CaptureStillToFile(const WCHAR* szPath, int nFlag) {
  if (!m_pEffectSetting) return E_FAIL;
  return m_pEffectSetting->TakeSnapshotEx(szPath, nFlag);
}

// The callback object is created on the first capture and stays registered for later ones. A
// cookie other than 0 means it is registered, which prevents a second registration.
HRESULT CFxRecWrapper::CaptureStillWithCallback(const WCHAR* szPath) {
  if (!m_pEffectSetting || !m_pStillStreamConfig) return E_FAIL;
  if (!m_pStillCallback) m_pStillCallback = new CStillCaptureCallback(m_hNotify);
  if (!m_dwStillCookie) m_pEffectSetting->AdviseCallback(m_pStillCallback, &m_dwStillCookie);
  return m_pStillStreamConfig->TakeStillPicture(szPath);
}

// Only the registration ends here. The callback object is kept for the next capture, which
// registers it again because the cookie is 0, and the destructor deletes it.
void CFxRecWrapper::UnadviseStillCallback() {
  if (!m_dwStillCookie) return;
  if (m_pEffectSetting) m_pEffectSetting->UnadviseCallback(m_dwStillCookie);
  m_dwStillCookie = 0;
}

// Nothing is drawn until SetDrawingReady has been given TRUE. A pen or eraser press opens a stroke
// that DrawMoveTo and DrawEnd carry on, while a stamp is complete with the press, so those two
// answer E_FAIL for it.
HRESULT CFxRecWrapper::DrawBegin(float x, float y) {
  if (!m_bDrawingReady || !m_pFreeHandDrawer) return E_FAIL;
  switch (m_nDrawingTool) {
    case kToolPen:
      return m_pFreeHandDrawer->BeginPenStroke(x, y);
    case kToolStamp: {
      // Opaque black is the colour used if GetPenColor fails without writing one.
      DWORD dwColor = kOpaqueBlack;
      m_pFreeHandDrawer->GetPenColor(&dwColor);
      return m_pFreeHandDrawer->DrawStamp(x, y, &dwColor);
    }
    case kToolEraser:
      return m_pFreeHandDrawer->BeginEraserStroke(x, y);
    default:
      return E_FAIL;
  }
}

HRESULT CFxRecWrapper::DrawMoveTo(float x, float y) {
  if (!m_bDrawingReady || !m_pFreeHandDrawer) return E_FAIL;
  if (m_nDrawingTool != kToolPen && m_nDrawingTool != kToolEraser) return E_FAIL;
  return m_pFreeHandDrawer->StrokeTo(x, y);
}

HRESULT CFxRecWrapper::DrawEnd(float x, float y) {
  if (!m_bDrawingReady || !m_pFreeHandDrawer) return E_FAIL;
  switch (m_nDrawingTool) {
    case kToolPen:
      return m_pFreeHandDrawer->EndPenStroke(x, y);
    case kToolEraser:
      return m_pFreeHandDrawer->EndEraserStroke(x, y);
    default:
      return E_FAIL;
  }
}

void CFxRecWrapper::ShowFreeHandCanvas(BOOL bShow) {
  if (m_pEffectSetting) m_pEffectSetting->ShowFreeHandCanvas(bShow ? 1 : 0);
}

HRESULT CFxRecWrapper::ClearCanvas() {
  if (!m_pFreeHandDrawer) return E_FAIL;
  return m_pFreeHandDrawer->ClearCanvas();
}

// Only S_OK counts as started. m_bExposureLocked keeps locks and unlocks paired: a second avatar
// started over a running one does not lock the exposure again.
HRESULT CFxRecWrapper::StartAvatar(const WCHAR* szPath) {
  if (!m_pEffectSetting) return E_FAIL;
  const HRESULT hr = m_pEffectSetting->StartAvatar(szPath);
  if (hr == S_OK) {
    m_bAvatarRunning = TRUE;
    if (!m_bExposureLocked && m_pWebCameraProperty) {
      m_pWebCameraProperty->LockExposure();
      m_bExposureLocked = TRUE;
    }
  }
  return hr;
}

// The exposure is released and the running flag cleared before the engine is asked, so both hold
// whatever StopAvatar answers.
HRESULT CFxRecWrapper::StopAvatar() {
  if (!m_pEffectSetting) return E_FAIL;
  if (m_bExposureLocked && m_pWebCameraProperty) {
    m_pWebCameraProperty->UnlockExposure();
    m_bExposureLocked = FALSE;
  }
  m_bAvatarRunning = FALSE;
  return m_pEffectSetting->StopAvatar();
}

void CFxRecWrapper::SetEffectKind(int nKind) {
  if (!m_pEffectSetting) return;
  // Kind 2 leaves the avatar and its exposure lock alone. Going from 2 to another kind while the
  // lock is held first unlocks the exposure and stops the avatar, then sets the new kind.
  if (nKind != 2 && m_bExposureLocked) {
    if (m_pWebCameraProperty) m_pWebCameraProperty->UnlockExposure();
    m_bExposureLocked = FALSE;
    m_bAvatarRunning = FALSE;
    m_pEffectSetting->StopAvatar();
  }
  m_pEffectSetting->SetEffectKind(nKind);
}

// While previewing or recording, the question is whether the camera in use is still there; in
// state 0 it is whether a device has been added. Other states are ignored and answer 0.
LRESULT CFxRecWrapper::OnDeviceChange(WPARAM wEvent, const WCHAR* szPath) {
  int nState = 0;
  if (!m_pIKVFxRec || FAILED(m_pIKVFxRec->GetCurrentState(&nState))) return 0;
  if (nState == kStatePreviewing || nState == kStateRecording) {
    WCHAR szName[kNameLength] = {};
    WCHAR szDevicePath[kNameLength] = {};
    // Name and path have to be read before EnumVideoDevice, since the index refers to the old
    // list.
    m_pWebCameraProperty->GetVideoDeviceNameAndPath(m_nCurrentDevice, szName, szDevicePath);
    EnumVideoDevice();
    const int nCount = __GetDeviceCount();
    for (int i = 0; i < nCount; ++i) {
      WCHAR szOtherName[kNameLength] = {};
      WCHAR szOtherPath[kNameLength] = {};
      if (FAILED(m_pWebCameraProperty->GetVideoDeviceNameAndPath(i, szOtherName, szOtherPath))) continue;
      // Both must match: two cameras of one model can share a name, and the path tells them apart.
      if (CString(szName).CompareNoCase(szOtherName) == 0 && CString(szDevicePath).CompareNoCase(szOtherPath) == 0) {
        m_pIKVFxRec->EnumAudioDevice();
        return 1;
      }
    }
    return OnDeviceLost(0);
  }
  if (nState != 0) return 0;
  const int nBefore = __GetDeviceCount();
  if (nBefore != 0) {
    EnumVideoDevice();
  } else {
    __StopSeamless();
    // With no devices known the engine is initialised afresh instead of only listing again. TRUE
    // keeps Reset from selecting a camera, which is left to the window that gets the arrival
    // message.
    Reset(TRUE);
  }
  const int nAfter = __GetDeviceCount();
  if (nAfter > nBefore && szPath) {
    // Stays -1 when no listed path equals szPath. The message is sent even then, so its receiver
    // must expect -1.
    int nArrived = -1;
    for (int i = 0; i < nAfter && nArrived == -1; ++i) {
      WCHAR szName[kNameLength] = {};
      WCHAR szDevicePath[kNameLength] = {};
      if (SUCCEEDED(m_pWebCameraProperty->GetVideoDeviceNameAndPath(i, szName, szDevicePath)) &&
          CString(szDevicePath).CompareNoCase(szPath) == 0) {
        nArrived = i;
      }
    }
    SendMessageW(m_hNotify, WM_FXREC_DEVICE_ARRIVED, wEvent, nArrived);
  }
  return 1;
}

LRESULT CFxRecWrapper::OnDeviceLost(WPARAM wValue) {
  if (!m_pIKVFxRec) return 0;
  int nState = 0;
  m_pIKVFxRec->GetCurrentState(&nState);
  if (nState == kStatePreviewing) {
    __StopSeamless();
  } else if (nState == kStateRecording) {
    // SendMessageW returns only after the window has handled it, so the window learns of the loss
    // before the recording is stopped below.
    SendMessageW(m_hNotify, WM_FXREC_DEVICE_LOST_RECORDING, 0, 0);
  }
  m_pIKVFxRec->EnumAudioDevice();
  __StopSeamless();
  m_pIKVFxRec->SetVideoCap(-1);
  if (m_pWebCameraProperty) m_pWebCameraProperty->StopIMLink();
  __GetDeviceCount();
  // Cleared before the message goes out, so a handler that asks for the current device already
  // gets -1.
  m_nCurrentDevice = -1;
  SendMessageW(m_hNotify, WM_FXREC_DEVICE_REMOVED, wValue, 0);
  return 1;
}

}  // namespace txapp
