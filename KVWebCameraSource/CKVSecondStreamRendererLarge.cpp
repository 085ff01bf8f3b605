#include "KVWebCameraSource/CKVSecondStreamRendererLarge.h"

#include "KVWebCameraSource/CKVWebCamSourceFilter.h"

INT CKVSecondStreamRendererLarge::Render(KVFrameRecord* pFrame, REFERENCE_TIME tStart, REFERENCE_TIME tStop) {
  CKVWebCamSourceFilter* f = m_pFilter;
  bool bTransition = f->m_nTransitionKind != 0;
  bool bEffect = ChoosePath(tStart, false);
  IMediaSample* pSample = nullptr;
  BYTE* pOut = nullptr;
  if (!NewOutputSample(&pSample, &pOut)) return 0;
  BYTE* pPixels = pFrame->pPixels;
  int w = pFrame->nWidth, h = pFrame->nHeight;
  int ow = f->m_nOutputWidth, oh = f->m_nOutputHeight, nOutStride = f->m_nOutputStride;
  BYTE bStamp = 0;
  if (bEffect) {
    bStamp = EffectPath(pFrame, tStart, 4, pOut, ow, oh, nOutStride, true, bTransition);
  } else {
    CKVEffectEngine& engine = f->m_EffectEngine;
    bStamp = f->m_TimeStampMaker.IsTimeStampEnabled() ? 1 : 0;
    EnterCriticalSection(&engine.m_csEngine);
    if (m_bOverlayShown) {
      UpdateOverlay(false);
    } else if (bStamp) {
      DrawStampOnFrame(pPixels, w, h, 4);
    }
    BlendOverlayAndPicture(pPixels, w, h, m_bOverlayShown != 0, m_bPictureShown != 0);
    LeaveCriticalSection(&engine.m_csEngine);
    FinishPixels(pPixels, w, h, w * 4, 4, bTransition);
    FrameToOutput(pPixels, w, h, 4, pOut, ow, oh, nOutStride);
  }
  Deliver(pSample, tStart, tStop, pOut, static_cast<UINT>(nOutStride * oh), bStamp, bTransition);
  pSample->Release();
  return 1;
}
