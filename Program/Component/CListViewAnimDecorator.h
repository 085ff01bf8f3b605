// The list-view decorator that replaces the list's own scrolling with a skinned scroll bar and
// touch-like scrolling: dragging the content, a fling that eases on after the release, and eased
// jumps for clicks on the bar's track.
#pragma once

#include <memory>

#include "Program/Component/CCallbackBase.h"
#include "Program/Component/CCustomizeScrollbar.h"
#include "Program/Component/CListViewWndDecorator.h"
#include "Program/Component/EaseCurve.h"

constexpr UINT SCROLLBAR_CONTROL_ID = 1431;

class CListViewAnimDecorator : public CListViewWndDecorator, public CCallbackBase {
 public:
  CListViewAnimDecorator(CWnd* pHost, std::unique_ptr<IListView>& pInner, const RECT* pTrack,
                         const RECT* pThumb, BOOL bHorizontal);
  ~CListViewAnimDecorator() override;

  BOOL HasCapability(int nCode) override;
  void OnListMouse(UINT nFlags, const POINT* pPoint, UINT nMessage) override;
  void UpdateScrollBar(BOOL bKeepPosition) override;
  void SetScrollBarSkin(BOOL bVertical, LPCWSTR szTrackImage, LPCWSTR szThumbImage, const RECT* pTrack,
                        const RECT* pThumb, const POINT* pOrigin) override;

  void OnScrollBarMouse(UINT nFlags, const POINT* pPoint, UINT nMessage, BOOL bOnThumb) override;
  void OnScrollBarTimer() override;

  void ScrollBy(int nDelta);
  void ScrollByThumb(const POINT& ptFrom, const POINT& ptTo);
  void AnimateScrollBy(const POINT& ptRef, int nDistance);

  CCustomizeScrollbar* GetScrollBar() const { return m_pScrollBar; }
  BOOL IsAnimating() const { return m_nTimerId != 0; }
  int GetAnimStep() const { return m_nAnimStep; }
  int GetAnimDistance() const { return m_nAnimDistance; }
  BOOL IsAnimPositive() const { return m_bAnimPositive; }
  const POINT& GetThumbCentre() const { return m_ptThumbCentre; }

 protected:
  int Axis(const POINT& pt) const { return m_bHorizontal ? pt.x : pt.y; }
  int TrackSize() const;
  int ThumbSize() const;
  // nMax - nPage, as the unsigned number the thumb arithmetic uses.
  UINT ScrollSpan(SCROLLINFO* pInfo);
  int ContentDistance(int nThumbDistance);
  void StopAnimation();
  void __AlignItems(BOOL bInColumns);

  CCustomizeScrollbar* m_pScrollBar;
  BOOL m_bHorizontal;
  POINT m_ptDragStart;
  POINT m_ptDragLast;
  WORD m_wDragStartSecond;
  WORD m_wDragStartMillisecond;
  float m_fFlingVelocity;
  int m_nAnimDistance;
  BOOL m_bAnimPositive;
  UINT_PTR m_nTimerId;
  int m_nAnimStep;
  POINT m_ptThumbCentre;
  RECT m_rcTrack;
  RECT m_rcThumb;
  BOOL m_bThumbDragging;
  POINT m_ptOrigin;
  EaseCurve* m_pEasing;
};
