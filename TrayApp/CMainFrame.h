// The tray launcher's window: hidden and never shown, it owns the tray icon, whose clicks start
// and close the mirror and whose menu ends the launcher.
#pragma once

#include "platform/base/base.h"
#include "platform/mfc/wnd.h"

class CTrayIcon;

namespace txtray {

class CMainFrame : public CWnd {
 public:
  CMainFrame();
  ~CMainFrame() override;
  CMainFrame(const CMainFrame&) = delete;
  CMainFrame& operator=(const CMainFrame&) = delete;

  // Closes the mirror when its window exists, else starts it from the program folder.
  void ToggleMirror();
  // Whether the icon is in the notification area: without a tray host it cannot be.
  BOOL IsTrayIconShown() const;
  // Tries the icon again until a tray host appears; when none has after a while, says so and ends
  // the launcher.
  void WaitForTrayHost();
  // The message that the desktop has no notification area, above every window and with the keys.
  static void ShowNoTrayHost();

  afx_msg LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);
  // Closes the mirror, removes the icon and ends the launcher.
  afx_msg void OnClose();
  afx_msg void OnHide();

 protected:
  afx_msg int OnCreate(LPCREATESTRUCTW lpCreateStruct);
  afx_msg void OnDestroy();
  afx_msg void OnTimer(UINT_PTR nIDEvent);

 private:
  static void __CloseMirror(HWND hMirror);
  void __ShowTrayMenu();
  BOOL __AddTrayIcon();

  CTrayIcon* m_pTrayIcon;
  DWORD m_dwTrayWaitStart = 0;

  DECLARE_MESSAGE_MAP()
};

}  // namespace txtray
