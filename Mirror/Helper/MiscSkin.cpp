/*
 * Keeps one layout manager for the process and answers image and rectangle requests from it.
 * InitMiscSkinLayout has to run first; until then the lookups fail without touching their output.
 */
#include "Mirror/Helper/MiscSkin.h"

#include <memory>

#include "Program/Common/SkinPath.h"
#include "Program/Helper/ImageHelper.h"
#include "outside/UILayoutMgr/UILayoutMgr.h"
#include "platform/shell/path.h"

namespace {

// The static inside the function is built on first use and starts out empty, which the lookups
// read as "no manager yet".
std::unique_ptr<CUILayoutMgr>& MiscLayout() {
  static std::unique_ptr<CUILayoutMgr> s_pLayout;
  return s_pLayout;
}

}  // namespace

int InitMiscSkinLayout() {
  // The old manager is destroyed before the new one is built, so the two never exist together.
  MiscLayout().reset();
  WCHAR szSkin[MAX_PATH] = {0}, szLayoutFolder[MAX_PATH] = {0};
  GetSkinFolder(szSkin);
  GetSkinLayoutFolder(szLayoutFolder);
  WCHAR szFile[MAX_PATH] = {0};
  lstrcpynW(szFile, szSkin, MAX_PATH);
  PathAppendW(szFile, u"skin_Misc.xml");
  CRect rcLayout;
  MiscLayout() = std::make_unique<CUILayoutMgr>(szLayoutFolder, szFile, nullptr, &rcLayout);
  return 0;
}

BOOL GetMiscSkinRect(LPCWSTR szTag, CRect& rect) {
  if (!MiscLayout() || !MiscLayout()->HasRectTag(szTag)) return FALSE;
  rect = MiscLayout()->GetRectTag(szTag);
  return TRUE;
}

BOOL LoadMiscSkinImageTag(LPCWSTR szTag, HBITMAP& hBitmap) {
  return MiscLayout() && MiscLayout()->LoadImageTag(szTag, hBitmap);
}

BOOL LoadMiscSkinImage(LPCWSTR szName, HBITMAP& hBitmap, int nFlag) {
  if (!MiscLayout()) return FALSE;
  hBitmap = MiscLayout()->LoadImage(szName, nFlag);
  return hBitmap != nullptr;
}

BOOL LoadMiscSkinImageRect(LPCWSTR szName, int x, int y, int cx, int cy, HBITMAP& hBitmap, int nFlag) {
  HBITMAP hWhole = nullptr;
  if (!LoadMiscSkinImage(szName, hWhole, nFlag)) return FALSE;
  // The rectangle is copied into a bitmap of its own, so the whole picture can be deleted right
  // after.
  hBitmap = CopyBitmapRect(hWhole, x, y, cx, cy, FALSE);
  DeleteObject(hWhole);
  return hBitmap != nullptr;
}
