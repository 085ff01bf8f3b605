// One capture size that a camera offers: a format of its capture pin or of its still pin.
#pragma once

#include "platform/base/base.h"

// Sets of sizes (std::set<VideoSize>) hold one entry per width and height: operator< orders by
// those two alone, so a second format of the same size is not inserted.
struct VideoSize {
  UINT m_nWidth;
  UINT m_nHeight;
  int m_nFormatIndex;    // index in the engine's video or still format list, -1 for none
  DWORD m_dwColorSpace;  // FourCC of the format's subtype or compression
  BOOL m_bStill;         // the format belongs to the still pin

  // "640 x 480".
  CString ToString() const;
  // ToString, followed for a still size by the resource library's still suffix (string 1256).
  CString GetDisplayName() const;

  // The still flag is not part of the comparison.
  BOOL operator!=(const VideoSize& other) const;
  BOOL operator==(const VideoSize& other) const { return !(*this != other); }
  bool operator<(const VideoSize& other) const;
};

constexpr UINT IDS_STILL_SIZE_SUFFIX = 1256;
