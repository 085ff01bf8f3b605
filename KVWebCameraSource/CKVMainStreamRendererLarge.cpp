#include "KVWebCameraSource/CKVMainStreamRendererLarge.h"

#include "KVWebCameraSource/CKVWebCamSourceFilter.h"

INT CKVMainStreamRendererLarge::Render(KVFrameRecord* pFrame, REFERENCE_TIME tStart, REFERENCE_TIME tStop) {
  CKVWebCamSourceFilter* f = m_pFilter;
  bool bTransition = f->m_nTransitionKind != 0;
  bool bEffect = ChoosePath(tStart, true);
  IMediaSample* pSample = nullptr;
  BYTE* pOut = nullptr;
  if (!NewOutputSample(&pSample, &pOut)) return 0;
  BYTE* pPixels = pFrame->pPixels;
  int w = pFrame->nWidth, h = pFrame->nHeight;
  int ow = f->m_nOutputWidth, oh = f->m_nOutputHeight, nOutStride = f->m_nOutputStride;
  BYTE bStamp = 0;
  if (bEffect) {
    bStamp = EffectPath(pFrame, tStart, 3, pOut, ow, oh, nOutStride, true, bTransition);
  } else {
    bStamp = f->m_TimeStampMaker.IsTimeStampEnabled() ? 1 : 0;
    if (bStamp) DrawStampOnFrame(pPixels, w, h, 3);
    FinishPixels(pPixels, w, h, Stride24(w), 3, bTransition);
    FrameToOutput(pPixels, w, h, 3, pOut, ow, oh, nOutStride);
  }
  Deliver(pSample, tStart, tStop, pOut, static_cast<UINT>(nOutStride * oh), bStamp, bTransition);
  pSample->Release();
  return 1;
}
