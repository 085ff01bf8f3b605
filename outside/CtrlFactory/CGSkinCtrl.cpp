/*
 * Routes the messages of a skinned window: painting goes to the derived class's Paint, while font
 * messages end here. The font and background are borrowed handles that are not deleted here, so
 * they must outlive their use by the control.
 */
#include "outside/CtrlFactory/CGSkinCtrl.h"

#include "platform/mfc/dc.h"

CGSkinCtrl::~CGSkinCtrl() {
  if (m_hWnd) DestroyWindow();
}

BOOL CGSkinCtrl::CreateSkinned(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursorW(nullptr, IDC_ARROW));
  return CWnd::CreateEx(0, cls, text, style, rect, parent, id);
}

void CGSkinCtrl::SetBackground(HBITMAP parentBackground) {
  m_parentBackground = parentBackground;
  Redraw();
}

void CGSkinCtrl::SetFont(HFONT font, BOOL redraw) {
  m_font = font;
  if (redraw) Redraw();
}

void CGSkinCtrl::SetFont(CFont* font, BOOL redraw) {
  SetFont(font ? static_cast<HFONT>(*font) : nullptr, redraw);
}

LRESULT CGSkinCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      CPaintDC dc(this);
      Paint(dc.GetSafeHdc());
      return 0;
    }
    case WM_ERASEBKGND:
      // Claiming the erase as done avoids a flash before each paint, and leaves Paint to cover the
      // whole client area.
      return TRUE;
    case WM_SETFONT:
      SetFont(reinterpret_cast<HFONT>(wParam), static_cast<BOOL>(lParam));
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(m_font);
    case WM_SETTEXT:
    case WM_ENABLE: {
      // The base handles the message first, so that the repaint finds the new text or state.
      LRESULT result = CWnd::WindowProc(message, wParam, lParam);
      Redraw();
      return result;
    }
    default:
      return CWnd::WindowProc(message, wParam, lParam);
  }
}
