// MFC's HTML view made an ordinary child control of a dialog: no border of its own, nothing can
// be dropped on it, and a right click brings no context menu.
#pragma once

#include "platform/mfc/html_view.h"
#include "platform/mfc/mfc.h"

class CHtmlCtrl : public CHtmlView {
 public:
  CHtmlCtrl() = default;
  ~CHtmlCtrl() override = default;

  BOOL Create(const RECT& rect, CWnd* pParent, BOOL bBorderless);
  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  // The control is a member of its dialog, not deleted when its window goes.
  void PostNcDestroy() override {}
  afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);

  DECLARE_MESSAGE_MAP()
};
