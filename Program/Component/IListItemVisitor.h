// What IListView::ForEachItem hands each item of its range to.
#pragma once

#include "platform/mfc/mfc.h"

class IListItemVisitor {
 public:
  virtual ~IListItemVisitor() = default;
  virtual void VisitItem(const LVITEMW* pItem) = 0;
};
