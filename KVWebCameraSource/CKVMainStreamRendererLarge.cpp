#include "KVWebCameraSource/CKVMainStreamRendererLarge.h"

#include "KVWebCameraSource/CKVWebCamSourceFilter.h"

INT CKVMainStreamRendererLarge::Render(KVFrameRecord* pFrame, REFERENCE_TIME tStart, REFERENCE_TIME tStop) {
  KVNewSampleJob job;
  if (!BeginNewSample(tStart, true, &job)) return 0;
  if (job.bEffect) {
    BYTE bStamp = EffectPath(pFrame, tStart, 3, job.pOut, job.nOutWidth, job.nOutHeight, job.nOutStride, true,
                             job.bTransition);
    return EndNewSample(job, tStart, tStop, bStamp);
  }
  BYTE* pPixels = pFrame->pPixels;
  int w = pFrame->nWidth, h = pFrame->nHeight;
  BYTE bStamp = m_pFilter->m_TimeStampMaker.IsTimeStampEnabled() ? 1 : 0;
  if (bStamp) DrawStampOnFrame(pPixels, w, h, 3);
  FinishPixels(pPixels, w, h, Stride24(w), 3, job.bTransition);
  FrameToOutput(pPixels, w, h, 3, job.pOut, job.nOutWidth, job.nOutHeight, job.nOutStride);
  return EndNewSample(job, tStart, tStop, bStamp);
}
