#include "KVWebCameraSource/CKVSecondStreamRenderer.h"

#include "KVWebCameraSource/CKVWebCamSourceFilter.h"

INT CKVSecondStreamRenderer::Render(KVFrameRecord* pFrame, REFERENCE_TIME tStart, REFERENCE_TIME tStop) {
  KVNewSampleJob job;
  if (!BeginNewSample(tStart, false, &job)) return 0;
  if (job.bEffect) {
    BYTE bStamp = EffectPath(pFrame, tStart, 4, job.pOut, job.nOutWidth, job.nOutHeight, job.nOutStride,
                             false, job.bTransition);
    return EndNewSample(job, tStart, tStop, bStamp);
  }
  CKVWebCamSourceFilter* f = m_pFilter;
  BYTE* pPixels = pFrame->pPixels;
  int w = pFrame->nWidth, h = pFrame->nHeight;
  BYTE bStamp = f->IsTimeStampEnabled() ? 1 : 0;
  if (m_bOverlayShown || m_bPictureShown) {
    // The overlay carries the stamp when the canvas is shown; otherwise it goes on the frame.
    if (!m_bOverlayShown && bStamp) DrawStampOnFrame(pPixels, w, h, 4);
    CKVEffectEngine& engine = f->m_EffectEngine;
    EnterCriticalSection(&engine.m_csEngine);
    if (m_bOverlayShown) bStamp = UpdateOverlay(false);
    BlendOverlayAndPicture(pPixels, w, h, m_bOverlayShown != 0, m_bPictureShown != 0);
    LeaveCriticalSection(&engine.m_csEngine);
    FrameToOutput(pPixels, w, h, 4, job.pOut, job.nOutWidth, job.nOutHeight, job.nOutStride);
  } else {
    FrameToOutput(pPixels, w, h, 4, job.pOut, job.nOutWidth, job.nOutHeight, job.nOutStride);
    if (bStamp) DrawStampOnFrame(job.pOut, job.nOutWidth, job.nOutHeight, 3);
  }
  FinishPixels(job.pOut, job.nOutWidth, job.nOutHeight, job.nOutStride, 3, job.bTransition);
  return EndNewSample(job, tStart, tStop, bStamp);
}
