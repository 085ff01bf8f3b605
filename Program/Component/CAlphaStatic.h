// A plain rectangle that lays a semi-transparent colour over whatever lies under it. The first
// paint blends and keeps a copy of the result, so later paints repeat it instead of darkening
// further.
#pragma once

#include "platform/mfc/mfc.h"

class CAlphaStatic : public CWnd {
 public:
  CAlphaStatic();
  ~CAlphaStatic() override;

  BOOL Create(CWnd* pParent, UINT nID, const RECT& rect, COLORREF crColor, BYTE byAlpha);

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnDestroy();

  HBITMAP m_hColorBitmap;
  BOOL m_bCaptured;
  BYTE m_byAlpha;

  DECLARE_MESSAGE_MAP()
};
