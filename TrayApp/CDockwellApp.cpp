#include "TrayApp/CDockwellApp.h"

#include <string_view>

#include "Mirror/Definition/MirrorProfile.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Common/RegSetting.h"
#include "Program/Definition/Definition.h"
#include "Program/Helper/ProgramWindowClass.h"
#include "Program/Helper/SystemUtility.h"
#include "TrayApp/CMainFrame.h"
#include "TrayApp/TrayMessage.h"
#include "platform/kernel/module.h"
#include "platform/kernel/process.h"
#include "platform/mfc/wnd.h"
#include "platform/user/window.h"

namespace txtray {

namespace {

constexpr WCHAR kStartupSwitch[] = u"/s";

// Where the text after the program's own path begins: the command line begins with the path,
// quoted when it holds blanks; a bare name or a relative path counts as much as a full one.
size_t ArgumentsStart(std::u16string_view line) {
  if (!line.empty() && line[0] == u'"') {
    const size_t close = line.find(u'"', 1);
    return close == std::u16string_view::npos ? line.size() : close + 1;
  }
  const size_t blank = line.find(u' ');
  return blank == std::u16string_view::npos ? line.size() : blank;
}

}  // namespace

CDockwellApp::CDockwellApp() = default;

CDockwellApp::~CDockwellApp() {
  delete m_pMainFrame;
}

BOOL CDockwellApp::InitInstance() {
  // The launcher goes by the mirror's names in the foundation: its language files among them.
  SetProgramProfile(GetMirrorProfile());
  DumpMsgW(u"CDockwellApp::InitInstance");
  if (!TakeInstanceMark(kInstanceMark, kWindowClass) || !StartOle()) return FALSE;
  InitMUITransfer();
  if (!LoadResourceLibrary()) return FALSE;
  // Its messages are captioned with the application title, as its window and icon are.
  if (!GetAppTitle().IsEmpty()) m_pszAppName = GetAppTitle().GetString();
  if (!CheckNoOtherCopy()) return FALSE;
  LPCWSTR szCommandLine = GetCommandLineW();
  if (szCommandLine && *szCommandLine && !CheckStartupSwitch(szCommandLine)) return FALSE;
  AfxInitRichEdit();
  if (!CreateTrayWindow()) return FALSE;
  if (!m_pMainFrame->IsTrayIconShown()) {
    // At log-on the panel often comes up after the autostart entries: the launcher waits for it
    // a while before it says there is none.
    if (HasStartupSwitch(szCommandLine)) {
      m_pMainFrame->WaitForTrayHost();
      return TRUE;
    }
    // Without a notification area nobody could reach the launcher: it says so and ends.
    CMainFrame::ShowNoTrayHost();
    return FALSE;
  }
  return TRUE;
}

BOOL CDockwellApp::HasStartupSwitch(LPCWSTR szCommandLine) {
  if (!szCommandLine) return FALSE;
  const std::u16string_view line(szCommandLine);
  const size_t start = ArgumentsStart(line);
  return start < line.size() && line.find(kStartupSwitch, start) != std::u16string_view::npos;
}

BOOL CDockwellApp::CheckStartupSwitch(LPCWSTR szCommandLine) {
  if (!HasStartupSwitch(szCommandLine)) return TRUE;
  BOOL bLaunch = TRUE;
  GetRegSettingBool(&bLaunch, u"LaunchMirrorAtStartup", TRUE);
  return bLaunch;
}

BOOL CDockwellApp::CreateTrayWindow() {
  if (!RegisterProgramWindowClass(kWindowClass)) return FALSE;
  m_pMainFrame = new CMainFrame;
  if (!m_pMainFrame->CreateEx(WS_EX_TOOLWINDOW, kWindowClass, GetAppTitle(),
                              WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 10, 10, nullptr,
                              nullptr)) {
    delete m_pMainFrame;
    m_pMainFrame = nullptr;
    return FALSE;
  }
  m_pMainWnd = m_pMainFrame;
  m_pMainFrame->ShowWindow(SW_HIDE);
  return TRUE;
}

int CDockwellApp::ExitInstance() {
  DestroyMainFrame(m_pMainFrame);
  ReleaseFoundation();
  return CWinApp::ExitInstance();
}

}  // namespace txtray
