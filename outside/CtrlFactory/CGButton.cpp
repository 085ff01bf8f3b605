/*
 * Draws a button from the cells of a face bitmap and turns pointer and keyboard input into clicks.
 * WindowProc keeps the hover, pressed and tracking flags, CurrentCell combines them with the check
 * and enabled states into a cell number, and Paint draws that cell, the icon and the caption over
 * the parent's backdrop. Whatever counts as a click ends in Click, which updates the check before
 * it tells the parent.
 */
#include "outside/CtrlFactory/CGButton.h"

#include "outside/CtrlFactory/SkinPaint.h"
#include "platform/base/resource.h"

// The window is destroyed here, while this class's WindowProc can still take WM_DESTROY, and
// before the face that a paint would use. Only the fitted copy is deleted; other faces and the
// icon are not owned.
CGButton::~CGButton() {
  if (m_hWnd) DestroyWindow();
  if (m_ownFace) DeleteObject(m_ownFace);
}

BOOL CGButton::Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateSkinned(text, style | WS_CHILD, rect, parent, id);
}

void CGButton::SetFace(HBITMAP face, int cells) {
  // A fitted copy is freed once another face replaces it; setting the same handle again keeps it.
  if (m_ownFace && face != m_ownFace) {
    DeleteObject(m_ownFace);
    m_ownFace = nullptr;
  }
  m_face = face;
  // The cell count is a divisor wherever a cell's width is worked out, so it never drops below 1.
  m_cells = cells > 0 ? cells : 1;
  Redraw();
}

void CGButton::SetCheck(int check) {
  if (m_check == check) return;
  m_check = check;
  Redraw();
}

// A tip switched on with empty text tells the button's caption, the command it gives, on one
// line (a multi-line caption's breaks become blanks).
CString CGButton::TipText() const {
  if (!m_tooltip.IsEmpty() || !m_hWnd) return m_tooltip;
  CString caption;
  GetWindowText(caption);
  caption.Replace(u"\r\n", u" ");
  caption.Replace(u'\n', u' ');
  return caption;
}

void CGButton::SetTooltip(LPCWSTR text) {
  m_tooltip = text ? text : u"";
  // Without a window only the text is stored; the tip control is made by the first call that finds
  // one.
  if (!m_hWnd) return;
  const CString tipText = TipText();
  if (!m_tip) {
    auto tip = std::make_unique<CToolTipCtrl>();
    // The tip is kept only when both steps succeed, so after a failure the next call tries again.
    if (!tip->Create(this) || !tip->AddTool(this, tipText.GetString())) return;
    m_tip = std::move(tip);
  } else {
    m_tip->UpdateTipText(tipText.GetString(), this);
  }
}

void CGButton::SetWindowTextW(LPCWSTR text) {
  ::SetWindowTextW(m_hWnd, text ? text : u"");
  // A tip without text of its own shows the caption and has to follow it.
  if (m_tip && m_tooltip.IsEmpty()) m_tip->UpdateTipText(TipText().GetString(), this);
  Redraw();
}

void CGButton::SetWindowTextW(UINT stringId) {
  WCHAR text[512] = {};
  LoadStringW(AfxGetResourceHandle(), stringId, text, 512);
  SetWindowTextW(text);
}

void CGButton::SetTextColor(const GBUTTON_TEXTCOLOR& colours) {
  m_colours = colours;
  Redraw();
}

void CGButton::SetTextDeflateRect(int left, int top, int right, int bottom) {
  m_deflate = {left, top, right, bottom};
  Redraw();
}

void CGButton::SetMultiLine(BOOL multiline) {
  m_multiline = multiline != FALSE;
  Redraw();
}

void CGButton::SetButtonIcon(HBITMAP icon, POINT offset) {
  m_icon = icon;
  m_iconAt = offset;
  Redraw();
}

BOOL CGButton::ChangeResolution(HBITMAP face, const RECT& rect) {
  int w = rect.right - rect.left, h = rect.bottom - rect.top;
  SIZE size = skinpaint::BitmapSize(face);
  if (!face || w <= 0 || h <= 0 || size.cx <= 0) return FALSE;
  // A face of 400 by 30 with 4 cells already fits a rectangle of 100 by 30 and is used as it is;
  // for 120 by 36 a fitted copy is made.
  if (size.cx / m_cells == w && size.cy == h) {
    SetFace(face, m_cells);
    return TRUE;
  }
  HBITMAP fitted = skinpaint::FitCells(face, m_cells, w, h);
  if (!fitted) return FALSE;
  SetFace(fitted, m_cells);
  // Recorded after SetFace, which frees the previous copy and clears this field.
  m_ownFace = fitted;
  return TRUE;
}

// A check box whose cell is narrower than the client area shows the cell as a box beside the text:
// 72 pixels in 4 cells give an 18 pixel box. A cell as wide as the button is its whole face
// instead.
bool CGButton::IsBoxBeforeText() const {
  CRect client;
  ::GetClientRect(m_hWnd, &client);
  return m_face && m_kind == Kind::kCheck && skinpaint::BitmapSize(m_face).cx / m_cells < client.Width();
}

void CGButton::GetTextRect(RECT* rect) const {
  CRect text;
  ::GetClientRect(m_hWnd, &text);
  // An 18 pixel box starts the text at 24, before the deflate is added.
  if (IsBoxBeforeText()) text.left = skinpaint::BitmapSize(m_face).cx / m_cells + 6;
  text.left += m_deflate.left;
  text.top += m_deflate.top;
  text.right -= m_deflate.right;
  text.bottom -= m_deflate.bottom;
  if (m_icon && m_kind != Kind::kCheck) {
    SIZE icon = skinpaint::BitmapSize(m_icon);
    // The larger inset wins: an icon 16 wide at x 8 pushes the text to 28, unless it already
    // starts further right.
    text.left = std::max<LONG>(text.left, m_iconAt.x + icon.cx + 4);
  }
  *rect = text;
}

// Disabled outranks the pointer, and a press shows only while the pointer is inside. The checked
// cells need a face of eight: checked and hovered gives 1 + 4 = 5. With two cells, pressed (2)
// falls back to cell 1.
int CGButton::CurrentCell() const {
  int state = 0;
  if (!::IsWindowEnabled(m_hWnd)) {
    state = 3;
  } else if (m_pressed && m_hover) {
    state = 2;
  } else if (m_hover) {
    state = 1;
  }
  if (m_cells >= 8 && m_check) state += 4;
  if (m_cells < 4) {
    // Faces of fewer cells: one per state as far as they go, then the last.
    state = std::min(state % 4, m_cells - 1);
  }
  return state;
}

void CGButton::Paint(HDC dc) {
  CRect client;
  GetClientRect(&client);
  skinpaint::DrawParentBackdrop(this, dc, m_parentBackground);
  SIZE face = skinpaint::BitmapSize(m_face);
  if (m_face) {
    int cw = face.cx / m_cells;
    if (IsBoxBeforeText()) {
      // A check box: its box at the left, the text after it.
      int top = (client.Height() - face.cy) / 2;
      skinpaint::DrawCell(dc, m_face, m_cells, CurrentCell(), CRect(0, top, cw, top + face.cy));
    } else {
      skinpaint::DrawCell(dc, m_face, m_cells, CurrentCell(), client);
    }
  }
  // A disabled button's icon is faded, as its face is dimmed, so that it does not look pressable.
  if (m_icon) skinpaint::DrawPicture(dc, m_icon, m_iconAt.x, m_iconAt.y, ::IsWindowEnabled(m_hWnd) ? 255 : 96);

  WCHAR caption[512] = {};
  int length = ::GetWindowTextW(m_hWnd, caption, 512);
  if (length <= 0) return;
  CRect text;
  GetTextRect(&text);
  int cell = CurrentCell() % 4;
  // With fewer than four cells the cell number no longer tells the state (a disabled one-cell
  // button has cell 0), so the colour follows the enabled state directly.
  if (m_cells < 4) cell = ::IsWindowEnabled(m_hWnd) ? 0 : 3;
  const COLORREF* colours = m_check ? m_colours.checked : m_colours.unchecked;
  HGDIOBJ oldFont = m_font ? SelectObject(dc, m_font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, colours[cell]);
  UINT format = DT_VCENTER | DT_NOPREFIX | (m_kind == Kind::kCheck ? DT_LEFT : DT_CENTER);
  if (m_multiline) {
    // Word-wrapped and centred as a block.
    CRect measure = text;
    DrawTextW(dc, caption, length, &measure, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    int offset = (text.Height() - measure.Height()) / 2;
    // A block 24 high in an area of 40 starts 8 down; one taller than the area starts at its top.
    text.top += std::max(0, offset);
    DrawTextW(dc, caption, length, &text, DT_WORDBREAK | DT_NOPREFIX | DT_CENTER);
  } else {
    DrawTextW(dc, caption, length, &text, format | DT_SINGLELINE);
  }
  if (oldFont) SelectObject(dc, oldFont);
}

// The check changes before the message goes out, so the parent's handler reads the new value. A
// radio button only checks itself; its neighbours are not touched here.
void CGButton::Click() {
  if (m_kind == Kind::kCheck) SetCheck(m_check ? 0 : 1);
  if (m_kind == Kind::kRadio) SetCheck(1);
  if (CWnd* parent = GetParent()) {
    parent->SendMessage(WM_COMMAND, MAKELONG(static_cast<WORD>(GetDlgCtrlID()), BN_CLICKED),
                        reinterpret_cast<LPARAM>(m_hWnd));
  }
}

LRESULT CGButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MOUSEMOVE: {
      CRect client;
      GetClientRect(&client);
      bool inside = client.PtInRect(CPoint(lParam));
      // Leave tracking ends with each WM_MOUSELEAVE, so it is requested again on the next move.
      if (!m_tracking) {
        TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, m_hWnd, 0};
        m_tracking = TrackMouseEvent(&track) != FALSE;
      }
      if (inside != m_hover) {
        m_hover = inside;
        Redraw();
      }
      return 0;
    }
    case WM_MOUSELEAVE:
      m_tracking = false;
      // During a press the capture still brings moves from outside, and those settle the hover.
      if (m_hover && !m_pressed) {
        m_hover = false;
        Redraw();
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      m_pressed = true;
      m_hover = true;
      ::SetCapture(m_hWnd);
      Redraw();
      return 0;
    case WM_LBUTTONUP: {
      bool wasPressed = m_pressed;
      m_pressed = false;
      if (::GetCapture() == m_hWnd) ReleaseCapture();
      CRect client;
      GetClientRect(&client);
      m_hover = client.PtInRect(CPoint(lParam));
      Redraw();
      // A release is a click only if the press began on this button and the pointer is still
      // inside it.
      if (wasPressed && m_hover) Click();
      return 0;
    }
    case WM_ENABLE: {
      // A disabled button hears nothing of the pointer: enabled again, it looks where the
      // pointer is now rather than where it was.
      m_pressed = false;
      m_hover = false;
      if (wParam) {
        POINT cursor = {};
        if (::GetCursorPos(&cursor) && ::WindowFromPoint(cursor) == m_hWnd) {
          m_hover = true;
          TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, m_hWnd, 0};
          m_tracking = TrackMouseEvent(&track) != FALSE;
        }
      }
      return CGSkinCtrl::WindowProc(message, wParam, lParam);
    }
    case WM_KEYUP:
      // The space bar presses a button that has the focus, as it does a system button.
      if (wParam == VK_SPACE && ::IsWindowEnabled(m_hWnd)) Click();
      return 0;
    case BM_CLICK:
      if (::IsWindowEnabled(m_hWnd)) Click();
      return 0;
    // Setting the check by message does not notify the parent, unlike a click.
    case BM_SETCHECK:
      SetCheck(static_cast<int>(wParam));
      return 0;
    case BM_GETCHECK:
      return m_check;
    case WM_DESTROY:
      if (m_tip && m_tip->GetSafeHwnd()) m_tip->DestroyWindow();
      m_tip.reset();
      return CGSkinCtrl::WindowProc(message, wParam, lParam);
    case WM_GETDLGCODE:
      return m_kind == Kind::kRadio ? DLGC_RADIOBUTTON : DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    default:
      return CGSkinCtrl::WindowProc(message, wParam, lParam);
  }
}
