#include "Program/Setting/CSettingPageCapture.h"

#include "Interfaces/IKVFxRec.h"
#include "Program/CFxRecWrapper.h"
#include "Program/CVideoEffect.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Common/PathAux.h"
#include "Program/Common/RegSetting.h"
#include "Program/Definition/BrandFont.h"
#include "Program/Definition/Definition.h"
#include "Program/Helper/StartWithDesktop.h"
#include "Program/Resource.h"
#include "Program/Setting/Functions/CIMCaptureHandler.h"
#include "Program/Setting/Functions/CStandAloneCaptureHandler.h"
#include "Program/Setting/Functions/SettingMessage.h"
#include "Program/Setting/Functions/SettingsPolicy.h"
#include "Program/Setting/SettingPageLayout.h"
#include "Program/WebCameraRequest.h"
#include "outside/CtrlFactory/CGButton.h"
#include "outside/CtrlFactory/CGComboBox.h"
#include "platform/shell/path.h"
#include "platform/user/controls_dialog.h"
#include "platform/user/controls_file_dialog.h"

namespace {

constexpr UINT kFolderNotWritable = 265;
constexpr UINT kFolderMissing = 266;
constexpr UINT kMirrorStartupFailed = IDS_SETTING_MIRROR_STARTUP_FAILED;
constexpr UINT kChooseAnotherFolder = 259;
constexpr UINT kCaptureSettings = 152;
constexpr UINT kBrowseTitle = 252;
constexpr UINT kQualityTexts[] = {614, 615, 616};
constexpr ULONG_PTR COPYDATA_IM_RESOLUTION = 4;
constexpr UINT kBrowseFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;

CString LoadText(UINT nId) {
  CString str;
  if (!str.LoadString(nId)) str.Empty();
  return str;
}

void ReplaceAll(CString& strText, LPCWSTR szFrom, LPCWSTR szTo) {
  while (strText.Find(szFrom) >= 0) strText.Replace(szFrom, szTo);
}

int BrowseCallback(HWND hWnd, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED) SendMessageW(hWnd, BFFM_SETSELECTIONW, TRUE, data);
  if (message == BFFM_SELCHANGED) SendMessageW(hWnd, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(u""));
  return 0;
}

}  // namespace

BEGIN_MESSAGE_MAP(CSettingPageCapture, CGBasePropertyPage)
ON_BN_CLICKED(IDC_BUTTON_BROWSE_FOLDER, OnBrowseFolder)
ON_CBN_SELCHANGE(IDC_COMBO_CAPTURE_DEVICE, OnSelChangeDevice)
ON_BN_CLICKED(IDC_CHECKBOX_SETTING_CAPTURE_WITH_AUDIO, OnAudioCheck)
ON_BN_CLICKED(IDC_CHECKBOX_COUNT_DOWN, OnCountDownCheck)
ON_BN_CLICKED(IDC_SETTING_CHECKBOX_RECORD10MINS, OnTenMinutesCheck)
ON_WM_COPYDATA()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CSettingPageCapture::CSettingPageCapture(CUILayoutMgr* pLayout, IPageEventSink* pSink)
    : CGBasePropertyPage(kTemplateId, pLayout, u"skin_SettingPageCapture.xml", pSink, nullptr) {}

CSettingPageCapture::~CSettingPageCapture() {
  if (m_hWnd) DestroyWindow();
  delete m_pStandAloneHandler;
  delete m_pIMHandler;
}

BOOL CSettingPageCapture::HasDevices() const {
  return m_pCurrentHandler && !m_pCurrentHandler->GetDeviceNames().empty();
}

BOOL CSettingPageCapture::HasCaptureDevice() const {
  return HasDevices() && m_pCurrentHandler->GetCurrentDeviceIndex() != -1;
}

const CString& CSettingPageCapture::GetCurrentDeviceName() const {
  static const CString kEmpty;
  if (!m_pCurrentHandler) return kEmpty;
  return m_pCurrentHandler->GetDeviceName(m_pCurrentHandler->GetCurrentDeviceIndex());
}

DWORD CSettingPageCapture::GetCaptureQuality() const {
  DWORD dwQuality = 0;
  ::GetCaptureQuality(&dwQuality);
  return dwQuality;
}

BOOL CSettingPageCapture::IsLoadAfterLaunch() const {
  BOOL bLoad = FALSE;
  ::GetLoadAfterLaunch(&bLoad);
  return bLoad;
}

void CSettingPageCapture::GetCurrentSize(UINT* pnWidth, UINT* pnHeight) const {
  if (!m_pStandAloneHandler) {
    *pnWidth = 320;
    *pnHeight = 240;
    return;
  }
  m_pStandAloneHandler->GetSizeHandler().GetCaptureSize(HasDevices(), pnWidth, pnHeight);
}

CString CSettingPageCapture::GetCaptureFolder(BOOL bCheck) const {
  CString strFolder;
  GetSettingsPolicy().pfnGetWorkFolder(&strFolder);
  if (!bCheck) return strFolder;
  const BOOL bWritable = IsFolderWritable(strFolder);
  if (m_pCurrentHandler) m_pCurrentHandler->SetFolderWritableFlag(bWritable);
  if (bWritable) return strFolder;
  CString strText;
  strText.Format(u"%s\n%s", FormatSettingText(kFolderNotWritable, strFolder).GetString(),
                 FormatSettingText(kChooseAnotherFolder, LoadText(kCaptureSettings)).GetString());
  ShowSettingMessage(strText, MB_OK);
  return CString();
}

void CSettingPageCapture::UseStandaloneHandler(txapp::CFxRecWrapper* pWrapper, BOOL bStopFirst, BOOL bSaveCurrent) {
  if (!m_pStandAloneHandler) m_pStandAloneHandler = new CStandAloneCaptureHandler(pWrapper);
  if (bStopFirst && m_pCurrentHandler == m_pStandAloneHandler && pWrapper && pWrapper->GetEngine()) {
    pWrapper->GetEngine()->StopSeamlessRecord();
    pWrapper->GetEngine()->StopSeamlessPreview();
  }
  m_pStandAloneHandler->GetSizeHandler().Clear();
  m_pCurrentHandler = m_pStandAloneHandler;
  m_pStandAloneHandler->RefreshDeviceList();
  m_pStandAloneHandler->ApplySavedDevice(bSaveCurrent);
  if (!GetSafeHwnd()) return;
  __FillDeviceCombo();
  if (m_pQualityCombo) m_pQualityCombo->EnableWindow(TRUE);
  if (m_pSizeCombo) m_pSizeCombo->EnableWindow(TRUE);
  if (m_pAudioCheck) m_pAudioCheck->EnableWindow(TRUE);
  __FillAudioCombo();
  BOOL bWithAudio = FALSE;
  GetCaptureWithAudio(&bWithAudio);
  if (m_pAudioCheck) {
    m_pAudioCheck->SetCheck(!m_pStandAloneHandler->GetAudioDeviceNames().empty() && bWithAudio ? BST_CHECKED
                                                                                                 : BST_UNCHECKED);
  }
  __SyncAudioControls();
}

void CSettingPageCapture::UseIMHandler(CVideoEffect* pVideoEffect, BOOL bSaveCurrent) {
  if (!m_pIMHandler) m_pIMHandler = new CIMCaptureHandler(pVideoEffect);
  m_pIMHandler->SetVideoEffect(pVideoEffect);
  m_pCurrentHandler = m_pIMHandler;
  m_pIMHandler->RefreshDeviceList();
  m_pIMHandler->ApplySavedDevice(bSaveCurrent);
}

CString CSettingPageCapture::NormaliseFolderText(CString strText) {
  // Typed or pasted paths may carry the other separator; the root keeps its one.
  const WCHAR szSeparator[] = {kPathSeparator, 0};
  const WCHAR szDouble[] = {kPathSeparator, kPathSeparator, 0};
  const WCHAR szOther[] = {kPathSeparator == u'/' ? u'\\' : u'/', 0};
  ReplaceAll(strText, szOther, szSeparator);
  ReplaceAll(strText, szDouble, szSeparator);
  if (strText.GetLength() > 1 && strText[strText.GetLength() - 1] == kPathSeparator) {
    strText = strText.Left(strText.GetLength() - 1);
  }
  return strText;
}

CString CSettingPageCapture::GetFolderEditText() const {
  CString strText;
  if (m_pFolderEdit) m_pFolderEdit->GetWindowText(strText);
  return NormaliseFolderText(strText);
}

CString CSettingPageCapture::__BrowseForFolder() {
  const CString strTitle = LoadText(kBrowseTitle);
  const CString strStart = GetFolderEditText();
  WCHAR szName[MAX_PATH] = {};
  BROWSEINFOW info = {};
  info.hwndOwner = GetSafeHwnd();
  info.pszDisplayName = szName;
  info.lpszTitle = strTitle;
  info.ulFlags = kBrowseFlags;
  info.lpfn = BrowseCallback;
  info.lParam = reinterpret_cast<LPARAM>(strStart.GetString());
  PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&info);
  if (!pidl) return CString();
  WCHAR szPath[MAX_PATH] = {};
  const BOOL bHasPath = SHGetPathFromIDListW(pidl, szPath);
  CoTaskMemFree(pidl);
  return bHasPath ? CString(szPath) : CString();
}

void CSettingPageCapture::OnBrowseFolder() {
  const CString strFolder = __BrowseForFolder();
  if (!strFolder.IsEmpty() && m_pFolderEdit) m_pFolderEdit->SetWindowText(strFolder);
}

void CSettingPageCapture::OnSelChangeDevice() {
  if (!m_pDeviceCombo || !m_pCurrentHandler) return;
  const int nChosen = m_pDeviceCombo->GetCurSel();
  if (!m_pCurrentHandler->IsIMMode() && __RunChosenCamera(nChosen)) return;
  const BOOL bSaved = nChosen == m_pCurrentHandler->FindShownDevice();
  if (!m_pCurrentHandler->IsIMMode() && m_pSizeCombo) m_pSizeCombo->EnableWindow(bSaved);
  if (m_pEventSink) m_pEventSink->OnPageEvent(this, bSaved ? kPageEventDeviceRestored : kPageEventDeviceChanged);
}

// The sizes and the enhance page follow the camera chosen while the sheet is open: the engine runs
// it at once. The sizes it writes meanwhile are put back by Cancel, which runs the saved camera.
BOOL CSettingPageCapture::__RunChosenCamera(int nChosen) {
  txapp::CFxRecWrapper* pWrapper = m_pStandAloneHandler ? m_pStandAloneHandler->GetFxRecWrapper() : nullptr;
  if (!pWrapper || nChosen < 0) return FALSE;
  const int nRunning = pWrapper->GetCurrentDeviceIndex();
  if (nChosen == nRunning) return TRUE;
  if (!m_bOtherCameraRun) {
    GetSettingsPolicy().pfnGetDeviceResolution(&m_strKeptResolution);
    GetDeviceStillResolution(&m_strKeptStillResolution);
    m_bOtherCameraRun = TRUE;
  }
  if (m_pEventSink) m_pEventSink->OnPageEvent(this, kPageEventCameraLeaving);
  if (FAILED(__RunCamera(nChosen))) {
    // The switch is left to OK, whose restart tells what fails; the camera that ran runs again.
    if (nRunning >= 0) __RunCamera(nRunning);
    if (m_pEventSink) m_pEventSink->OnPageEvent(this, kPageEventCameraRun);
    return FALSE;
  }
  if (m_pSizeCombo) m_pSizeCombo->EnableWindow(TRUE);
  if (m_pEventSink) m_pEventSink->OnPageEvent(this, kPageEventCameraRun);
  return TRUE;
}

HRESULT CSettingPageCapture::__RunCamera(int nIndex) {
  txapp::CFxRecWrapper* pWrapper = m_pStandAloneHandler->GetFxRecWrapper();
  CVideoSizeHandler& sizes = m_pStandAloneHandler->GetSizeHandler();
  pWrapper->StopPreview();
  pWrapper->SetVideoFormatIndex(-1);
  HRESULT hr = pWrapper->SelectAndEnumVideoDevice(nIndex);
  sizes.Clear();
  if (SUCCEEDED(hr)) {
    sizes.EnumSizes();
    sizes.ApplySavedSize();
  }
  __FillSizeCombo();
  if (SUCCEEDED(hr)) hr = pWrapper->StartPreview(0, sizes.IsStillMode());
  // A camera that does not start gives way to another, which the client picks itself.
  if (SUCCEEDED(hr) && pWrapper->GetCurrentDeviceIndex() != nIndex) hr = E_FAIL;
  DumpMsgW(u"CSettingPageCapture: camera %d runs: %x\n", nIndex, static_cast<unsigned>(hr));
  return hr;
}

void CSettingPageCapture::RestoreCamera() {
  if (!m_bOtherCameraRun || !m_pStandAloneHandler) return;
  m_bOtherCameraRun = FALSE;
  GetSettingsPolicy().pfnSetDeviceResolution(m_strKeptResolution);
  SetDeviceStillResolution(m_strKeptStillResolution);
  const int nSaved = m_pStandAloneHandler->FindSavedDevice();
  txapp::CFxRecWrapper* pWrapper = m_pStandAloneHandler->GetFxRecWrapper();
  if (nSaved < 0 || !pWrapper || nSaved == pWrapper->GetCurrentDeviceIndex()) return;
  // Started here, the preview leaves the frame nothing to restart.
  if (SUCCEEDED(__RunCamera(nSaved))) m_pStandAloneHandler->GetSizeHandler().ClearFormatChanged();
}

void CSettingPageCapture::__FillSizeCombo() {
  if (!m_pSizeCombo || !m_pStandAloneHandler) return;
  m_pSizeCombo->ResetContent();
  if (m_pStandAloneHandler->GetSizeHandler().InitComboBox(m_pSizeCombo) || m_pSizeCombo->GetCurSel() >= 0) {
    CString strItem;
    m_pSizeCombo->GetLBText(m_pSizeCombo->GetCurSel(), strItem);
    if (m_pSizeText) m_pSizeText->SetWindowText(strItem);
  }
}

void CSettingPageCapture::OnAudioCheck() { __SyncAudioControls(); }

void CSettingPageCapture::OnCountDownCheck() { m_bCountDown = !m_bCountDown; }

void CSettingPageCapture::OnTenMinutesCheck() {
  m_bTenMinutes = m_pTenMinutesCheck && m_pTenMinutesCheck->GetCheck() == BST_CHECKED;
}

BOOL CSettingPageCapture::OnCopyData(CWnd*, COPYDATASTRUCT* pData) {
  // The filter's answer to request 2: the camera's picture size.
  if (pData && pData->dwData == COPYDATA_IM_RESOLUTION && pData->lpData && pData->cbData >= 2 * sizeof(INT)) {
    const auto* pSize = static_cast<const INT*>(pData->lpData);
    CString strText;
    strText.Format(u"%d x %d", pSize[0], pSize[1]);
    DumpMsgW(u"IM:Resolution<%s>\n", strText.GetString());
    if (m_pSizeCombo) {
      m_pSizeCombo->InsertString(0, strText);
      m_pSizeCombo->SetCurSel(0);
    }
    if (m_pSizeText) m_pSizeText->SetWindowText(strText);
  }
  return static_cast<BOOL>(Default());
}

void CSettingPageCapture::__SyncAudioControls() {
  if (!m_pAudioCheck || !m_pAudioCombo) return;
  if (m_pAudioCheck->GetCheck() != BST_CHECKED) {
    m_pAudioCombo->EnableWindow(FALSE);
    return;
  }
  const int nCurrent = m_pStandAloneHandler ? m_pStandAloneHandler->GetCurrentAudioDevice() : -1;
  m_pAudioCombo->SetCurSel(nCurrent < 0 ? 0 : nCurrent);
  m_pAudioCombo->EnableWindow(TRUE);
}

BOOL CSettingPageCapture::__SyncAudioCombo() {
  const BOOL bChecked = m_pAudioCheck && m_pAudioCheck->GetCheck() == BST_CHECKED;
  if (m_pAudioCombo) m_pAudioCombo->EnableWindow(bChecked);
  return bChecked;
}

void CSettingPageCapture::__FillDeviceCombo() {
  if (!m_pDeviceCombo || !m_pCurrentHandler) return;
  m_pDeviceCombo->ResetContent();
  const int nCount = static_cast<int>(m_pCurrentHandler->GetDeviceNames().size());
  for (int i = 0; i < nCount; ++i) m_pDeviceCombo->AddString(m_pCurrentHandler->GetDisplayName(i));
  if (nCount > 0) m_pDeviceCombo->SetCurSel(m_pCurrentHandler->FindShownDevice());
}

void CSettingPageCapture::__FillAudioCombo() {
  if (!m_pAudioCombo) return;
  m_pAudioCombo->ResetContent();
  if (!m_pCurrentHandler || m_pCurrentHandler->IsIMMode() || !m_pStandAloneHandler) {
    m_pAudioCombo->EnableWindow(FALSE);
    return;
  }
  for (const CString& strName : m_pStandAloneHandler->GetAudioDeviceNames()) m_pAudioCombo->AddString(strName);
}

void CSettingPageCapture::__ApplyLayout(int nKind) {
  const BOOL bLarge = nKind == 1;
  auto* pSmallQuality = dynamic_cast<CGComboBox*>(GetDlgItem(IDC_COMBO_CAPTURE_QUALITY));
  auto* pLargeQuality = dynamic_cast<CGComboBox*>(GetDlgItem(IDC_COMBO_CAPTURE_QUALITY_LARGE));
  auto* pSmallAudio = dynamic_cast<CGComboBox*>(GetDlgItem(IDC_COMBO_AUDIO_DEVICE));
  auto* pLargeAudio = dynamic_cast<CGComboBox*>(GetDlgItem(IDC_COMBO_AUDIO_DEVICE_LARGE));
  m_pQualityCombo = bLarge ? pLargeQuality : pSmallQuality;
  m_pAudioCombo = bLarge ? pLargeAudio : pSmallAudio;
  if (CWnd* pOther = bLarge ? pSmallQuality : pLargeQuality) pOther->ShowWindow(SW_HIDE);
  if (CWnd* pOther = bLarge ? pSmallAudio : pLargeAudio) pOther->ShowWindow(SW_HIDE);
  if (m_pAudioCombo) {
    m_pAudioCombo->SetMultiLine(1, 1, 1);
    m_pAudioCombo->SetTextDeflateRect(0, 0, bLarge ? 33 : 24, 0);
  }
  for (UINT nId : {IDC_CHECKBOX_COUNT_DOWN, IDC_SETTING_CHECKBOX_LAUNCH_MIRROR_AT_STARTUP,
                   IDC_CHECKBOX_SETTING_CAPTURE_WITH_AUDIO, IDC_SETTING_CHECKBOX_RECORD10MINS}) {
    FitControlImage(this, nId, u"IDP_COMMON_CHECKBOX_SMALL", u"IDR_CHECKBOX_COUNT_DOWN_SMALL", nKind);
  }
  ApplyPageLayout(this, nKind, &m_rcBackground);
}

BOOL CSettingPageCapture::OnInitDialog() {
  CGBasePropertyPage::OnInitDialog();
  m_bOtherCameraRun = FALSE;
  m_pDeviceCombo = dynamic_cast<CGComboBox*>(GetDlgItem(IDC_COMBO_CAPTURE_DEVICE));
  m_pSizeCombo = dynamic_cast<CGComboBox*>(GetDlgItem(IDC_COMBO_VIDEO_SIZE));
  m_pSizeText = GetDlgItem(IDS_SETTING_STATIC_VIDEO_SIZE_VALUE);
  m_pBrowseButton = dynamic_cast<CGButton*>(GetDlgItem(IDC_BUTTON_BROWSE_FOLDER));
  m_pFolderEdit = GetDlgItem(IDC_EDIT_CAPTURE_FOLDER);
  m_pAudioCheck = dynamic_cast<CGButton*>(GetDlgItem(IDC_CHECKBOX_SETTING_CAPTURE_WITH_AUDIO));
  m_pLoadCheck = dynamic_cast<CGButton*>(GetDlgItem(IDC_CHECKBOX_LOAD_AFTER_LAUNCH));
  m_pMirrorCheck = dynamic_cast<CGButton*>(GetDlgItem(IDC_SETTING_CHECKBOX_LAUNCH_MIRROR_AT_STARTUP));
  m_pTenMinutesCheck = dynamic_cast<CGButton*>(GetDlgItem(IDC_SETTING_CHECKBOX_RECORD10MINS));

  SetStaticTexts(this, {IDS_SETTING_STATIC_GENERAL, IDS_SETTING_STATIC_CAPTURE_DEVICE, IDS_SETTING_STATIC_CAPTURE_FOLDER,
                       IDS_SETTING_STATIC_VIDEO, IDS_SETTING_STATIC_VIDEO_SIZE, IDS_SETTING_STATIC_CAPTURE_QUALITY,
                       IDS_SETTING_STATIC_AUDIO, IDS_SETTING_STATIC_CAPTURE_WITH_AUDIO, IDS_SETTING_LOAD_AFTER_LAUNCH,
                       IDS_SETTING_MIRRIR_LAUNCH_MIRROR_AT_STARTUP});
  SetControlFonts(
      this, GetBrandFont2(),
      {IDS_SETTING_STATIC_GENERAL, IDS_SETTING_STATIC_CAPTURE_DEVICE, IDS_SETTING_STATIC_CAPTURE_DEVICE_MANE,
       IDS_SETTING_STATIC_CAPTURE_FOLDER, IDS_SETTING_STATIC_CAPTURE_FOLDER_PATH, IDS_SETTING_STATIC_VIDEO,
       IDS_SETTING_STATIC_VIDEO_SIZE, IDS_SETTING_STATIC_VIDEO_SIZE_VALUE, IDS_SETTING_STATIC_CAPTURE_QUALITY,
       IDS_SETTING_STATIC_AUDIO, IDS_SETTING_STATIC_CAPTURE_WITH_AUDIO, IDS_SETTING_LOAD_AFTER_LAUNCH,
       IDS_SETTING_MIRRIR_LAUNCH_MIRROR_AT_STARTUP, IDS_STATIC_COUNT_DOWN, IDS_SETTING_STATIC_RECORD10MINS});

  // Camera.
  __FillDeviceCombo();
  if (CWnd* pName = GetDlgItem(IDS_SETTING_STATIC_CAPTURE_DEVICE_MANE); pName && m_pCurrentHandler) {
    pName->SetWindowText(m_pCurrentHandler->GetDisplayName(m_pCurrentHandler->FindShownDevice()));
  }

  // Folder.
  CString strFolder;
  GetSettingsPolicy().pfnGetWorkFolder(&strFolder);
  if (m_pFolderEdit) m_pFolderEdit->SetWindowText(strFolder);
  if (CWnd* pPath = GetDlgItem(IDS_SETTING_STATIC_CAPTURE_FOLDER_PATH)) pPath->SetWindowText(strFolder);

  // Check boxes.
  if (m_pLoadCheck) m_pLoadCheck->SetCheck(IsLoadAfterLaunch() ? BST_CHECKED : BST_UNCHECKED);
  if (m_pMirrorCheck) m_pMirrorCheck->SetCheck(__IsMirrorStartShown() ? BST_CHECKED : BST_UNCHECKED);
  if (GetMirrorProgramPath().IsEmpty()) {
    if (m_pMirrorCheck) m_pMirrorCheck->ShowWindow(SW_HIDE);
    if (CWnd* pLabel = GetDlgItem(IDS_SETTING_MIRRIR_LAUNCH_MIRROR_AT_STARTUP)) pLabel->ShowWindow(SW_HIDE);
  }
  if (CWnd* pLabel = GetDlgItem(IDS_STATIC_COUNT_DOWN)) pLabel->SetWindowText(LoadText(IDS_STATIC_COUNT_DOWN));
  ::GetCountDownEnable(&m_bCountDown);
  if (auto* pCheck = dynamic_cast<CGButton*>(GetDlgItem(IDC_CHECKBOX_COUNT_DOWN))) {
    pCheck->SetCheck(m_bCountDown ? BST_CHECKED : BST_UNCHECKED);
  }
  DWORD dwTenMinutes = 1;
  GetRegSettingDWORD(&dwTenMinutes, u"RecordTo10Mins", 1);
  m_bTenMinutes = dwTenMinutes != 0;
  if (m_pTenMinutesCheck) m_pTenMinutesCheck->SetCheck(m_bTenMinutes ? BST_CHECKED : BST_UNCHECKED);
  if (CWnd* pLabel = GetDlgItem(IDS_SETTING_STATIC_RECORD10MINS)) {
    pLabel->SetWindowText(LoadText(IDS_SETTING_STATIC_RECORD10MINS));
  }

  // Size.
  if (m_pSizeCombo) m_pSizeCombo->ResetContent();
  if (HasCaptureDevice() && m_pSizeCombo) {
    if (m_pCurrentHandler->IsIMMode()) {
      HWND hPage = GetSafeHwnd();
      if (m_pIMHandler && m_pIMHandler->GetVideoEffect()) m_pIMHandler->GetVideoEffect()->Request(VER_GET_RESOLUTION, &hPage);
      m_pSizeCombo->EnableWindow(FALSE);
    } else {
      __FillSizeCombo();
    }
  }

  LockWindowUpdate();
  __ApplyLayout(IsHighResolutionScreen() ? 1 : 0);
  UnlockWindowUpdate();

  const BOOL bIM = m_pCurrentHandler && m_pCurrentHandler->IsIMMode();
  if (m_pQualityCombo) {
    m_pQualityCombo->EnableToolTips(FALSE);
    m_pQualityCombo->SetFont(GetBrandFont2());
    m_pQualityCombo->EnableWindow(!bIM);
    m_pQualityCombo->ResetContent();
    for (UINT nText : kQualityTexts) m_pQualityCombo->AddString(LoadText(nText));
    m_pQualityCombo->SetCurSel(static_cast<int>(GetCaptureQuality()));
  }
  if (m_pAudioCombo) {
    m_pAudioCombo->EnableToolTips(FALSE);
    m_pAudioCombo->SetFont(GetBrandFont1());
    __FillAudioCombo();
  }
  if (m_pAudioCheck) {
    if (bIM) {
      m_pAudioCheck->EnableWindow(FALSE);
    } else {
      BOOL bWithAudio = FALSE;
      GetCaptureWithAudio(&bWithAudio);
      const BOOL bHasMicrophone = m_pStandAloneHandler && !m_pStandAloneHandler->GetAudioDeviceNames().empty();
      m_pAudioCheck->SetCheck(bHasMicrophone && bWithAudio ? BST_CHECKED : BST_UNCHECKED);
      __SyncAudioControls();
    }
  }

  return TRUE;
}

void CSettingPageCapture::__ClearControls() {
  m_pDeviceCombo = m_pQualityCombo = m_pSizeCombo = m_pAudioCombo = nullptr;
  m_pSizeText = m_pFolderEdit = nullptr;
  m_pBrowseButton = m_pAudioCheck = m_pLoadCheck = m_pMirrorCheck = m_pTenMinutesCheck = nullptr;
}

void CSettingPageCapture::OnDestroy() {
  __ClearControls();
  CGBasePropertyPage::OnDestroy();
}

BOOL CSettingPageCapture::__ValidateFolder(const CString& strFolder) {
  if (!PathIsDirectoryW(strFolder)) {
    ShowSettingMessage(FormatSettingText(kFolderMissing, strFolder), MB_OK);
    return FALSE;
  }
  return m_pCurrentHandler ? m_pCurrentHandler->CheckFolderWritable(strFolder, TRUE) : IsFolderWritable(strFolder);
}

BOOL CSettingPageCapture::OnApply() {
  if (!GetSafeHwnd() || !m_pCurrentHandler) return TRUE;
  const CString strFolder = GetFolderEditText();
  if (!__ValidateFolder(strFolder)) {
    CString strStored;
    GetSettingsPolicy().pfnGetWorkFolder(&strStored);
    if (__ValidateFolder(strStored) && m_pFolderEdit) m_pFolderEdit->SetWindowText(strStored);
    if (m_pBrowseButton) m_pBrowseButton->SetFocus();
    return FALSE;
  }
  m_pCurrentHandler->SetReloadFlag(FALSE);
  const int nSaved = m_pCurrentHandler->FindSavedDevice();
  const int nChosen = m_pDeviceCombo ? m_pDeviceCombo->GetCurSel() : -1;
  if (m_pCurrentHandler->IsIMMode()) {
    // The filter is asked only for a camera other than the one it runs.
    if (nChosen != m_pCurrentHandler->FindShownDevice() && nChosen >= 0) {
      m_pIMHandler->RequestDevice(nChosen);
      m_pIMHandler->SetPendingDeviceIndex(nChosen);
    }
    if (nChosen >= 0) GetSettingsPolicy().pfnSetCaptureDevice(m_pCurrentHandler->GetDeviceName(nChosen));
  } else {
    txapp::CFxRecWrapper* pWrapper = m_pStandAloneHandler->GetFxRecWrapper();
    if (m_pQualityCombo && m_pQualityCombo->GetCurSel() >= 0) {
      SetCaptureQuality(static_cast<DWORD>(m_pQualityCombo->GetCurSel()));
    }
    if (nChosen != -1) {
      // The camera chosen in the sheet runs already: its size is the one chosen for it.
      const BOOL bRunning = m_bOtherCameraRun && pWrapper && nChosen == pWrapper->GetCurrentDeviceIndex();
      if (nChosen == nSaved || bRunning) m_pStandAloneHandler->GetSizeHandler().ApplyComboSelection(m_pSizeCombo);
      m_bOtherCameraRun = FALSE;
      if (nChosen != nSaved && pWrapper) {
        pWrapper->StopPreview();
        pWrapper->SetVideoFormatIndex(-1);
        m_pStandAloneHandler->SetPendingDeviceIndex(nChosen);
        m_pStandAloneHandler->GetSizeHandler().Clear();
      }
      GetSettingsPolicy().pfnSetCaptureDevice(m_pCurrentHandler->GetDeviceName(nChosen));
    }
    const BOOL bWithAudio = __SyncAudioCombo();
    const auto& microphones = m_pStandAloneHandler->GetAudioDeviceNames();
    // Without a microphone the box is off only because there is none: the choice is kept.
    if (!microphones.empty()) SetCaptureWithAudio(bWithAudio);
    const int nMicrophone = m_pAudioCombo ? m_pAudioCombo->GetCurSel() : -1;
    if (bWithAudio && !microphones.empty()) {
      if (nMicrophone >= 0 && nMicrophone < static_cast<int>(microphones.size())) {
        SetAudioDevice(microphones[static_cast<size_t>(nMicrophone)]);
      }
    } else {
      SetAudioDevice(CString());
    }
    const int nEngineAudio = m_pStandAloneHandler->GetCurrentAudioDevice();
    const int nWanted = m_pStandAloneHandler->FindSavedAudioDevice();
    if (nWanted != nEngineAudio && pWrapper) {
      pWrapper->SetAudioDeviceIndex(nWanted);
      m_pStandAloneHandler->SetAudioChanged(TRUE);
    }
  }
  SetCountDownEnable(m_bCountDown);
  SetRegSettingDWORD(m_bTenMinutes ? 1 : 0, u"RecordTo10Mins");
  __ApplyMirrorStartup();
  const BOOL bLoad = m_pLoadCheck && m_pLoadCheck->GetCheck() == BST_CHECKED;
  if (bLoad != IsLoadAfterLaunch()) m_pCurrentHandler->SetReloadFlag(TRUE);
  SetLoadAfterLaunch(bLoad);
  CString strStored;
  GetSettingsPolicy().pfnGetWorkFolder(&strStored);
  if (strFolder != strStored) m_pCurrentHandler->SetReloadFlag(TRUE);
  GetSettingsPolicy().pfnSetWorkFolder(strFolder);
  return TRUE;
}

BOOL CSettingPageCapture::__IsMirrorStartShown() {
  BOOL bLaunch = TRUE;
  GetRegSettingBool(&bLaunch, u"LaunchMirrorAtStartup", TRUE);
  // A hidden box keeps the stored state. A shown one says whether the mirror starts with the
  // desktop, which takes the setting and the desktop's entry both: on a first start the setting
  // says yes while no entry exists yet.
  if (GetMirrorProgramPath().IsEmpty()) return bLaunch;
  return bLaunch && IsMirrorStartWithDesktop();
}

void CSettingPageCapture::__ApplyMirrorStartup() {
  const BOOL bShown = __IsMirrorStartShown();
  const BOOL bLaunch = m_pMirrorCheck && m_pMirrorCheck->GetCheck() == BST_CHECKED;
  SetRegSettingBool(bLaunch, u"LaunchMirrorAtStartup");
  // The desktop's entry follows a change the user made where the box shows: an untouched box
  // does not write an entry the user never asked for.
  if (!m_pMirrorCheck || GetMirrorProgramPath().IsEmpty() || bLaunch == bShown) return;
  if (FAILED(SetMirrorStartWithDesktop(bLaunch))) ShowSettingMessage(LoadText(kMirrorStartupFailed), MB_OK | MB_ICONWARNING);
}
