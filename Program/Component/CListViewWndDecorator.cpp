/*
 * Keeps the host window; the base constructor takes over pInner.
 */
#include "Program/Component/CListViewWndDecorator.h"

CListViewWndDecorator::CListViewWndDecorator(CWnd* pHost, std::unique_ptr<IListView>& pInner)
    : CListViewDecorator(pInner), m_pHost(pHost) {}
