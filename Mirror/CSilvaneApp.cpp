#include "Mirror/CSilvaneApp.h"

#include <algorithm>
#include <string_view>

#include "Mirror/CMainFrame.h"
#include "Mirror/Definition/MirrorProfile.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Common/PathAux.h"
#include "Program/Common/SkinPath.h"
#include "Program/Definition/Definition.h"
#include "Program/Helper/CSingleInstanceGuard.h"
#include "Program/Helper/ImageHelper.h"
#include "Program/Helper/SystemUtility.h"
#include "outside/UILayoutMgr/UILayoutMgr.h"
#include "platform/kernel/module.h"
#include "platform/kernel/process.h"
#include "platform/mfc/wnd.h"
#include "platform/shell/execute.h"
#include "platform/user/desktop.h"
#include "platform/user/input.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

namespace txmirror {

namespace {

constexpr WCHAR kInstanceMark[] = u"SilvaneApp_SingleInstance";
constexpr WCHAR kWindowClass[] = u"SILVANE";
constexpr WCHAR kTrayWindowClass[] = u"DOCKWELL";
constexpr WCHAR kTrayProgram[] = u"TXVendaloMirrorTray";
constexpr WCHAR kStyleFile[] = u"DefaultStyle.xml";
constexpr UINT kOleFailedMessage = 156;
constexpr UINT kAnotherCopyMessage = 744;
constexpr UINT kProgramIcon = 128;
constexpr DWORD kWindowStyle = WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX;

}  // namespace

CSilvaneApp::CSilvaneApp() = default;

CSilvaneApp::~CSilvaneApp() {
  delete m_pMainFrame;
  delete m_pLayoutMgr;
  delete m_pInstanceGuard;
}

BOOL CSilvaneApp::InitInstance() {
  // Before the first foundation call: the skin, language files and keys are the mirror's.
  SetProgramProfile(GetMirrorProfile());
  tx::RegisterSessionModule();
  m_pInstanceGuard = CSingleInstanceGuard::Create(kInstanceMark);
  if (!m_pInstanceGuard) {
    PopupPreviousInstance();
    return FALSE;
  }
  if (!AfxOleInit()) {
    AfxMessageBox(kOleFailedMessage);
    return FALSE;
  }
  AfxEnableControlContainer();
  SetRegistryKey(u"Local AppWizard-Generated Applications");
  InitMUITransfer();
  m_hResourceDll = LoadResourceDll();
  if (!m_hResourceDll) return FALSE;
  AfxSetResourceHandle(m_hResourceDll);
  if (GetOSVersionCode() >= 7 && CSingleInstanceGuard::IsAnotherCopyRunning()) {
    AfxMessageBox(kAnotherCopyMessage);
    return FALSE;
  }
  ParseMirrorCommandLine(GetCommandLineW());
  StartupGdiplus();
  AfxInitRichEdit();
  WCHAR szLayoutFolder[MAX_PATH] = {};
  WCHAR szSkinFolder[MAX_PATH] = {};
  GetSkinLayoutFolder(szLayoutFolder);
  GetSkinFolder(szSkinFolder);
  const CString strStyle = CString(szSkinFolder) + kStyleFile;
  m_pLayoutMgr = new CUILayoutMgr(szLayoutFolder, strStyle, nullptr, nullptr);
  StartTrayLauncher();
  // The default beep plays the silent sound while the mirror runs; the exit puts the kept one back.
  SwitchSystemSoundScheme(0);
  return CreateMainWindow();
}

BOOL CSilvaneApp::CreateMainWindow() {
  WNDCLASSW wc = {};
  wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC | CS_BYTEALIGNCLIENT | CS_BYTEALIGNWINDOW;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = AfxGetInstanceHandle();
  wc.hIcon = LoadIcon(kProgramIcon);
  wc.hCursor = LoadStandardCursor(IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  wc.lpszClassName = kWindowClass;
  if (!AfxRegisterClass(&wc)) return FALSE;
  m_pMainFrame = new CMainFrame;
  m_pMainFrame->SetStyleLayout(m_pLayoutMgr);
  if (!m_pMainFrame->CreateEx(0, kWindowClass, GetAppTitle(), kWindowStyle, 0, 0, CMainFrame::kWidth,
                              CMainFrame::kHeight, nullptr, nullptr)) {
    delete m_pMainFrame;
    m_pMainFrame = nullptr;
    return FALSE;
  }
  m_pMainWnd = m_pMainFrame;
  m_pMainFrame->OnUIIndependentUpdate();
  m_pMainFrame->ShowWindow(SW_SHOW);
  return TRUE;
}

int CSilvaneApp::ExitInstance() {
  // The frame's skin layout reads the style layout's view: the frame goes first.
  if (m_pMainFrame) {
    if (m_pMainFrame->GetSafeHwnd()) m_pMainFrame->DestroyWindow();
    delete m_pMainFrame;
    m_pMainFrame = nullptr;
    m_pMainWnd = nullptr;
  }
  CMainFrame::ReleaseFrameRegion();
  delete m_pLayoutMgr;
  m_pLayoutMgr = nullptr;
  SwitchSystemSoundScheme(1);
  if (m_hResourceDll) {
    AfxSetResourceHandle(nullptr);
    FreeLibrary(m_hResourceDll);
    m_hResourceDll = nullptr;
  }
  UninitMUITransfer();
  delete m_pInstanceGuard;
  m_pInstanceGuard = nullptr;
  return CWinApp::ExitInstance();
}

BOOL CSilvaneApp::PreTranslateMessage(MSG* pMsg) {
  if (pMsg && (pMsg->message == WM_KEYDOWN || pMsg->message == WM_SYSKEYDOWN) && m_pMainFrame &&
      m_pMainFrame->GetSafeHwnd()) {
    const BOOL bCtrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    const BOOL bAlt = (GetKeyState(VK_MENU) & 0x8000) != 0;
    if (m_pMainFrame->OnShortcutKey(static_cast<UINT>(pMsg->wParam), bCtrl, bAlt)) return TRUE;
  }
  return CWinApp::PreTranslateMessage(pMsg);
}

void CSilvaneApp::PopupPreviousInstance() {
  ::PopupPreviousInstance(kWindowClass);
}

void CSilvaneApp::ParseMirrorCommandLine(LPCWSTR szCommandLine) {
  if (!szCommandLine) return;
  const std::u16string_view line(szCommandLine);
  const size_t nStart = std::min(line.size(), static_cast<size_t>(GetProgramFolder().GetLength()));
  // "/e" is what the starters of the suite pass; the mirror has nothing to do with it.
  (void)line.find(u"/e", nStart);
}

BOOL CSilvaneApp::StartTrayLauncher() {
  if (FindWindowW(kTrayWindowClass, nullptr)) return FALSE;
  const CString strPath = GetProgramFolder() + kTrayProgram;
  const HINSTANCE hResult = ShellExecuteW(nullptr, u"open", strPath, nullptr, nullptr, SW_SHOWNORMAL);
  if (reinterpret_cast<INT_PTR>(hResult) <= 32) DumpMsgW(u"Failed to open %s\n", strPath.GetString());
  return TRUE;
}

}  // namespace txmirror
