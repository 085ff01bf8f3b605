// The drawing resources the room lists share, process-wide: the main frame fills them when it
// loads the effect decoder and empties them at its destruction; the lists only read them, on the
// user-interface thread.
#pragma once

#include "Interfaces/IKVFxDec.h"
#include "platform/base/base.h"
#include "platform/gdi/gdi.h"

struct ThumbListResources {
  // Not owned; null while no decoder is loaded.
  IKVFxDec* pEffectDecoder = nullptr;
  // The preview buffers the decoder renders into: 32-bit, top-down, owned through
  // CreateThumbListPreviews and DeleteThumbListPreviews.
  HBITMAP hPreview = nullptr;  // 92 x 69
  void* pPreviewBits = nullptr;
  HBITMAP hSmallPreview = nullptr;  // 53 x 39
  void* pSmallPreviewBits = nullptr;
  HBITMAP hIMPreview = nullptr;  // 62 x 46
  void* pIMPreviewBits = nullptr;
  // The skin's pictures, owned by the frame.
  HBITMAP hBlankThumbnail = nullptr;
  HBITMAP hVideoFileIcon = nullptr;
  HBITMAP hPlayThumb = nullptr;
};

constexpr int THUMBLIST_PREVIEW_WIDTH = 92;
constexpr int THUMBLIST_PREVIEW_HEIGHT = 69;

ThumbListResources& GetThumbListResources();
// Makes the three preview buffers; FALSE, with none kept, when one cannot be made.
BOOL CreateThumbListPreviews();
void DeleteThumbListPreviews();
