#include "platform/mfc/app.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/resource.h"
#include "platform/base/wstr.h"
#include "platform/kernel/kernel.h"
#include "platform/mfc/dc.h"
#include "platform/user/controls_dialog.h"
#include "platform/user/desktop.h"
#include "platform/user/icons.h"

namespace {

CWinApp* g_app = nullptr;
thread_local CWinThread* t_thread = nullptr;

// Modal loops of the layer (message boxes, dialogs, menus) offer their messages to the thread's
// PreTranslateMessage too, as the main loop does.
void InstallFilter(CWinThread* thread) {
  t_thread = thread;
  tx::SetMessageFilter([thread](MSG& msg) { return thread->PreTranslateMessage(&msg) != FALSE; });
}

}  // namespace

DWORD TxWinThreadStart(LPVOID param) {
  auto* thread = static_cast<CWinThread*>(param);
  {
    std::unique_lock<std::mutex> lock(thread->m_gateLock);
    thread->m_gate.wait(lock, [thread] { return !thread->m_bSuspended; });
  }
  InstallFilter(thread);
  int code;
  if (thread->m_pfnThreadProc) {
    code = static_cast<int>(thread->m_pfnThreadProc(thread->m_pThreadParams));
  } else if (thread->InitInstance()) {
    code = thread->Run();
  } else {
    code = thread->ExitInstance();
  }
  tx::SetMessageFilter(nullptr);
  t_thread = nullptr;
  AfxPurgeTemporaryWnds();
  AfxPurgeTemporaryDCs();
  if (thread->m_bAutoDelete) delete thread;
  return static_cast<DWORD>(code);
}

CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam)
    : m_pfnThreadProc(pfnThreadProc), m_pThreadParams(pParam) {}

CWinThread::~CWinThread() {
  if (m_hThread) CloseHandle(m_hThread);
}

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize) {
  m_bSuspended = (dwCreateFlags & CREATE_SUSPENDED) != 0;
  DWORD id = 0;
  m_hThread = ::CreateThread(nullptr, nStackSize, TxWinThreadStart, this, 0, &id);
  if (!m_hThread) return FALSE;
  m_nThreadID = id;
  return TRUE;
}

DWORD CWinThread::ResumeThread() {
  std::lock_guard<std::mutex> lock(m_gateLock);
  if (!m_bSuspended) return 0;
  m_bSuspended = false;
  m_gate.notify_all();
  return 1;
}

BOOL CWinThread::SetThreadPriority(int nPriority) {
  return ::SetThreadPriority(m_hThread, nPriority);
}

int CWinThread::GetThreadPriority() {
  return ::GetThreadPriority(m_hThread);
}

int CWinThread::ExitInstance() {
  return static_cast<int>(m_msgCur.wParam);
}

BOOL CWinThread::PreTranslateMessage(MSG* pMsg) {
  CWnd* main = GetMainWnd();
  HWND stop = main ? main->GetSafeHwnd() : nullptr;
  return CWnd::WalkPreTranslateTree(stop, pMsg);
}

BOOL CWinThread::OnIdle(LONG) {
  AfxPurgeTemporaryWnds();
  AfxPurgeTemporaryDCs();
  return FALSE;
}

BOOL CWinThread::PumpMessage() {
  if (!::GetMessageW(&m_msgCur, nullptr, 0, 0)) return FALSE;
  if (!PreTranslateMessage(&m_msgCur)) {
    ::TranslateMessage(&m_msgCur);
    ::DispatchMessageW(&m_msgCur);
  }
  return TRUE;
}

int CWinThread::Run() {
  InstallFilter(this);
  for (;;) {
    MSG peek;
    if (!::PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE)) OnIdle(0);
    if (!PumpMessage()) break;
  }
  return ExitInstance();
}

CWinApp::CWinApp(LPCWSTR lpszAppName) {
  g_app = this;
  t_thread = this;
  m_nThreadID = GetCurrentThreadId();
  if (lpszAppName) {
    m_strAppName = lpszAppName;
    m_pszAppName = m_strAppName.GetString();
  }
  m_bAutoDelete = FALSE;
}

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
  if (t_thread == this) t_thread = nullptr;
}

HICON CWinApp::LoadIcon(UINT nIDResource) const {
  return ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(nIDResource));
}

HICON CWinApp::LoadStandardIcon(LPCWSTR lpszIconName) const {
  return ::LoadIconW(nullptr, lpszIconName);
}

HCURSOR CWinApp::LoadCursor(UINT) const {
  return ::LoadCursorW(nullptr, IDC_ARROW);
}

CWinApp* AfxGetApp() {
  return g_app;
}

CWinThread* AfxGetThread() {
  return t_thread ? t_thread : g_app;
}

CWnd* AfxGetMainWnd() {
  CWinThread* thread = AfxGetThread();
  return thread ? thread->GetMainWnd() : nullptr;
}

HINSTANCE AfxGetInstanceHandle() {
  return g_app && g_app->m_hInstance ? g_app->m_hInstance : GetModuleHandleW(nullptr);
}

int AfxWinMain() {
  CWinApp* app = AfxGetApp();
  if (!app) return -1;
  // First, before the display's thread and any other start: they take the signals' mask.
  tx::CatchEndSignals();
  // Started for a desktop it cannot reach, a program would run on unseen, holding its
  // single-instance mark so that the next start only raises it: it says so and ends before it
  // takes anything.
  if (const std::u16string lost = tx::UnreachableDesktop(); !lost.empty()) {
    std::fprintf(stderr, "%s: cannot open the display %s; the program ends.\n", program_invocation_short_name,
                 tx::ToUtf8(lost).c_str());
    std::fflush(stderr);
    // A display thread given up on may still be inside Xlib: the libraries' teardown at exit
    // would free what it uses. Nothing was taken, so nothing needs undoing.
    std::_Exit(1);
  }
  app->m_hInstance = GetModuleHandleW(nullptr);
  app->m_lpCmdLine = GetCommandLineW();
  if (!app->m_pszAppName) {
    // The title is string 0xE000 of the resources, as MFC's AFX_IDS_APP_TITLE.
    static CString title;
    if (title.LoadString(0xE000)) app->m_pszAppName = title.GetString();
  }
  InstallFilter(app);
  int code;
  if (!app->InitApplication() || !app->InitInstance()) {
    tx::SetEndSignalWindow(nullptr);
    code = app->ExitInstance();
  } else {
    // A signal ends the program through its main window's close, as the user would.
    tx::SetEndSignalWindow(app->m_pMainWnd ? app->m_pMainWnd->GetSafeHwnd() : nullptr);
    code = app->Run();
  }
  tx::SetMessageFilter(nullptr);
  // Before exit: a library's teardown registered after the display started runs ahead of the
  // display's own (harfbuzz frees the languages the display thread still shapes text with).
  tx::LeaveDesktop();
  return code;
}

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority, UINT nStackSize,
                           DWORD dwCreateFlags, LPSECURITY_ATTRIBUTES) {
  auto* thread = new CWinThread(pfnThreadProc, pParam);
  if (!thread->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize)) {
    delete thread;
    return nullptr;
  }
  thread->SetThreadPriority(nPriority);
  if (!(dwCreateFlags & CREATE_SUSPENDED)) thread->ResumeThread();
  return thread;
}

int AfxMessageBox(LPCWSTR lpszText, UINT nType, UINT) {
  CWnd* main = AfxGetMainWnd();
  HWND owner = main ? main->GetSafeHwnd() : nullptr;
  if (owner && !::IsWindowEnabled(owner)) owner = ::GetLastActivePopup(owner);
  CWinApp* app = AfxGetApp();
  LPCWSTR caption = app && app->m_pszAppName ? app->m_pszAppName : u"";
  return ::MessageBoxW(owner, lpszText, caption, nType);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
  CString text;
  text.LoadString(nIDPrompt);
  return AfxMessageBox(text.GetString(), nType, nIDHelp);
}

BOOL AfxOleInit() {
  return TRUE;
}

void AfxEnableControlContainer() {}

BOOL AfxInitRichEdit() {
  return TRUE;
}
