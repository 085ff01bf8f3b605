/*
 * Scrolls a wrapped list view through a separate skinned bar, turning mouse input on the list or
 * on the bar into pixel offsets. Whichever way a movement starts, it ends in ScrollBy, which moves
 * the inner list, reads the position back and works out where the thumb's centre belongs. Flings
 * and track clicks go through AnimateScrollBy, which jumps part of the distance and leaves the
 * rest to timer ticks arriving at OnScrollBarTimer. The orientation flag decides which coordinate
 * counts, so it has to agree with the scroll bar kind set on the list.
 */
#include "Program/Component/CListViewAnimDecorator.h"

#include <cstdlib>

#include "Program/Common/PathAux.h"
#include "Program/Common/SkinPath.h"
#include "platform/kernel/date_time.h"

namespace {

constexpr int kAnimationTime = 300;  // ms of eased movement; the rest of a distance is jumped
// 30 steps of kStepInterval add up to kAnimationTime; if one changes, the others must follow, as
// must the literal 10 in OnScrollBarTimer.
constexpr int kLastStep = 30;
constexpr UINT kStepInterval = 10;

}  // namespace

CListViewAnimDecorator::CListViewAnimDecorator(CWnd* pHost, std::unique_ptr<IListView>& pInner,
                                               const RECT* pTrack, const RECT* pThumb, BOOL bHorizontal)
    : CListViewWndDecorator(pHost, pInner),
      m_pScrollBar(nullptr),
      m_bHorizontal(bHorizontal),
      m_ptDragStart{},
      m_ptDragLast{},
      m_wDragStartSecond(0),
      m_wDragStartMillisecond(0),
      m_fFlingVelocity(0.0f),
      m_nAnimDistance(0),
      m_bAnimPositive(TRUE),
      m_nTimerId(0),
      m_nAnimStep(1),
      m_ptThumbCentre{},
      m_rcTrack(pTrack ? *pTrack : RECT{}),
      m_rcThumb(pThumb ? *pThumb : RECT{}),
      m_bThumbDragging(FALSE),
      m_ptOrigin{},
      m_pEasing(new EaseCurve) {
  if (!bHorizontal) {
    SetScrollBarKind(SB_VERT);
  } else {
    __AlignItems(TRUE);
    SetScrollBarKind(SB_HORZ);
  }
  // The bar is a child of the host and gets this object for its callbacks, so the rectangles and
  // the easing curve have to be set up before it exists.
  m_pScrollBar = new CCustomizeScrollbar(m_pHost, m_rcTrack, m_rcThumb, bHorizontal ? 0 : 1, this);
  m_pScrollBar->Create(WS_CHILD | WS_VISIBLE | SS_NOTIFY, SCROLLBAR_CONTROL_ID);
}

// The list window's own items: in columns for a horizontal bar, else in rows. (The host is the
// window that holds the bar, not the list.)
void CListViewAnimDecorator::__AlignItems(BOOL bInColumns) {
  const HWND hList = GetSafeHwnd();
  if (!hList) return;
  const LONG nStyle = ::GetWindowLongW(hList, GWL_STYLE);
  // LVS_ALIGNTOP is zero, so clearing the LVS_ALIGNLEFT bit is enough to go back to rows.
  const LONG nAligned = bInColumns ? (nStyle | LVS_ALIGNLEFT) : (nStyle & ~LVS_ALIGNLEFT);
  if (nAligned == nStyle) return;
  ::SetWindowLongW(hList, GWL_STYLE, nAligned);
  ::InvalidateRect(hList, nullptr, TRUE);
}

CListViewAnimDecorator::~CListViewAnimDecorator() {
  // The bar goes before the easing curve: its timer ends with its window, and a tick that still
  // arrived would use m_pEasing.
  if (m_pScrollBar) {
    if (m_pScrollBar->GetSafeHwnd()) m_pScrollBar->DestroyWindow();
    delete m_pScrollBar;
    m_pScrollBar = nullptr;
  }
  delete m_pEasing;
  m_pEasing = nullptr;
}

BOOL CListViewAnimDecorator::HasCapability(int nCode) {
  if (nCode == LISTVIEW_CAP_ANIMATION) return TRUE;
  return m_pInner->HasCapability(nCode);
}

int CListViewAnimDecorator::TrackSize() const {
  return m_bHorizontal ? m_rcTrack.right - m_rcTrack.left : m_rcTrack.bottom - m_rcTrack.top;
}

int CListViewAnimDecorator::ThumbSize() const {
  return m_bHorizontal ? m_rcThumb.right - m_rcThumb.left : m_rcThumb.bottom - m_rcThumb.top;
}

UINT CListViewAnimDecorator::ScrollSpan(SCROLLINFO* pInfo) {
  *pInfo = SCROLLINFO{};
  pInfo->cbSize = sizeof(SCROLLINFO);
  pInfo->fMask = SIF_ALL;
  GetScrollInfo(GetScrollBarKind(), pInfo);
  return static_cast<UINT>(pInfo->nMax) - pInfo->nPage;
}

void CListViewAnimDecorator::ScrollBy(int nDelta) {
  SIZE delta = m_bHorizontal ? SIZE{nDelta, 0} : SIZE{0, nDelta};
  // The list may stop short at either end, so the thumb is placed from the position read back
  // afterwards, not from nDelta. With a track of 200, a thumb of 40, position 50 and span 100 the
  // centre is 160 * 0.5 + 20 = 100; a span of 0 puts it at the start.
  ResolveInner()->Scroll(&delta);
  SCROLLINFO si;
  UINT nSpan = ScrollSpan(&si);
  float fRatio = nSpan ? static_cast<float>(si.nPos) / static_cast<float>(nSpan) : 0.0f;
  int nCentre = static_cast<int>(static_cast<float>(TrackSize() - ThumbSize()) * fRatio +
                                 static_cast<float>(ThumbSize() / 2));
  (m_bHorizontal ? m_ptThumbCentre.x : m_ptThumbCentre.y) = nCentre;
  // During input from the bar the new centre is only recorded; the bar is not told to move its
  // thumb.
  if (!m_bThumbDragging && m_pScrollBar) m_pScrollBar->SetThumbPos(&m_ptThumbCentre);
}

// A thumb movement scaled to the scroll range; computed signed, so that a thumb moved back
// scrolls back. 0 when the thumb fills the track.
int CListViewAnimDecorator::ContentDistance(int nThumbDistance) {
  // With 160 pixels of free track and a span of 800, 10 pixels of thumb travel make 10 * 800 / 160
  // = 50 scroll units.
  int nFree = TrackSize() - ThumbSize();
  if (nFree <= 0) return 0;
  SCROLLINFO si;
  UINT nSpan = ScrollSpan(&si);
  return static_cast<int>(
      static_cast<float>(nThumbDistance) * static_cast<float>(nSpan) / static_cast<float>(nFree) + 0.5f);
}

void CListViewAnimDecorator::ScrollByThumb(const POINT& ptFrom, const POINT& ptTo) {
  int d = ContentDistance(Axis(ptTo) - Axis(ptFrom));
  if (d != 0) ScrollBy(d);
}

// Also run before a new animation, since it rewinds both the step counter and the curve.
// IsAnimating goes by the timer id cleared here.
void CListViewAnimDecorator::StopAnimation() {
  if (m_nTimerId && m_pScrollBar && m_pScrollBar->GetSafeHwnd()) m_pScrollBar->KillTimer(SCROLLBAR_TIMER_ID);
  m_nTimerId = 0;
  m_nAnimStep = 1;
  m_pEasing->Reset();
}

void CListViewAnimDecorator::AnimateScrollBy(const POINT& ptRef, int nDistance) {
  m_bAnimPositive = nDistance > 0;
  SCROLLINFO si;
  ScrollSpan(&si);
  // The distance is cut so that reference point plus scroll position stays inside the range: with
  // nMax 1000, position 900 and a reference at 50, a distance of 200 becomes 50.
  int nBase = Axis(ptRef) + si.nPos;
  if (nBase + nDistance < si.nMin) nDistance = si.nMin - nBase;
  if (nBase + nDistance > si.nMax) nDistance = si.nMax - nBase;
  // What the curve does not cover within kAnimationTime is scrolled at once: if it covers 400 of
  // 1000, the list jumps 600 and leaves 400 to the timer. The curve's result is treated as a
  // magnitude; the direction comes back from m_bAnimPositive.
  int nCovered = static_cast<int>(m_pEasing->Value(kAnimationTime, nDistance));
  int nJump = std::abs(nDistance) - nCovered;
  if (nJump > 0) ScrollBy(m_bAnimPositive ? nJump : -nJump);
  m_nAnimDistance = nDistance;
  // Comes after the call to Value and before SetTimer: it rewinds the curve for the first tick and
  // would kill a timer started earlier.
  StopAnimation();
  if (m_pScrollBar && m_pScrollBar->GetSafeHwnd())
    m_nTimerId = m_pScrollBar->SetTimer(SCROLLBAR_TIMER_ID, kStepInterval);
}

void CListViewAnimDecorator::OnScrollBarTimer() {
  if (m_nAnimStep > kLastStep) {
    StopAnimation();
    return;
  }
  // Time is counted in ticks, not read from a clock, so late timer messages stretch the movement
  // instead of skipping part of it.
  float fDelta = m_pEasing->NextDelta(m_nAnimStep * 10, m_nAnimDistance);
  // A fraction such as 0.3 is raised to 1, because a step of 0 ends the animation; larger values
  // are rounded, 2.6 to 3.
  int nStep = fDelta > 0.0f && fDelta < 1.0f ? 1 : static_cast<int>(fDelta + 0.5f);
  if (nStep == 0) {
    StopAnimation();
    return;
  }
  ScrollBy(m_bAnimPositive ? nStep : -nStep);
  ++m_nAnimStep;
}

void CListViewAnimDecorator::OnListMouse(UINT, const POINT* pPoint, UINT nMessage) {
  // Input on the list lets ScrollBy move the bar's thumb again.
  m_bThumbDragging = FALSE;
  if (!pPoint) return;
  const POINT& pt = *pPoint;
  SYSTEMTIME now{};
  switch (nMessage) {
    case WM_LBUTTONDOWN:
      m_ptDragStart = m_ptDragLast = pt;
      GetLocalTime(&now);
      m_wDragStartSecond = now.wSecond;
      m_wDragStartMillisecond = now.wMilliseconds;
      break;
    case WM_MOUSEMOVE: {
      if (Axis(pt) == Axis(m_ptDragLast)) break;
      // The content follows the pointer: dragging from 100 to 90 scrolls by +10.
      ScrollBy(Axis(m_ptDragLast) - Axis(pt));
      // A change of direction restarts the measurement, so the fling speed covers only the last
      // stretch: start 100, last 80 and now 85 make 85 the new start.
      BOOL bReversed = (Axis(m_ptDragLast) < Axis(m_ptDragStart) && Axis(pt) > Axis(m_ptDragLast)) ||
                       (Axis(m_ptDragLast) > Axis(m_ptDragStart) && Axis(pt) < Axis(m_ptDragLast));
      if (bReversed) {
        m_ptDragStart = pt;
        GetLocalTime(&now);
        m_wDragStartSecond = now.wSecond;
        m_wDragStartMillisecond = now.wMilliseconds;
      }
      m_ptDragLast = pt;
      break;
    }
    case WM_LBUTTONUP: {
      if (Axis(pt) == Axis(m_ptDragStart)) break;
      GetLocalTime(&now);
      // Pressed at 59.900 s and released at 0.100 s this gives -59800, and the added minute makes
      // it 200 ms.
      int nElapsed = (now.wSecond - m_wDragStartSecond) * 1000 - m_wDragStartMillisecond + now.wMilliseconds;
      // Only seconds and milliseconds are kept: a drag across a minute boundary comes out
      // negative, and one released within the same millisecond has no speed to fling with.
      if (nElapsed < 0) nElapsed += 60 * 1000;
      if (nElapsed <= 0) break;
      // Pixels per millisecond: 100 pixels in 200 ms give 0.5, and the fling then aims for 150
      // pixels.
      m_fFlingVelocity = static_cast<float>(Axis(m_ptDragStart) - Axis(pt)) / static_cast<float>(nElapsed);
      auto nDistance = static_cast<int>(m_fFlingVelocity * 300.0f);
      AnimateScrollBy(m_ptDragStart, nDistance);
      break;
    }
    default:
      break;
  }
}

void CListViewAnimDecorator::OnScrollBarMouse(UINT, const POINT* pPoint, UINT nMessage, BOOL bOnThumb) {
  m_bThumbDragging = TRUE;
  if (!pPoint) return;
  const POINT& pt = *pPoint;
  // On the thumb, moves and the release scroll directly. Moves beside it do nothing, and a release
  // there goes on to the eased jump below.
  if (nMessage == WM_MOUSEMOVE || (nMessage == WM_LBUTTONUP && bOnThumb)) {
    if (bOnThumb && Axis(pt) != Axis(m_ptThumbCentre)) ScrollByThumb(m_ptThumbCentre, pt);
    return;
  }
  if (nMessage != WM_LBUTTONUP || TrackSize() <= ThumbSize()) return;
  AnimateScrollBy(m_ptThumbCentre, ContentDistance(Axis(pt) - Axis(m_ptThumbCentre)));
}

void CListViewAnimDecorator::UpdateScrollBar(BOOL bKeepPosition) {
  if (!m_pScrollBar) return;
  auto repaint = [this](BOOL bShown) {
    m_pScrollBar->SetThumbVisible(bShown);
    if (m_pScrollBar->GetSafeHwnd()) {
      m_pScrollBar->Invalidate();
      m_pScrollBar->UpdateWindow();
    }
  };
  int nCount = GetItemCount();
  if (nCount <= 0) {
    repaint(FALSE);
    return;
  }
  RECT rcLast{};
  GetItemRect(nCount - 1, &rcLast, LVIR_BOUNDS);
  // Only the last item is measured, so no other item is expected to reach further along the axis.
  BOOL bFits = m_bHorizontal ? m_rcTrack.right > rcLast.right : m_rcTrack.bottom > rcLast.bottom;
  if (bFits) {
    repaint(FALSE);
    return;
  }
  repaint(TRUE);
  if (bKeepPosition) return;
  int nThumbWidth = m_rcThumb.right - m_rcThumb.left, nThumbHeight = m_rcThumb.bottom - m_rcThumb.top;
  // Aims for the start of the track and then for its end, so that the list finishes at its last
  // items. The second call relies on the centre ScrollBy has just updated. With a track from 0 to
  // 200 and a thumb of 40 the targets are 20 and 180.
  ScrollByThumb(m_ptThumbCentre, POINT{nThumbWidth / 2, nThumbHeight / 2});
  ScrollByThumb(m_ptThumbCentre,
                POINT{m_rcTrack.right - nThumbWidth / 2, m_rcTrack.bottom - nThumbHeight / 2});
}

void CListViewAnimDecorator::SetScrollBarSkin(BOOL bVertical, LPCWSTR szTrackImage, LPCWSTR szThumbImage,
                                              const RECT* pTrack, const RECT* pThumb, const POINT* pOrigin) {
  m_bHorizontal = !bVertical;
  SetScrollBarKind(bVertical ? SB_VERT : SB_HORZ);
  __AlignItems(!bVertical);
  m_ptDragStart = m_ptDragLast = m_ptThumbCentre = POINT{0, 0};
  m_fFlingVelocity = 0.0f;
  m_nAnimStep = 1;
  // A null rectangle or origin keeps the earlier one.
  if (pTrack) m_rcTrack = *pTrack;
  if (pThumb) m_rcThumb = *pThumb;
  if (pOrigin) m_ptOrigin = *pOrigin;
  WCHAR szFolder[MAX_PATH] = {};
  GetSkinLayoutFolder(szFolder);
  CString strTrack(szFolder), strThumb(szFolder);
  AppendPath(strTrack, szTrackImage ? szTrackImage : u"");
  AppendPath(strThumb, szThumbImage ? szThumbImage : u"");
  if (!m_pScrollBar) return;
  m_pScrollBar->SetBitmaps(strTrack, strThumb, m_rcTrack, m_rcThumb, bVertical ? 1 : 0);
  if (m_pScrollBar->GetSafeHwnd())
    m_pScrollBar->MoveWindow(m_ptOrigin.x, m_ptOrigin.y, m_rcTrack.right - m_rcTrack.left,
                             m_rcTrack.bottom - m_rcTrack.top, TRUE);
}
