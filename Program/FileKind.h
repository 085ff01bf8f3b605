// The kinds of the entries of file lists, a bit each so that a set of kinds is a mask.
#pragma once

#include "platform/base/base.h"

enum EFileKind : DWORD {
  FILE_KIND_FUNCTION = 0,
  FILE_KIND_FOLDER = 1,
  FILE_KIND_VIDEO = 2,
  FILE_KIND_PHOTO = 4,
  FILE_KIND_PPT = 8,
  FILE_KIND_UNKNOWN = 0x10000000,
};

// A directory by the file system, else by the extension, without regard to case.
EFileKind GetFileKind(LPCWSTR szPath);
LPCWSTR GetFileKindName(DWORD dwKind);
// Whether a list under the file-kind filter (0 all, 1 videos, 2 photos) shows an entry of the
// kind; folders never.
BOOL IsKindInFilter(int nKind, int nFilter);
