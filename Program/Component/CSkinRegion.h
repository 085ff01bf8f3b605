// A window region cut out of a skin image by its magenta key colour, for non-rectangular skinned
// windows.
#pragma once

#include "outside/UILayoutMgr/UILayoutMgr.h"
#include "platform/base/base.h"
#include "platform/gdi/gdi.h"

class CSkinRegion {
 public:
  CSkinRegion();
  ~CSkinRegion();

  void LoadFromTag(CUILayoutMgr* pLayoutMgr, LPCWSTR szTag);
  BOOL Delete();
  HRGN CopyRegion() const;

 protected:
  HRGN m_hRegion;
};
