#include "KVWebCameraSource/CKVSecondStreamRendererLarge.h"

#include "KVWebCameraSource/CKVWebCamSourceFilter.h"

INT CKVSecondStreamRendererLarge::Render(KVFrameRecord* pFrame, REFERENCE_TIME tStart, REFERENCE_TIME tStop) {
  KVNewSampleJob job;
  if (!BeginNewSample(tStart, false, &job)) return 0;
  if (job.bEffect) {
    BYTE bStamp = EffectPath(pFrame, tStart, 4, job.pOut, job.nOutWidth, job.nOutHeight, job.nOutStride, true,
                             job.bTransition);
    return EndNewSample(job, tStart, tStop, bStamp);
  }
  CKVWebCamSourceFilter* f = m_pFilter;
  BYTE* pPixels = pFrame->pPixels;
  int w = pFrame->nWidth, h = pFrame->nHeight;
  BYTE bStamp = f->IsTimeStampEnabled() ? 1 : 0;
  // The frame takes its final look at its own size, under the engine lock once.
  CKVEffectEngine& engine = f->m_EffectEngine;
  EnterCriticalSection(&engine.m_csEngine);
  if (m_bOverlayShown) {
    bStamp = UpdateOverlay(false);
  } else if (bStamp) {
    DrawStampOnFrame(pPixels, w, h, 4);
  }
  BlendOverlayAndPicture(pPixels, w, h, m_bOverlayShown != 0, m_bPictureShown != 0);
  LeaveCriticalSection(&engine.m_csEngine);
  FinishPixels(pPixels, w, h, w * 4, 4, job.bTransition);
  FrameToOutput(pPixels, w, h, 4, job.pOut, job.nOutWidth, job.nOutHeight, job.nOutStride);
  return EndNewSample(job, tStart, tStop, bStamp);
}
