/*
 * Shows the product's version, serial number and user, and opens two web panes for a banner and a
 * running text. OnInitDialog prepares the window, fills the texts, starts a timer and then lets
 * __OpenPanes take the page addresses from the update checker. The timer polls the panes until one
 * has loaded or the tick limit is passed. Painting, timer and mouse handling share the two
 * addresses and m_bReady to decide which pane is visible.
 */
#include "Program/CAboutDlg.h"

#include <cstdlib>
#include <ctime>

#include "Program/CMainFrame.h"
#include "Program/Common/RegSetting.h"
#include "Program/Component/CSkinRegion.h"
#include "Program/Definition/Definition.h"
#include "Program/Definition/ProductVersion.h"
#include "Program/Helper/CUpdateChecker.h"
#include "Program/Resource.h"
#include "outside/CtrlFactory/CGButton.h"
#include "outside/CtrlFactory/CGStatic.h"
#include "platform/registry/registry.h"
#include "platform/user/icons.h"

namespace {

constexpr UINT kTitleText = 233;
constexpr UINT kCloseText = 134;
constexpr UINT kToolTipText = 214;
constexpr UINT kMarkBitmap = 180;
constexpr UINT kToolId = 1;
constexpr UINT kTimerPeriod = 200;
// The timer gives up on the first tick that finds the count above 50, the 52nd, a little over ten
// seconds after the start.
constexpr int kTickLimit = 50;

// A text value that is there and not empty; a value of another type is no text.
BOOL ReadString(HKEY hRoot, LPCWSTR szKey, LPCWSTR szName, CString* pstrValue) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(hRoot, szKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return FALSE;
  WCHAR szValue[1024] = {};
  // One character is held back from the size, so the zeroed buffer stays terminated even if the
  // stored text has no terminator. A longer value makes the query fail and counts as absent.
  DWORD cbValue = sizeof(szValue) - sizeof(WCHAR);
  DWORD dwType = 0;
  const LSTATUS status =
      RegQueryValueExW(hKey, szName, nullptr, &dwType, reinterpret_cast<LPBYTE>(szValue), &cbValue);
  RegCloseKey(hKey);
  if (status != ERROR_SUCCESS || (dwType != REG_SZ && dwType != REG_EXPAND_SZ) || !szValue[0]) return FALSE;
  *pstrValue = szValue;
  return TRUE;
}

}  // namespace

BEGIN_MESSAGE_MAP(CAboutDlg, CGBaseDialog)
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_RBUTTONUP()
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_BUTTON_ABOUT_CLOSE, OnCloseButton)
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg(CUpdateChecker* pUpdateChecker, CUILayoutMgr* pLayoutManager)
    : CGBaseDialog(nullptr, IDD_ABOUT, pLayoutManager, u"skin_AboutDlg.xml", nullptr),
      m_pUpdateChecker(pUpdateChecker) {}

CAboutDlg::~CAboutDlg() {
  // Done here, while the object is still a CAboutDlg, so that its own OnDestroy still runs.
  if (m_hWnd) DestroyWindow();
}

BOOL CAboutDlg::OnInitDialog() {
  CGBaseDialog::OnInitDialog();
  // The background's rounded corners are keyed out, as every skinned window's outside is.
  CSkinRegion shape;
  shape.LoadFromTag(m_pUILayoutMgr, u"IDP_ABOUT_BACKGROUND");
  // After a successful call the system owns the region, so it is not deleted here.
  if (HRGN hShape = shape.CopyRegion()) SetWindowRgn(hShape, FALSE);
  CString strTitle;
  if (strTitle.LoadString(kTitleText)) SetWindowText(strTitle);
  CenterOnOwner(GetOwner());

  // The cast gives null for a missing control or one of another class, and the styling is then
  // skipped.
  if (auto* pClose = dynamic_cast<CGButton*>(GetDlgItem(IDC_BUTTON_ABOUT_CLOSE))) {
    pClose->SetWindowTextW(kCloseText);
    pClose->SetTextColor(GetDefaultButtonTextColor());
  }
  if (auto* pNotice = dynamic_cast<CGStatic*>(GetDlgItem(IDS_ABOUT_NOTICE))) pNotice->SetTextColor(RGB(255, 255, 255));

  m_bannerPane.Create(m_pUILayoutMgr->GetRectTag(u"IDR_PROMOTE_BANNER"), this, TRUE);
  // Stays hidden until __OpenPanes has an address for it.
  m_bannerPane.ShowWindow(SW_HIDE);
  m_runTextPane.Create(m_pUILayoutMgr->GetRectTag(u"IDR_PROMOTE_RUN_TEXT"), this, TRUE);

  // The tip covers one cell of the mark's four at the title band's mark.
  CRect rcTool(30, 10, 30, 10);
  if (HBITMAP hMark = LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(kMarkBitmap))) {
    BITMAP bm = {};
    GetObjectW(hMark, sizeof bm, &bm);
    // The rectangle starts empty at (30, 10) and grows by the picture's size: a mark 96 wide sets
    // the right edge to 30 + 24 = 54.
    rcTool.right += bm.bmWidth / 4;
    rcTool.bottom += bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
    DeleteObject(hMark);
  }
  if (m_toolTip.Create(this)) {
    m_toolTip.AddTool(this, kToolTipText, &rcTool, kToolId);
    m_toolTip.Activate(TRUE);
  }

  __ShowVersionTexts();

  // Clears an earlier timer before m_nTimerId is overwritten.
  __KillTimer();
  m_nTimerId = SetTimer(kAboutTimerId, kTimerPeriod, nullptr);
  m_nTicks = 0;

  __OpenPanes();
  return TRUE;
}

// A null text leaves the control's present text and only turns it white; the labels and absent
// values use this.
void CAboutDlg::__SetStatic(UINT nId, LPCWSTR szText) {
  auto* pStatic = dynamic_cast<CGStatic*>(GetDlgItem(static_cast<int>(nId)));
  if (!pStatic) return;
  if (szText) pStatic->SetWindowTextW(szText);
  pStatic->SetTextColor(RGB(255, 255, 255));
}

void CAboutDlg::__ShowVersionTexts() {
  CString strVersion;
  if (GetProductVersion(strVersion)) {
    CString strBuild;
    // The registry is asked first and the update checker only if that fails. Whatever a failed
    // checker call may have left in strBuild is cleared, so the test below sees a real build
    // number or nothing.
    if (!ReadString(HKEY_LOCAL_MACHINE, GetBuildInfoRegKey(), u"DisplayBuildNumber", &strBuild) && m_pUpdateChecker &&
        (!m_pUpdateChecker->GetAPREGParameter(u"DisplayBuildNumber=", u"InternetShortcut", &strBuild) ||
         strBuild.IsEmpty())) {
      strBuild.Empty();
    }
    // The build number replaces what follows the version's last point; a version without one has
    // no build part to replace.
    const int nLastPoint = strVersion.ReverseFind(u'.');
    if (!strBuild.IsEmpty() && nLastPoint >= 0) strVersion = strVersion.Left(nLastPoint + 1) + strBuild;
    __SetStatic(IDS_ABOUT_VERSION, strVersion);
  } else {
    __SetStatic(IDS_ABOUT_VERSION, nullptr);
  }

  CString strValue;
  // strValue is reused for the next value, so its pointer is valid only during this call.
  __SetStatic(IDS_ABOUT_SR, ReadString(HKEY_LOCAL_MACHINE, GetBuildInfoRegKey(), u"SR_No", &strValue)
                                ? strValue.GetString()
                                : nullptr);
  __SetStatic(IDS_ABOUT_USER, ReadString(HKEY_LOCAL_MACHINE, GetWebcamRegKey(), GetUserNameEnvName(), &strValue)
                                  ? strValue.GetString()
                                  : nullptr);
  for (UINT nId : {IDS_ABOUT_USER_LABEL, IDS_ABOUT_VERSION_LABEL, IDS_ABOUT_SR_LABEL}) __SetStatic(nId, nullptr);
}

void CAboutDlg::__OpenPanes() {
  BOOL bConnect = TRUE;
  BOOL bDisabled = FALSE;
  GetConnectForUpdate(&bConnect);
  GetDisableBannerAndRunningText(&bDisabled);
  // Without permission to connect, with the panes disabled or without a checker, both addresses
  // stay empty; OnPaint then hides the running text and draws its background picture.
  if (!bConnect || bDisabled || !m_pUpdateChecker) return;

  for (int i = 0, nCount = m_pUpdateChecker->GetPackCount(); i < nCount; ++i) {
    CString strName;
    CString strText;
    m_pUpdateChecker->GetPackInfo(i, &strName, &strText);
    // Banner addresses are collected for a random pick, while a later running text replaces an
    // earlier one.
    if (strName == u"Banner") {
      m_bannerURLs.Add(strText);
    } else if (strName == u"RunText") {
      m_strRunTextURL = strText;
    }
  }
  // The test also keeps the modulo below from dividing by zero.
  if (m_bannerURLs.GetSize() > 0) {
    srand(static_cast<unsigned>(time(nullptr)));
    m_strBannerURL = m_bannerURLs[rand() % static_cast<int>(m_bannerURLs.GetSize())];
  }
  m_bannerPane.SetSilent(TRUE);
  m_runTextPane.SetSilent(TRUE);
  if (!m_strBannerURL.IsEmpty()) {
    m_bannerPane.Navigate2(m_strBannerURL);
    // Tells OnTimer that at least one page is under way; without it a ready state is ignored.
    m_bLoading = TRUE;
    if (!m_bannerPane.IsWindowVisible()) m_bannerPane.ShowWindow(SW_SHOW);
  }
  if (m_strRunTextURL.IsEmpty()) {
    m_runTextPane.ShowWindow(SW_HIDE);
  } else {
    m_runTextPane.Navigate2(m_strRunTextURL);
    m_bLoading = TRUE;
    m_runTextPane.ShowWindow(SW_SHOW);
  }
}

void CAboutDlg::__KillTimer() {
  // Clearing the id makes repeated calls harmless, which matters because start-up, OnTimer and
  // OnDestroy all come through here.
  if (m_nTimerId) KillTimer(m_nTimerId);
  m_nTimerId = 0;
}

void CAboutDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != kAboutTimerId) return;
  if (m_nTicks > kTickLimit) {
    __KillTimer();
    return;
  }
  // A pane without an address was never sent to a page, so its ready state must not count.
  const BOOL bBannerDone = !m_strBannerURL.IsEmpty() && m_bannerPane.GetReadyState() == READYSTATE_COMPLETE;
  const BOOL bRunTextDone = !m_strRunTextURL.IsEmpty() && m_runTextPane.GetReadyState() == READYSTATE_COMPLETE;
  // One finished pane is enough to end the polling; OnPaint looks after a running text that
  // completes later.
  if (m_bLoading && (bBannerDone || bRunTextDone)) {
    m_bReady = TRUE;
    m_bannerPane.ShowWindow(SW_HIDE);
    if (bRunTextDone) m_runTextPane.ShowWindow(SW_SHOW);
    __KillTimer();
  }
  ++m_nTicks;
}

void CAboutDlg::OnPaint() {
  CPaintDC dc(this);
  PaintView(&dc);
  // Catches a running text that finished only after the timer had stopped.
  if (m_bReady && !m_strBannerURL.IsEmpty() && !m_runTextPane.IsWindowVisible() &&
      m_runTextPane.GetReadyState() == READYSTATE_COMPLETE && !m_strRunTextURL.IsEmpty()) {
    m_runTextPane.ShowWindow(SW_SHOW);
  }
  if (m_strRunTextURL.IsEmpty()) {
    m_runTextPane.ShowWindow(SW_HIDE);
    // The picture belongs to this dialog's layout, which goes with the window: looked up once
    // per dialog, not kept for the process.
    if (!m_bRunTextBgLooked) {
      m_bRunTextBgLooked = TRUE;
      m_rcRunTextBg = m_pUILayoutMgr->GetRectTag(u"IDR_PROMOTE_RUN_TEXT_BG");
      m_pUILayoutMgr->LoadImageTag(u"IDP_PROMOTE_RUN_TEXT_BG", m_hRunTextBg);
    }
    // The picture is stretched to the layout's rectangle and blended by its own alpha channel,
    // which AlphaBlend expects to be premultiplied. If the lookup found no picture, nothing is
    // drawn.
    if (m_hRunTextBg) {
      BITMAP bm = {};
      GetObjectW(m_hRunTextBg, sizeof bm, &bm);
      CDC memDC;
      memDC.CreateCompatibleDC(&dc);
      HGDIOBJ hOld = ::SelectObject(memDC.GetSafeHdc(), m_hRunTextBg);
      BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
      AlphaBlend(dc.GetSafeHdc(), m_rcRunTextBg.left, m_rcRunTextBg.top, m_rcRunTextBg.Width(),
                 m_rcRunTextBg.Height(), memDC.GetSafeHdc(), 0, 0, bm.bmWidth,
                 bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight, blend);
      ::SelectObject(memDC.GetSafeHdc(), hOld);
    }
  }
}

void CAboutDlg::OnRButtonUp(UINT nFlags, CPoint point) {
  CGBaseDialog::OnRButtonUp(nFlags, point);
  if (m_bReady) m_bannerPane.ShowWindow(SW_HIDE);
  // The repaint also gives OnPaint another chance to show a running text that has loaded since.
  Invalidate(TRUE);
}

void CAboutDlg::OnCloseButton() {
  OnCancel();
}

void CAboutDlg::OnDestroy() {
  // The timer and the tip go before the base class handles the message, while the window handle is
  // still valid.
  __KillTimer();
  if (m_toolTip.GetSafeHwnd()) {
    // The tool has to be removed while the tip window still exists.
    m_toolTip.DelTool(this, kToolId);
    m_toolTip.DestroyWindow();
  }
  CGBaseDialog::OnDestroy();
}
