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

  COLORREF GetLinkColour() const { return m_crLink; }
  COLORREF GetVisitedColour() const { return m_crVisited; }
  COLORREF GetHoverColour() const { return m_crHover; }
  BOOL GetVisited() const { return m_bVisited; }
  HCURSOR GetLinkCursor() const { return m_hLinkCursor; }
  BOOL GetUnderline() const { return m_bUnderline; }
  BOOL GetAutoSize() const { return m_bAdjustToFit; }
  // A hover colour of -1 means the system's highlight colour.
  void SetColours(COLORREF crLink, COLORREF crVisited, COLORREF crHover);
  void SetVisited(BOOL bVisited);
  void SetAutoSize(BOOL bAutoSize);
  // Opens a target without marking any control visited.
  static HINSTANCE ShellOpen(LPCWSTR szTarget, int nShowCmd);
  // Opens the link's target with the system's default handler; a click calls it too.
  afx_msg void Open();

 protected:
  void PreSubclassWindow() override;
  void MakeLinkFont();
  void FitToText();
  void LoadDefaultCursor();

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
