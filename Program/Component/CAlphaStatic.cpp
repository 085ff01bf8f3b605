#include "Program/Component/CAlphaStatic.h"

#include "Program/Helper/ImageHelper.h"
#include "platform/user/screen.h"

BEGIN_MESSAGE_MAP(CAlphaStatic, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CAlphaStatic::CAlphaStatic() : m_hColorBitmap(nullptr), m_bCaptured(FALSE), m_byAlpha(150) {}

CAlphaStatic::~CAlphaStatic() {
  if (m_hWnd) DestroyWindow();
  if (m_hColorBitmap) DeleteObject(m_hColorBitmap);
}

BOOL CAlphaStatic::Create(CWnd* pParent, UINT nID, const RECT& rect, COLORREF crColor, BYTE byAlpha) {
  m_byAlpha = byAlpha;
  if (m_hColorBitmap) DeleteObject(m_hColorBitmap);
  m_hColorBitmap = CreateSolidBitmap(crColor, rect.right - rect.left, rect.bottom - rect.top);
  BOOL bCreated = CWnd::Create(u"STATIC", u"", WS_CHILD | WS_VISIBLE, rect, pParent, nID);
  UpdateWindow();
  return bCreated;
}

void CAlphaStatic::OnPaint() {
  CPaintDC dcPaint(this);
  CWindowDC dc(this);
  CRect rcWindow;
  GetWindowRect(&rcWindow);
  int nWidth = rcWindow.Width(), nHeight = rcWindow.Height();
  if (!m_hColorBitmap) return;
  HDC hMem = CreateCompatibleDC(dc.GetSafeHdc());
  HGDIOBJ hOld = SelectObject(hMem, m_hColorBitmap);
  if (m_bCaptured) {
    BitBlt(dc.GetSafeHdc(), 0, 0, nWidth, nHeight, hMem, 0, 0, SRCCOPY);
    SelectObject(hMem, hOld);
    DeleteDC(hMem);
    return;
  }
  BLENDFUNCTION blend{AC_SRC_OVER, 0, m_byAlpha, 0};
  AlphaBlend(dc.GetSafeHdc(), 0, 0, nWidth, nHeight, hMem, 0, 0, nWidth, nHeight, blend);
  SelectObject(hMem, hOld);
  DeleteObject(m_hColorBitmap);
  // What the screen now shows there, taken from the layer's composed screen.
  m_hColorBitmap = CreateCompatibleBitmap(dc.GetSafeHdc(), nWidth, nHeight);
  hOld = SelectObject(hMem, m_hColorBitmap);
  tx::CopyFromScreen(hMem, 0, 0, nWidth, nHeight, rcWindow.left, rcWindow.top);
  SelectObject(hMem, hOld);
  DeleteDC(hMem);
  m_bCaptured = TRUE;
}

BOOL CAlphaStatic::OnEraseBkgnd(CDC*) {
  return TRUE;
}

void CAlphaStatic::OnDestroy() {
  CWnd::OnDestroy();
  if (m_hColorBitmap) {
    DeleteObject(m_hColorBitmap);
    m_hColorBitmap = nullptr;
  }
}
