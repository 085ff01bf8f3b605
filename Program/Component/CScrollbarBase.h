// An owner-drawn scroll bar window of a track picture and a thumb picture; derived bars draw it.
#pragma once

#include "platform/mfc/mfc.h"

class CScrollbarBase : public CWnd {
 public:
  CScrollbarBase(CWnd* pParent, const RECT& rcTrack, const RECT& rcThumb, int nOrientation);
  ~CScrollbarBase() override;

  // Construction only stores the values; the window exists after this call, placed at m_rcTrack in
  // the parent's client area.
  BOOL Create(DWORD dwExtraStyle, UINT nID);
  // The DC is valid only during the call.
  virtual void Draw(HDC hDC) = 0;

 protected:
  int TrackWidth() const { return m_rcTrack.right - m_rcTrack.left; }
  int TrackHeight() const { return m_rcTrack.bottom - m_rcTrack.top; }
  int ThumbWidth() const { return m_rcThumb.right - m_rcThumb.left; }
  int ThumbHeight() const { return m_rcThumb.bottom - m_rcThumb.top; }
  // Any orientation other than 1 counts as horizontal.
  BOOL IsVertical() const { return m_nOrientation == 1; }
  // Can be called repeatedly, as each handle is nulled once freed.
  void ReleasePictures();

  afx_msg void OnPaint();

  CWnd* m_pParent;
  RECT m_rcTrack;
  RECT m_rcThumb;
  // Both bitmaps and the DC are owned here.
  HBITMAP m_hTrackBitmap;
  HBITMAP m_hThumbBitmap;
  HDC m_hMemDC;
  int m_nOrientation;

  DECLARE_MESSAGE_MAP()
};
