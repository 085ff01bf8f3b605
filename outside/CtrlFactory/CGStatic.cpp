/*
 * Paints a text over a background and an optional picture, in that order, and reports clicks to
 * the parent when its style asks for them. The setters store a value and request a repaint; the
 * text itself lives in the window and is read back at each paint. Bitmaps belong to the caller,
 * except the fitted copy that ChangeResolution makes, which m_ownImage tracks for deletion.
 */
#include "outside/CtrlFactory/CGStatic.h"

#include "outside/CtrlFactory/SkinPaint.h"
#include "platform/base/resource.h"

CGStatic::~CGStatic() {
  if (m_hWnd) DestroyWindow();
  if (m_ownImage) DeleteObject(m_ownImage);
}

BOOL CGStatic::MyCreate(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id, HBITMAP image) {
  m_image = image;
  // A static without a parent (a backdrop on the desktop) is a top-level window.
  DWORD kind = parent && parent->GetSafeHwnd() != GetDesktopWindow()->GetSafeHwnd() ? WS_CHILD : WS_POPUP;
  return CreateSkinned(text, style | kind, rect, parent, id);
}

void CGStatic::SetTextColor(COLORREF colour) {
  m_colour = colour;
  Redraw();
}

void CGStatic::SetTextViewStyle(BOOL centerH, BOOL centerV, BOOL singleLine) {
  m_centerH = centerH != FALSE;
  m_centerV = centerV != FALSE;
  m_singleLine = singleLine != FALSE;
  Redraw();
}

void CGStatic::SetWindowTextW(LPCWSTR text) {
  ::SetWindowTextW(m_hWnd, text ? text : u"");
  Redraw();
}

void CGStatic::SetWindowTextW(UINT stringId) {
  WCHAR text[1024] = {};
  // The buffer starts zeroed, so an identifier that loads nothing clears the control's text.
  LoadStringW(AfxGetResourceHandle(), stringId, text, 1024);
  SetWindowTextW(text);
}

void CGStatic::SetBkHBitmap(HBITMAP background) {
  m_background = background;
  Redraw();
}

void CGStatic::SetImage(HBITMAP image) {
  // Another image releases the fitted copy, so a handle got from GetImage may die here. Passing
  // that same copy back keeps it.
  if (m_ownImage && image != m_ownImage) {
    DeleteObject(m_ownImage);
    m_ownImage = nullptr;
  }
  m_image = image;
  Redraw();
}

BOOL CGStatic::ChangeResolution(HBITMAP image, const RECT& rect) {
  int w = rect.right - rect.left, h = rect.bottom - rect.top;
  SIZE size = skinpaint::BitmapSize(image);
  if (!image || w <= 0 || h <= 0) return FALSE;
  // A picture that already has the size is shown as it is, without a copy, so it stays the
  // caller's and must outlive its use here.
  if (size.cx == w && size.cy == h) {
    SetImage(image);
    return TRUE;
  }
  HBITMAP fitted = skinpaint::FitCells(image, 1, w, h);
  if (!fitted) return FALSE;
  // SetImage must run before m_ownImage takes the new copy: it deletes the previous one, which
  // would otherwise be lost.
  SetImage(fitted);
  m_ownImage = fitted;
  return TRUE;
}

void CGStatic::Paint(HDC dc) {
  CRect client;
  GetClientRect(&client);
  if (m_background) {
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, m_background);
    BitBlt(dc, 0, 0, client.Width(), client.Height(), memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
  } else {
    skinpaint::DrawParentBackdrop(this, dc, m_parentBackground);
  }
  if (m_image) skinpaint::DrawCell(dc, m_image, 1, 0, client);

  WCHAR text[1024] = {};
  int length = ::GetWindowTextW(m_hWnd, text, 1024);
  if (length <= 0) return;
  HGDIOBJ oldFont = m_font ? SelectObject(dc, m_font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, m_colour);
  UINT format = DT_NOPREFIX | (m_centerH ? DT_CENTER : DT_LEFT);
  if (m_singleLine) {
    // DT_VCENTER works only together with DT_SINGLELINE, so wrapped text is centred by measuring
    // it below.
    format |= DT_SINGLELINE | (m_centerV ? DT_VCENTER : DT_TOP);
    DrawTextW(dc, text, length, &client, format);
  } else {
    CRect measure = client;
    // DT_CALCRECT draws nothing and overwrites the rectangle, hence the copy of client.
    DrawTextW(dc, text, length, &measure, format | DT_WORDBREAK | DT_CALCRECT);
    CRect area = client;
    // A text 40 high in a client of 100 starts 30 down; one taller than the client starts at the
    // top, so its first lines stay visible.
    if (m_centerV) area.top += std::max<LONG>(0, (client.Height() - measure.Height()) / 2);
    DrawTextW(dc, text, length, &area, format | DT_WORDBREAK);
  }
  if (oldFont) SelectObject(dc, oldFont);
}

LRESULT CGStatic::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONUP:
      if ((GetStyle() & SS_NOTIFY) && GetParent()) {
        GetParent()->SendMessage(WM_COMMAND, MAKELONG(static_cast<WORD>(GetDlgCtrlID()), STN_CLICKED),
                                 reinterpret_cast<LPARAM>(m_hWnd));
      }
      return 0;
    case WM_NCHITTEST:
      // A static without SS_NOTIFY lets the mouse through to the window beneath it, so a click on
      // a label reaches the parent.
      return (GetStyle() & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    default:
      return CGSkinCtrl::WindowProc(message, wParam, lParam);
  }
}
