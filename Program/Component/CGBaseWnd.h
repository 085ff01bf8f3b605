// A child window that takes its look and its controls from a skin layout.
#pragma once

#include "Program/Component/CLayoutHolder.h"

class CGBaseWnd : public CWnd, public CLayoutHolder {
 public:
  CGBaseWnd(CUILayoutMgr* pParentLayout, LPCWSTR szLayoutFile, CWnd* pParent, UINT nID,
            const RECT* pFixedRect, BOOL bBuildLayout, UINT nClassStyle);
  ~CGBaseWnd() override;

  virtual void MoveControls(const RECT& rect, int nExtra);
  void PaintView(CDC* pDC);

 protected:
  CRect LayoutRect() const;

  afx_msg void OnPaint();
  afx_msg void OnDestroy();
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);

  CWnd* m_pParentWnd;
  RECT* m_pFixedRect;

  DECLARE_MESSAGE_MAP()
};
