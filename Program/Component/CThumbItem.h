// A list item of the main program with a thumbnail: the lParam of every item of the thumbnail
// lists. The lists only ask it whether it always comes first and what it is called; the caller
// owns it.
#pragma once

#include "platform/mfc/mfc.h"

class CThumbItem {
 public:
  virtual ~CThumbItem() = default;
  virtual BOOL IsPinned() const = 0;
  // Copies the item's name into pOut and answers pOut; the same item always has the same name.
  virtual CString* GetName(CString* pOut) const {
    if (pOut) pOut->Empty();
    return pOut;
  }
};
