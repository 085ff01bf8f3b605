/*
 * Joins decorators into a chain that ends at a real view. Each one releases the view below from
 * the caller's unique_ptr and later deletes it, so deleting the outermost frees the whole chain.
 */
#include "Program/Component/CListViewDecorator.h"

CListViewDecorator::CListViewDecorator(std::unique_ptr<IListView>& pInner)
    : m_pInner(pInner.release()), m_pOuter(nullptr) {
  if (CListViewDecorator* pBelow = InnerDecorator()) pBelow->m_pOuter = this;
}

CListViewDecorator::~CListViewDecorator() {
  m_pOuter = nullptr;
  delete m_pInner;
  m_pInner = nullptr;
}

CListViewDecorator* CListViewDecorator::InnerDecorator() const {
  if (!m_pInner || m_pInner->IsRealView()) return nullptr;
  // The cast holds only while every view that answers FALSE to IsRealView is a decorator.
  return static_cast<CListViewDecorator*>(m_pInner);
}

IListView* CListViewDecorator::ResolveInner() const {
  IListView* pView = m_pInner;
  while (pView && !pView->IsRealView()) pView = static_cast<CListViewDecorator*>(pView)->m_pInner;
  return pView;
}
