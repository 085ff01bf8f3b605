// The skinned scroll bar of the thumbnail lists: a thumb dragged along one axis. It knows no range
// or position of a list, only the thumb's place in pixels; every mouse action and the owner's
// timer go to the listener.
#pragma once

#include "Program/Component/CCallbackBase.h"
#include "Program/Component/CScrollbarBase.h"

// The owner sets this timer on the bar's window; the bar passes it to the listener.
constexpr UINT_PTR SCROLLBAR_TIMER_ID = 199999;

class CCustomizeScrollbar : public CScrollbarBase {
 public:
  CCustomizeScrollbar(CWnd* pParent, const RECT& rcTrack, const RECT& rcThumb, int nOrientation,
                      CCallbackBase* pListener);

  void SetBitmaps(LPCWSTR szTrackImage, LPCWSTR szThumbImage, const RECT& rcTrack, const RECT& rcThumb,
                  int nOrientation);
  void SetThumbPos(POINT* pCentre);
  void Draw(HDC hDC) override;

  const POINT& GetThumbCentre() const { return m_ptThumbCentre; }
  void SetThumbVisible(BOOL bVisible) { m_bThumbVisible = bVisible; }
  BOOL IsThumbVisible() const { return m_bThumbVisible; }

 protected:
  int AxisOf(const POINT& pt) const { return IsVertical() ? pt.y : pt.x; }
  int HalfThumb() const { return IsVertical() ? ThumbHeight() / 2 : ThumbWidth() / 2; }
  void MoveThumbTo(int nAxis);
  HBITMAP LoadPicture(LPCWSTR szPath, int nWidth, int nHeight);

  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnTimer(UINT_PTR nIDEvent);

  CCallbackBase* m_pListener;
  POINT m_ptThumbCentre;
  BOOL m_bDragging;
  BOOL m_bThumbVisible;
  BOOL m_bGrabbed;
  int m_nGrabOffset;

  DECLARE_MESSAGE_MAP()
};
