// CFrameWnd: a top-level window that ends the application when it is the main window and closes.
#pragma once

#include "platform/mfc/wnd.h"

class CFrameWnd : public CWnd {
 public:
  BOOL Create(LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle = WS_OVERLAPPEDWINDOW,
              const RECT& rect = rectDefault, CWnd* pParentWnd = nullptr, LPCWSTR lpszMenuName = nullptr,
              DWORD dwExStyle = 0, void* pContext = nullptr);
  static const CRect rectDefault;

 protected:
  // A frame deletes itself when its window is gone, as MFC frames do.
  void PostNcDestroy() override { delete this; }
  afx_msg void OnClose();
  afx_msg void OnNcDestroy();

  DECLARE_MESSAGE_MAP()
};
