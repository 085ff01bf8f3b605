#include "KVWebCameraSource/CKVMainStreamRendererLarge.h"

#include "KVWebCameraSource/CKVWebCamSourceFilter.h"

INT CKVMainStreamRendererLarge::Render(KVFrameRecord* pFrame, REFERENCE_TIME tStart, REFERENCE_TIME tStop) {
  return RenderIntoNewSample24(pFrame, tStart, tStop);
}
