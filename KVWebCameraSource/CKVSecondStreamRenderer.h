// The stream-1 strategy up to 640 x 480: renders the 32-bit camera frame into a new 24-bit sample;
// the plain path blends the canvas and the picture itself.
#pragma once

#include "KVWebCameraSource/CKVFrameRenderer.h"

class CKVSecondStreamRenderer : public CKVFrameRenderer {
 public:
  explicit CKVSecondStreamRenderer(CKVWebCamSourceFilter* pFilter) : CKVFrameRenderer(pFilter) {}
  INT Render(KVFrameRecord* pFrame, REFERENCE_TIME tStart, REFERENCE_TIME tStop) override;
};
