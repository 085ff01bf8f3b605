// The mirror program's application object: one mirror per session, the language layer, the
// resource library and the style layout, the tray launcher started when it does not run, and the
// one skinned main window; its exit undoes them.
#pragma once

#include "Program/Helper/CProgramApp.h"
#include "platform/base/base.h"

class CUILayoutMgr;

namespace txmirror {

class CMainFrame;

class CSilvaneApp : public CProgramApp {
 public:
  CSilvaneApp();
  ~CSilvaneApp() override;
  CSilvaneApp(const CSilvaneApp&) = delete;
  CSilvaneApp& operator=(const CSilvaneApp&) = delete;

  BOOL InitInstance() override;
  int ExitInstance() override;
  // Keys go to the main window's shortcuts before translation.
  BOOL PreTranslateMessage(MSG* pMsg) override;

  BOOL CreateMainWindow();
  CMainFrame* GetMainFrame() const { return m_pMainFrame; }

  // Brings the running mirror's window forward, restoring it when it is minimised.
  static void PopupPreviousInstance();
  // The mirror takes no switches: "/e" and anything else are read past and ignored.
  static void ParseMirrorCommandLine(LPCWSTR szCommandLine);
  // Starts the tray launcher beside the program when no launcher window exists; TRUE when a start
  // was asked for. A launcher that cannot be started is only traced.
  static BOOL StartTrayLauncher();

 private:
  CUILayoutMgr* m_pLayoutMgr = nullptr;
  CMainFrame* m_pMainFrame = nullptr;
};

}  // namespace txmirror
