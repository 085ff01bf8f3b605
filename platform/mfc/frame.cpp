#include "platform/mfc/frame.h"

#include "platform/mfc/app.h"

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CLOSE()
ON_WM_NCDESTROY()
END_MESSAGE_MAP()

BOOL CFrameWnd::Create(LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, LPCWSTR, DWORD dwExStyle, void*) {
  int x = rect.left, y = rect.top, w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (rect.left == CW_USEDEFAULT) {
    x = y = CW_USEDEFAULT;
    w = h = CW_USEDEFAULT;
  }
  return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, x, y, w, h, CWnd::HwndOf(pParentWnd),
                  nullptr);
}

void CFrameWnd::OnClose() {
  // Closing the main window ends the application's message loop.
  CWinApp* app = AfxGetApp();
  if (app && app->m_pMainWnd == this) {
    DestroyWindow();
    return;
  }
  Default();
}

void CFrameWnd::OnNcDestroy() {
  CWinThread* thread = AfxGetThread();
  if (thread && thread->m_pMainWnd == this) {
    thread->m_pMainWnd = nullptr;
    ::PostQuitMessage(0);
  }
  Default();
}
