// The application object: InitInstance, the message loop with PreTranslateMessage (also inside a
// modal dialog's loop), the main frame's close ending the loop, and a modeless dialog.
#include <gtest/gtest.h>

#include "platform/kernel/kernel.h"
#include "platform/mfc/mfc.h"
#include "tests/support/resource_library.h"
#include "tests/support/sandbox.h"

namespace {

constexpr UINT kDrawDialog = 1051;
constexpr UINT kAvatarWarning = 1363;
constexpr UINT kProbe = WM_APP + 1;

class CProbeFrame : public CFrameWnd {
 public:
  int m_destroyed = 0;

 protected:
  afx_msg void OnDestroy() { ++m_destroyed; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CProbeFrame, CFrameWnd)
ON_WM_DESTROY()
END_MESSAGE_MAP()

class CTestApp : public CWinApp {
 public:
  CTestApp() : CWinApp(u"Lumisk Webcam") {}
  BOOL InitInstance() override {
    auto* frame = new CProbeFrame;
    if (!frame->Create(nullptr, u"Frame", WS_POPUP | WS_VISIBLE, CRect(0, 0, 320, 240))) return FALSE;
    m_pMainWnd = frame;
    // A key for the frame, then a modal dialog whose loop must offer its messages here too, then
    // the close that ends the program.
    frame->PostMessage(WM_KEYDOWN, VK_F5);
    frame->PostMessage(kProbe);
    return TRUE;
  }
  BOOL PreTranslateMessage(MSG* pMsg) override {
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_F5) {
      ++m_keys;
      return TRUE;
    }
    if (pMsg->message == kProbe) {
      CDialog dialog(kAvatarWarning, m_pMainWnd);
      m_pMainWnd->PostMessage(WM_KEYDOWN, VK_F5);  // arrives while the dialog runs
      SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        PostMessageW(GetActiveWindow(), WM_COMMAND, IDCANCEL, 0);
      });
      m_dialogResult = dialog.DoModal();
      m_pMainWnd->PostMessage(WM_CLOSE);
      return TRUE;
    }
    return CWinApp::PreTranslateMessage(pMsg);
  }
  int ExitInstance() override {
    m_exited = true;
    return 7;
  }
  int m_keys = 0;
  INT_PTR m_dialogResult = 0;
  bool m_exited = false;
};

class MfcApp : public txtest::ResourceLibraryTest {};

TEST_F(MfcApp, RunsUntilTheMainFrameClosesAndFiltersEveryLoop) {
  CTestApp app;
  EXPECT_EQ(AfxGetApp(), &app);
  EXPECT_EQ(AfxWinMain(), 7);
  EXPECT_TRUE(app.m_exited);
  EXPECT_EQ(app.m_keys, 2) << "one key from the main loop, one from inside the modal dialog";
  EXPECT_EQ(app.m_dialogResult, IDCANCEL);
  EXPECT_EQ(app.m_pMainWnd, nullptr) << "the frame deleted itself with its window";
}

TEST_F(MfcApp, ModelessDialogFromTemplateIsOwnedAndHidesOnCancel) {
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, nullptr, u"Owner", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
  CDialog dialog;
  ASSERT_TRUE(dialog.Create(kDrawDialog, &owner));
  ASSERT_NE(dialog.m_hWnd, nullptr);
  EXPECT_EQ(::GetWindow(dialog.m_hWnd, GW_OWNER), owner.m_hWnd);
  EXPECT_TRUE(owner.IsWindowEnabled()) << "a modeless dialog leaves its owner enabled";
  CRect client;
  dialog.GetClientRect(&client);
  EXPECT_EQ(client.Size(), CSize(360, 300));
  dialog.ShowWindow(SW_SHOW);
  MSG escape{dialog.m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
  EXPECT_TRUE(dialog.PreTranslateMessage(&escape));
  EXPECT_FALSE(dialog.IsWindowVisible()) << "cancel ends a modeless dialog by hiding it";
  EXPECT_TRUE(::IsWindow(dialog.m_hWnd));
  dialog.DestroyWindow();
  EXPECT_EQ(dialog.m_hWnd, nullptr);
  EXPECT_FALSE(CDialog().Create(4242u, &owner));
}

}  // namespace
