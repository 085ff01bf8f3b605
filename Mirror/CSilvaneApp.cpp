/*
 * Starts the program, creates the main window and takes everything down again. InitInstance runs
 * its steps in a fixed order and stops at the first one that refuses. The style layout is made
 * before the frame and deleted after it, because the frame's skin reads it. While the program
 * runs, keys go through PreTranslateMessage to the frame's shortcuts.
 */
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
#include "Program/Helper/ProgramWindowClass.h"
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
constexpr DWORD kWindowStyle = WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX;

}  // namespace

CSilvaneApp::CSilvaneApp() = default;

CSilvaneApp::~CSilvaneApp() {
  delete m_pMainFrame;
  delete m_pLayoutMgr;
}

BOOL CSilvaneApp::InitInstance() {
  // Before the first foundation call: the skin, language files and keys are the mirror's.
  SetProgramProfile(GetMirrorProfile());
  tx::RegisterSessionModule();
  // The instance mark is taken first, so a copy that is refused it returns before OLE is started.
  if (!TakeInstanceMark(kInstanceMark, kWindowClass) || !StartOle()) return FALSE;
  InitMUITransfer();
  if (!LoadResourceLibrary() || !CheckNoOtherCopy() || !CheckRegistry()) return FALSE;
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
  if (!RegisterProgramWindowClass(kWindowClass)) return FALSE;
  m_pMainFrame = new CMainFrame;
  // Has to precede CreateEx: WM_CREATE arrives inside that call, and __InitSkin then reads the
  // style layout's view.
  m_pMainFrame->SetStyleLayout(m_pLayoutMgr);
  if (!m_pMainFrame->CreateEx(0, kWindowClass, GetAppTitle(), kWindowStyle, 0, 0, CMainFrame::kWidth,
                              CMainFrame::kHeight, nullptr, nullptr)) {
    // Clearing the pointer after the delete keeps the destructor from deleting the frame again.
    delete m_pMainFrame;
    m_pMainFrame = nullptr;
    return FALSE;
  }
  m_pMainWnd = m_pMainFrame;
  // kWindowStyle has no WS_VISIBLE, so the window is still hidden here and appears only with
  // ShowWindow, after this update.
  m_pMainFrame->OnUIIndependentUpdate();
  m_pMainFrame->ShowWindow(SW_SHOW);
  return TRUE;
}

int CSilvaneApp::ExitInstance() {
  // The frame's skin layout reads the style layout's view: the frame goes first.
  DestroyMainFrame(m_pMainFrame);
  CMainFrame::ReleaseFrameRegion();
  delete m_pLayoutMgr;
  // Cleared because the destructor deletes the same member.
  m_pLayoutMgr = nullptr;
  SwitchSystemSoundScheme(1);
  ReleaseFoundation();
  return CWinApp::ExitInstance();
}

BOOL CSilvaneApp::PreTranslateMessage(MSG* pMsg) {
  return RouteShortcutKey(pMsg, m_pMainFrame);
}

// The leading :: in the body picks the free function; the member's own name would hide it
// otherwise.
void CSilvaneApp::PopupPreviousInstance() {
  ::PopupPreviousInstance(kWindowClass);
}

void CSilvaneApp::ParseMirrorCommandLine(LPCWSTR szCommandLine) {
  if (!szCommandLine) return;
  const std::u16string_view line(szCommandLine);
  // The search starts behind the program folder's length, so a "/e" inside the path is passed
  // over. The minimum keeps the start within the line: with a folder of 24 characters and a line
  // of 10 it is 10, and nothing is found.
  const size_t nStart = std::min(line.size(), static_cast<size_t>(GetProgramFolder().GetLength()));
  // "/e" is what the starters of the suite pass; the mirror has nothing to do with it.
  (void)line.find(u"/e", nStart);
}

// Returns FALSE when the tray window already exists, and TRUE when a start was tried, even if it
// failed. InitInstance ignores the result, so the mirror runs without the tray program too.
BOOL CSilvaneApp::StartTrayLauncher() {
  if (FindWindowW(kTrayWindowClass, nullptr)) return FALSE;
  const CString strPath = GetProgramFolder() + kTrayProgram;
  const HINSTANCE hResult = ShellExecuteW(nullptr, u"open", strPath, nullptr, nullptr, SW_SHOWNORMAL);
  // ShellExecuteW reports success with a value above 32; the handle is really a number, and 32 or
  // less is an error code.
  if (reinterpret_cast<INT_PTR>(hResult) <= 32) DumpMsgW(u"Failed to open %s\n", strPath.GetString());
  return TRUE;
}

}  // namespace txmirror
