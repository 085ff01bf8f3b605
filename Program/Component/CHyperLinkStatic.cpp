/*
 * Turns a static control into a link when it is subclassed: text and target fill in for each
 * other, then the font is made and the window shrunk to its text. Setters may run before the
 * window exists; they store their value, and PreSubclassWindow applies it. Painting is left to the
 * static control, with CtlColor choosing the colour from the hover and visited flags. Mouse
 * capture tells when the pointer leaves.
 */
#include "Program/Component/CHyperLinkStatic.h"

#include <cstring>

#include "Program/Helper/ImageHelper.h"
#include "platform/shell/shell.h"

BEGIN_MESSAGE_MAP(CHyperLinkStatic, CStatic)
ON_CONTROL_REFLECT(STN_CLICKED, Open)
ON_WM_CTLCOLOR_REFLECT()
ON_WM_SETCURSOR()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CHyperLinkStatic::CHyperLinkStatic()
    : m_crLink(RGB(0, 0, 0xEE)),
      m_crVisited(RGB(0x55, 0x1A, 0x8B)),
      m_crHover(GetSysColor(COLOR_HIGHLIGHT)),
      m_bOver(FALSE),
      m_bVisited(FALSE),
      m_bUnderline(TRUE),
      m_bAdjustToFit(TRUE),
      m_hLinkCursor(nullptr) {}

CHyperLinkStatic::~CHyperLinkStatic() {
  // The window goes first because it still uses the font.
  if (m_hWnd) DestroyWindow();
  m_fontLink.DeleteObject();
}

void CHyperLinkStatic::PreSubclassWindow() {
  // Without SS_NOTIFY a static control sends no STN_CLICKED, and Open would not run.
  ModifyStyle(0, SS_NOTIFY);
  CString strText;
  GetWindowText(strText);
  // A control with the text "Help" and no target gets "Help" as its target; one with a target and
  // no text shows the target.
  if (m_strURL.IsEmpty()) m_strURL = strText;
  if (strText.IsEmpty()) SetWindowText(m_strURL.GetString());
  MakeLinkFont();
  FitToText();
  LoadDefaultCursor();
  CStatic::PreSubclassWindow();
}

// The control's current font with the underline flag applied.
void CHyperLinkStatic::MakeLinkFont() {
  HFONT hCurrent = GetFont();
  LOGFONTW lf;
  std::memset(&lf, 0, sizeof lf);
  // A control with no font of its own starts from the system's GUI font.
  if (!hCurrent || !GetObjectW(hCurrent, sizeof lf, &lf))
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  lf.lfUnderline = m_bUnderline ? 1 : 0;
  // The new font may replace the one the control shows now, so it is deleted only afterwards.
  CFont fontOld;
  fontOld.Attach(m_fontLink.Detach());
  m_fontLink.CreateFontIndirect(&lf);
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_fontLink)), TRUE);
}

void CHyperLinkStatic::SetURL(LPCWSTR szURL) {
  // Null clears the target. The visible text is left alone.
  m_strURL = szURL ? szURL : u"";
  if (m_hWnd) FitToText();
}

CString CHyperLinkStatic::GetURL() const {
  return m_strURL;
}

void CHyperLinkStatic::SetUnderline(BOOL bUnderline) {
  m_bUnderline = bUnderline;
  if (!m_hWnd) return;
  MakeLinkFont();
  Invalidate();
}

void CHyperLinkStatic::SetColours(COLORREF crLink, COLORREF crVisited, COLORREF crHover) {
  m_crLink = crLink;
  m_crVisited = crVisited;
  m_crHover = crHover == static_cast<COLORREF>(-1) ? GetSysColor(COLOR_HIGHLIGHT) : crHover;
  if (m_hWnd) Invalidate();
}

void CHyperLinkStatic::SetVisited(BOOL bVisited) {
  m_bVisited = bVisited;
  if (m_hWnd) Invalidate();
}

void CHyperLinkStatic::SetAutoSize(BOOL bAutoSize) {
  m_bAdjustToFit = bAutoSize;
  if (m_hWnd) FitToText();
}

HINSTANCE CHyperLinkStatic::ShellOpen(LPCWSTR szTarget, int nShowCmd) {
  return ShellExecuteW(nullptr, u"open", szTarget, nullptr, nullptr, nShowCmd);
}

void CHyperLinkStatic::SetLinkCursor(HCURSOR hCursor) {
  m_hLinkCursor = hCursor;
  // Passing null brings the standard hand back.
  if (!m_hLinkCursor) LoadDefaultCursor();
}

// The window layer's standard hand.
void CHyperLinkStatic::LoadDefaultCursor() {
  if (m_hLinkCursor) return;
  m_hLinkCursor = LoadCursorW(nullptr, IDC_HAND);
}

void CHyperLinkStatic::FitToText() {
  if (!m_hWnd || !m_bAdjustToFit) return;
  CRect rc;
  GetWindowRect(&rc);
  // SetWindowPos expects a child's position in its parent's client coordinates.
  if (CWnd* pParent = GetParent()) pParent->ScreenToClient(&rc);
  CString strText;
  GetWindowText(strText);
  SIZE size{0, 0};
  GetTextExtentInFont(&size, strText.GetString(), &m_fontLink, rc.Width(), rc.Height(), nullptr);
  // A face the measuring cannot find measures nothing; the link then keeps its place rather than
  // vanish.
  if (size.cx <= 0 || size.cy <= 0) return;
  DWORD dwStyle = GetStyle();
  if (dwStyle & SS_CENTERIMAGE) {
    // Half the spare height comes off each side: 40 high with text of 16 gives 12 above and 12
    // below.
    int nShrink = (rc.Height() - size.cy) / 2;
    rc.top += nShrink;
    rc.bottom -= nShrink;
  } else {
    rc.bottom = rc.top + size.cy;
  }
  if (dwStyle & SS_CENTER) {
    // The width shrinks about the centre, so centred text keeps its place; the other branches hold
    // the right or left edge.
    int nShrink = (rc.Width() - size.cx) / 2;
    rc.left += nShrink;
    rc.right -= nShrink;
  } else if (dwStyle & SS_RIGHT) {
    rc.left = rc.right - size.cx;
  } else {
    rc.right = rc.left + size.cx;
  }
  SetWindowPos(nullptr, rc.left, rc.top, rc.Width(), rc.Height(), SWP_NOZORDER);
}

void CHyperLinkStatic::Open() {
  HINSTANCE hResult = ShellOpen(m_strURL.GetString(), SW_SHOW);
  // ShellExecute reports success by a value above 32.
  m_bVisited = reinterpret_cast<INT_PTR>(hResult) > 32;
  if (m_bVisited && m_hWnd) Invalidate();
}

HBRUSH CHyperLinkStatic::CtlColor(CDC* pDC, UINT) {
  // Hover wins over visited, and visited over the plain link colour.
  pDC->SetTextColor(m_bOver ? m_crHover : m_bVisited ? m_crVisited : m_crLink);
  pDC->SetBkMode(TRANSPARENT);
  // With a hollow brush the parent's background shows through, which is why hover changes redraw
  // with RDW_ERASE.
  return static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH));
}

BOOL CHyperLinkStatic::OnSetCursor(CWnd*, UINT, UINT) {
  if (!m_hLinkCursor) return FALSE;
  ::SetCursor(m_hLinkCursor);
  return TRUE;
}

void CHyperLinkStatic::OnMouseMove(UINT nFlags, CPoint point) {
  CStatic::OnMouseMove(nFlags, point);
  if (m_bOver) {
    CRect rc;
    GetClientRect(&rc);
    if (!rc.PtInRect(point)) {
      m_bOver = FALSE;
      ReleaseCapture();
      RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    return;
  }
  m_bOver = TRUE;
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  // With capture, moves outside the window still arrive here, so the branch above can end the
  // hover; without it the highlight would stay.
  SetCapture();
}
