/*
 * Lists the installed font families and manages fonts loaded privately for this process. The list,
 * the private collection and the name map are function statics handed out by reference, so callers
 * share them. Adding a font, from file or memory, rebuilds the map from the collection. GDI+ must
 * be started before the first use.
 */
#include "Mirror/Helper/FontCollections.h"

#include <algorithm>
#include <memory>

#include "platform/kernel/kernel.h"

using namespace Gdiplus;

namespace {

constexpr int kMaxPrivateFamilies = 100;
constexpr WCHAR LANG_NEUTRAL = 0;

CString FamilyName(const FontFamily& family) {
  WCHAR szName[LF_FACESIZE] = {0};
  family.GetFamilyName(szName, LANG_NEUTRAL);
  return CString(szName);
}

}  // namespace

std::vector<CString>& GetInstalledFontFamilies() {
  static std::vector<CString> s_vecFamilies;
  // Only a filled list counts as cached; after a failure the next call tries again.
  if (!s_vecFamilies.empty()) return s_vecFamilies;
  InstalledFontCollection installed;
  INT nCount = installed.GetFamilyCount();
  if (nCount <= 0) return s_vecFamilies;
  std::unique_ptr<FontFamily[]> families(new FontFamily[static_cast<size_t>(nCount)]);
  INT nFound = 0;
  if (installed.GetFamilies(nCount, families.get(), &nFound) != Ok) return s_vecFamilies;
  for (INT i = 0; i < nFound; ++i) s_vecFamilies.push_back(FamilyName(families[i]));
  return s_vecFamilies;
}

PrivateFontCollection& GetPrivateFontCollection() {
  static PrivateFontCollection s_collection;
  return s_collection;
}

std::map<CString, int>& GetPrivateFontMap() {
  static std::map<CString, int> s_mapFamilies;
  return s_mapFamilies;
}

BOOL AddPrivateFontFile(LPCWSTR szPath) {
  if (!szPath || !szPath[0]) return FALSE;
  // Opening the file first turns away a missing or unreadable one before GDI+ sees it; the handle
  // is closed again so that it is not held during the load.
  HANDLE hFile = CreateFileW(szPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
  if (hFile == INVALID_HANDLE_VALUE) return FALSE;
  CloseHandle(hFile);
  if (GetPrivateFontCollection().AddFontFile(szPath) != Ok) return FALSE;
  return RebuildPrivateFontMap();
}

BOOL AddPrivateMemoryFont(const void* pData, int nSize) {
  if (GetPrivateFontCollection().AddMemoryFont(pData, nSize) != Ok) return FALSE;
  return RebuildPrivateFontMap();
}

BOOL RebuildPrivateFontMap() {
  std::map<CString, int>& mapFamilies = GetPrivateFontMap();
  // Cleared before anything can fail, so a FALSE answer leaves an empty map rather than outdated
  // indexes.
  mapFamilies.clear();
  PrivateFontCollection& collection = GetPrivateFontCollection();
  if (collection.GetFamilyCount() <= 0) return FALSE;
  FontFamily families[kMaxPrivateFamilies];
  INT nFound = 0;
  if (collection.GetFamilies(kMaxPrivateFamilies, families, &nFound) != Ok) return FALSE;
  // The value is the family's position in the collection's present order, which is why each
  // addition renumbers the whole map. At most 100 families are listed.
  for (INT i = 0; i < nFound; ++i) mapFamilies[FamilyName(families[i])] = i;
  return !mapFamilies.empty();
}
