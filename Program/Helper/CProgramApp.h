// The application object the suite's programs derive from: the start and exit steps they share,
// each taken by the program in its own order. It owns the session's instance mark and the
// resource library.
#pragma once

#include "platform/base/base.h"
#include "platform/mfc/app.h"
#include "platform/user/input.h"

class CSingleInstanceGuard;

class CProgramApp : public CWinApp {
 public:
  CProgramApp(const CProgramApp&) = delete;
  CProgramApp& operator=(const CProgramApp&) = delete;

  // The messages its library's strings fill wear the program's skin, as its windows do.
  static void UseSkinForMessageBoxes();

 protected:
  CProgramApp();
  ~CProgramApp() override;

  // Takes this session's mark; when another instance holds it (or it cannot be made), brings
  // that instance's window of the class forward and answers FALSE.
  BOOL TakeInstanceMark(LPCWSTR szMark, LPCWSTR szWindowClass);
  // OLE, the control container and the framework's registry key; message 156 and FALSE when OLE
  // does not start.
  BOOL StartOle();
  // Loads the resource library and makes it the module's resource handle; FALSE, without a
  // message, when none loads.
  BOOL LoadResourceLibrary();
  // A second copy of the executable in another logon session, which the session's mark cannot
  // see: message 744 and FALSE.
  static BOOL CheckNoOtherCopy();
  // Settings found damaged, by this start or any process before it, were kept aside and begun
  // anew: message 1564 with the kept file, once. Class registrations that cannot be read leave the
  // program without its engine and camera: message 1565 on how to mend the installation, and FALSE.
  static BOOL CheckRegistry();
  // The tail of every exit: the resource library, the language layer, then the mark.
  void ReleaseFoundation();

  // Key-down messages go to the frame's shortcuts first; a handled key is swallowed.
  template <class TFrame>
  BOOL RouteShortcutKey(MSG* pMsg, TFrame* pFrame) {
    if (pMsg && (pMsg->message == WM_KEYDOWN || pMsg->message == WM_SYSKEYDOWN) && pFrame &&
        pFrame->GetSafeHwnd()) {
      // "Down" is the high bit of the key state.
      const BOOL bCtrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
      const BOOL bAlt = (GetKeyState(VK_MENU) & 0x8000) != 0;
      if (pFrame->OnShortcutKey(static_cast<UINT>(pMsg->wParam), bCtrl, bAlt)) return TRUE;
    }
    return CWinApp::PreTranslateMessage(pMsg);
  }

  // Destroys the main window and its object, and forgets both.
  template <class TFrame>
  void DestroyMainFrame(TFrame*& pFrame) {
    if (!pFrame) return;
    if (pFrame->GetSafeHwnd()) pFrame->DestroyWindow();
    delete pFrame;
    pFrame = nullptr;
    m_pMainWnd = nullptr;
  }

  CSingleInstanceGuard* m_pInstanceGuard = nullptr;
  HMODULE m_hResourceDll = nullptr;
};
