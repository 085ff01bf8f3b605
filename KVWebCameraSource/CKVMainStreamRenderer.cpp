#include "KVWebCameraSource/CKVMainStreamRenderer.h"

#include "KVWebCameraSource/CKVWebCamSourceFilter.h"

INT CKVMainStreamRenderer::Render(KVFrameRecord* pFrame, REFERENCE_TIME tStart, REFERENCE_TIME tStop) {
  CKVWebCamSourceFilter* f = m_pFilter;
  // A camera that kept its own size (a device switched to one that cannot capture at the output
  // size) cannot be delivered in place: its frame goes into an output sample, scaled.
  if (pFrame->nWidth != f->m_nOutputWidth || pFrame->nHeight != f->m_nOutputHeight)
    return RenderIntoNewSample24(pFrame, tStart, tStop);
  bool bTransition = f->m_nTransitionKind != 0;
  BYTE* pPixels = pFrame->pPixels;
  int w = pFrame->nWidth, h = pFrame->nHeight, nStride = Stride24(w);
  BYTE bStamp = 0;
  if (ChoosePath(tStart, true)) {
    bStamp = EffectPath(pFrame, tStart, 3, pPixels, w, h, nStride, false, bTransition);
  } else {
    bStamp = f->IsTimeStampEnabled() ? 1 : 0;
    if (bStamp) DrawStampOnFrame(pPixels, w, h, 3);
    FinishPixels(pPixels, w, h, nStride, 3, bTransition);
  }
  Deliver(pFrame->pSample, tStart, tStop, pPixels, static_cast<UINT>(pFrame->nLength), bStamp, bTransition);
  return 1;
}
