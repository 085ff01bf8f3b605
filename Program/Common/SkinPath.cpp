#include "Program/Common/SkinPath.h"

#include "Program/Definition/CProgramProfile.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/shell/shell.h"

namespace {

// The folder of the program, and the one two levels above it, each with a trailing separator.
void ProgramFolders(WCHAR* szHere, WCHAR* szTwoUp) {
  WCHAR szPath[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, szPath, MAX_PATH);
  PathRemoveFileSpecW(szPath);
  lstrcpynW(szHere, szPath, MAX_PATH);
  PathAddBackslashW(szHere);
  PathRemoveFileSpecW(szPath);
  PathRemoveFileSpecW(szPath);
  lstrcpynW(szTwoUp, szPath, MAX_PATH);
  PathAddBackslashW(szTwoUp);
}

// Fills the cache on first use (the first candidate that exists, else the last one tried), then
// answers it while it still exists.
HRESULT CachedLookup(WCHAR* szCache, LPCWSTR szHere, LPCWSTR szTwoUp, WCHAR* szOut) {
  if (!szCache[0]) {
    WCHAR szHereFolder[MAX_PATH], szTwoUpFolder[MAX_PATH];
    ProgramFolders(szHereFolder, szTwoUpFolder);
    lstrcpynW(szCache, szHereFolder, MAX_PATH);
    PathAppendW(szCache, szHere);
    if (!PathFileExistsW(szCache)) {
      lstrcpynW(szCache, szTwoUpFolder, MAX_PATH);
      PathAppendW(szCache, szTwoUp);
      if (!PathFileExistsW(szCache)) return E_FAIL;
    }
  }
  if (!szCache[0] || !PathFileExistsW(szCache)) return E_FAIL;
  lstrcpynW(szOut, szCache, MAX_PATH);
  return S_OK;
}

WCHAR g_szSkinFolder[MAX_PATH];
WCHAR g_szResourceHeader[MAX_PATH];

}  // namespace

HRESULT GetSkinFolder(WCHAR* szOut) {
  if (!szOut) return E_POINTER;
  HRESULT hr = CachedLookup(g_szSkinFolder, GetProgramProfile().szSkinFolder, GetProgramProfile().szSkinFolder, szOut);
  return hr;
}

HRESULT GetSkinLayoutFolder(WCHAR* szOut) {
  if (!szOut) return E_POINTER;
  GetSkinFolder(szOut);
  PathAppendW(szOut, u"1024x768/");
  return PathIsDirectoryW(szOut) ? S_OK : E_FAIL;
}

HRESULT GetResourceHeaderPath(WCHAR* szOut) {
  if (!szOut) return E_POINTER;
  return CachedLookup(g_szResourceHeader, GetProgramProfile().szResourceHeader,
                      GetProgramProfile().szResourceHeaderTwoUp, szOut);
}

void PremultiplyBitmapAlpha(HBITMAP hBitmap) {
  if (!hBitmap) return;
  DIBSECTION ds = {};
  if (GetObjectW(hBitmap, sizeof ds, &ds) != static_cast<int>(sizeof ds) || !ds.dsBm.bmBits ||
      ds.dsBm.bmBitsPixel != 32) {
    return;
  }
  for (LONG y = 0; y < ds.dsBm.bmHeight; ++y) {
    BYTE* pRow = static_cast<BYTE*>(ds.dsBm.bmBits) + static_cast<size_t>(y) * ds.dsBm.bmWidthBytes;
    for (LONG x = 0; x < ds.dsBm.bmWidth; ++x) {
      BYTE* p = pRow + x * 4;
      unsigned a = p[3];
      p[0] = static_cast<BYTE>(p[0] * a / 255);
      p[1] = static_cast<BYTE>(p[1] * a / 255);
      p[2] = static_cast<BYTE>(p[2] * a / 255);
    }
  }
}
