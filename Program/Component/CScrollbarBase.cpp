/*
 * Makes the bar a STATIC child window and paints it by handing the paint DC to the derived class's
 * Draw.
 */
#include "Program/Component/CScrollbarBase.h"

BEGIN_MESSAGE_MAP(CScrollbarBase, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

CScrollbarBase::CScrollbarBase(CWnd* pParent, const RECT& rcTrack, const RECT& rcThumb, int nOrientation)
    : m_pParent(pParent),
      m_rcTrack(rcTrack),
      m_rcThumb(rcThumb),
      m_hTrackBitmap(nullptr),
      m_hThumbBitmap(nullptr),
      m_hMemDC(nullptr),
      m_nOrientation(nOrientation) {}

CScrollbarBase::~CScrollbarBase() {
  ReleasePictures();
}

void CScrollbarBase::ReleasePictures() {
  if (m_hMemDC) {
    // The DC goes before the bitmaps, since DeleteObject fails on a bitmap still selected into a
    // DC.
    DeleteDC(m_hMemDC);
    m_hMemDC = nullptr;
  }
  if (m_hTrackBitmap) {
    DeleteObject(m_hTrackBitmap);
    m_hTrackBitmap = nullptr;
  }
  if (m_hThumbBitmap) {
    DeleteObject(m_hThumbBitmap);
    m_hThumbBitmap = nullptr;
  }
}

BOOL CScrollbarBase::Create(DWORD dwExtraStyle, UINT nID) {
  // Without SS_NOTIFY a static control lets the mouse through to the window beneath.
  return CWnd::Create(u"STATIC", u"", dwExtraStyle | WS_CHILD | WS_VISIBLE | SS_NOTIFY, m_rcTrack, m_pParent,
                      nID);
}

void CScrollbarBase::OnPaint() {
  CPaintDC dc(this);
  Draw(dc.GetSafeHdc());
}
