/*
 * Builds the four settings pages once and lets the frame query them whether or not the sheet has a
 * window. When the window opens, OnInitDialog looks up the buttons, carries out any enabling state
 * stored while it was closed, and picks the small or large layout. OK applies the pages one after
 * another and Cancel has them restore; both then close through the base class. OnDestroy drops the
 * button pointers and tells the owner, while the pages stay until the destructor.
 */
#include "Program/CSettingSheetDlg.h"

#include "Program/CFxRecWrapper.h"
#include "Program/CMainFrame.h"
#include "Program/Common/RegSetting.h"
#include "Program/Component/CSkinRegion.h"
#include "Program/Definition/BrandFont.h"
#include "Program/Definition/Definition.h"
#include "Program/Resource.h"
#include "Program/Setting/CSettingPageAbout.h"
#include "Program/Setting/CSettingPageCapture.h"
#include "Program/Setting/CSettingPageEnhance.h"
#include "Program/Setting/CSettingPageSnapshot.h"
#include "Program/Setting/Functions/CCaptureDeviceHandler.h"
#include "Program/Setting/Functions/CStandAloneCaptureHandler.h"
#include "Program/Setting/Functions/SettingMessage.h"
#include "Program/Setting/Functions/VideoSizeHandler.h"
#include "Program/Setting/SettingPageLayout.h"
#include "outside/CtrlFactory/CGButton.h"

namespace {

constexpr UINT WM_SETTING_SHEET_CLOSED = 0xC4C;
constexpr UINT kQvgaPixels = 76799;
constexpr int kPageTopLarge = 126;
constexpr int kPageTopSmall = 112;

// The sheet's two shapes, made once from the background pictures and let go with the sheet.
CSkinRegion* g_pRegions[2] = {nullptr, nullptr};

// nKind indexes the two-element array unchecked, so it must be 0 or 1, as __ApplyLayout ensures.
// The picture is loaded at the first request of a kind; later requests ignore pLayout.
CSkinRegion& __GetRegion(CUILayoutMgr* pLayout, int nKind) {
  if (!g_pRegions[nKind]) {
    g_pRegions[nKind] = new CSkinRegion;
    g_pRegions[nKind]->LoadFromTag(pLayout, nKind == 1 ? u"IDP_LARGE_BACKGROUND" : u"IDP_SMALL_BACKGROUND");
  }
  return *g_pRegions[nKind];
}

void __ReleaseRegions() {
  // The loop takes the pointers by reference, so the array itself is nulled and a later sheet
  // loads its shapes afresh.
  for (CSkinRegion*& pRegion : g_pRegions) {
    if (pRegion) pRegion->Delete();
    delete pRegion;
    pRegion = nullptr;
  }
}

}  // namespace

BEGIN_MESSAGE_MAP(CSettingSheetDlg, CGBasePropertySheet)
ON_WM_PAINT()
ON_WM_DESTROY()
ON_WM_NCHITTEST()
ON_BN_CLICKED(IDC_BUTTON_OK_SETTINGDLG, OnOKButton)
ON_BN_CLICKED(IDC_BUTTON_CANCEL_SETTINGDLG, OnCancelButton)
ON_BN_CLICKED(IDC_SETTING_TAB_CAPTURE, OnCaptureTab)
ON_BN_CLICKED(IDC_SETTING_TAB_ENHANCE, OnEnhanceTab)
ON_BN_CLICKED(IDC_SETTING_TAB_SNAPSHOT, OnSnapshotTab)
ON_BN_CLICKED(IDC_SETTING_TAB_ABOUT, OnAboutTab)
END_MESSAGE_MAP()

CSettingSheetDlg::CSettingSheetDlg(CUILayoutMgr* pLayoutHolder, CWnd* pOwner, int nStartPage)
    : CGBasePropertySheet(pOwner, kTemplateId, pLayoutHolder, u"skin_SettingDlg.xml", nStartPage, 0,
                          IsHighResolutionScreen() ? kPageTopLarge : kPageTopSmall, FALSE, nullptr),
      m_pLayoutHolder(pLayoutHolder) {
  // The pages are made with the object, not with the window, because the forwarders use them
  // without a null check. The destructor deletes them.
  m_pCapturePage = new CSettingPageCapture(pLayoutHolder, this);
  AddPage(m_pCapturePage, IDC_SETTING_TAB_CAPTURE);
  m_pEnhancePage = new CSettingPageEnhance(pLayoutHolder, this);
  AddPage(m_pEnhancePage, IDC_SETTING_TAB_ENHANCE);
  m_pSnapshotPage = new CSettingPageSnapshot(pLayoutHolder, this);
  AddPage(m_pSnapshotPage, IDC_SETTING_TAB_SNAPSHOT);
  m_pAboutPage = new CSettingPageAbout(pLayoutHolder, this);
  AddPage(m_pAboutPage, IDC_SETTING_TAB_ABOUT);
  // While the sheet is shown its pages' messages belong to it, so that the desktop keeps them
  // above it (the frame's overlay is already up); otherwise they run under the frame's overlay.
  if (auto* pFrame = dynamic_cast<CMainFrame*>(pOwner)) {
    // The handler keeps this and the frame's pointer, which is why the destructor takes it out
    // again. The window handle is tested first, since the sheet has none while it is closed.
    SetSettingMessageHandler([this, pFrame](const CString& strText, UINT nType) {
      if (GetSafeHwnd() && IsWindowVisible()) return MessageBoxW(GetSafeHwnd(), strText, GetAppTitle(), nType);
      return pFrame->MessageBoxText(strText, nType, 0);
    });
  }
}

CSettingSheetDlg::~CSettingSheetDlg() {
  // The window is destroyed in this body, while the object is still a CSettingSheetDlg: its
  // message map still applies, so OnDestroy runs and the owner is told. The pages must still exist
  // at that point and are deleted last.
  if (m_hWnd) DestroyWindow();
  SetSettingMessageHandler(nullptr);
  __ReleaseRegions();
  delete m_pAboutPage;
  delete m_pSnapshotPage;
  delete m_pEnhancePage;
  delete m_pCapturePage;
}

// ---- Forwarders ----

void CSettingSheetDlg::RefreshIMDeviceList(CVideoEffect* pVideoEffect, BOOL bSaveCurrent) {
  m_pCapturePage->UseIMHandler(pVideoEffect, bSaveCurrent);
  m_pEnhancePage->UseIMHandler(pVideoEffect);
}

DWORD CSettingSheetDlg::GetCaptureQuality() const { return m_pCapturePage->GetCaptureQuality(); }

BOOL CSettingSheetDlg::IsLoadAfterLaunch() const { return m_pCapturePage->IsLoadAfterLaunch(); }

BOOL CSettingSheetDlg::GetReloadFilesFlag() const {
  // The flag lives in the capture page's current handler, not in the sheet, so it reads FALSE
  // while there is none.
  CCaptureDeviceHandler* pHandler = m_pCapturePage->GetCurrentHandler();
  return pHandler && pHandler->GetReloadFlag();
}

void CSettingSheetDlg::ClearReloadFilesFlag() {
  if (CCaptureDeviceHandler* pHandler = m_pCapturePage->GetCurrentHandler()) pHandler->SetReloadFlag(FALSE);
}

BOOL CSettingSheetDlg::IsLargerThanQVGA() const {
  UINT nWidth = 0;
  UINT nHeight = 0;
  GetCurrentSize(&nWidth, &nHeight);
  // The comparison is strict against 76799: 320 by 240 gives 76800 and counts as larger, 320 by
  // 239 gives 76480 and does not.
  return nWidth * nHeight > kQvgaPixels;
}

float CSettingSheetDlg::GetPreviewScale() const {
  UINT nWidth = 0;
  UINT nHeight = 0;
  GetCurrentSize(&nWidth, &nHeight);
  // The factor is 1/320, so a width of 320 gives 1.0 and 640 gives 2.0. The height plays no part.
  return static_cast<float>(nWidth) * 0.003125f;
}

DWORD CSettingSheetDlg::GetBurstCount() const { return CSettingPageSnapshot::GetBurstCount(); }

int CSettingSheetDlg::GetBurstIntervalMs() const { return CSettingPageSnapshot::GetBurstIntervalMs(); }

BOOL CSettingSheetDlg::GetCountDownEnable() const {
  // FALSE stands if the free function leaves its argument alone. The leading :: is needed because
  // this method hides that function's name.
  BOOL bEnable = FALSE;
  ::GetCountDownEnable(&bEnable);
  return bEnable;
}

// Null until OnInitDialog has found the button, and again after OnDestroy.
CWnd* CSettingSheetDlg::GetEnhanceTabWindow() const { return m_pEnhanceTab; }

void CSettingSheetDlg::__EnableWindows(BOOL bEnable) {
  for (CWnd* pPage : {static_cast<CWnd*>(m_pCapturePage), static_cast<CWnd*>(m_pEnhancePage),
                      static_cast<CWnd*>(m_pSnapshotPage), static_cast<CWnd*>(m_pAboutPage)}) {
    // A page may have no window, and the button pointers are null while the sheet is closed, so
    // both loops test before they touch anything.
    if (pPage->GetSafeHwnd()) pPage->EnableWindow(bEnable);
  }
  for (CGButton* pButton : {m_pOKButton, m_pCancelButton, m_pCaptureTab, m_pEnhanceTab, m_pSnapshotTab, m_pAboutTab}) {
    if (pButton && pButton->GetSafeHwnd()) pButton->EnableWindow(bEnable);
  }
}

void CSettingSheetDlg::EnableAllControls() {
  __EnableWindows(TRUE);
  // A null OK button is the sign that the sheet is not open. The wish is then stored for the next
  // OnInitDialog; on an open sheet only the live controls change.
  if (!m_pOKButton) m_nControlState = kAllEnabled;
}

void CSettingSheetDlg::DisableAllControls() {
  __EnableWindows(FALSE);
  // Called while the sheet is closed, this stores kAllDisabled, and the next OnInitDialog then
  // runs __EnableWindows(FALSE) on the new controls.
  if (!m_pOKButton) m_nControlState = kAllDisabled;
}

void CSettingSheetDlg::ForwardPreviewFrame(const BYTE* pPixels) {
  // Frames are dropped unless the enhance page is on screen, so a closed sheet or another tab
  // costs nothing more than this test.
  if (m_pEnhancePage->GetSafeHwnd() && m_pEnhancePage->IsWindowVisible()) m_pEnhancePage->SetPreviewFrame(pPixels);
}

// ---- The sheet window ----

void CSettingSheetDlg::__ApplyLayout(int nKind) {
  // Kind 0 is the small layout and 1 the large one. m_nLayoutKind starts at 2, which neither test
  // accepts, so the window gets no shape before a kind has been chosen.
  if (nKind == 0 || nKind == 1) {
    m_nViewState = nKind;
    m_nLayoutKind = nKind;
    if (m_pUILayoutMgr) {
      m_rcBackground = m_pUILayoutMgr->GetRectTag(nKind == 1 ? u"IDR_LARGE_BACKGROUND" : u"IDR_SMALL_BACKGROUND");
      // The layout's view follows the state it last painted: the new one is chosen before the move.
      m_pUILayoutMgr->SDPaintView(nullptr, nullptr, nKind, nullptr, nullptr, 0);
    }
    // The faces of the layout's size; the snapshot tab shares the enhance tab's, and Cancel OK's.
    FitControlImage(this, IDC_SETTING_TAB_CAPTURE, u"IDP_TAB_CAPTURE_SMALL", u"IDR_TAB_CAPTURE_SMALL", nKind);
    FitControlImage(this, IDC_SETTING_TAB_ENHANCE, u"IDP_TAB_ENHANCE_SMALL", u"IDR_TAB_ENHANCE_SMALL", nKind);
    FitControlImage(this, IDC_SETTING_TAB_SNAPSHOT, u"IDP_TAB_ENHANCE_SMALL", u"IDR_TAB_ENHANCE_SMALL",
                    nKind);
    FitControlImage(this, IDC_SETTING_TAB_ABOUT, u"IDP_TAB_ABOUT_SMALL", u"IDR_TAB_ABOUT_SMALL", nKind);
    FitControlImage(this, IDC_BUTTON_OK_SETTINGDLG, u"IDP_BTN_BG_SMALL", u"IDR_BTN_OK_SMALL", nKind);
    FitControlImage(this, IDC_BUTTON_CANCEL_SETTINGDLG, u"IDP_BTN_BG_SMALL", u"IDR_BTN_OK_SMALL", nKind);
  }
  RefreshLayout(nullptr, nullptr, nullptr, nullptr);
  CRect rcClient;
  GetClientRect(&rcClient);
  MoveControls(rcClient);
  // The window's shape follows its background picture.
  if (m_nLayoutKind == 0 || m_nLayoutKind == 1) {
    // Windows takes ownership of a region that SetWindowRgn accepts, so it gets a copy; the cached
    // shape stays usable the next time the sheet opens.
    if (HRGN hRegion = __GetRegion(m_pUILayoutMgr, m_nLayoutKind).CopyRegion()) SetWindowRgn(hRegion, TRUE);
  }
}

BOOL CSettingSheetDlg::OnInitDialog() {
  CGBasePropertySheet::OnInitDialog();
  // A missing control, or one that is not a CGButton, gives null here, and the later loops skip
  // it.
  m_pOKButton = dynamic_cast<CGButton*>(GetDlgItem(IDC_BUTTON_OK_SETTINGDLG));
  m_pCancelButton = dynamic_cast<CGButton*>(GetDlgItem(IDC_BUTTON_CANCEL_SETTINGDLG));
  m_pCaptureTab = dynamic_cast<CGButton*>(GetDlgItem(IDC_SETTING_TAB_CAPTURE));
  m_pEnhanceTab = dynamic_cast<CGButton*>(GetDlgItem(IDC_SETTING_TAB_ENHANCE));
  m_pSnapshotTab = dynamic_cast<CGButton*>(GetDlgItem(IDC_SETTING_TAB_SNAPSHOT));
  m_pAboutTab = dynamic_cast<CGButton*>(GetDlgItem(IDC_SETTING_TAB_ABOUT));
  for (CGButton* pButton : {m_pOKButton, m_pCancelButton, m_pCaptureTab, m_pEnhanceTab, m_pSnapshotTab, m_pAboutTab}) {
    if (pButton) pButton->SetTooltip(u"");
  }
  SetControlFonts(this, GetBrandFont1(), {IDC_BUTTON_OK_SETTINGDLG, IDC_BUTTON_CANCEL_SETTINGDLG});
  SetControlFonts(this, GetBrandFont3(),
                  {IDC_SETTING_TAB_CAPTURE, IDC_SETTING_TAB_ENHANCE, IDC_SETTING_TAB_SNAPSHOT,
                   IDC_SETTING_TAB_ABOUT, IDS_SETTING_CAPTION});
  if (!m_pCapturePage->HasCaptureDevice()) EnableDeviceControls(FALSE);
  // What was asked for while there was no window is done now that the controls exist.
  if (m_nControlState == kEnhanceDisabled) {
    EnableDeviceControls(FALSE);
  } else if (m_nControlState == kAllDisabled) {
    __EnableWindows(FALSE);
  }
  // Drawing is held back while the layout is applied and the sheet is centred, so that no
  // half-moved controls show. Windows can lock only one window at a time, so the unlock below must
  // be reached.
  LockWindowUpdate();
  __ApplyLayout(IsHighResolutionScreen() ? 1 : 0);
  // Null is passed when the sheet is its own owner, since it cannot be centred on itself.
  CenterOnOwner(m_pOwnerWnd != this ? m_pOwnerWnd : nullptr);
  UnlockWindowUpdate();
  return TRUE;
}

void CSettingSheetDlg::OnOK() {
  // Enter inside a page comes here too: only the OK button closes the sheet.
}

void CSettingSheetDlg::OnCancel() {
  // Escape inside a page: only the Cancel button closes the sheet.
}

void CSettingSheetDlg::OnOKButton() {
  // The first page that refuses keeps the sheet open and stops the chain. If the enhance page
  // refuses, the capture page has already applied its settings and the snapshot page is not asked.
  if (!m_pCapturePage->OnApply()) return;
  if (!m_pEnhancePage->OnApply()) return;
  if (!m_pSnapshotPage->OnApply()) return;
  m_pEnhancePage->ResizePreview(FALSE, TRUE);
  // Forgets a stored disabled state, so that the next opening does not apply it again.
  m_nControlState = kAllEnabled;
  // The base's version is named because this class's own OnOK is empty and would leave the sheet
  // open.
  CGBasePropertySheet::OnOK();
}

void CSettingSheetDlg::OnCancelButton() {
  // No page is applied on this path; the enhance page and then the capture page restore instead.
  // As with OK, the base's OnCancel must be named, since the override here does nothing.
  m_pEnhancePage->RestoreSettings();
  m_pCapturePage->RestoreCamera();
  m_pEnhancePage->ResizePreview(FALSE, TRUE);
  CGBasePropertySheet::OnCancel();
}

void CSettingSheetDlg::OnPageEvent(void*, int nEvent) {
  // The sender is ignored: the event number alone decides what happens.
  OnCapturePageEvent(nEvent);
}

void CSettingSheetDlg::OnCaptureTab() { SetActivePage(m_pCapturePage); }
void CSettingSheetDlg::OnEnhanceTab() { SetActivePage(m_pEnhancePage); }
void CSettingSheetDlg::OnSnapshotTab() { SetActivePage(m_pSnapshotPage); }
void CSettingSheetDlg::OnAboutTab() { SetActivePage(m_pAboutPage); }

// The whole window is reported as client area, so Windows offers no caption to drag and no border
// to size.
LRESULT CSettingSheetDlg::OnNcHitTest(CPoint) { return HTCLIENT; }

void CSettingSheetDlg::OnPaint() {
  CPaintDC dc(this);
  PaintView(&dc);
}

void CSettingSheetDlg::OnDestroy() {
  // The controls go with the window but this object lives on. Null pointers make EnableAllControls
  // and DisableAllControls store their state from here on, instead of touching dead buttons.
  m_pOKButton = m_pCancelButton = nullptr;
  m_pCaptureTab = m_pEnhanceTab = m_pSnapshotTab = m_pAboutTab = nullptr;
  // SendMessage returns only after the owner has handled the message, so the owner already sees
  // the sheet without its buttons.
  if (CWnd* pOwner = GetOwner()) pOwner->SendMessage(WM_SETTING_SHEET_CLOSED, 0, 0);
  CGBasePropertySheet::OnDestroy();
}
