// Read and delete access to a file browser's current list: the list views and the playback dialog
// see a browser only through it.
#pragma once

#include "platform/base/base.h"
#include "Program/Component/CThumbItem.h"

class IFileBrowserView {
 public:
  virtual ~IFileBrowserView() = default;
  // The item at the position, or null at or past the end; both forms answer the same.
  virtual CThumbItem* GetItem(int nIndex) = 0;
  virtual const CThumbItem* GetItem(int nIndex) const = 0;
  virtual int GetItemCount() const = 0;
  // Moves the file to the Trash and drops its item from the list.
  virtual void DeleteFile(LPCWSTR lpszPath) = 0;
};
