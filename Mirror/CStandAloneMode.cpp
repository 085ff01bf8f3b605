/*
 * Drives the camera picture through the engine wrapper, with the wait cursor set around engine
 * calls. Both stop paths end the recording before the preview. AskSwitchDevice settles which
 * camera is selected and then posts a message to the frame, so the preview restart runs from the
 * message loop after the call has returned. The wrapper is used without a null check and must
 * outlive the mode; engine, camera property and settings may be null.
 */
#include "Mirror/CStandAloneMode.h"

#include "Interfaces/IKVFxRec.h"
#include "Mirror/MirrorMessage.h"
#include "Mirror/MirrorMessageBox.h"
#include "Program/CFxRecWrapper.h"
#include "Program/Setting/CSettingSheetModel.h"

namespace txmirror {

namespace {

constexpr UINT kNewCameraMessage = 741;
constexpr UINT kNoCameraMessage = 742;
constexpr int kNameLength = 260;
constexpr int kStatePreviewing = 1;

// With a null module LoadCursorW returns a shared system cursor, so nothing has to be destroyed.
void WaitCursor() { SetCursor(LoadCursorW(nullptr, IDC_WAIT)); }
void ArrowCursor() { SetCursor(LoadCursorW(nullptr, IDC_ARROW)); }

}  // namespace

CStandAloneMode* CStandAloneMode::s_pInstance = nullptr;

CStandAloneMode::CStandAloneMode(CWnd* pFrame, txapp::CFxRecWrapper* pWrapper, CUILayoutMgr* pLayout,
                                 const CSettingSheetModel* pSettings)
    : CModeBase(pFrame, pLayout), m_pFrame(pFrame), m_pFxRecWrapper(pWrapper), m_pSettings(pSettings) {
  s_pInstance = this;
}

// An older object that dies after a newer one was built must not clear the newer one's pointer.
CStandAloneMode::~CStandAloneMode() {
  if (s_pInstance == this) s_pInstance = nullptr;
}

HRESULT CStandAloneMode::StartPreview() {
  WaitCursor();
  // As the main program starts it: the still pin is kept when the camera's size needs it.
  const BOOL bStill = m_pSettings && m_pSettings->GetStillModeFlag() ? TRUE : FALSE;
  const HRESULT hr = m_pFxRecWrapper->StartPreview(0, bStill);
  ArrowCursor();
  return hr;
}

void CStandAloneMode::__StopEngine() {
  if (IKVFxRec* pEngine = m_pFxRecWrapper->GetEngine()) {
    pEngine->StopSeamlessRecord();
    pEngine->StopSeamlessPreview();
  }
}

// Unlike __StopEngine this reports back: E_FAIL without an engine, otherwise the result of
// stopping the preview; the recording's result is dropped.
HRESULT CStandAloneMode::StopPreview() {
  IKVFxRec* pEngine = m_pFxRecWrapper->GetEngine();
  if (!pEngine) return E_FAIL;
  WaitCursor();
  pEngine->StopSeamlessRecord();
  const HRESULT hr = pEngine->StopSeamlessPreview();
  ArrowCursor();
  return hr;
}

HRESULT CStandAloneMode::Snapshot(const WCHAR* szPath) {
  SetModeTimer();
  WaitCursor();
  if (SUCCEEDED(m_pFxRecWrapper->CaptureStillToFile(szPath, 1))) return S_OK;
  ArrowCursor();
  return E_FAIL;
}

HRESULT CStandAloneMode::OnDeviceChange(const WCHAR* szName) {
  m_pFxRecWrapper->OnDeviceChange(0, szName);
  return 0;
}

HRESULT CStandAloneMode::RefreshDevices() {
  WaitCursor();
  int nState = 0;
  m_pFxRecWrapper->GetCurrentState(&nState);
  // nState starts at 0, so the engine is left alone unless the wrapper reports a running preview.
  if (nState == kStatePreviewing) __StopEngine();
  m_pFxRecWrapper->EnumVideoDevice();
  if (IKVFxRec* pEngine = m_pFxRecWrapper->GetEngine()) pEngine->EnumAudioDevice();
  m_pFxRecWrapper->SelectAndEnumVideoDevice(-1);
  ArrowCursor();
  return 0;
}

HRESULT CStandAloneMode::AskSwitchDevice(WPARAM, int nIndex) {
  WCHAR szName[kNameLength] = {};
  IKVFxRecWebCameraProperty* pProperty = m_pFxRecWrapper->GetWebCameraProperty();
  if (pProperty && nIndex >= 0) pProperty->GetRealVideoDeviceName(nIndex, szName);
  szName[kNameLength - 1] = 0;
  const CString strName(szName);
  const CString& strReal = m_pFxRecWrapper->GetRealDeviceName();
  // The arriving camera is shown by its alias when its name equals the wrapper's real device name,
  // ignoring case; otherwise the engine's own name is shown.
  const CString strShown =
      !strReal.IsEmpty() && strName.CompareNoCase(strReal) == 0 ? m_pFxRecWrapper->GetDeviceAlias() : strName;
  const int nAnswer = MirrorMessageBox(__Owner(), kNewCameraMessage, strShown, MB_YESNO);
  WaitCursor();
  __StopEngine();
  ArrowCursor();
  __StopEngine();
  if (IKVFxRec* pEngine = m_pFxRecWrapper->GetEngine()) pEngine->SetVideoCap(-1);
  if (nAnswer == IDYES) {
    m_pFxRecWrapper->SelectAndEnumVideoDevice(nIndex);
    if (m_pFrame) m_pFrame->PostMessage(WM_RESTART_STANDALONE_PREVIEW);
    return S_OK;
  }
  m_pFxRecWrapper->SelectAndEnumVideoDevice(-1);
  if (m_pFrame) m_pFrame->PostMessage(WM_DEVICE_ERROR_REFRESH);
  return E_FAIL;
}

HRESULT CStandAloneMode::CheckEngine() {
  IKVFxRecWebCameraProperty* pProperty = m_pFxRecWrapper->GetWebCameraProperty();
  int nCount = 0;
  const HRESULT hr = pProperty ? pProperty->GetVideoDeviceCounts(&nCount) : E_FAIL;
  // nCount stays 0 without a camera property too, so that case brings the same message.
  if (nCount == 0) {
    MirrorMessageBox(__Owner(), kNoCameraMessage, nullptr, MB_OK);
    return E_FAIL;
  }
  return hr;
}

}  // namespace txmirror
