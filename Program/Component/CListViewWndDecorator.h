// A decorator that works on the window of the list control at the bottom of its chain.
#pragma once

#include "Program/Component/CListViewDecorator.h"

class CListViewWndDecorator : public CListViewDecorator {
 public:
  CListViewWndDecorator(CWnd* pHost, std::unique_ptr<IListView>& pInner);

  void OnListMouse(UINT nFlags, const POINT* pPoint, UINT nMessage) override = 0;

 protected:
  CWnd* m_pHost;
};
