// A dialog that takes its look and its controls from a skin layout: sized to the layout's view,
// painted by the layout manager, its controls re-placed when the layout changes.
#pragma once

#include "Program/Component/CLayoutHolder.h"

class CGBaseDialog : public CDialog, public CLayoutHolder {
 public:
  CGBaseDialog(CWnd* pParent, UINT nIDTemplate, CUILayoutMgr* pParentLayout, LPCWSTR szLayoutFile,
               const RECT* pFixedRect);
  ~CGBaseDialog() override;

  virtual void MoveControls(const RECT& rcClient);
  BOOL OnInitDialog() override;
  void PaintView(CDC* pDC);
  void CenterOnOwner(CWnd* pOther);

  // Only a dialog constructed with a fixed rectangle keeps one.
  void SetFixedRect(const RECT* pRect);
  // The fixed rectangle, else the owner's client area; with neither *pRect is left as it was.
  void GetLayoutRect(RECT* pRect) const;
  // The scale factors reach the layout only when all four are given.
  void RefreshLayout(float* pScaleX, float* pScaleY, float* pOffsetX, float* pOffsetY);
  // Unlike a page's Create, the owner is not recorded.
  BOOL CreateById(WORD wTemplateId, CWnd* pParent);

 protected:
  // The fixed rectangle, else the owner's client area (empty without either).
  CRect LayoutRect() const;

  afx_msg void OnPaint();
  afx_msg void OnDestroy();
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);

  CWnd* m_pOwnerWnd;
  RECT* m_pFixedRect;

  DECLARE_MESSAGE_MAP()
};
