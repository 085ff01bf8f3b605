#include "Program/Component/CTrayIcon.h"

#include <cstring>

namespace {

// Registered with the first icon, not while the program loads: the session's message table is
// not the program's to touch before main runs.
UINT WM_TASKBARCREATED = 0;

}  // namespace

BEGIN_MESSAGE_MAP(CTrayIcon, CWnd)
ON_REGISTERED_MESSAGE(WM_TASKBARCREATED, OnTaskbarCreated)
END_MESSAGE_MAP()

CTrayIcon::CTrayIcon() : m_bShown(false), m_hOwner(nullptr), m_nCallbackMessage(0) {
  static const UINT s_nTaskbarCreated = RegisterWindowMessageW(u"TaskbarCreated");
  WM_TASKBARCREATED = s_nTaskbarCreated;
  std::memset(&m_nid, 0, sizeof m_nid);
  m_nid.cbSize = sizeof m_nid;
}

CTrayIcon::~CTrayIcon() {
  if (m_bShown) Shell_NotifyIconW(NIM_DELETE, &m_nid);
}

bool CTrayIcon::SetNotifyTarget(HWND hOwner, UINT nCallbackMessage) {
  m_hOwner = hOwner;
  m_nCallbackMessage = nCallbackMessage;
  return true;
}

bool CTrayIcon::SetIcon(HICON hIcon, UINT nIconID) {
  m_nid.hIcon = hIcon;
  m_nid.uID = nIconID;
  m_nid.uFlags |= NIF_ICON;
  return true;
}

bool CTrayIcon::SetTooltip(LPCWSTR szTip) {
  if (!szTip) return false;
  int nLength = lstrlenW(szTip);
  if (nLength >= 127) return false;
  std::memset(m_nid.szTip, 0, sizeof m_nid.szTip);
  lstrcpynW(m_nid.szTip, szTip, 128);
  m_nid.uFlags |= NIF_TIP;
  return true;
}

bool CTrayIcon::AddIcon() {
  if (m_bShown) {
    Shell_NotifyIconW(NIM_DELETE, &m_nid);
    m_bShown = false;
  }
  if (!m_hWnd) {
    LPCWSTR szClass = AfxRegisterWndClass(0, nullptr, nullptr, nullptr);
    CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_WINDOWEDGE, szClass, u"", WS_POPUP, 0, 0, 0, 0, nullptr,
             nullptr);
  }
  if (!m_hWnd || !m_hOwner || !m_nCallbackMessage) return false;
  SetWindowPos(&CWnd::wndTopMost, 0, 0, 1, 1, SWP_SHOWWINDOW);
  m_nid.hWnd = m_hWnd;
  m_nid.uFlags |= NIF_MESSAGE;
  m_nid.uCallbackMessage = m_nCallbackMessage;
  m_bShown = Shell_NotifyIconW(NIM_ADD, &m_nid) != FALSE;
  return m_bShown;
}

bool CTrayIcon::RemoveIcon() {
  if (m_bShown) {
    Shell_NotifyIconW(NIM_DELETE, &m_nid);
    m_bShown = false;
  }
  return true;
}

LRESULT CTrayIcon::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_nCallbackMessage && message == m_nCallbackMessage) {
    ::SendMessageW(m_hOwner, message, wParam, lParam);
    return 1;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

LRESULT CTrayIcon::OnTaskbarCreated(WPARAM, LPARAM) {
  if (m_bShown) AddIcon();
  return 0;
}
