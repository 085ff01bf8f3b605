#include "Program/FileKind.h"

#include "platform/kernel/kernel.h"

EFileKind GetFileKind(LPCWSTR szPath) {
  if (!szPath || !*szPath) return FILE_KIND_UNKNOWN;
  DWORD dwAttributes = GetFileAttributesW(szPath);
  if (dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return FILE_KIND_FOLDER;
  const WCHAR* pDot = TxWcsRChr(szPath, u'.');
  const WCHAR* pSlash = TxWcsRChr(szPath, u'/');
  if (!pDot || (pSlash && pDot < pSlash)) return FILE_KIND_UNKNOWN;
  static const struct {
    LPCWSTR szExtension;
    EFileKind eKind;
  } s_kinds[] = {{u".wmv", FILE_KIND_VIDEO},
                 {u".jpg", FILE_KIND_PHOTO},
                 {u".png", FILE_KIND_PHOTO},
                 {u".bmp", FILE_KIND_PHOTO},
                 {u".ppt", FILE_KIND_PPT}};
  for (const auto& kind : s_kinds) {
    if (lstrcmpiW(pDot, kind.szExtension) == 0) return kind.eKind;
  }
  return FILE_KIND_UNKNOWN;
}

LPCWSTR GetFileKindName(DWORD dwKind) {
  switch (dwKind) {
    case FILE_KIND_FUNCTION:
      return u"FunctionThumb";
    case FILE_KIND_FOLDER:
      return u"Folder";
    case FILE_KIND_VIDEO:
      return u"Video";
    case FILE_KIND_PHOTO:
      return u"Photo";
    case FILE_KIND_PPT:
      return u"PPT";
    default:
      return u"unknown";
  }
}

BOOL IsKindInFilter(int nKind, int nFilter) {
  if (nKind == FILE_KIND_FOLDER) return FALSE;
  switch (nFilter) {
    case 1:
      return nKind == FILE_KIND_VIDEO;
    case 2:
      return nKind == FILE_KIND_PHOTO;
    default:
      return TRUE;
  }
}
