// A static text that looks and acts as a hyperlink: link colours, underline, hand cursor, hover
// highlight, and its target opened with the shell when clicked. It fits its size to its text.
#pragma once

#include "platform/mfc/mfc.h"

class CHyperLinkStatic : public CStatic {
 public:
  CHyperLinkStatic();
  ~CHyperLinkStatic() override;

  void SetURL(LPCWSTR szURL);
  CString GetURL() const;
  void SetUnderline(BOOL bUnderline);
  void SetLinkCursor(HCURSOR hCursor);
  BOOL IsVisited() const { return m_bVisited; }
  BOOL IsOver() const { return m_bOver; }

 protected:
  void PreSubclassWindow() override;
  void MakeLinkFont();
  void FitToText();
  void LoadDefaultCursor();

  afx_msg void Open();
  afx_msg HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);
  afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);

  COLORREF m_crLink;
  COLORREF m_crVisited;
  COLORREF m_crHover;
  BOOL m_bOver;
  BOOL m_bVisited;
  BOOL m_bUnderline;
  BOOL m_bAdjustToFit;
  CString m_strURL;
  CFont m_fontLink;
  HCURSOR m_hLinkCursor;

  DECLARE_MESSAGE_MAP()
};
