/*
 * Starts and ends the program. InitInstance runs a chain of checks and set-up steps, and a failed
 * check returns FALSE before the main window exists. CreateMainWindow then shows the splash,
 * builds the frame and switches it to an IM layout when /P named an information file, otherwise to
 * the small stand-alone one. ParseCommandLine fills the members that make this choice, so it has
 * to run first. The layout manager is lent to the frame, so on exit the frame is destroyed before
 * it.
 */
#include "Program/CLumiskApp.h"

#include <string_view>

#include "Program/CMainFrame.h"
#include "Program/CSplashDlg.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Common/PathAux.h"
#include "Program/Common/RegSetting.h"
#include "Program/Common/SkinPath.h"
#include "Program/Definition/Definition.h"
#include "Program/Helper/CSingleInstanceGuard.h"
#include "Program/Helper/ImageHelper.h"
#include "Program/Helper/ProgramWindowClass.h"
#include "Program/Helper/SystemUtility.h"
#include "Program/UserEffectSet.h"
#include "outside/CtrlFactory/CGStatic.h"
#include "outside/UILayoutMgr/UILayoutMgr.h"
#include "platform/kernel/files.h"
#include "platform/kernel/module.h"
#include "platform/kernel/process.h"
#include "platform/mfc/wnd.h"
#include "platform/shell/path.h"
#include "platform/user/desktop.h"
#include "platform/user/input.h"
#include "platform/user/metrics.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

WCHAR g_szEffectPath[MAX_PATH] = {};

namespace {

constexpr WCHAR kWindowClass[] = u"TXVendaloWebcam";
constexpr WCHAR kInstanceMark[] = u"CMurrowApp_SingleInstance";
constexpr WCHAR kStyleFile[] = u"DefaultStyle.xml";
constexpr WCHAR kReserveSource[] = u"rerEzuvi.dll";
constexpr UINT kTitleString = 0xE000;
constexpr UINT kSmallScreenMessage = 790;
constexpr UINT kLowDiskMessage = 1259;
constexpr UINT kPortraitScreenMessage = 1552;
// 242 of 255 leaves the window about 95 % opaque.
constexpr BYTE kTransparentAlpha = 242;
constexpr UINT kBackdropId = 1541;
// 191 of 255 is about 75 % opaque, so the desktop shows dimly through the black picture.
constexpr BYTE kBackdropAlpha = 191;

// Copies a switch's value whole, or leaves the target empty when it does not fit: a shortened path
// would name another file.
void StoreValue(std::u16string_view value, WCHAR* szTarget) {
  szTarget[0] = 0;
  // The target holds MAX_PATH characters with the closing zero, so MAX_PATH - 1 is the longest
  // value that fits.
  if (value.size() >= MAX_PATH) return;
  value.copy(szTarget, value.size());
  szTarget[value.size()] = 0;
}

// Changes the letters a to z only, which is enough to read /p and /P as the same switch.
WCHAR UpperLetter(WCHAR c) {
  return (c >= u'a' && c <= u'z') ? static_cast<WCHAR>(c - u'a' + u'A') : c;
}

}  // namespace

CLumiskApp::CLumiskApp() = default;

CLumiskApp::~CLumiskApp() {
  delete m_pMainFrame;
  delete m_pLayoutMgr;
}

BOOL CLumiskApp::InitInstance() {
  DumpMsgW(u"CLumiskApp::InitInstance");
  // The session notifications are looked up at run time in the system's library.
  tx::RegisterSessionModule();
  if (!TakeInstanceMark(kInstanceMark, kWindowClass) || !StartOle()) return FALSE;
  DumpMsgW(u"InitMUITransfer - Begin");
  InitMUITransfer();
  DumpMsgW(u"InitMUITransfer - End");
  // The title and the message boxes below are loaded by number, so the resource library has to be
  // there first.
  if (!LoadResourceLibrary()) return FALSE;
  if (!m_strTitle.LoadString(kTitleString)) m_strTitle.Empty();
  // m_pszAppName points into the buffer of m_strTitle, so the string must stay unchanged for as
  // long as the name is in use.
  if (!m_strTitle.IsEmpty()) m_pszAppName = m_strTitle.GetString();
  const int nScreenWidth = GetSystemMetrics(SM_CXSCREEN);
  const int nScreenHeight = GetSystemMetrics(SM_CYSCREEN);
  // A screen of 1080 x 1920 stops here; 1920 x 1080 goes on to the size check further down.
  if (nScreenWidth < nScreenHeight) {
    AfxMessageBox(kPortraitScreenMessage);
    return FALSE;
  }
  if (!CheckNoOtherCopy() || !CheckRegistry()) return FALSE;
  // Has to come before CreateMainWindow, which reads the information file path and the backdrop
  // flag set here.
  ParseCommandLine(GetCommandLineW());
  StartupGdiplus();
  AfxInitRichEdit();
  LoadLayoutManager(TRUE);
  // Both sides must reach the minimum: 1024 x 768 starts, 1280 x 720 does not.
  if (nScreenWidth < kMinimumScreenWidth || nScreenHeight < kMinimumScreenHeight) {
    AfxMessageBox(kSmallScreenMessage);
    return FALSE;
  }
  // The minimum of 104857600 bytes is 100 MiB; exactly that much is enough.
  if (GetFreeDiskSpace(GetProgramFolder()) < kMinimumFreeSpace) {
    AfxMessageBox(kLowDiskMessage);
    return FALSE;
  }
  __CreateReserveFile();
  // The silent sound scheme has no meaning on Linux: the call is kept for the order of things.
  SwitchSystemSoundScheme(0);
  return CreateMainWindow();
}

int CLumiskApp::ExitInstance() {
  // The frame's layout belongs to the application's: the frame goes first.
  DestroyMainFrame(m_pMainFrame);
  CMainFrame::ReleaseModeRegions();
  LoadLayoutManager(FALSE);
  // The window was created with the bitmap as its picture, so it goes before the bitmap is
  // deleted.
  if (m_pBackdropWnd) {
    if (m_pBackdropWnd->GetSafeHwnd()) m_pBackdropWnd->DestroyWindow();
    delete m_pBackdropWnd;
    m_pBackdropWnd = nullptr;
    m_bBackdropLayered = FALSE;
  }
  if (m_hBackdropBitmap) {
    DeleteObject(m_hBackdropBitmap);
    m_hBackdropBitmap = nullptr;
  }
  SwitchSystemSoundScheme(1);
  ReleaseFoundation();
  return CWinApp::ExitInstance();
}

BOOL CLumiskApp::PreTranslateMessage(MSG* pMsg) {
  return RouteShortcutKey(pMsg, m_pMainFrame);
}

void CLumiskApp::__CreateReserveFile() {
  const CString& strReserve = GetDiskMemoryFilePath();
  // A reserve file already in place is kept, so the copy is made again only after the file has
  // gone.
  if (PathFileExistsW(strReserve)) return;
  const CString strSource = GetProgramFolder() + kReserveSource;
  if (!PathFileExistsW(strSource)) return;
  // Hidden attributes have no meaning here; the copy in the program's data folder is out of sight.
  WCHAR szFolder[MAX_PATH] = {};
  GetFolderOfPath(strReserve, szFolder);
  CreateFolderPath(szFolder);
  CopyFileW(strSource, strReserve, FALSE);
}

void CLumiskApp::LoadLayoutManager(BOOL bCreate) {
  // The old manager goes first, so a second call with TRUE builds a fresh one. The frame keeps the
  // pointer it got from SetLayoutHolder, so a rebuild while the frame lives needs that call again.
  delete m_pLayoutMgr;
  m_pLayoutMgr = nullptr;
  if (!bCreate) return;
  WCHAR szLayoutFolder[MAX_PATH] = {};
  WCHAR szSkinFolder[MAX_PATH] = {};
  GetSkinLayoutFolder(szLayoutFolder);
  GetSkinFolder(szSkinFolder);
  CString strStyle = szSkinFolder;
  if (!strStyle.IsEmpty() && strStyle[strStyle.GetLength() - 1] != u'/') strStyle += u"/";
  strStyle += kStyleFile;
  m_pLayoutMgr = new CUILayoutMgr(szLayoutFolder, strStyle, nullptr, nullptr);
}

BOOL CLumiskApp::CreateMainWindow() {
  if (!RegisterProgramWindowClass(kWindowClass)) return FALSE;
  BOOL bSplash = TRUE;
  // The setting is read for an IM start only; a stand-alone start shows the splash regardless of
  // it.
  if (IsIMStart()) GetRegSettingBool(&bSplash, u"ShowSplashLogoInIM_Mode", TRUE);
  CSplashDlg* pSplash = nullptr;
  if (bSplash) {
    pSplash = __CreateSplashWindow();
    if (!pSplash) return FALSE;
  }
  m_pMainFrame = new CMainFrame;
  CreateBackdropWindow();
  m_pMainFrame->SetLayoutHolder(m_pLayoutMgr);
  m_pMainFrame->SetBackdropMode(m_bBackdropRequested);
  DWORD dwStyle = WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX;
  DWORD dwExStyle = 0;
  if (m_bBackdropRequested) {
    dwStyle &= ~static_cast<DWORD>(WS_MINIMIZEBOX);
    dwExStyle = WS_EX_TOPMOST;
  }
  BOOL bCreated =
      m_pMainFrame->CreateEx(dwExStyle, kWindowClass, GetAppTitle(), dwStyle, 0, 0, CMainFrame::kLayoutWidth,
                             CMainFrame::kLayoutHeight, nullptr, nullptr);
  if (bCreated) {
    m_pMainWnd = m_pMainFrame;
    BOOL bTransparent = FALSE;
    GetRegSettingBool(&bTransparent, u"EnableTransparentWindow", FALSE);
    if (GetOSVersionCode() == 8 && bTransparent) {
      m_pMainFrame->ModifyStyleEx(0, WS_EX_LAYERED);
      SetLayeredWindowAttributes(m_pMainFrame->GetSafeHwnd(), 0, kTransparentAlpha, LWA_ALPHA);
    }
    // The mode is chosen while the window is still hidden, so that its layout is in place before
    // the first show.
    if (IsIMStart()) {
      m_pMainFrame->SwitchMode(IsHighResolutionScreen() ? kModeIMTwoRows : kModeIMTwoRowsSmallIcons,
                               m_szInfoFilePath);
    } else {
      m_pMainFrame->SwitchMode(kModeStandAloneSmall, nullptr);
    }
  }
  // The splash goes whether or not the frame was made; the failure is returned only after this.
  if (pSplash) {
    pSplash->ShowWindow(SW_HIDE);
    pSplash->DestroyWindow();
    delete pSplash;
  }
  if (!bCreated) return FALSE;
  POINT saved = {-1, -1};
  // GetStandaloneTopLeft answers TRUE when no corner was saved.
  if (!IsIMStart() && GetStandaloneTopLeft(&saved)) m_pMainFrame->CenterWindow();
  // The skin and every control are drawn before the display first presents the window, so that
  // it never shows the controls' places empty.
  m_pMainFrame->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  m_pMainFrame->ShowWindowEx(SW_SHOW);
  return TRUE;
}

void CLumiskApp::CreateBackdropWindow() {
  if (!m_bBackdropRequested || m_pBackdropWnd) return;
  const int cx = GetSystemMetrics(SM_CXSCREEN);
  const int cy = GetSystemMetrics(SM_CYSCREEN);
  m_hBackdropBitmap = CreateSolidBitmap(RGB(0, 0, 0), cx, cy);
  m_pBackdropWnd = new CGStatic;
  const CRect rect(0, 0, cx, cy);
  if (!m_pBackdropWnd->MyCreate(GetAppTitle(), WS_DISABLED, rect, CWnd::GetDesktopWindow(), kBackdropId,
                                m_hBackdropBitmap)) {
    delete m_pBackdropWnd;
    m_pBackdropWnd = nullptr;
    return;
  }
  m_pBackdropWnd->ModifyStyleEx(0, WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
  m_bBackdropLayered =
      SetLayeredWindowAttributes(m_pBackdropWnd->GetSafeHwnd(), 0, kBackdropAlpha, LWA_ALPHA);
  m_pBackdropWnd->SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_HIDEWINDOW);
}

void CLumiskApp::ShowBackdropWindow(int nCmdShow) {
  // If the window could not be made translucent it stays hidden, since it would cover the whole
  // screen in solid black. CMainFrame::ShowWindowEx calls this before it raises the frame, which
  // leaves the frame above the backdrop.
  if (!m_bBackdropRequested || !m_pBackdropWnd || !m_bBackdropLayered) return;
  m_pBackdropWnd->ShowWindow(nCmdShow);
  m_pBackdropWnd->BringWindowToTop();
}

CSplashDlg* CLumiskApp::__CreateSplashWindow() {
  DumpMsgW(u"__CreateSplashWindow - Begin");
  CSplashDlg* pSplash = new CSplashDlg;
  if (!pSplash->Create(CSplashDlg::IDD)) {
    delete pSplash;
    DumpMsgW(u"Splash initial error\n");
    return nullptr;
  }
  pSplash->ModifyStyleEx(0, WS_EX_TOPMOST);
  pSplash->BringWindowToTop();
  pSplash->ShowWindow(SW_SHOW);
  DumpMsgW(u"__CreateSplashWindow - End");
  return pSplash;
}

void CLumiskApp::ParseCommandLine(LPCWSTR szCommandLine) {
  if (!szCommandLine) return;
  const std::u16string_view line(szCommandLine);
  // Slashes in the program's own folder would look like switches. With the folder "/opt/p/" and
  // the line "/opt/p/app /M" the scan starts at index 7 and finds the slash of /M at index 11.
  size_t i = static_cast<size_t>(GetProgramFolder().GetLength());
  while (i < line.size() && (i = line.find(u'/', i)) != std::u16string_view::npos) {
    if (i + 1 >= line.size()) break;
    switch (UpperLetter(line[i + 1])) {
      case u'E': {
        // The form is /E "path": the closing quote is dropped.
        const size_t start = i + 4;
        if (start < line.size()) StoreValue(line.substr(start, line.size() - start - 1), g_szEffectPath);
        DumpMsgW(u"Effect path: %s\n", g_szEffectPath);
        // The user effect set keeps back the pack of this path, for the frame to apply at start.
        SetStartupEffectPath(g_szEffectPath);
        return;
      }
      case u'M':
        m_bBackdropRequested = TRUE;
        i += 2;
        break;
      case u'P': {
        const size_t start = i + 3;
        if (start >= line.size()) return;
        size_t end = 0;
        size_t next = 0;
        if (line[start] == u'"') {
          end = line.find(u'"', start + 1);
          if (end == std::u16string_view::npos) end = line.size();
          StoreValue(line.substr(start + 1, end - start - 1), m_szInfoFilePath);
          next = end + 1;
        } else {
          // In "/P /a/b /M" the value starts at 3 and " /" is found at 7, which gives "/a/b". The
          // slashes inside the path do not end it because no space stands before them. The scan
          // goes on at 7 and finds /M.
          end = line.find(u" /", start);
          if (end == std::u16string_view::npos) end = line.size();
          next = end;
          while (end > start && line[end - 1] == u' ') --end;
          StoreValue(line.substr(start, end - start), m_szInfoFilePath);
        }
        // After a quote that is never closed, next lies one past the end of the line; the size
        // test of the loop then ends the scan.
        i = next;
        break;
      }
      default:
        i += 1;
        break;
    }
  }
}

void CLumiskApp::PopupPreviousInstance() {
  ::PopupPreviousInstance(kWindowClass);
}
