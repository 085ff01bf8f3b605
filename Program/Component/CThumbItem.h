// An entry of a thumbnail list, an effect item or a file item: its pointer is the lParam of every
// item of the list views. The list-view kit asks only IsFunctionItem (items that always come first)
// and GetPath (the name it sorts and keeps the order by); both are cheap and free of side effects,
// and the caller owns the item. Operations in slot order.
#pragma once

#include "platform/base/base.h"
#include "platform/gdi/gdi.h"

class CThumbItem {
 public:
  virtual ~CThumbItem() = default;
  virtual int GetKind() const = 0;
  // Made on first request; null when there is no picture. The item keeps it.
  virtual HBITMAP GetThumbnail() const = 0;
  virtual BOOL IsFunctionItem() const = 0;
  virtual CString GetPath() const = 0;
};
