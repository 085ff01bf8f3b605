// The media-information component: an in-process server (KVMediaInfo.so) whose class and
// interface ids are those of Interfaces/KVMediaEngines.h. Operations in slot order.
#pragma once

#include "Interfaces/KVMediaEngines.h"
#include "platform/base/base.h"
#include "platform/com/com.h"
#include "platform/gdi/gdi.h"

// The thumbnails made of files, kept while the files do not change.
struct IKVMediaInfoEngine : IUnknown {
  // Non-zero with a new bitmap (the caller's) when a thumbnail of the file as it is now is stored.
  virtual BOOL LookupThumbnail(LPCWSTR szPath, DWORD dw1, DWORD dw2, HBITMAP* phBitmap) = 0;  // 3
  // Keeps a copy of the bitmap's picture for the file as it is now.
  virtual BOOL StoreThumbnail(LPCWSTR szPath, DWORD dw1, DWORD dw2, HBITMAP hBitmap) = 0;  // 4
};
