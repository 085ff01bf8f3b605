// The tray launcher's application object: one launcher per session, the mirror's language layer,
// the resource library, the log-on switch, and the hidden window that owns the tray icon.
#pragma once

#include "Program/Helper/CProgramApp.h"
#include "platform/base/base.h"

namespace txtray {

class CMainFrame;

class CDockwellApp : public CProgramApp {
 public:
  CDockwellApp();
  ~CDockwellApp() override;
  CDockwellApp(const CDockwellApp&) = delete;
  CDockwellApp& operator=(const CDockwellApp&) = delete;

  BOOL InitInstance() override;
  int ExitInstance() override;

  BOOL CreateTrayWindow();
  // "/s" (log-on start) past the program's own path: then whether the user wants the mirror at
  // start-up (LaunchMirrorAtStartup, 1 when absent); without the switch TRUE.
  static BOOL CheckStartupSwitch(LPCWSTR szCommandLine);
  // Whether "/s" follows the program's own path.
  static BOOL HasStartupSwitch(LPCWSTR szCommandLine);

  CMainFrame* GetMainFrame() const { return m_pMainFrame; }

 private:
  CMainFrame* m_pMainFrame = nullptr;
};

}  // namespace txtray
