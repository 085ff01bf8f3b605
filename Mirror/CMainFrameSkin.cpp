// The mirror's window as it is made, painted and taken down: its skin with the close and photo
// buttons and the product title, and what it asks of the desktop while it exists.
#include "Mirror/CMainFrame.h"

#include "Interfaces/IKVRCEngine3.h"
#include "Mirror/CDllClassObjectLoader.h"
#include "Mirror/CPreviewWnd.h"
#include "Mirror/CSettingSheetDlg.h"
#include "Mirror/CStandAloneMode.h"
#include "Mirror/CSuspendRecord.h"
#include "Mirror/MirrorMessage.h"
#include "Mirror/RemoteControl.h"
#include "Program/CFxRecWrapper.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Common/SkinPath.h"
#include "Program/Definition/BrandFont.h"
#include "Program/Helper/SystemUtility.h"
#include "Interfaces/IKVFxRec.h"
#include "outside/CtrlFactory/CtrlFactory.h"
#include "outside/UILayoutMgr/UILayoutMgr.h"
#include "platform/com/com.h"
#include "platform/mfc/dc.h"
#include "platform/mfc/menu.h"
#include "platform/user/desktop.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"

namespace txmirror {

namespace {

constexpr WCHAR kLayoutFile[] = u"skin_MainFrame.xml";
constexpr WCHAR kCloseButton[] = u"IDC_BUTTON_CLOSE";
constexpr WCHAR kSnapshotButton[] = u"IDC_BUTTON_SNAPSHOT";
constexpr WCHAR kSnapshotIconTag[] = u"IDP_SNAPSHOT_ICON";
constexpr WCHAR kTitleTag[] = u"IDR_PRODUCT_TITLE";
constexpr UINT kCloseCaption = 134;
constexpr UINT kSnapshotCaption = 145;
constexpr UINT kProductTitle = 163;
constexpr POINT kSnapshotIconAt = {5, 9};
constexpr int kSnapshotTextInset = 20;
constexpr COLORREF kButtonText = RGB(0xFF, 0xFF, 0xFF);
// A COLORREF has blue in its high byte and red in its low one: 0x817874 is red 0x74, green 0x78
// and blue 0x81.
constexpr COLORREF kButtonTextDisabled = 0x817874;
constexpr COLORREF kTitleColour = 0x5B5B5B;

}  // namespace

CMainFrame::CMainFrame() {
  // COM is started on this thread before the window creates the remote control engine. The
  // destructor ends it last, after __OnDestroy has released that engine.
  CoInitialize(nullptr);
}

CMainFrame::~CMainFrame() {
  // A window never shown is still taken down whole.
  __OnDestroy();
  // The engine was created through this loader, so the loader has to stay until __OnDestroy has
  // released the engine.
  delete m_pRCLoader;
  CoUninitialize();
}

void CMainFrame::EnableSnapshotButton(BOOL bEnable) {
  // The state is kept even while there is no button. __InitSkin applies it once the button is
  // made, and the F2 shortcut reads it.
  m_bSnapshotEnabled = bEnable;
  if (m_pSnapshotButton && m_pSnapshotButton->GetSafeHwnd()) m_pSnapshotButton->EnableWindow(bEnable);
}

int CMainFrame::__OnCreate() {
  CenterWindow();
  // FALSE gives the window its own copy of the system menu, so the deletions touch no other
  // window. Sizing and maximizing go because the skin is laid out for the fixed kWidth by kHeight.
  if (CMenu* pMenu = GetSystemMenu(FALSE)) {
    pMenu->DeleteMenu(SC_MAXIMIZE, MF_BYCOMMAND);
    pMenu->DeleteMenu(SC_SIZE, MF_BYCOMMAND);
  }
  if (!m_pRCLoader) {
    m_pRCLoader = new CDllClassObjectLoader;
    CreateRemoteControlEngine(*m_pRCLoader, GetSafeHwnd(), &m_pRCEngine);
  }
  __InitSkin();
  // The desktop lists the window by the caption its band draws, the mirror's own name, not by the
  // suite's title it was created with.
  CString strTitle;
  if (strTitle.LoadString(kProductTitle)) SetWindowText(strTitle);
  // Without this registration WM_WTSSESSION_CHANGE never arrives and OnFastUserSwitch is not
  // called. __OnDestroy takes it back, together with the two settings below.
  RegisterSessionNotification(GetSafeHwnd(), NOTIFY_FOR_THIS_SESSION);
  SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, SPIF_SENDCHANGE);
  // ES_CONTINUOUS makes the request last until the next call that carries the flag; without it,
  // the call would only reset the idle timers once. __OnDestroy passes the flag alone, which ends
  // the request.
  SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
  return 0;
}

// Builds the skin in a fixed order: the layout manager, the factory that uses it, the computed
// layout, the background bitmap, and last the controls, which need the font and that bitmap. It
// runs during WM_CREATE, so the window handle already exists.
void CMainFrame::__InitSkin() {
  WCHAR szSkinFolder[MAX_PATH] = {};
  WCHAR szLayoutFolder[MAX_PATH] = {};
  WCHAR szHeader[MAX_PATH] = {};
  GetSkinFolder(szSkinFolder);
  GetSkinLayoutFolder(szLayoutFolder);
  GetResourceHeaderPath(szHeader);
  CString strLayoutFile = szSkinFolder;
  strLayoutFile += kLayoutFile;
  m_rcLayout = CRect(0, 0, kWidth, kHeight);
  ViewTag* pView = m_pStyleLayout ? m_pStyleLayout->GetViewTag() : nullptr;
  m_pSkinLayout = new CUILayoutMgr(szLayoutFolder, strLayoutFile, pView, &m_rcLayout);
  m_pCtrlFactory = new CCtrlFactory(this, szLayoutFolder, m_pSkinLayout, pView);
  m_pSkinLayout->RefreshLayout(&m_rcLayout, nullptr, nullptr, nullptr, nullptr, 0);
  HBITMAP hBackground = nullptr;
  int nChanged = 0;
  // Without a device context the view is asked for as a bitmap, which CreateCtrl then receives.
  // __OnPaint makes the opposite call, with a device context and no bitmap.
  m_pSkinLayout->SDPaintView(nullptr, &m_rcLayout, m_nPaintState, &hBackground, &nChanged, 0);
  LOGFONTW font = {};
  if (CFont* pFont = GetBrandFont130()) pFont->GetLogFont(&font);
  m_pCtrlFactory->CreateCtrl(&font, hBackground, AfxGetResourceHandle(), szHeader);

  // The cast gives null when the skin has no such control or has one of another type, hence the
  // tests below. The pointers are borrowed: the factory takes the controls down, and __OnDestroy
  // merely clears them.
  m_pCloseButton = dynamic_cast<CGButton*>(m_pCtrlFactory->GetCtrl(kCloseButton));
  m_pSnapshotButton = dynamic_cast<CGButton*>(m_pCtrlFactory->GetCtrl(kSnapshotButton));
  if (m_pCloseButton) {
    __InitButton(m_pCloseButton);
    m_pCloseButton->SetWindowTextW(kCloseCaption);
  }
  if (m_pSnapshotButton) {
    __InitButton(m_pSnapshotButton);
    m_pSnapshotButton->SetWindowTextW(kSnapshotCaption);
    HBITMAP hIcon = nullptr;
    if (m_pSkinLayout->LoadImageTag(kSnapshotIconTag, hIcon) && hIcon) {
      m_pSnapshotButton->SetButtonIcon(hIcon, kSnapshotIconAt);
    }
    m_pSnapshotButton->SetTextDeflateRect(kSnapshotTextInset);
    m_pSnapshotButton->SetMultiLine(TRUE);
    // Until a picture runs.
    m_pSnapshotButton->EnableWindow(m_bSnapshotEnabled);
  }
}

void CMainFrame::__InitButton(CGButton* pButton) {
  pButton->SetTooltip(u"");
  const GBUTTON_TEXTCOLOR colours = {{kButtonText, kButtonText, kButtonText, kButtonTextDisabled},
                                     {kButtonText, kButtonText, kButtonText, kButtonTextDisabled}};
  pButton->SetTextColor(colours);
}

void CMainFrame::__OnPaint() {
  // CPaintDC has to be made even if nothing is drawn, because it validates the update region.
  // Otherwise Windows would keep sending WM_PAINT.
  CPaintDC dc(this);
  int nChanged = 0;
  if (m_pSkinLayout) m_pSkinLayout->SDPaintView(&dc, &m_rcLayout, m_nPaintState, nullptr, &nChanged, 0);
  if (m_bNotifyAfterPaint) {
    // Cleared before the post, so one paint gives one WM_UI_ALL_UPDATED. Its handler repaints the
    // window through __BringToFront, and a flag still set would make the two call for each other
    // endlessly.
    m_bNotifyAfterPaint = FALSE;
    PostMessage(WM_UI_ALL_UPDATED);
  }
  // The title's place is read from the skin at the first paint that has one, and later paints
  // reuse it.
  if (!m_bTitleRectKnown && m_pSkinLayout) {
    m_rcTitle = m_pSkinLayout->GetRectTag(kTitleTag);
    m_bTitleRectKnown = TRUE;
  }
  CString strTitle;
  if (!strTitle.LoadString(kProductTitle)) return;
  CFont* pFont = GetBrandFont147();
  HGDIOBJ hOldFont = pFont ? dc.SelectObject(pFont) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(kTitleColour);
  RECT rcTitle = m_rcTitle;
  dc.DrawText(strTitle, -1, &rcTitle, DT_WORDBREAK | DT_VCENTER);
  // The brand font must not stay selected when the device context goes. hOldFont is null if no
  // font was selected.
  if (hOldFont) dc.SelectObject(hOldFont);
}

void CMainFrame::__BringToFront() {
  ShowWindow(SW_RESTORE);
  SetForegroundWindow();
  BringWindowToTop();
  // RDW_UPDATENOW paints the window and its children before the call returns, without waiting for
  // the queue.
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void CMainFrame::OnUIAllUpdated() {
  DumpMsgW(u"All UI update finish\n");
  __BringToFront();
  m_bFirstStart = FALSE;
  // Comes last, when the window is already in front and painted.
  if (m_pMode) m_pMode->CheckEngine();
}

// Can run twice, for WM_DESTROY and again from the destructor, so pointers are cleared after their
// delete and the desktop settings are undone only while there is a window. The order follows use:
// the mode goes before the wrapper it was given, the controls before their factory, and the
// factory before the layout it was built on.
void CMainFrame::__OnDestroy() {
  delete m_pSettingSheet;
  m_pSettingSheet = nullptr;
  delete m_pSuspendRecord;
  m_pSuspendRecord = nullptr;
  if (GetSafeHwnd()) {
    UnregisterSessionNotification(GetSafeHwnd());
    SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, SPIF_SENDCHANGE);
    SetThreadExecutionState(ES_CONTINUOUS);
  }
  delete m_pMode;
  m_pMode = nullptr;
  m_pCloseButton = nullptr;
  m_pSnapshotButton = nullptr;
  if (m_pCtrlFactory) m_pCtrlFactory->DestroyCtrl();
  delete m_pCtrlFactory;
  m_pCtrlFactory = nullptr;
  delete m_pSkinLayout;
  m_pSkinLayout = nullptr;
  // The engine draws into the preview until it is told otherwise.
  if (m_pFxRecWrapper && m_pFxRecWrapper->GetEngine()) m_pFxRecWrapper->GetEngine()->SetVideoWindow(nullptr);
  if (m_pPreviewWnd) {
    if (m_pPreviewWnd->GetSafeHwnd()) m_pPreviewWnd->DestroyWindow();
    delete m_pPreviewWnd;
    m_pPreviewWnd = nullptr;
  }
  delete m_pFxRecWrapper;
  m_pFxRecWrapper = nullptr;
  // Its reader posts to this window until it is released.
  if (m_pRCEngine) {
    m_pRCEngine->Release();
    m_pRCEngine = nullptr;
  }
}

}  // namespace txmirror
