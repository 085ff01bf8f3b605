// CWinThread and CWinApp: a thread with a message loop that offers each message to
// PreTranslateMessage first, and the application object that starts the program.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/base/types.h"
#include "platform/kernel/threads.h"
#include "platform/mfc/wnd.h"

constexpr DWORD CREATE_SUSPENDED = 0x00000004;

using AFX_THREADPROC = UINT (*)(LPVOID pParam);

class CWinThread : public CCmdTarget {
 public:
  CWinThread() = default;
  CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam);
  ~CWinThread() override;

  BOOL CreateThread(DWORD dwCreateFlags = 0, UINT nStackSize = 0);
  // Only a thread created suspended can be resumed (once); running threads cannot be suspended.
  DWORD ResumeThread();
  BOOL SetThreadPriority(int nPriority);
  int GetThreadPriority();
  operator HANDLE() const { return m_hThread; }

  virtual BOOL InitInstance() { return FALSE; }
  virtual int ExitInstance();
  // The message loop: until WM_QUIT, whose code it answers (through ExitInstance).
  virtual int Run();
  // The main window's tree first, then the thread's own handling; TRUE means handled.
  virtual BOOL PreTranslateMessage(MSG* pMsg);
  virtual BOOL OnIdle(LONG lCount);
  virtual CWnd* GetMainWnd() { return m_pMainWnd; }
  // Gets and dispatches one message; FALSE on WM_QUIT.
  BOOL PumpMessage();

  CWnd* m_pMainWnd = nullptr;
  HANDLE m_hThread = nullptr;
  DWORD m_nThreadID = 0;
  BOOL m_bAutoDelete = TRUE;
  MSG m_msgCur{};

 protected:
  AFX_THREADPROC m_pfnThreadProc = nullptr;
  LPVOID m_pThreadParams = nullptr;
  int m_nExitCode = 0;
  std::mutex m_gateLock;
  std::condition_variable m_gate;
  bool m_bSuspended = false;
  friend DWORD TxWinThreadStart(LPVOID);
};

class CWinApp : public CWinThread {
 public:
  explicit CWinApp(LPCWSTR lpszAppName = nullptr);
  ~CWinApp() override;

  virtual BOOL InitApplication() { return TRUE; }
  void SetRegistryKey(LPCWSTR) {}
  HICON LoadIcon(UINT nIDResource) const;
  HICON LoadStandardIcon(LPCWSTR lpszIconName) const;
  HCURSOR LoadCursor(UINT nIDResource) const;
  HCURSOR LoadStandardCursor(LPCWSTR lpszCursorName) const { return ::LoadCursorW(nullptr, lpszCursorName); }

  LPCWSTR m_pszAppName = nullptr;
  LPCWSTR m_lpCmdLine = u"";
  HINSTANCE m_hInstance = nullptr;
  int m_nCmdShow = SW_SHOWNORMAL;

 private:
  CString m_strAppName;
};

CWinApp* AfxGetApp();
CWinThread* AfxGetThread();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
// Starts the application object: InitApplication, InitInstance, then Run, or ExitInstance when
// InitInstance fails. Answers the exit code.
int AfxWinMain();
CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority = 0,
                           UINT nStackSize = 0, DWORD dwCreateFlags = 0,
                           LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
void AfxEndThread(UINT nExitCode, BOOL bDelete = TRUE);
int AfxMessageBox(LPCWSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = (UINT)-1);
BOOL AfxOleInit();
void AfxEnableControlContainer();
BOOL AfxInitRichEdit();
