// The main program's application object: whether the program may run on this machine and in
// this session, its command line, the language layer, the resource library and the layout
// manager; its exit undoes them in reverse.
#pragma once

#include "Program/Helper/CProgramApp.h"
#include "platform/base/base.h"

class CGStatic;
class CMainFrame;
class CSplashDlg;
class CUILayoutMgr;

// The /E switch's effect file, read by the user-effect loader.
extern WCHAR g_szEffectPath[MAX_PATH];

class CLumiskApp : public CProgramApp {
 public:
  CLumiskApp();
  ~CLumiskApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;

  // The smallest free space on the program's volume, and the screen, the program starts with.
  static constexpr ULONGLONG kMinimumFreeSpace = 104857600;
  static constexpr int kMinimumScreenWidth = 1024;
  static constexpr int kMinimumScreenHeight = 768;

  // Reads /P (information file), /M (backdrop) and /E (effect file). The scan starts past the
  // program folder; a quoted /P path is taken whole, an unquoted one up to the next " /".
  void ParseCommandLine(LPCWSTR szCommandLine);
  // Brings the running instance's window forward, restoring it when it is minimised.
  static void PopupPreviousInstance();

  // Creates (TRUE) or deletes (FALSE) the application-wide layout manager over the skin's style.
  void LoadLayoutManager(BOOL bCreate);
  CUILayoutMgr* GetLayoutManager() const { return m_pLayoutMgr; }
  BOOL CreateMainWindow();

  const WCHAR* GetInfoFilePath() const { return m_szInfoFilePath; }
  BOOL IsIMStart() const { return m_szInfoFilePath[0] != 0; }
  BOOL IsBackdropRequested() const { return m_bBackdropRequested; }
  // The /M start's dimmed screen-wide window below the frame; nothing without /M.
  void CreateBackdropWindow();
  void ShowBackdropWindow(int nCmdShow);
  CGStatic* GetBackdropWindow() const { return m_pBackdropWnd; }
  CMainFrame* GetMainFrame() const { return m_pMainFrame; }
  // Keys go to the main window's shortcuts before translation.
  BOOL PreTranslateMessage(MSG* pMsg) override;

 private:
  // Keeps disk space for the stop of a recording: the reserve file, copied once.
  static void __CreateReserveFile();
  // The splash of the start, shown on top; null when it cannot be made.
  static CSplashDlg* __CreateSplashWindow();

  CUILayoutMgr* m_pLayoutMgr = nullptr;
  CMainFrame* m_pMainFrame = nullptr;
  CString m_strTitle;
  WCHAR m_szInfoFilePath[MAX_PATH] = {};
  BOOL m_bBackdropRequested = FALSE;
  CGStatic* m_pBackdropWnd = nullptr;
  HBITMAP m_hBackdropBitmap = nullptr;
  BOOL m_bBackdropLayered = FALSE;
};
