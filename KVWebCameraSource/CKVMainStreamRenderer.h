// The stream-0 strategy up to 640 x 480: renders the 24-bit camera frame in place and delivers the
// sample that carried it.
#pragma once

#include "KVWebCameraSource/CKVFrameRenderer.h"

class CKVMainStreamRenderer : public CKVFrameRenderer {
 public:
  explicit CKVMainStreamRenderer(CKVWebCamSourceFilter* pFilter) : CKVFrameRenderer(pFilter) {}
  INT Render(KVFrameRecord* pFrame, REFERENCE_TIME tStart, REFERENCE_TIME tStop) override;
};
