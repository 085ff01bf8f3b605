#include "Program/Component/CSkinRegion.h"

#include "Program/Helper/ImageHelper.h"

CSkinRegion::CSkinRegion() : m_hRegion(nullptr) {}

CSkinRegion::~CSkinRegion() = default;

void CSkinRegion::LoadFromTag(CUILayoutMgr* pLayoutMgr, LPCWSTR szTag) {
  HBITMAP hBitmap = nullptr;
  // Without its picture a window keeps no shape at all: an empty region would hide it.
  if (!pLayoutMgr || !pLayoutMgr->LoadImageTag(szTag, hBitmap) || !hBitmap) {
    m_hRegion = nullptr;
    return;
  }
  m_hRegion = CreateRegionFromBitmap(hBitmap, RGB(0xFF, 0x00, 0xFF));
}

BOOL CSkinRegion::Delete() {
  BOOL bDeleted = DeleteObject(m_hRegion);
  m_hRegion = nullptr;
  return bDeleted;
}

// Null while no region is held, which SetWindowRgn takes as "no shape".
HRGN CSkinRegion::CopyRegion() const {
  if (!m_hRegion) return nullptr;
  HRGN hCopy = CreateRectRgn(0, 0, 0, 0);
  CombineRgn(hCopy, m_hRegion, nullptr, RGN_COPY);
  return hCopy;
}
