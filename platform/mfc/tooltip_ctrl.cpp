#include "platform/mfc/tooltip_ctrl.h"

#include <string>

#include "platform/base/resource.h"

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle) {
  tx::EnsureTooltipControl();
  return CWnd::CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | dwStyle, 0, 0, 0, 0,
                        CWnd::HwndOf(pParentWnd), nullptr);
}

TTTOOLINFOW CToolTipCtrl::ToolInfo(CWnd* pWnd, UINT_PTR nIDTool, LPCRECT lpRectTool) {
  TTTOOLINFOW ti{};
  ti.cbSize = sizeof(ti);
  HWND hwnd = CWnd::HwndOf(pWnd);
  if (lpRectTool || nIDTool) {
    ti.hwnd = hwnd;
    ti.uId = nIDTool;
    if (lpRectTool) ti.rect = *lpRectTool;
  } else {
    ti.hwnd = ::GetParent(hwnd);
    ti.uFlags = TTF_IDISHWND;
    ti.uId = reinterpret_cast<UINT_PTR>(hwnd);
  }
  ti.hinst = AfxGetResourceHandle();
  return ti;
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCWSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
  if (!pWnd) return FALSE;
  TTTOOLINFOW ti = ToolInfo(pWnd, nIDTool, lpRectTool);
  ti.uFlags |= TTF_SUBCLASS;
  ti.lpszText = const_cast<LPWSTR>(lpszText);
  return static_cast<BOOL>(SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, UINT nIDText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
  return AddTool(pWnd, MAKEINTRESOURCEW(nIDText), lpRectTool, nIDTool);
}

void CToolTipCtrl::DelTool(CWnd* pWnd, UINT_PTR nIDTool) {
  TTTOOLINFOW ti = ToolInfo(pWnd, nIDTool, nullptr);
  SendMessage(TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::UpdateTipText(LPCWSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool) {
  TTTOOLINFOW ti = ToolInfo(pWnd, nIDTool, nullptr);
  ti.lpszText = const_cast<LPWSTR>(lpszText);
  SendMessage(TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::UpdateTipText(UINT nIDText, CWnd* pWnd, UINT_PTR nIDTool) {
  UpdateTipText(MAKEINTRESOURCEW(nIDText), pWnd, nIDTool);
}

void CToolTipCtrl::SetToolRect(CWnd* pWnd, UINT_PTR nIDTool, LPCRECT lpRect) {
  if (!lpRect) return;
  TTTOOLINFOW ti = ToolInfo(pWnd, nIDTool, lpRect);
  SendMessage(TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&ti));
}

BOOL CToolTipCtrl::GetToolInfo(TTTOOLINFOW& toolInfo, CWnd* pWnd, UINT_PTR nIDTool) const {
  toolInfo = ToolInfo(pWnd, nIDTool, nullptr);
  return static_cast<BOOL>(SendMessage(TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&toolInfo)));
}

void CToolTipCtrl::GetText(CString& str, CWnd* pWnd, UINT_PTR nIDTool) const {
  std::u16string buffer(1024, u'\0');
  TTTOOLINFOW ti = ToolInfo(pWnd, nIDTool, nullptr);
  ti.lpszText = buffer.data();
  auto n = static_cast<size_t>(SendMessage(TTM_GETTEXTW, buffer.size(), reinterpret_cast<LPARAM>(&ti)));
  buffer.resize(std::min(n, buffer.size()));
  str = CString(buffer.c_str());
}
