#include "KVWebCameraSource/CKVFrameRenderer.h"

#include <algorithm>
#include <cstring>

#include "KVWebCameraSource/CKVMainStreamRenderer.h"
#include "KVWebCameraSource/CKVMainStreamRendererLarge.h"
#include "KVWebCameraSource/CKVSecondStreamRenderer.h"
#include "KVWebCameraSource/CKVSecondStreamRendererLarge.h"
#include "KVWebCameraSource/CKVWebCamSourceFilter.h"
#include "KVWebCameraSource/KVPixelKernels.h"

namespace {

constexpr FLOAT kWhole[4] = {0.0f, 1.0f, 0.0f, 1.0f};

}  // namespace

CKVFrameRenderer::CKVFrameRenderer(CKVWebCamSourceFilter* pFilter)
    : m_pFilter(pFilter),
      m_bOverlayShown(0),
      m_bPictureShown(0),
      m_nRenderMode(0),
      m_nHandOffRequestsAtBegin(0) {}

CKVFrameRenderer::~CKVFrameRenderer() = default;

CKVFrameRenderer* CKVFrameRenderer::Create(CKVWebCamSourceFilter* pFilter, INT nStream) {
  if (!pFilter) return nullptr;
  bool bLarge = !pFilter->IsOutputSmall();
  switch (nStream) {
    case 0:
      if (bLarge) return new (std::nothrow) CKVMainStreamRendererLarge(pFilter);
      return new (std::nothrow) CKVMainStreamRenderer(pFilter);
    case 1:
      if (bLarge) return new (std::nothrow) CKVSecondStreamRendererLarge(pFilter);
      return new (std::nothrow) CKVSecondStreamRenderer(pFilter);
    default:
      return nullptr;
  }
}

bool CKVFrameRenderer::ChoosePath(REFERENCE_TIME tStart, bool bCanvasNeedsHost) {
  CKVEffectEngine& engine = m_pFilter->m_EffectEngine;
  EnterCriticalSection(&engine.m_csEngine);
  m_bOverlayShown = engine.m_OverlayLayer.m_bCanvasShown;
  m_bPictureShown = engine.m_PictureLayer.m_bShown && engine.m_PictureLayer.HasPixels() ? 1 : 0;
  m_nRenderMode = engine.m_nRenderMode;
  bool bEffect = false;
  if (engine.m_hModule && engine.m_pHost) {
    if (m_nRenderMode != 0 || (bCanvasNeedsHost && (m_bOverlayShown || m_bPictureShown))) {
      bEffect = true;
    } else {
      INT nActive = 0;
      engine.m_pHost->IsEffectActive(tStart / 10000, &nActive);
      bEffect = nActive == 1;
    }
  }
  LeaveCriticalSection(&engine.m_csEngine);
  return bEffect;
}

void CKVFrameRenderer::__CopyCanvasIntoOverlay() {
  CKVOverlayLayer& overlay = m_pFilter->m_EffectEngine.m_OverlayLayer;
  INT nWidth = 0, nHeight = 0;
  // Cleared before the copy: a stroke or a clear made while it copies marks the drawing again, and
  // the next frame takes it, where a mark cleared after the copy would lose it for good.
  m_pFilter->m_bDrawingChanged = 0;
  // The canvas has the engine's size; one that does not fit the layer is not copied into it.
  if (SUCCEEDED(m_pFilter->m_FreeHandDrawer.GetCanvasSize(&nWidth, &nHeight)) && nWidth == overlay.m_nWidth &&
      nHeight == overlay.m_nHeight && overlay.Stride() == nWidth * 4) {
    m_pFilter->m_FreeHandDrawer.GetCanvasBits(overlay.m_pPixels);
  } else {
    overlay.ClearContent();
  }
  overlay.m_bCanvasInLayer = 1;
  overlay.m_bStampInLayer = 0;
  overlay.m_szStampText[0] = 0;
}

BYTE CKVFrameRenderer::UpdateOverlay(bool bPlace) {
  CKVWebCamSourceFilter* f = m_pFilter;
  CKVOverlayLayer& overlay = f->m_EffectEngine.m_OverlayLayer;
  CKVTimeStampMaker& stamp = f->m_TimeStampMaker;
  BYTE bStamp = stamp.IsTimeStampEnabled() ? 1 : 0;
  if (!m_bOverlayShown && !bStamp) return 0;
  // A layer that could not be allocated carries no stamp.
  if (!overlay.HasPixels()) return 0;

  WCHAR szText[128] = {};
  bool bDraw = true;
  if (m_bOverlayShown) {
    if (f->m_bDrawingChanged) {
      __CopyCanvasIntoOverlay();
    } else if (bStamp) {
      stamp.UpdateTimeStampText();
      stamp.GetTimeStampText(szText);
      if (!f->m_bTimeStampChanged && lstrcmpW(szText, overlay.m_szStampText) == 0) {
        bDraw = false;
      } else {
        __CopyCanvasIntoOverlay();
        f->m_bTimeStampChanged = 0;
      }
    } else if (overlay.m_bStampInLayer) {
      __CopyCanvasIntoOverlay();
    }
  } else if (overlay.m_bCanvasInLayer || f->m_bTimeStampChanged) {
    overlay.ClearContent();
    f->m_bTimeStampChanged = 0;
  } else if (overlay.m_bStampInLayer) {
    stamp.UpdateTimeStampText();
    stamp.GetTimeStampText(szText);
    if (lstrcmpW(szText, overlay.m_szStampText) != 0) {
      overlay.ClearContent();
    } else {
      bDraw = false;
    }
  }

  if (bPlace) __Place(overlay, kWhole[0], kWhole[1], kWhole[2], kWhole[3]);
  if (bStamp && bDraw) {
    stamp.UpdateTimeStampText();
    if (SUCCEEDED(stamp.DrawTimeStamp(overlay.m_pPixels, overlay.m_nWidth, overlay.m_nHeight,
                                      Gdiplus::PixelFormat32bppARGB, 0, 0))) {
      stamp.GetTimeStampText(overlay.m_szStampText);
      overlay.m_bStampInLayer = 1;
    }
  }
  return bStamp;
}

void CKVFrameRenderer::BlendOverlayAndPicture(BYTE* pFrame, int nWidth, int nHeight, bool bOverlay,
                                              bool bPicture) {
  CKVEffectEngine& engine = m_pFilter->m_EffectEngine;
  int nStride = nWidth * 4;
  for (CKVFrameBuffer* pLayer : {static_cast<CKVFrameBuffer*>(&engine.m_OverlayLayer),
                                 static_cast<CKVFrameBuffer*>(&engine.m_PictureLayer)}) {
    bool bWanted = pLayer == &engine.m_OverlayLayer ? bOverlay : bPicture;
    if (!bWanted || !pLayer->HasPixels()) continue;
    // The layer is top-down, the frame bottom-up: the frame is walked from its last row upwards.
    int w = std::min(nWidth, pLayer->m_nWidth), h = std::min(nHeight, pLayer->m_nHeight);
    BlendARGBOverRGB32(pFrame + static_cast<ptrdiff_t>(nHeight - 1) * nStride, pLayer->m_pPixels, w, h,
                       -nStride, pLayer->Stride());
  }
}

void CKVFrameRenderer::__Place(const CKVFrameBuffer& layer, FLOAT fLeft, FLOAT fRight, FLOAT fTop,
                               FLOAT fBottom) {
  m_pFilter->m_EffectEngine.m_pHost->PlaceLayer(layer.m_nLayerId, fLeft, fRight, fTop, fBottom);
}

void CKVFrameRenderer::__SyncHostLayer(CKVFrameBuffer& layer) {
  IOmbrelHost* pHost = m_pFilter->m_EffectEngine.m_pHost;
  KVLayerDesc desc = {};
  if (SUCCEEDED(pHost->GetLayerDesc(layer.m_nLayerId, &desc))) {
    if (desc == layer.m_desc) {
      pHost->SetLayerPixels(layer.m_nLayerId, layer.m_pPixels);
      return;
    }
    pHost->DestroyLayer(layer.m_nLayerId);
    layer.m_nLayerId = -1;
  }
  // A failed query counts as a missing layer.
  pHost->CreateLayer(layer.m_desc, layer.m_pPixels, &layer.m_nLayerId);
}

void CKVFrameRenderer::__FillVideoLayer(CKVFrameBuffer& layer, BYTE* pFrame, int nWidth, int nHeight,
                                        int nPixelBytes, CKVFrameBuffer** ppLent) {
  if (!layer.HasPixels()) return;
  int nStride = FrameStride(nWidth, nPixelBytes);
  if (nWidth == layer.m_nWidth && nHeight == layer.m_nHeight) {
    if (nPixelBytes == 4) {
      // Turned top-down in place and lent to the host for this frame instead of copied.
      FlipRowsInPlace(nHeight, nStride, pFrame);
      m_pFilter->m_EffectEngine.m_pHost->SetLayerPixels(layer.m_nLayerId, pFrame);
      if (ppLent) *ppLent = &layer;
    } else {
      ConvertRGB24ToRGB32(nWidth, nHeight, -nStride, pFrame + static_cast<ptrdiff_t>(nHeight - 1) * nStride,
                          layer.Stride(), layer.m_pPixels, 255);
    }
    return;
  }
  m_pFilter->m_FrameScaler.Scale(pFrame + static_cast<ptrdiff_t>(nHeight - 1) * nStride, nWidth, nHeight,
                                 nPixelBytes, -nStride, layer.m_pPixels, layer.m_nWidth, layer.m_nHeight, 4,
                                 layer.Stride());
}

BYTE* CKVFrameRenderer::__CompositionBuffer(int nWidth, int nHeight) {
  std::vector<BYTE>& buffer = m_pFilter->m_DeliveryScratch;
  size_t cbNeeded = static_cast<size_t>(nWidth) * nHeight * 4;
  // The capture start sizes it; a connection made without one still gets room for the composite.
  if (buffer.size() < cbNeeded) buffer.resize(cbNeeded);
  return buffer.data();
}

CKVFrameRenderer::KVRenderResult CKVFrameRenderer::RenderEffects(BYTE* pFrame, int nWidth, int nHeight,
                                                                 int nPixelBytes, REFERENCE_TIME tStart,
                                                                 BYTE* pbTimeStamp, CKVFrameBuffer** ppLent) {
  CKVEffectEngine& engine = m_pFilter->m_EffectEngine;
  CKVCameraLayer& camera = engine.m_CameraLayer;
  CKVSharedPictureLayer& shared = engine.m_SharedLayer;
  SIZE size = CKVEffectEngine::EngineSize(m_pFilter->m_nOutputWidth, m_pFilter->m_nOutputHeight);
  // Unless the host renders in place, its composite has the engine's size.
  KVRenderResult result = {nullptr, static_cast<int>(size.cx), static_cast<int>(size.cy),
                           static_cast<int>(size.cx) * 4};
  bool bInPlace = false;
  CKVFrameBuffer* pInPlace = nullptr;
  auto cameraInPlace = [&] {
    __FillVideoLayer(camera, pFrame, nWidth, nHeight, nPixelBytes, ppLent);
    const KVRectF& rc = camera.m_rcFull;
    __Place(camera, rc.fLeft, rc.fRight, rc.fTop, rc.fBottom);
    bInPlace = true;
    pInPlace = &camera;
  };

  if (m_nRenderMode == 0) {
    cameraInPlace();
  } else if (m_nRenderMode == 1) {
    if (shared.m_bEnabled && shared.HasPixels()) {
      __SyncHostLayer(shared);
      if (shared.m_nLayout == 1) {
        __FillVideoLayer(camera, pFrame, nWidth, nHeight, nPixelBytes, ppLent);
        __Place(shared, shared.m_rcFit.fLeft, shared.m_rcFit.fRight, shared.m_rcFit.fTop,
                shared.m_rcFit.fBottom);
        __Place(camera, camera.m_rcInset.fLeft, camera.m_rcInset.fRight, camera.m_rcInset.fTop,
                camera.m_rcInset.fBottom);
      } else if (shared.m_nLayout != 0) {
        cameraInPlace();
        __Place(shared, shared.m_rcInset.fLeft, shared.m_rcInset.fRight, shared.m_rcInset.fTop,
                shared.m_rcInset.fBottom);
      } else {
        __Place(shared, shared.m_rcFit.fLeft, shared.m_rcFit.fRight, shared.m_rcFit.fTop,
                shared.m_rcFit.fBottom);
      }
    } else {
      cameraInPlace();
    }
  } else {
    CKVFrameBuffer& avatar = engine.m_AvatarLayer;
    bInPlace = nWidth == avatar.m_nWidth && nHeight == avatar.m_nHeight;
    __FillVideoLayer(avatar, pFrame, nWidth, nHeight, nPixelBytes, ppLent);
    pInPlace = &avatar;
    __Place(avatar, kWhole[0], kWhole[1], kWhole[2], kWhole[3]);
  }

  *pbTimeStamp = UpdateOverlay(true);
  if (m_bPictureShown) {
    __SyncHostLayer(engine.m_PictureLayer);
    __Place(engine.m_PictureLayer, kWhole[0], kWhole[1], kWhole[2], kWhole[3]);
  }

  if (bInPlace && pInPlace) {
    // The host writes into the layer it reads the frame from; a lent layer's pixels are the frame's.
    bool bLent = ppLent && *ppLent == pInPlace;
    result = KVRenderResult{bLent ? pFrame : pInPlace->m_pPixels, pInPlace->m_nWidth, pInPlace->m_nHeight,
                            pInPlace->m_nWidth * 4};
    if (!bLent) result.nStride = pInPlace->Stride();
    engine.m_pHost->Render(tStart / 10000, nullptr);
  } else {
    result.pPixels = __CompositionBuffer(result.nWidth, result.nHeight);
    engine.m_pHost->Render(tStart / 10000, result.pPixels);
  }
  if (!result.pPixels || result.nWidth <= 0 || result.nHeight <= 0) result.pPixels = nullptr;
  return result;
}

void CKVFrameRenderer::EndHostFrame(CKVFrameBuffer* pLent) {
  IOmbrelHost* pHost = m_pFilter->m_EffectEngine.m_pHost;
  pHost->EndFrame();
  if (pLent) pHost->SetLayerPixels(pLent->m_nLayerId, pLent->m_pPixels);
}

BYTE CKVFrameRenderer::EffectPath(KVFrameRecord* pFrame, REFERENCE_TIME tStart, int nPixelBytes,
                                  BYTE* pTarget, int nWidth, int nHeight, int nStride, bool bLarge,
                                  bool bTransition) {
  CKVEffectEngine& engine = m_pFilter->m_EffectEngine;
  CKVFrameBuffer* pLent = nullptr;
  BYTE bStamp = 0;
  EnterCriticalSection(&engine.m_csEngine);
  KVRenderResult result =
      RenderEffects(pFrame->pPixels, pFrame->nWidth, pFrame->nHeight, nPixelBytes, tStart, &bStamp, &pLent);
  if (bLarge) {
    EndHostFrame(pLent);
    if (result.pPixels) {
      FinishPixels(result.pPixels, result.nWidth, result.nHeight, result.nStride, 4, bTransition);
      StoreResult24(result, pTarget, nWidth, nHeight, nStride);
    }
    LeaveCriticalSection(&engine.m_csEngine);
    return bStamp;
  }
  StoreResult24(result, pTarget, nWidth, nHeight, nStride);
  EndHostFrame(pLent);
  LeaveCriticalSection(&engine.m_csEngine);
  FinishPixels(pTarget, nWidth, nHeight, nStride, 3, bTransition);
  return bStamp;
}

void CKVFrameRenderer::StoreResult24(const KVRenderResult& result, BYTE* pTarget, int nWidth, int nHeight,
                                     int nStride) {
  if (!result.pPixels || !pTarget) return;
  const BYTE* pLast = result.pPixels + static_cast<ptrdiff_t>(result.nHeight - 1) * result.nStride;
  if (result.nWidth == nWidth && result.nHeight == nHeight) {
    ConvertRGB32ToRGB24(nWidth, nHeight, -result.nStride, pLast, nStride, pTarget);
    return;
  }
  m_pFilter->m_FrameScaler.Scale(pLast, result.nWidth, result.nHeight, 4, -result.nStride, pTarget, nWidth,
                                 nHeight, 3, nStride);
}

void CKVFrameRenderer::FrameToOutput(const BYTE* pFrame, int nWidth, int nHeight, int nPixelBytes,
                                     BYTE* pTarget, int nTargetWidth, int nTargetHeight, int nTargetStride) {
  int nStride = FrameStride(nWidth, nPixelBytes);
  if (nWidth == nTargetWidth && nHeight == nTargetHeight) {
    if (nPixelBytes == 4) {
      ConvertRGB32ToRGB24(nWidth, nHeight, nStride, pFrame, nTargetStride, pTarget);
    } else {
      for (int y = 0; y < nHeight; ++y) {
        std::memcpy(pTarget + static_cast<ptrdiff_t>(y) * nTargetStride,
                    pFrame + static_cast<ptrdiff_t>(y) * nStride, static_cast<size_t>(nWidth) * 3);
      }
    }
    return;
  }
  m_pFilter->m_FrameScaler.Scale(pFrame, nWidth, nHeight, nPixelBytes, nStride, pTarget, nTargetWidth,
                                 nTargetHeight, 3, nTargetStride);
}

void CKVFrameRenderer::DrawStampOnFrame(BYTE* pPixels, int nWidth, int nHeight, int nPixelBytes) {
  CKVTimeStampMaker& stamp = m_pFilter->m_TimeStampMaker;
  // The client's thread may be replacing the font or moving the stamp meanwhile.
  CKVEffectEngine& engine = m_pFilter->m_EffectEngine;
  EnterCriticalSection(&engine.m_csEngine);
  stamp.UpdateTimeStampText();
  stamp.DrawTimeStamp(pPixels, nWidth, nHeight,
                      nPixelBytes == 3 ? Gdiplus::PixelFormat24bppRGB : Gdiplus::PixelFormat32bppRGB, 1, 0);
  LeaveCriticalSection(&engine.m_csEngine);
}

void CKVFrameRenderer::FinishPixels(BYTE* pPixels, int nWidth, int nHeight, int nStride, int nPixelBytes,
                                    bool bTransition) {
  CKVWebCamSourceFilter* f = m_pFilter;
  if (nPixelBytes == 3) {
    if (bTransition) f->ApplyTransition24(pPixels, nWidth, nHeight, nStride, 0, 0);
    if (f->m_nSaturationFactor != 256)
      ApplySaturation24(pPixels, 0, nHeight, nStride, f->m_nSaturationFactor);
  } else {
    if (bTransition) f->ApplyTransition32(pPixels, nWidth, nHeight, nStride, 0, 0);
    if (f->m_nSaturationFactor != 256)
      ApplySaturation32(pPixels, 0, nHeight, nStride, f->m_nSaturationFactor);
  }
}

bool CKVFrameRenderer::BeginNewSample(REFERENCE_TIME tStart, bool bCanvasNeedsHost, KVNewSampleJob* pJob) {
  CKVWebCamSourceFilter* f = m_pFilter;
  *pJob = KVNewSampleJob{
      f->m_nTransitionKind != 0, false, nullptr, nullptr, f->m_nOutputWidth, f->m_nOutputHeight,
      f->m_nOutputStride};
  pJob->bEffect = ChoosePath(tStart, bCanvasNeedsHost);
  DWORD cbSize = 0;
  if (FAILED(f->GetDeliveryBuffer(&pJob->pSample, &cbSize, &pJob->pOut, nullptr)) || !pJob->pSample)
    return false;
  size_t cbFrame = static_cast<size_t>(pJob->nOutStride) * static_cast<size_t>(pJob->nOutHeight);
  if (!pJob->pOut || cbSize < cbFrame) {
    pJob->pSample->Release();
    pJob->pSample = nullptr;
    return false;
  }
  pJob->pSample->SetActualDataLength(static_cast<LONG>(cbFrame));
  return true;
}

INT CKVFrameRenderer::EndNewSample(KVNewSampleJob& job, REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                                   BYTE bTimeStamp) {
  Deliver(job.pSample, tStart, tStop, job.pOut, static_cast<UINT>(job.nOutStride * job.nOutHeight),
          bTimeStamp, job.bTransition);
  job.pSample->Release();
  job.pSample = nullptr;
  return 1;
}

INT CKVFrameRenderer::RenderIntoNewSample24(KVFrameRecord* pFrame, REFERENCE_TIME tStart,
                                            REFERENCE_TIME tStop) {
  KVNewSampleJob job;
  if (!BeginNewSample(tStart, true, &job)) return 0;
  if (job.bEffect) {
    BYTE bStamp = EffectPath(pFrame, tStart, 3, job.pOut, job.nOutWidth, job.nOutHeight, job.nOutStride, true,
                             job.bTransition);
    return EndNewSample(job, tStart, tStop, bStamp);
  }
  BYTE* pPixels = pFrame->pPixels;
  int w = pFrame->nWidth, h = pFrame->nHeight;
  BYTE bStamp = m_pFilter->IsTimeStampEnabled() ? 1 : 0;
  if (bStamp) DrawStampOnFrame(pPixels, w, h, 3);
  FinishPixels(pPixels, w, h, Stride24(w), 3, job.bTransition);
  FrameToOutput(pPixels, w, h, 3, job.pOut, job.nOutWidth, job.nOutHeight, job.nOutStride);
  return EndNewSample(job, tStart, tStop, bStamp);
}

void CKVFrameRenderer::Deliver(IMediaSample* pSample, REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                               const BYTE* pPixels, UINT cbLength, BYTE bTimeStamp, bool bTransition) {
  m_pFilter->DeliverFrame(pSample, tStart, tStop);
  if (!bTransition) m_pFilter->HandOffFrame(pPixels, cbLength, bTimeStamp, m_nHandOffRequestsAtBegin);
}
