#include "Program/CSettingSheetDlg.h"

#include "Interfaces/IKVFxRec.h"
#include "Program/CFxRecWrapper.h"
#include "Program/CMainFrame.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Common/PathAux.h"
#include "Program/Common/RegSetting.h"
#include "Program/Definition/Definition.h"
#include "platform/user/controls_dialog.h"

namespace {

constexpr int kNameLength = 260;
constexpr UINT kFolderNotWritable = 265;
constexpr UINT kChooseAnotherFolder = 259;
constexpr UINT kCaptureSettings = 152;
constexpr UINT kDefaultWidth = 320;
constexpr UINT kDefaultHeight = 240;
constexpr UINT kQvgaPixels = 76799;

CString LoadText(UINT nId) {
  CString str;
  if (!str.LoadString(nId)) str.Empty();
  return str;
}

}  // namespace

CSettingSheetDlg::CSettingSheetDlg(CUILayoutMgr* pLayoutHolder, CWnd* pOwner, int nStartPage)
    : m_pLayoutHolder(pLayoutHolder), m_pOwner(pOwner) {
  (void)nStartPage;
}

CSettingSheetDlg::~CSettingSheetDlg() = default;

void CSettingSheetDlg::RefreshDeviceList(txapp::CFxRecWrapper* pWrapper, BOOL bStopFirst, BOOL bSaveCurrent) {
  m_pFxRecWrapper = pWrapper;
  m_deviceNames.clear();
  if (!pWrapper || !pWrapper->GetWebCameraProperty()) return;
  if (bStopFirst) pWrapper->StopPreview();
  IKVFxRecWebCameraProperty* pProperty = pWrapper->GetWebCameraProperty();
  int nCount = 0;
  if (FAILED(pProperty->GetVideoDeviceCounts(&nCount))) nCount = 0;
  for (int i = 0; i < nCount; ++i) {
    WCHAR szName[kNameLength] = {};
    if (FAILED(pProperty->GetRealVideoDeviceName(i, szName))) szName[0] = 0;
    m_deviceNames.emplace_back(szName);
  }
  __SelectMicrophone(pWrapper->GetEngine());
  if (bSaveCurrent) {
    const CString strName = GetCurrentDeviceName();
    if (!strName.IsEmpty()) SetCaptureDevice(strName);
  }
  m_bReloadFiles = TRUE;
}

void CSettingSheetDlg::__SelectMicrophone(IKVFxRec* pEngine) {
  if (!pEngine) return;
  int nCount = 0;
  if (FAILED(pEngine->GetAudioDeviceCount(&nCount)) || nCount <= 0) return;
  CString strSaved;
  GetAudioDevice(&strSaved);
  int nChoice = 0;
  for (int i = 0; i < nCount; ++i) {
    WCHAR szName[kNameLength] = {};
    if (SUCCEEDED(pEngine->GetAudioDeviceName(i, szName)) && strSaved == szName) nChoice = i;
  }
  pEngine->SetCurrentAudioDevice(nChoice);
}

DWORD CSettingSheetDlg::GetCaptureQuality() const {
  DWORD dwQuality = 0;
  ::GetCaptureQuality(&dwQuality);
  return dwQuality;
}

CString CSettingSheetDlg::GetCaptureFolder(BOOL bCheck) const {
  CString strFolder;
  GetVideoWorkFolder(&strFolder);
  if (!bCheck || IsFolderWritable(strFolder)) return strFolder;
  CString strFirst;
  strFirst.Format(LoadText(kFolderNotWritable), strFolder.GetString());
  CString strSecond;
  strSecond.Format(LoadText(kChooseAnotherFolder), LoadText(kCaptureSettings).GetString());
  CString strText;
  strText.Format(u"%s\n%s", strFirst.GetString(), strSecond.GetString());
  if (auto* pFrame = dynamic_cast<CMainFrame*>(m_pOwner)) {
    pFrame->MessageBoxText(strText, MB_OK, 0);
  } else {
    MessageBoxW(m_pOwner ? m_pOwner->GetSafeHwnd() : nullptr, strText, GetAppTitle(), MB_OK);
  }
  return CString();
}

CString CSettingSheetDlg::GetCurrentDeviceName() const {
  if (!m_pFxRecWrapper) return CString();
  const int nIndex = m_pFxRecWrapper->GetCurrentDeviceIndex();
  if (nIndex < 0 || nIndex >= static_cast<int>(m_deviceNames.size())) return CString();
  return m_deviceNames[static_cast<size_t>(nIndex)];
}

BOOL CSettingSheetDlg::HasCaptureDevice() const {
  return HasDevices() && m_pFxRecWrapper && m_pFxRecWrapper->GetCurrentDeviceIndex() != -1;
}

BOOL CSettingSheetDlg::IsLoadAfterLaunch() const {
  BOOL bLoad = FALSE;
  ::GetLoadAfterLaunch(&bLoad);
  return bLoad;
}

BOOL CSettingSheetDlg::GetStillModeFlag() const {
  if (!HasCaptureDevice()) return FALSE;
  UINT nWidth = 0;
  UINT nHeight = 0;
  GetCurrentSize(&nWidth, &nHeight);
  return nWidth > kStillWidthAbove;
}

void CSettingSheetDlg::GetCurrentSize(UINT* pnWidth, UINT* pnHeight) const {
  *pnWidth = kDefaultWidth;
  *pnHeight = kDefaultHeight;
  if (!HasCaptureDevice() || !m_pFxRecWrapper->GetEngine()) return;
  int nCap = -1;
  if (FAILED(m_pFxRecWrapper->GetVideoCapIndex(&nCap)) || nCap < 0) return;
  int size[2] = {};
  if (FAILED(m_pFxRecWrapper->GetEngine()->GetVideoCapInfo(nCap, KVFXREC_CAPINFO_SIZE, size)) ||
      size[0] <= 0 || size[1] <= 0) {
    return;
  }
  *pnWidth = static_cast<UINT>(size[0]);
  *pnHeight = static_cast<UINT>(size[1]);
}

BOOL CSettingSheetDlg::__FindVideoCap(UINT nWidth, UINT nHeight, int* pnIndex) const {
  IKVFxRec* pEngine = m_pFxRecWrapper ? m_pFxRecWrapper->GetEngine() : nullptr;
  if (!pEngine) return FALSE;
  int nCount = 0;
  if (FAILED(pEngine->GetVideoCapCount(&nCount))) return FALSE;
  for (int i = 0; i < nCount; ++i) {
    int size[2] = {};
    if (SUCCEEDED(pEngine->GetVideoCapInfo(i, KVFXREC_CAPINFO_SIZE, size)) &&
        static_cast<UINT>(size[0]) == nWidth && static_cast<UINT>(size[1]) == nHeight) {
      *pnIndex = i;
      return TRUE;
    }
  }
  return FALSE;
}

void CSettingSheetDlg::ChangeVideoSize(UINT nWidth, UINT nHeight) {
  if (!HasCaptureDevice()) return;
  UINT nCurrentWidth = 0;
  UINT nCurrentHeight = 0;
  GetCurrentSize(&nCurrentWidth, &nCurrentHeight);
  if (nWidth == nCurrentWidth || nHeight == nCurrentHeight) return;
  int nIndex = -1;
  if (!__FindVideoCap(nWidth, nHeight, &nIndex)) return;
  if (FAILED(m_pFxRecWrapper->SetVideoFormatIndex(nIndex))) return;
  m_bFormatChanged = TRUE;
  CString strSize;
  strSize.Format(u"%u x %u", nWidth, nHeight);
  SetDeviceResolution(strSize);
}

BOOL CSettingSheetDlg::IsLargerThanQVGA() const {
  UINT nWidth = 0;
  UINT nHeight = 0;
  GetCurrentSize(&nWidth, &nHeight);
  return nWidth * nHeight > kQvgaPixels;
}

float CSettingSheetDlg::GetPreviewScale() const {
  UINT nWidth = 0;
  UINT nHeight = 0;
  GetCurrentSize(&nWidth, &nHeight);
  return static_cast<float>(nWidth) * 0.003125f;
}

DWORD CSettingSheetDlg::GetBurstCount() const {
  ULONGLONG ullCount = 0;
  ::GetBurstCount(&ullCount);
  return static_cast<DWORD>(ullCount);
}

int CSettingSheetDlg::GetBurstIntervalMs() const {
  DWORD dwSpeed = 0;
  GetShutterSpeed(&dwSpeed);
  if (dwSpeed == 1) return 1000;
  if (dwSpeed == 2) return 2000;
  return 500;
}

BOOL CSettingSheetDlg::GetCountDownEnable() const {
  BOOL bEnable = FALSE;
  ::GetCountDownEnable(&bEnable);
  return bEnable;
}
