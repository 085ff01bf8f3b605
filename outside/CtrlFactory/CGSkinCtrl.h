// The base of the controls drawn from the skin: it paints through Paint, over the part of the
// parent's background that lies under it, keeps its font, and repaints when its text or its
// enabled state changes.
#pragma once

#include "platform/mfc/gdi_object.h"
#include "platform/mfc/wnd.h"

class CGSkinCtrl : public CWnd {
 public:
  ~CGSkinCtrl() override;

  // The parent's background (not owned), drawn under the control.
  void SetBackground(HBITMAP parentBackground);
  void SetFont(HFONT font, BOOL redraw = TRUE);
  void SetFont(CFont* font, BOOL redraw = TRUE);

 protected:
  BOOL CreateSkinned(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
  virtual void Paint(HDC dc) = 0;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Redraw() { ::InvalidateRect(m_hWnd, nullptr, FALSE); }

  HBITMAP m_parentBackground = nullptr;
  HFONT m_font = nullptr;
};
