// One icon in the notification area. A small hidden window of its own receives the shell's
// callback messages and passes them on to the owner window; the icon is put back when the
// taskbar is created anew (the shell restarted).
#pragma once

#include "platform/mfc/mfc.h"
#include "platform/user/desktop.h"

class CTrayIcon : public CWnd {
 public:
  CTrayIcon();
  ~CTrayIcon() override;

  bool SetNotifyTarget(HWND hOwner, UINT nCallbackMessage);
  bool SetIcon(HICON hIcon, UINT nIconID);
  bool SetTooltip(LPCWSTR szTip);
  bool AddIcon();
  bool RemoveIcon();
  bool IsShown() const { return m_bShown; }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg LRESULT OnTaskbarCreated(WPARAM wParam, LPARAM lParam);

  // The whole record as the shell takes it (its pointer-sized fields make it larger than the
  // 32-bit system's 936 bytes; nothing outside the process reads it).
  NOTIFYICONDATAW m_nid;
  bool m_bShown;
  HWND m_hOwner;
  UINT m_nCallbackMessage;

  DECLARE_MESSAGE_MAP()
};
