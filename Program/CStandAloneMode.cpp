/*
 * Runs the camera for the stand-alone mode by turning each action into calls on the engine
 * wrapper, whose engine and property pointers are tested for null before use. The host supplies
 * cursors, message boxes and posted follow-ups, and the settings sheet supplies the still mode and
 * the device index. The constructor ties the preview window to the engine, and the destructor
 * unties it before the window goes. Camera changes come in through AskSwitchDevice for an arrival,
 * OnAutoSelect for the engine's own choice and OnDeviceLost for a removal.
 */
#include "Program/CStandAloneMode.h"

#include "Interfaces/IKVFxRec.h"
#include "Program/CFxRecWrapper.h"
#include "Program/CSettingSheetDlg.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Common/RegSetting.h"
#include "Program/Component/CPreviewWnd.h"
#include "Program/FrameMode.h"
#include "Program/Helper/ImageHelper.h"
#include "outside/UILayoutMgr/UILayoutMgr.h"
#include "platform/user/controls_dialog.h"

namespace {

constexpr UINT kNoCameraMessage = 742;
constexpr UINT kNewCameraMessage = 741;
constexpr int kNameLength = 260;
constexpr int kStatePreviewing = 1;
constexpr int kStateRecording = 2;
constexpr WCHAR kWindowClass[] = u"TXVendaloWebcam";

}  // namespace

CStandAloneMode::CStandAloneMode(IModeHost* pHost, txapp::CFxRecWrapper* pWrapper, CUILayoutMgr* pLayout,
                                 CSettingSheetDlg* pSettings, int nMode)
    : CModeBase(pHost->GetHostWnd(), pLayout),
      m_pHost(pHost),
      m_pSettings(pSettings),
      m_pFxRecWrapper(pWrapper),
      m_recorder(pWrapper, pHost, pSettings) {
  // The embedded recorder is active from the start; SelectRecorder can set this pointer to null,
  // so its users test it.
  m_pRecorder = &m_recorder;
  if (m_pFxRecWrapper->GetWebCameraProperty()) {
    m_pFxRecWrapper->GetWebCameraProperty()->SetStandAloneApp(kWindowClass, nullptr);
  }
  // Read before the window is created, since Create takes this rectangle.
  if (m_pLayoutMgr) m_rcPreview = m_pLayoutMgr->GetRectTag(__PreviewTag(nMode));
  m_pPreviewWnd = new CPreviewWnd(pHost->GetPreviewOwner());
  if (m_pPreviewWnd->Create(u"", WS_CHILD | WS_VISIBLE, m_rcPreview, pHost->GetHostWnd(), kPreviewId)) {
    m_pPreviewWnd->DrawLogo();
  }
  // For a stand-alone mode this hands the new window to the engine; for an IM mode it hides the
  // window.
  PlacePreviewWindow(nMode, FALSE);
  // The pixel pointers belong to these bitmaps and become invalid when the destructor deletes
  // them, so a pointer from GetLargeThumbnailBits must not be used after this object is gone.
  CreateDIBSection32(kLargeThumbWidth, kLargeThumbHeight, &m_hLargeThumb, &m_pLargeBits);
  CreateDIBSection32(kSmallThumbWidth, kSmallThumbHeight, &m_hSmallThumb, &m_pSmallBits);
}

CStandAloneMode::~CStandAloneMode() {
  if (m_pPreviewWnd) {
    // The engine must not draw into a window that is gone.
    if (m_pFxRecWrapper->GetEngine()) m_pFxRecWrapper->GetEngine()->SetVideoWindow(nullptr);
    m_pPreviewWnd->DestroyWindow();
    delete m_pPreviewWnd;
  }
  if (m_hLargeThumb) DeleteObject(m_hLargeThumb);
  if (m_hSmallThumb) DeleteObject(m_hSmallThumb);
}

LPCWSTR CStandAloneMode::__PreviewTag(int nMode) {
  // Any mode other than the small one gets the 640x480 rectangle, so the constructor has a tag to
  // ask for even when it starts in an IM mode.
  return nMode == kModeStandAloneSmall ? u"PREVIEW_WINDOW_320x240" : u"PREVIEW_WINDOW_640x480";
}

HRESULT CStandAloneMode::StartPreview() {
  m_pHost->ShowWaitCursor();
  const BOOL bStill = m_pSettings->GetStillModeFlag() ? 1 : 0;
  const HRESULT hr = m_pFxRecWrapper->StartPreview(0, bStill);
  DumpMsgW(u"CStandAloneMode::StartPreview() : m_pFxRecWrapper->StartPreview() return : %x\n",
           static_cast<unsigned>(hr));
  // Only a start that worked resets the sheet's device index and its pending format change; a
  // failure leaves both for the next attempt.
  if (SUCCEEDED(hr)) {
    m_pSettings->ResetDeviceIndex();
    m_pSettings->ClearFormatChangePending();
  }
  m_pHost->ShowArrowCursor();
  return hr;
}

// Resets the wrapper, selects the sheet's device and then refreshes the sheet's list from the
// wrapper. The result is that of the selection alone, and the preview is not started here.
HRESULT CStandAloneMode::ReselectSettingsDevice() {
  m_pFxRecWrapper->Reset(TRUE);
  const HRESULT hr = m_pFxRecWrapper->SelectAndEnumVideoDevice(m_pSettings->GetDeviceIndex());
  m_pSettings->RefreshDeviceList(m_pFxRecWrapper, 1, 1);
  return hr;
}

HRESULT CStandAloneMode::StopPreview() {
  IKVFxRec* pEngine = m_pFxRecWrapper->GetEngine();
  if (!pEngine) return E_FAIL;
  m_pHost->ShowWaitCursor();
  // Recording ends before the preview it runs on. This goes straight to the engine and hands back
  // no file list; StopRecord is the method that does.
  pEngine->StopSeamlessRecord();
  const HRESULT hr = pEngine->StopSeamlessPreview();
  m_pHost->ShowArrowCursor();
  return hr;
}

HRESULT CStandAloneMode::TakeSnapshot(const WCHAR* szPath) {
  SetModeTimer();
  m_pHost->ShowWaitCursor();
  // Both 1 and 0 pass SUCCEEDED, so a caller must compare the value to know whether the file is
  // already there. Both also return with the wait cursor still shown; only the failure path puts
  // the arrow back.
  if (m_pSettings->GetStillModeFlag()) {
    if (SUCCEEDED(m_pFxRecWrapper->CaptureStillWithCallback(szPath))) return 1;
  } else if (SUCCEEDED(m_pFxRecWrapper->CaptureStillToFile(szPath, 1))) {
    return 0;
  }
  m_pHost->ShowArrowCursor();
  return E_FAIL;
}

HRESULT CStandAloneMode::StartRecord() {
  // Without a recorder nothing starts and the engine is left alone.
  return m_pRecorder ? m_pRecorder->StartRecord() : E_FAIL;
}

int CStandAloneMode::StopRecord(std::vector<CString>& files) {
  // The failure code is negative as an int, so a caller can tell it from a normal result with
  // SUCCEEDED, as OnDeviceLost does.
  return m_pRecorder ? m_pRecorder->StopRecord(files) : static_cast<int>(E_FAIL);
}

void CStandAloneMode::SelectRecorder(BOOL bNone) {
  m_pRecorder = bNone ? nullptr : &m_recorder;
}

HRESULT CStandAloneMode::ApplyEffect(const CString& strPath, int nSecond, int nFirst) {
  IKVFxRecEffectSetting* pEffect = m_pFxRecWrapper->GetEffectSetting();
  // The second value arrives ahead of the first in this method's parameters, but the engine takes
  // the first one first.
  return pEffect ? pEffect->SetEffect(strPath, nFirst, nSecond) : E_FAIL;
}

HRESULT CStandAloneMode::ClearEffect(int nKind) {
  IKVFxRecEffectSetting* pEffect = m_pFxRecWrapper->GetEffectSetting();
  if (!pEffect) return E_FAIL;
  // -1 stands for both kinds: 1 is cleared, then 0, and only the result for 0 is returned.
  if (nKind != -1) return pEffect->ClearEffect(nKind);
  pEffect->ClearEffect(1);
  return pEffect->ClearEffect(0);
}

HRESULT CStandAloneMode::PlacePreviewWindow(int nMode, BOOL bUpdate) {
  // A missing window, an IM mode and a mode of neither sort all return 0, which counts as success,
  // and leave the engine untouched.
  if (!m_pPreviewWnd || !m_pPreviewWnd->GetSafeHwnd()) return 0;
  if (IsIMMode(nMode)) {
    m_pPreviewWnd->ShowWindow(SW_HIDE);
    return 0;
  }
  if (!IsStandAloneMode(nMode)) return 0;
  if (m_pLayoutMgr) m_rcPreview = m_pLayoutMgr->GetRectTag(__PreviewTag(nMode));
  const int nWidth = m_rcPreview.right - m_rcPreview.left;
  const int nHeight = m_rcPreview.bottom - m_rcPreview.top;
  m_pPreviewWnd->MoveWindow(&m_rcPreview, TRUE);
  // The engine gets the size with an origin of 0, 0, as the window itself has been moved: a layout
  // rectangle from 10, 20 to 650, 500 is passed as 0, 0, 640, 480.
  m_pFxRecWrapper->SetPreviewWindowRect(0, 0, nWidth, nHeight);
  IKVFxRec* pEngine = m_pFxRecWrapper->GetEngine();
  if (!pEngine) return E_FAIL;
  const HRESULT hr = pEngine->SetVideoWindow(m_pPreviewWnd->GetSafeHwnd());
  return bUpdate ? pEngine->UpdateVideoWindow() : hr;
}

BOOL CStandAloneMode::ShowPreviewWindow(int nCmdShow) {
  if (!m_pPreviewWnd || !m_pPreviewWnd->GetSafeHwnd()) return 0;
  return m_pPreviewWnd->ShowWindow(nCmdShow);
}

HRESULT CStandAloneMode::GetThumbnailFrame(KVFrameInfo* pInfo, const SIZE* pIconSize) {
  IKVFxRecEffectSetting* pEffect = m_pFxRecWrapper->GetEffectSetting();
  if (!pEffect || !pIconSize) return E_FAIL;
  // Only exactly 92 x 69 selects the large buffer; any other request is answered with 80 x 60.
  const bool bLarge = pIconSize->cx == kLargeThumbWidth && pIconSize->cy == kLargeThumbHeight;
  void* pBits = bLarge ? m_pLargeBits : m_pSmallBits;
  const int nWidth = bLarge ? kLargeThumbWidth : kSmallThumbWidth;
  const int nHeight = bLarge ? kLargeThumbHeight : kSmallThumbHeight;
  // The thumbnail buffers have their fixed sizes: a request for another size gets the one that holds it.
  if (!pBits) return E_FAIL;
  // nWidth * 4 is the length of a 32-bit row: 368 bytes for the large buffer and 320 for the small
  // one, with no padding needed.
  KVFrameFormat format = {nWidth, nHeight, nWidth * 4, 1, 4, 3};
  return pEffect->GetOutputFrame(static_cast<BYTE*>(pBits), &format, pInfo);
}

BOOL CStandAloneMode::HasCurrentDevice() const {
  return m_pFxRecWrapper->GetCurrentDeviceIndex() != -1;
}

HRESULT CStandAloneMode::CheckDeviceAvailable() {
  IKVFxRecWebCameraProperty* pProperty = m_pFxRecWrapper->GetWebCameraProperty();
  int nCount = 0;
  const HRESULT hr = pProperty ? pProperty->GetVideoDeviceCounts(&nCount) : E_FAIL;
  // Without a property interface the count stays 0, so that case is also shown to the user as no
  // camera.
  if (nCount == 0) {
    m_pHost->MessageBoxId(kNoCameraMessage, MB_OK, 0);
    return E_FAIL;
  }
  return hr;
}

HRESULT CStandAloneMode::OnDeviceChange(const WCHAR* szPath) {
  m_pFxRecWrapper->OnDeviceChange(0, szPath);
  return 0;
}

CString CStandAloneMode::__DeviceName(int nIndex, HRESULT* pResult) const {
  WCHAR szName[kNameLength] = {};
  IKVFxRecWebCameraProperty* pProperty = m_pFxRecWrapper->GetWebCameraProperty();
  // A negative index is not passed to the engine; it fails here and gives an empty name.
  // OnAutoSelect relies on this when its index has stayed at -1.
  const HRESULT hr = pProperty && nIndex >= 0 ? pProperty->GetRealVideoDeviceName(nIndex, szName) : E_FAIL;
  if (pResult) *pResult = hr;
  szName[kNameLength - 1] = 0;
  return SUCCEEDED(hr) ? CString(szName) : CString();
}

HRESULT CStandAloneMode::AskSwitchDevice(int nIndex, LPARAM) {
  HRESULT hrName = E_FAIL;
  const CString strName = __DeviceName(nIndex, &hrName);
  // An arrival the client could not find in the new list names no camera to offer; the running
  // preview is left alone.
  if (FAILED(hrName)) return E_FAIL;
  // When the arrived camera bears the wrapper's current real name, letter case aside, the question
  // shows its alias instead.
  const CString& strReal = m_pFxRecWrapper->GetRealDeviceName();
  const CString strShown =
      !strReal.IsEmpty() && strName.CompareNoCase(strReal) == 0 ? m_pFxRecWrapper->GetDeviceAlias() : strName;
  CString strFormat;
  strFormat.LoadString(kNewCameraMessage);
  CString strText;
  strText.Format(strFormat, strShown.GetString());
  // The question comes before anything is stopped, so the running preview goes on until the user
  // has answered.
  const int nAnswer = m_pHost->MessageBoxText(strText, MB_YESNO, 0);
  // Either answer takes the steps from here on: a No also ends the running preview and leaves no
  // camera selected.
  if (m_pPreviewWnd && m_pPreviewWnd->GetSafeHwnd()) m_pPreviewWnd->DrawLogo();
  StopPreview();
  StopPreview();
  if (IKVFxRec* pEngine = m_pFxRecWrapper->GetEngine()) pEngine->SetVideoCap(-1);
  if (nAnswer == IDYES) {
    m_pFxRecWrapper->SelectAndEnumVideoDevice(nIndex);
    // The restart is left to the host; this method does not call StartPreview itself.
    m_pHost->PostPreviewRestart();
    return S_OK;
  }
  m_pFxRecWrapper->SelectAndEnumVideoDevice(-1);
  m_pHost->PostDeviceErrorRefresh();
  return E_FAIL;
}

HRESULT CStandAloneMode::OnAutoSelect() {
  int nIndex = -1;
  IKVFxRecWebCameraProperty* pProperty = m_pFxRecWrapper->GetWebCameraProperty();
  const HRESULT hrIndex = pProperty ? pProperty->GetNowSelectedVideoDevice(&nIndex) : E_FAIL;
  DumpMsgW(u"CStandAloneMode::OnAutoSelect() : m_pFxRecWrapper->GetNowSelectedVideoDevice() return : %x, "
           u"CurSelectDeviceIndex: %d\n",
           static_cast<unsigned>(hrIndex), nIndex);
  HRESULT hrName = E_FAIL;
  const CString strName = __DeviceName(nIndex, &hrName);
  DumpMsgW(u"CStandAloneMode::OnAutoSelect() : m_pFxRecWrapper->GetRealVideoDeviceName() return : %s\n",
           strName.GetString());
  // Stored whether or not the lookup worked, so with no selected camera the setting becomes an
  // empty name.
  SetCaptureDevice(strName);
  return hrName;
}

HRESULT CStandAloneMode::OnDeviceLost() {
  m_pHost->ShowWaitCursor();
  IKVFxRec* pEngine = m_pFxRecWrapper->GetEngine();
  // 0 matches neither branch below, so without an engine nothing is stopped and pEngine is not
  // used there.
  int nState = 0;
  if (pEngine) pEngine->GetCurrentState(&nState);
  if (nState == kStatePreviewing) {
    pEngine->StopSeamlessRecord();
    pEngine->StopSeamlessPreview();
  } else if (nState == kStateRecording) {
    // Stopping finishes the file being written when the camera went: it is kept and listed.
    std::vector<CString> files;
    if (SUCCEEDED(static_cast<HRESULT>(StopRecord(files)))) m_pHost->AddNewCapturedFiles(files);
  }
  // The lists are read again after the streams have stopped, and the selection is cleared last,
  // because an old index need not fit the new list.
  m_pFxRecWrapper->EnumVideoDevice();
  if (pEngine) pEngine->EnumAudioDevice();
  m_pFxRecWrapper->SelectAndEnumVideoDevice(-1);
  m_pHost->ShowArrowCursor();
  return 0;
}
