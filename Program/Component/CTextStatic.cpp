#include "Program/Component/CTextStatic.h"

#include <cstring>

#include "Program/Helper/ImageHelper.h"

BEGIN_MESSAGE_MAP(CTextStatic, CStatic)
ON_WM_CTLCOLOR_REFLECT()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CTextStatic::CTextStatic()
    : m_rcLabel{0, 0, 10, 10},
      m_nFormat(DT_NOPREFIX | DT_NOCLIP | DT_SINGLELINE),
      m_crText(GetSysColor(COLOR_BTNTEXT)),
      m_hBackDC(nullptr),
      m_hBackBitmap(nullptr),
      m_hBackOld(nullptr),
      m_bAlphaLayer(FALSE),
      m_hLayerDC(nullptr),
      m_hLayerBitmap(nullptr),
      m_hLayerOld(nullptr) {
  LOGFONTW lf;
  std::memset(&lf, 0, sizeof lf);
  lf.lfHeight = 12;
  lstrcpynW(lf.lfFaceName, u"Arial", LF_FACESIZE);
  m_font.CreateFontIndirect(&lf);
}

CTextStatic::~CTextStatic() {
  if (m_hWnd) DestroyWindow();
  ReleaseBackground();
  ReleaseLayer();
}

BOOL CTextStatic::Create(CWnd* pParent, UINT nID) {
  return CStatic::Create(u"STATIC", WS_CHILD | WS_VISIBLE, m_rcLabel, pParent, nID);
}

void CTextStatic::SetText(LPCWSTR szText) {
  m_strText = szText ? szText : u"";
  if (m_hWnd) InvalidateRect(&m_rcLabel, FALSE);
}

void CTextStatic::SetTextColor(COLORREF crColor) {
  m_crText = crColor == static_cast<COLORREF>(-1) ? GetSysColor(COLOR_BTNTEXT) : crColor;
  if (m_hWnd) InvalidateRect(&m_rcLabel, TRUE);
}

void CTextStatic::SetFont(CFont* pFont, BOOL bRedraw) {
  if (!pFont) return;
  LOGFONTW lf;
  if (!pFont->GetLogFont(&lf)) return;
  m_font.DeleteObject();
  m_font.CreateFontIndirect(&lf);
  if (m_hWnd) SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), bRedraw);
}

void CTextStatic::CopyToMemory(HBITMAP hSource, int nSrcX, int nSrcY, HDC& hDC, HBITMAP& hBitmap,
                               HGDIOBJ& hOld) {
  CClientDC dcWindow(this);
  hDC = CreateCompatibleDC(dcWindow.GetSafeHdc());
  hBitmap = CreateCompatibleBitmap(dcWindow.GetSafeHdc(), LabelWidth(), LabelHeight());
  hOld = SelectObject(hDC, hBitmap);
  BlitBitmap(hDC, 0, 0, LabelWidth(), LabelHeight(), hSource, nSrcX, nSrcY, SRCCOPY);
}

void CTextStatic::SetBackgroundBitmap(const RECT& rect, HBITMAP hBitmap, BOOL bAlpha) {
  m_rcLabel = rect;
  if (m_hWnd) MoveWindow(0, 0, LabelWidth(), LabelHeight(), TRUE);
  if (!hBitmap || !m_hWnd) return;
  m_bAlphaLayer = bAlpha;
  ReleaseLayer();
  CopyToMemory(hBitmap, 0, 0, m_hLayerDC, m_hLayerBitmap, m_hLayerOld);
}

BOOL CTextStatic::SetParentBackground(const RECT& rcPosition, HBITMAP hParentBitmap) {
  if (m_hWnd) MoveWindow(rcPosition.left, rcPosition.top, LabelWidth(), LabelHeight(), TRUE);
  if (!hParentBitmap || !m_hWnd) return FALSE;
  ReleaseBackground();
  CopyToMemory(hParentBitmap, rcPosition.left, rcPosition.top, m_hBackDC, m_hBackBitmap, m_hBackOld);
  return TRUE;
}

void CTextStatic::ReleaseBackground() {
  if (m_hBackDC) {
    SelectObject(m_hBackDC, m_hBackOld);
    DeleteDC(m_hBackDC);
  }
  if (m_hBackBitmap) DeleteObject(m_hBackBitmap);
  m_hBackDC = nullptr;
  m_hBackBitmap = nullptr;
  m_hBackOld = nullptr;
}

void CTextStatic::ReleaseLayer() {
  if (m_hLayerDC) {
    SelectObject(m_hLayerDC, m_hLayerOld);
    DeleteDC(m_hLayerDC);
  }
  if (m_hLayerBitmap) DeleteObject(m_hLayerBitmap);
  m_hLayerDC = nullptr;
  m_hLayerBitmap = nullptr;
  m_hLayerOld = nullptr;
}

HBRUSH CTextStatic::CtlColor(CDC*, UINT) {
  return static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH));
}

void CTextStatic::OnPaint() {
  CPaintDC dc(this);
  int nWidth = LabelWidth(), nHeight = LabelHeight();
  HDC hMem = CreateCompatibleDC(dc.GetSafeHdc());
  HBITMAP hBitmap = CreateCompatibleBitmap(dc.GetSafeHdc(), nWidth, nHeight);
  HGDIOBJ hOld = SelectObject(hMem, hBitmap);
  if (m_hBackDC) BitBlt(hMem, 0, 0, nWidth, nHeight, m_hBackDC, 0, 0, SRCCOPY);
  if (m_hLayerDC) {
    if (m_bAlphaLayer) {
      BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
      AlphaBlend(hMem, 0, 0, nWidth, nHeight, m_hLayerDC, 0, 0, nWidth, nHeight, blend);
    } else {
      BitBlt(hMem, 0, 0, nWidth, nHeight, m_hLayerDC, 0, 0, SRCCOPY);
    }
  }
  HGDIOBJ hOldFont = SelectObject(hMem, static_cast<HFONT>(m_font));
  ::SetTextColor(hMem, m_crText);
  SetBkMode(hMem, TRANSPARENT);
  RECT rcText = m_rcLabel;
  DrawTextW(hMem, m_strText.GetString(), m_strText.GetLength(), &rcText, m_nFormat);
  SelectObject(hMem, hOldFont);
  BitBlt(dc.GetSafeHdc(), 0, 0, nWidth, nHeight, hMem, 0, 0, SRCCOPY);
  SelectObject(hMem, hOld);
  DeleteObject(hBitmap);
  DeleteDC(hMem);
}

BOOL CTextStatic::OnEraseBkgnd(CDC*) {
  return TRUE;
}

void CTextStatic::OnDestroy() {
  m_font.DeleteObject();
  ReleaseBackground();
  ReleaseLayer();
  CStatic::OnDestroy();
}
