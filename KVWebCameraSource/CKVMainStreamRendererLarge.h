// The stream-0 strategy above 640 x 480: renders the 24-bit camera frame at its own size and scales
// the result into a new sample of the output size.
#pragma once

#include "KVWebCameraSource/CKVFrameRenderer.h"

class CKVMainStreamRendererLarge : public CKVFrameRenderer {
 public:
  explicit CKVMainStreamRendererLarge(CKVWebCamSourceFilter* pFilter) : CKVFrameRenderer(pFilter) {}
  INT Render(KVFrameRecord* pFrame, REFERENCE_TIME tStart, REFERENCE_TIME tStop) override;
};
