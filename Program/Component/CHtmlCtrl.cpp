/*
 * Creates the browser view as a child control, setting whether it may load remote content before
 * the view exists. It then shifts the browser's edges outside its area and keeps keyboard, menu
 * and right-click messages from their usual handling.
 */
#include "Program/Component/CHtmlCtrl.h"

#include "Program/Common/RegSetting.h"

BEGIN_MESSAGE_MAP(CHtmlCtrl, CHtmlView)
ON_WM_MOUSEACTIVATE()
END_MESSAGE_MAP()

BOOL CHtmlCtrl::Create(const RECT& rect, CWnd* pParent, BOOL bBorderless) {
  // Pages from the network only where the user allowed the program to go online.
  BOOL bOnline = FALSE;
  GetConnectForUpdate(&bOnline);
  SetRemoteContent(bOnline);
  // WS_VISIBLE is left out, so the owner has to show the control.
  BOOL bCreated = CHtmlView::Create(nullptr, nullptr, WS_CHILD, rect, pParent, 0xE900, nullptr);
  if (!bCreated) return bCreated;
  // The browser's own border is pushed out of sight.
  SetLeft(GetLeft() - 2);
  SetTop(GetTop() - 2);
  // Two pixels on each side: a 200 x 100 browser at (0, 0) becomes 204 x 104 at (-2, -2).
  SetHeight(GetHeight() + 4);
  SetWidth(GetWidth() + 4);
  if (bBorderless) {
    ModifyStyleEx(WS_EX_STATICEDGE | WS_EX_CLIENTEDGE | WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME, 0);
    ModifyStyle(WS_CAPTION, 0);
  }
  SetRegisterAsDropTarget(FALSE);
  return bCreated;
}

BOOL CHtmlCtrl::PreTranslateMessage(MSG* pMsg) {
  switch (pMsg->message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_GETDLGCODE:
    case WM_CONTEXTMENU:
    case WM_SETCURSOR:
    case WM_INITMENU:
    case WM_INITMENUPOPUP:
    case WM_ENTERMENULOOP:
      // FALSE sends these on to normal dispatch without the view's own key translation.
      return FALSE;
    default:
      return CHtmlView::PreTranslateMessage(pMsg);
  }
}

int CHtmlCtrl::OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message) {
  if (message == WM_RBUTTONDOWN) return static_cast<int>(MA_NOACTIVATEANDEAT);
  return CHtmlView::OnMouseActivate(pDesktopWnd, nHitTest, message);
}
