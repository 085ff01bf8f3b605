#include "Program/Definition/BrandFont.h"

#include <map>
#include <utility>

#include "Program/Definition/CBrandFontTable.h"
#include "Program/Definition/CFontHolder.h"
#include "Program/Definition/Definition.h"

namespace {

constexpr int kBrandFontIndex = 9;
constexpr int kBrandWeight = 400;

// One holder per size string and weight, made on first use.
CFont* FontFromSizeString(UINT nStringId, int nWeight = kBrandWeight) {
  static std::map<std::pair<UINT, int>, CFontHolder*>* s_pHolders = new std::map<std::pair<UINT, int>, CFontHolder*>;
  auto it = s_pHolders->find({nStringId, nWeight});
  if (it == s_pHolders->end()) {
    CFontHolder* pHolder = new CFontHolder;
    pHolder->CreateFromSizeString(CBrandFontTable::Instance().GetFaceName(kBrandFontIndex), nStringId, nWeight);
    it = s_pHolders->emplace(std::make_pair(nStringId, nWeight), pHolder).first;
  }
  return it->second->GetFont();
}

CFont* FontBySize(UINT nHighResId, UINT nNormalId) {
  return FontFromSizeString(IsHighResolutionScreen() ? nHighResId : nNormalId);
}

}  // namespace

CFont* GetBrandFontDefault() {
  static CFontHolder* s_pFonts = [] {
    CFontHolder* pFonts = new CFontHolder[2];
    CString strFace = CBrandFontTable::Instance().GetFaceName(kBrandFontIndex);
    pFonts[0].Create(strFace, 9, kBrandWeight);
    pFonts[1].Create(strFace, 10, kBrandWeight);
    return pFonts;
  }();
  return s_pFonts[IsHighResolutionScreen() ? 1 : 0].GetFont();
}

CFont* GetBrandFont1() {
  return FontBySize(1531, 130);
}
CFont* GetBrandFont2() {
  return FontBySize(1532, 143);
}
CFont* GetBrandFont3() {
  return FontBySize(1533, 147);
}
CFont* GetBrandFont4() {
  return FontBySize(1534, 1530);
}
CFont* GetBrandFont1Small() {
  return FontFromSizeString(130);
}
CFont* GetBrandFont2Small() {
  return FontFromSizeString(143);
}

// The mirror's fonts keep their sizes on every screen.
CFont* GetBrandFont410Bold() {
  return FontFromSizeString(410, 700);
}
CFont* GetBrandFont130() {
  return FontFromSizeString(130);
}
CFont* GetBrandFont147() {
  return FontFromSizeString(147);
}
