// The report-view header of the thumbnail lists: every item drawn by the header itself in the
// list's flat colours, with a small arrow on the sort column, and no sizing cursor over dividers.
#pragma once

#include "platform/mfc/mfc.h"

class CLibHeaderCtrl : public CHeaderCtrl {
 public:
  CLibHeaderCtrl();
  ~CLibHeaderCtrl() override;

  // Routes the header window's messages here and makes every item owner-drawn.
  BOOL SubclassHeader(HWND hHeader);
  void SetSortColumn(int nColumn, BOOL bAscending);
  int GetSortColumn() const { return m_nSortColumn; }
  BOOL IsAscending() const { return m_bAscending; }

  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

 protected:
  afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);

  int m_nSortColumn;
  BOOL m_bAscending;
  CImageList m_imageList;
  int m_nAscendingImage;
  int m_nDescendingImage;

  DECLARE_MESSAGE_MAP()
};
