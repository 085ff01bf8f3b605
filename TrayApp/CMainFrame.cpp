#include "TrayApp/CMainFrame.h"

#include "Program/Common/DumpMsg.h"
#include "Program/Common/PathAux.h"
#include "Program/Component/CTrayIcon.h"
#include "Program/Definition/Definition.h"
#include "TrayApp/TrayMessage.h"
#include "platform/com/com.h"
#include "platform/kernel/clock.h"
#include "platform/mfc/app.h"
#include "platform/mfc/menu.h"
#include "platform/shell/execute.h"
#include "platform/shell/path.h"
#include "platform/user/input.h"
#include "platform/user/window.h"

namespace txtray {

namespace {

// A double click arrives as press, release, double click, release: the release after the double
// click must not toggle the mirror a second time.
BOOL g_bDoubleClicked = FALSE;

constexpr UINT kMirrorCloseTimeout = 10000;

// While the launcher started at log-on waits for a tray host: how often it tries, and how long.
constexpr UINT_PTR kTrayWaitTimer = 1;
constexpr UINT kTrayWaitStep = 500;
constexpr DWORD kTrayWaitLimit = 30000;

// The launcher has no window of its own to show them over: its messages are above every window
// and take the keys.
constexpr UINT kMessageType = MB_OK | MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND;

// A message of the resource library with one text in it.
void ShowMessage(UINT nFormat, const CString& strArgument) {
  CString strFormat;
  if (!strFormat.LoadString(nFormat)) return;
  CString strText;
  strText.Format(strFormat, strArgument.GetString());
  AfxMessageBox(strText, kMessageType);
}

}  // namespace

BEGIN_MESSAGE_MAP(CMainFrame, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_TIMER()
ON_MESSAGE(WM_TRAYICON_NOTIFY, OnTrayNotify)
ON_COMMAND(ID_HIDE_WINDOW, OnHide)
ON_COMMAND(ID_EXIT_PROGRAM, OnClose)
ON_WM_CLOSE()
END_MESSAGE_MAP()

CMainFrame::CMainFrame() : m_pTrayIcon(new CTrayIcon) {
  CoInitialize(nullptr);
}

CMainFrame::~CMainFrame() {
  if (GetSafeHwnd()) DestroyWindow();
  delete m_pTrayIcon;
  CoUninitialize();
}

int CMainFrame::OnCreate(LPCREATESTRUCTW lpCreateStruct) {
  if (CWnd::OnCreate(lpCreateStruct) == -1) return -1;
  CenterWindow();
  if (CMenu* pMenu = GetSystemMenu(FALSE)) {
    pMenu->DeleteMenu(SC_MAXIMIZE, MF_BYCOMMAND);
    pMenu->DeleteMenu(SC_SIZE, MF_BYCOMMAND);
  }
  if (m_pTrayIcon) {
    m_pTrayIcon->SetIcon(AfxGetApp() ? AfxGetApp()->LoadIcon(IDI_TRAY_ICON) : nullptr, kTrayIconId);
    m_pTrayIcon->SetTooltip(GetAppTitle());
    m_pTrayIcon->SetNotifyTarget(GetSafeHwnd(), WM_TRAYICON_NOTIFY);
    if (!__AddTrayIcon()) DumpMsgW(u"CMainFrame::OnCreate - the tray icon could not be added\n");
  }
  return 0;
}

BOOL CMainFrame::__AddTrayIcon() {
  if (!m_pTrayIcon) return FALSE;
  if (m_pTrayIcon->AddIcon()) return TRUE;
  // Its helper window was shown for the icon; without the icon it would be a stray dot.
  if (m_pTrayIcon->GetSafeHwnd()) m_pTrayIcon->DestroyWindow();
  return FALSE;
}

void CMainFrame::WaitForTrayHost() {
  DumpMsgW(u"CMainFrame::WaitForTrayHost\n");
  m_dwTrayWaitStart = GetTickCount();
  SetTimer(kTrayWaitTimer, kTrayWaitStep, nullptr);
}

void CMainFrame::ShowNoTrayHost() {
  AfxMessageBox(IDS_NO_TRAY_HOST, kMessageType);
}

void CMainFrame::OnDestroy() {
  if (m_pTrayIcon) {
    m_pTrayIcon->RemoveIcon();
    if (m_pTrayIcon->GetSafeHwnd()) m_pTrayIcon->DestroyWindow();
    delete m_pTrayIcon;
    m_pTrayIcon = nullptr;
  }
  CWnd::OnDestroy();
}

void CMainFrame::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != kTrayWaitTimer) return;
  if (__AddTrayIcon()) {
    KillTimer(kTrayWaitTimer);
    DumpMsgW(u"CMainFrame::OnTimer - the tray host appeared\n");
    return;
  }
  if (GetTickCount() - m_dwTrayWaitStart < kTrayWaitLimit) {
    DumpMsgW(u"CMainFrame::OnTimer - no tray host yet\n");
    return;
  }
  KillTimer(kTrayWaitTimer);
  ShowNoTrayHost();
  PostQuitMessage(0);
}

BOOL CMainFrame::IsTrayIconShown() const {
  return m_pTrayIcon && m_pTrayIcon->IsShown();
}

LRESULT CMainFrame::OnTrayNotify(WPARAM, LPARAM lParam) {
  switch (LOWORD(lParam)) {
    case WM_LBUTTONUP:
      if (g_bDoubleClicked) {
        g_bDoubleClicked = FALSE;
      } else {
        ToggleMirror();
      }
      break;
    case WM_LBUTTONDBLCLK:
      g_bDoubleClicked = TRUE;
      break;
    case WM_RBUTTONUP:
      __ShowTrayMenu();
      break;
    default:
      break;
  }
  return 0;
}

void CMainFrame::__ShowTrayMenu() {
  SetForegroundWindow();
  POINT pt = {};
  GetCursorPos(&pt);
  CMenu menu;
  if (!menu.LoadMenu(IDR_TRAY_MENU)) return;
  if (CMenu* pPopup = menu.GetSubMenu(0)) pPopup->TrackPopupMenu(TPM_LEFTALIGN | TPM_TOPALIGN, pt.x, pt.y, this);
  menu.DestroyMenu();
}

void CMainFrame::ToggleMirror() {
  if (HWND hMirror = ::FindWindowW(kMirrorWindowClass, nullptr)) {
    __CloseMirror(hMirror);
    return;
  }
  const CString strMirror = GetProgramFolder() + kMirrorProgram;
  if (!PathFileExistsW(strMirror)) {
    DumpMsgW(u"Missing %s\n", strMirror.GetString());
    ShowMessage(IDS_MIRROR_MISSING, strMirror);
    return;
  }
  HINSTANCE hResult = ShellExecuteW(nullptr, u"open", strMirror, nullptr, nullptr, SW_SHOWNORMAL);
  if (reinterpret_cast<INT_PTR>(hResult) <= 32) {
    DumpMsgW(u"Failed to open %s\n", strMirror.GetString());
    ShowMessage(IDS_MIRROR_NOT_STARTED, strMirror);
  }
}

void CMainFrame::__CloseMirror(HWND hMirror) {
  // The mirror closes as by its own close command, keeping its corner for the next start. A
  // mirror that hangs does not hang the launcher with it: the command is then withdrawn.
  DWORD_PTR dwAnswer = 0;
  if (!::SendMessageTimeoutW(hMirror, WM_SYSCOMMAND, SC_CLOSE, 0, SMTO_ABORTIFHUNG, kMirrorCloseTimeout, &dwAnswer))
    DumpMsgW(u"The mirror did not take its close command\n");
}

void CMainFrame::OnClose() {
  if (HWND hMirror = ::FindWindowW(kMirrorWindowClass, nullptr)) __CloseMirror(hMirror);
  if (m_pTrayIcon) m_pTrayIcon->RemoveIcon();
  PostQuitMessage(0);
}

void CMainFrame::OnHide() {
  ShowWindow(SW_HIDE);
}

}  // namespace txtray
