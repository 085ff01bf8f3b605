// A label that draws its text transparently over a copy of the skin behind it, optionally with an
// image layer between skin and text; all drawing goes through an off-screen bitmap, so it does not
// flicker.
#pragma once

#include "platform/mfc/mfc.h"

class CTextStatic : public CStatic {
 public:
  CTextStatic();
  ~CTextStatic() override;

  BOOL Create(CWnd* pParent, UINT nID);
  void SetText(LPCWSTR szText);
  const CString& GetText() const { return m_strText; }
  void SetTextColor(COLORREF crColor);
  void SetFont(CFont* pFont, BOOL bRedraw);
  void SetBackgroundBitmap(const RECT& rect, HBITMAP hBitmap, BOOL bAlpha);
  BOOL SetParentBackground(const RECT& rcPosition, HBITMAP hParentBitmap);

 protected:
  int LabelWidth() const { return m_rcLabel.right - m_rcLabel.left; }
  int LabelHeight() const { return m_rcLabel.bottom - m_rcLabel.top; }
  void ReleaseBackground();
  void ReleaseLayer();
  // A memory DC holding a new bitmap of the label's size that received part of hSource.
  void CopyToMemory(HBITMAP hSource, int nSrcX, int nSrcY, HDC& hDC, HBITMAP& hBitmap, HGDIOBJ& hOld);

  afx_msg HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnDestroy();

  RECT m_rcLabel;
  CFont m_font;
  UINT m_nFormat;
  CString m_strText;
  COLORREF m_crText;
  HDC m_hBackDC;
  HBITMAP m_hBackBitmap;
  HGDIOBJ m_hBackOld;
  BOOL m_bAlphaLayer;
  HDC m_hLayerDC;
  HBITMAP m_hLayerBitmap;
  HGDIOBJ m_hLayerOld;

  DECLARE_MESSAGE_MAP()
};
