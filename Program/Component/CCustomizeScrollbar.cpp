#include "Program/Component/CCustomizeScrollbar.h"

#include "Program/Helper/ImageHelper.h"

BEGIN_MESSAGE_MAP(CCustomizeScrollbar, CScrollbarBase)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_TIMER()
END_MESSAGE_MAP()

CCustomizeScrollbar::CCustomizeScrollbar(CWnd* pParent, const RECT& rcTrack, const RECT& rcThumb,
                                         int nOrientation, CCallbackBase* pListener)
    : CScrollbarBase(pParent, rcTrack, rcThumb, nOrientation),
      m_pListener(pListener),
      m_ptThumbCentre{ThumbWidth() / 2, ThumbHeight() / 2},
      m_bDragging(FALSE),
      m_bThumbVisible(FALSE),
      m_bGrabbed(FALSE),
      m_nGrabOffset(0) {}

void CCustomizeScrollbar::SetBitmaps(LPCWSTR szTrackImage, LPCWSTR szThumbImage, const RECT& rcTrack,
                                     const RECT& rcThumb, int nOrientation) {
  m_rcTrack = rcTrack;
  m_rcThumb = rcThumb;
  m_nOrientation = nOrientation;
  m_ptThumbCentre = POINT{ThumbWidth() / 2, ThumbHeight() / 2};
  m_bDragging = FALSE;
  m_bThumbVisible = FALSE;
  m_bGrabbed = FALSE;
  m_nGrabOffset = 0;
  ReleasePictures();

  CPaintDC dcRef(this);
  m_hMemDC = CreateCompatibleDC(dcRef.GetSafeHdc());
  m_hTrackBitmap = LoadPicture(szTrackImage, TrackWidth(), TrackHeight());
  if (m_hTrackBitmap && m_hMemDC) SelectObject(m_hMemDC, m_hTrackBitmap);
  m_hThumbBitmap = LoadPicture(szThumbImage, ThumbWidth(), ThumbHeight());
}

// A missing or unreadable file gives no picture; one of another size is stretched to fit.
HBITMAP CCustomizeScrollbar::LoadPicture(LPCWSTR szPath, int nWidth, int nHeight) {
  HBITMAP hLoaded = szPath ? LoadGdiplusBitmap(szPath) : nullptr;
  if (!hLoaded) return nullptr;
  int nLoadedWidth = 0, nLoadedHeight = 0;
  GetBitmapSize(hLoaded, &nLoadedWidth, &nLoadedHeight);
  if (nLoadedWidth == nWidth && nLoadedHeight == nHeight) return hLoaded;
  HBITMAP hStretched = StretchBitmapToDisplay(hLoaded, 0, 0, nWidth, nHeight, nullptr);
  DeleteObject(hLoaded);
  return hStretched;
}

void CCustomizeScrollbar::SetThumbPos(POINT* pCentre) {
  if (!pCentre) return;
  int nHalf = HalfThumb();
  int nLength = IsVertical() ? TrackHeight() : TrackWidth();
  LONG& nAxis = IsVertical() ? pCentre->y : pCentre->x;
  if (nAxis < nHalf) nAxis = nHalf;
  if (nAxis > nLength - nHalf) nAxis = nLength - nHalf;
  m_ptThumbCentre = *pCentre;
  if (m_hWnd) {
    Invalidate(TRUE);
    UpdateWindow();
  }
}

void CCustomizeScrollbar::MoveThumbTo(int nAxis) {
  POINT pt = IsVertical() ? POINT{0, nAxis} : POINT{nAxis, 0};
  SetThumbPos(&pt);
}

void CCustomizeScrollbar::Draw(HDC hDC) {
  int nWidth = TrackWidth(), nHeight = TrackHeight();
  HDC hBuffer = CreateCompatibleDC(hDC);
  HBITMAP hBitmap = CreateCompatibleBitmap(hDC, nWidth, nHeight);
  HGDIOBJ hOld = SelectObject(hBuffer, hBitmap);
  if (m_hMemDC && m_hTrackBitmap) BitBlt(hBuffer, 0, 0, nWidth, nHeight, m_hMemDC, 0, 0, SRCCOPY);
  if (m_bThumbVisible && m_hThumbBitmap) {
    int x = IsVertical() ? 0 : m_ptThumbCentre.x - ThumbWidth() / 2;
    int y = IsVertical() ? m_ptThumbCentre.y - ThumbHeight() / 2 : 0;
    AlphaBlendBitmap(hBuffer, x, y, ThumbWidth(), ThumbHeight(), m_hThumbBitmap, 0, 0);
  }
  BitBlt(hDC, 0, 0, nWidth, nHeight, hBuffer, 0, 0, SRCCOPY);
  SelectObject(hBuffer, hOld);
  DeleteObject(hBitmap);
  DeleteDC(hBuffer);
}

void CCustomizeScrollbar::OnLButtonDown(UINT nFlags, CPoint point) {
  m_bDragging = TRUE;
  SetCapture();
  int p = AxisOf(point), c = AxisOf(m_ptThumbCentre), nHalf = HalfThumb();
  m_bGrabbed = c - nHalf <= p && p <= c + nHalf;
  if (m_bGrabbed) m_nGrabOffset = p - c;
  if (m_pListener) m_pListener->OnScrollBarMouse(nFlags, &point, WM_LBUTTONDOWN, m_bGrabbed);
}

void CCustomizeScrollbar::OnMouseMove(UINT nFlags, CPoint point) {
  if (!m_bDragging || !(nFlags & MK_LBUTTON)) return;
  int p = AxisOf(point);
  if (p != AxisOf(m_ptThumbCentre) && m_bGrabbed) MoveThumbTo(p - m_nGrabOffset);
  if (m_pListener) m_pListener->OnScrollBarMouse(nFlags, &point, WM_MOUSEMOVE, m_bGrabbed);
}

void CCustomizeScrollbar::OnLButtonUp(UINT nFlags, CPoint point) {
  if (!m_bDragging) return;
  m_bDragging = FALSE;
  ReleaseCapture();
  if (AxisOf(point) != AxisOf(m_ptThumbCentre)) SetThumbPos(&point);
  if (m_pListener) m_pListener->OnScrollBarMouse(nFlags, &point, WM_LBUTTONUP, m_bGrabbed);
}

void CCustomizeScrollbar::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == SCROLLBAR_TIMER_ID && m_pListener) m_pListener->OnScrollBarTimer();
}
