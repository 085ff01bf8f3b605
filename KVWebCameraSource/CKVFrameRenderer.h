// A render strategy: turns one camera frame of a processor stream into the frame the output pin
// delivers, with the effects host's result, the shared picture, the avatar, the free-hand canvas,
// the time stamp and the picture, the snapshot transition and the saturation factor, and offers
// the result to the frame hand-off. One strategy per stream, chosen by stream and output size.
#pragma once

#include "Interfaces/IKVFrameProcessor.h"
#include "platform/base/base.h"

class CKVWebCamSourceFilter;
class CKVFrameBuffer;

class CKVFrameRenderer {
 public:
  explicit CKVFrameRenderer(CKVWebCamSourceFilter* pFilter);
  virtual ~CKVFrameRenderer();
  CKVFrameRenderer(const CKVFrameRenderer&) = delete;
  CKVFrameRenderer& operator=(const CKVFrameRenderer&) = delete;

  // The strategy of a stream for the filter's output size now; null for streams other than 0 and 1.
  static CKVFrameRenderer* Create(CKVWebCamSourceFilter* pFilter, INT nStream);

  // 1 when the frame was handled, 0 when no output sample could be had.
  virtual INT Render(KVFrameRecord* pFrame, REFERENCE_TIME tStart, REFERENCE_TIME tStop) = 0;

  CKVWebCamSourceFilter* m_pFilter;
  BYTE m_bOverlayShown;
  BYTE m_bPictureShown;
  INT m_nRenderMode;
  // The filter's hand-off request count when the frame being rendered began.
  UINT m_nHandOffRequestsAtBegin;

 protected:
  // Where the host's composite lies: 32-bit rows, top-down.
  struct KVRenderResult {
    BYTE* pPixels;
    int nWidth;
    int nHeight;
    int nStride;
  };

  // Copies the frame's values under the engine lock; true when the frame takes the effect path.
  // The canvas and the picture force it only where the plain path cannot show them.
  bool ChoosePath(REFERENCE_TIME tStart, bool bCanvasNeedsHost);

  // The rest expect the engine lock held.
  // Brings the overlay layer up to date (placing it for the host when asked); answers whether the
  // time stamp is on, which is then drawn in the overlay.
  BYTE UpdateOverlay(bool bPlace);
  // Blends the overlay layer (when the canvas is shown) and the picture layer (when shown) over a
  // 32-bit bottom-up frame.
  void BlendOverlayAndPicture(BYTE* pFrame, int nWidth, int nHeight, bool bOverlay, bool bPicture);
  // Fills and places the layers for the render mode and has the host composite them. A 32-bit
  // frame may be turned top-down in place and lent to a layer, which *ppLent then names.
  KVRenderResult RenderEffects(BYTE* pFrame, int nWidth, int nHeight, int nPixelBytes, REFERENCE_TIME tStart,
                               BYTE* pbTimeStamp, CKVFrameBuffer** ppLent);
  // Ends the host's frame and gives a lent layer its own pixels back.
  void EndHostFrame(CKVFrameBuffer* pLent);
  // The whole effect path up to delivery: the host's composite of the frame written as 24-bit rows
  // into the target, with the transition and the saturation; answers the time-stamp flag. Large
  // strategies finish the 32-bit composite before it is scaled, the others the target.
  BYTE EffectPath(KVFrameRecord* pFrame, REFERENCE_TIME tStart, int nPixelBytes, BYTE* pTarget, int nWidth,
                  int nHeight, int nStride, bool bLarge, bool bTransition);
  // Writes a top-down 32-bit result as 24-bit bottom-up rows, scaled when the sizes differ.
  void StoreResult24(const KVRenderResult& result, BYTE* pTarget, int nWidth, int nHeight, int nStride);
  // Copies or narrows a bottom-up frame into a 24-bit bottom-up target, scaled when the sizes differ.
  void FrameToOutput(const BYTE* pFrame, int nWidth, int nHeight, int nPixelBytes, BYTE* pTarget,
                     int nTargetWidth, int nTargetHeight, int nTargetStride);
  // Draws the time stamp on a bottom-up frame of 3 or 4 bytes a pixel, taking the engine lock.
  void DrawStampOnFrame(BYTE* pPixels, int nWidth, int nHeight, int nPixelBytes);
  // The transition step and the saturation, on a frame of 3 or 4 bytes a pixel.
  void FinishPixels(BYTE* pPixels, int nWidth, int nHeight, int nStride, int nPixelBytes, bool bTransition);
  // A frame on its way into a new output sample.
  struct KVNewSampleJob {
    bool bTransition;  // a transition ran when the frame came
    bool bEffect;      // the effect path
    IMediaSample* pSample;
    BYTE* pOut;
    int nOutWidth;
    int nOutHeight;
    int nOutStride;
  };
  // Chooses the path and gets the output sample; false when there is none (or it cannot hold the
  // output frame): the frame is then dropped.
  bool BeginNewSample(REFERENCE_TIME tStart, bool bCanvasNeedsHost, KVNewSampleJob* pJob);
  // Delivers the new sample, hands it off outside a transition and releases it.
  INT EndNewSample(KVNewSampleJob& job, REFERENCE_TIME tStart, REFERENCE_TIME tStop, BYTE bTimeStamp);
  // Renders a 24-bit camera frame at its own size and scales the result into a new output sample.
  INT RenderIntoNewSample24(KVFrameRecord* pFrame, REFERENCE_TIME tStart, REFERENCE_TIME tStop);
  // Delivers the sample and, outside a transition, hands the pixels to the export.
  void Deliver(IMediaSample* pSample, REFERENCE_TIME tStart, REFERENCE_TIME tStop, const BYTE* pPixels,
               UINT cbLength, BYTE bTimeStamp, bool bTransition);

  static int Stride24(int nWidth) { return (nWidth * 3 + 3) & ~3; }
  static int FrameStride(int nWidth, int nPixelBytes) {
    return nPixelBytes == 3 ? Stride24(nWidth) : nWidth * 4;
  }

 private:
  void __FillVideoLayer(CKVFrameBuffer& layer, BYTE* pFrame, int nWidth, int nHeight, int nPixelBytes,
                        CKVFrameBuffer** ppLent);
  // Gives the host the layer's pixels again, or the layer anew when its descriptor changed.
  void __SyncHostLayer(CKVFrameBuffer& layer);
  void __Place(const CKVFrameBuffer& layer, FLOAT fLeft, FLOAT fRight, FLOAT fTop, FLOAT fBottom);
  void __CopyCanvasIntoOverlay();
  BYTE* __CompositionBuffer(int nWidth, int nHeight);
};
