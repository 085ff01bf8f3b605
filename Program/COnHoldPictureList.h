// The pictures that IM mode can show the messenger in place of the camera: one photo item per
// picture file that could be read, in the order they were added. The list view shows the items
// by pointer, so the list must outlive every view it fills.
#pragma once
#include <memory>
#include <vector>

#include "Program/CSharedFileItem.h"

class IListView;

class COnHoldPictureList {
 public:
  COnHoldPictureList() = default;
  COnHoldPictureList(const COnHoldPictureList&) = delete;
  COnHoldPictureList& operator=(const COnHoldPictureList&) = delete;

  // Lists the picture when it is a readable photo file; a missing, foreign or broken one is left
  // out, so that the user is never offered a picture the filter would get blank.
  BOOL AddPhotoIfExists(LPCWSTR szPath);
  int GetCount() const { return static_cast<int>(m_items.size()); }
  const CFileItem* GetItem(int nIndex) const;
  // Empties the view and appends every item in order.
  void FillListView(IListView* pList) const;

 private:
  std::vector<std::unique_ptr<CSharedFileItem>> m_items;
};
