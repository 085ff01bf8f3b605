/*
 * Holds the one shared set of list resources and makes or frees its three preview bitmaps
 * together.
 */
#include "Program/ThumbListResources.h"

#include "Program/Helper/ImageHelper.h"

ThumbListResources& GetThumbListResources() {
  static ThumbListResources s_resources;
  return s_resources;
}

BOOL CreateThumbListPreviews() {
  // Freeing the old bitmaps first lets the function be called again without leaking them.
  DeleteThumbListPreviews();
  ThumbListResources& r = GetThumbListResources();
  // Negative heights make the rows run top-down. The first failure stops the chain, and the
  // cleanup below frees those already made.
  if (CreateDIBSection32(THUMBLIST_PREVIEW_WIDTH, -THUMBLIST_PREVIEW_HEIGHT, &r.hPreview, &r.pPreviewBits) &&
      CreateDIBSection32(53, -39, &r.hSmallPreview, &r.pSmallPreviewBits) &&
      CreateDIBSection32(62, -46, &r.hIMPreview, &r.pIMPreviewBits))
    return TRUE;
  DeleteThumbListPreviews();
  return FALSE;
}

void DeleteThumbListPreviews() {
  ThumbListResources& r = GetThumbListResources();
  for (HBITMAP* phBitmap : {&r.hPreview, &r.hSmallPreview, &r.hIMPreview}) {
    if (*phBitmap) DeleteObject(*phBitmap);
    *phBitmap = nullptr;
  }
  r.pPreviewBits = r.pSmallPreviewBits = r.pIMPreviewBits = nullptr;
}
