// The brand faces and the private fonts loaded from their files beside the program; a face whose
// font is not loaded falls back to the resource library's face.
#pragma once

#include <map>

#include "platform/base/base.h"

struct BrandFontEntry {
  LPCWSTR szFace;
  LPCWSTR szFileName;
};

// "fonts/<file>" in the program folder.
CString GetBrandFontPath(const BrandFontEntry& entry);

class CBrandFontTable {
 public:
  static CBrandFontTable& Instance();
  static constexpr int kEntryCount = 10;

  virtual ~CBrandFontTable();

  // 2: not a brand face (exact comparison); 0: its font is loaded; 1: it is not.
  int IsBrandFace(LPCWSTR szFace) const;
  CString GetFaceName(int nIndex);
  void RemoveBrandFonts();
  const BrandFontEntry& GetEntry(int nIndex) const;

 private:
  struct LoadedFont {
    CString strFileName;
    HANDLE hFont;
  };
  struct NoCaseLess {
    bool operator()(const CString& a, const CString& b) const { return a.CompareNoCase(b) < 0; }
  };

  CBrandFontTable();
  void __LoadFonts();

  std::map<CString, LoadedFont, NoCaseLess> m_mapLoaded;
  CString m_strFallbackFace;
  BOOL m_bFallbackLoaded;
};
