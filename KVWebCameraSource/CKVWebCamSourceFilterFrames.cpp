// The live frame path of the filter: stream entries, sample times, the frame hand-off, the
// transition after a snapshot, and the render strategies and effect engine around a connection.
#include <algorithm>
#include <cstring>

#include "KVWebCameraSource/CKVFrameRenderer.h"
#include "KVWebCameraSource/CKVWebCamSourceFilter.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr DWORD kHandOffWaitMs = 1000;

// Clears the colour of a pixel; a fourth byte keeps its value.
inline void ClearPixel(BYTE* p) {
  p[0] = p[1] = p[2] = 0;
}

}  // namespace

// --- Stream entries and sample times ---

INT CKVWebCamSourceFilter::StreamEntry0(void* pContext, KVFrameRecord* pFrame) {
  return static_cast<CKVWebCamSourceFilter*>(pContext)->OnStreamFrame(0, pFrame);
}

INT CKVWebCamSourceFilter::StreamEntry1(void* pContext, KVFrameRecord* pFrame) {
  return static_cast<CKVWebCamSourceFilter*>(pContext)->OnStreamFrame(1, pFrame);
}

INT CKVWebCamSourceFilter::StreamEntry2(void* pContext, KVFrameRecord* pFrame) {
  return static_cast<CKVWebCamSourceFilter*>(pContext)->OnStreamFrame(2, pFrame);
}

INT CKVWebCamSourceFilter::OnStreamFrame(INT nStream, KVFrameRecord* pFrame) {
  if (!m_bRunning || !pFrame || nStream < 0 || nStream > 2) return 1;
  REFERENCE_TIME tStart = pFrame->tStart, tStop = pFrame->tStop;
  if (ShiftSampleTimes(&tStart, &tStop)) return 1;
  CAutoLock lock(&m_csRenderers);
  CKVFrameRenderer* pRenderer = m_pRenderers[nStream];
  if (!pRenderer || !pFrame->pPixels) return 0;
  pRenderer->m_nHandOffRequestsAtBegin = m_nHandOffRequests;
  return pRenderer->Render(pFrame, tStart, tStop);
}

bool CKVWebCamSourceFilter::ShiftSampleTimes(REFERENCE_TIME* ptStart, REFERENCE_TIME* ptStop) {
  if (m_DeviceConfig.m_Global.nSyncVideoDevice) {
    // The camera graph's times follow its own clock from the time it was run.
    REFERENCE_TIME tOffset = m_CaptureGraph.GetProcessorStartTime() + m_tOuterClock - m_tInnerClock -
                             static_cast<REFERENCE_TIME>(m_tStart);
    // An unset time stays unset.
    if (*ptStart != -1) *ptStart += tOffset;
    if (*ptStop != -1) *ptStop += tOffset;
    return false;
  }
  const REFERENCE_TIME tShift = static_cast<REFERENCE_TIME>(m_nTimeShiftFrames) * m_tFrameTime;
  bool bDropTest = false;
  if (*ptStart != -1) {
    if (m_tTimeShiftBase == -1) {
      m_tTimeShiftBase = tShift;
      // Without the outer clock the first timed frame opens the stream at 0 minus the shift.
      if (!m_bIMMode && !m_bSyncWithOuterClock) m_tTimeShiftBase += *ptStart;
    }
    *ptStart -= m_tTimeShiftBase;
    bDropTest = m_bIMMode || !m_bSyncWithOuterClock;
  }
  if (bDropTest && *ptStart < static_cast<REFERENCE_TIME>(m_nTimeShiftFramesAlt) * m_tFrameTime) return true;
  // Before the first timed frame there is no base to take off.
  if (*ptStop != -1 && m_tTimeShiftBase != -1) *ptStop -= m_tTimeShiftBase;
  return false;
}

void CKVWebCamSourceFilter::SampleClocks() {
  m_tOuterClock = 0;
  m_tInnerClock = 0;
  IReferenceClock* pInner = nullptr;
  if (SUCCEEDED(m_CaptureGraph.GetSourceSyncSource(&pInner)) && pInner && m_pClock) {
    m_pClock->GetTime(&m_tOuterClock);
    pInner->GetTime(&m_tInnerClock);
  }
  if (pInner) pInner->Release();
}

// --- Frame hand-off ---

void CKVWebCamSourceFilter::HandOffFrame(const BYTE* pPixels, UINT cbLength, BYTE bTimeStampDrawn,
                                         UINT nRequestsAtBegin) {
  // Nobody asked: the frame is not copied.
  if (WaitForSingleObject(m_hHandOffRequest, 0) != WAIT_OBJECT_0) return;
  EnterCriticalSection(&m_csHandOff);
  // Asked while this frame was being made: its drawing and effects may predate the request, so the
  // next frame answers.
  if (nRequestsAtBegin != m_nHandOffRequests) {
    LeaveCriticalSection(&m_csHandOff);
    return;
  }
  if (cbLength != m_nLastHandOffLength) {
    m_nLastHandOffLength = cbLength;
    m_nHandOffWidth = m_nOutputWidth;
    m_nHandOffHeight = m_nOutputHeight;
    m_nHandOffStride = m_nOutputStride;
    m_nHandOffPixelCode = 3;
    m_HandOffBuffer.clear();
    size_t cbSize = static_cast<size_t>(std::max(0, m_nHandOffHeight)) * std::max(0, m_nHandOffStride);
    m_HandOffBuffer.resize(cbSize);
    m_HandOffBuffer.shrink_to_fit();
    m_bHandOffTimeStampDrawn = 0;
  }
  if (!m_HandOffBuffer.empty() && pPixels) {
    std::memcpy(m_HandOffBuffer.data(), pPixels, std::min<size_t>(cbLength, m_HandOffBuffer.size()));
    m_bHandOffTimeStampDrawn = bTimeStampDrawn;
  }
  ResetEvent(m_hHandOffRequest);
  SetEvent(m_hHandOffReady);
  LeaveCriticalSection(&m_csHandOff);
}

HRESULT CKVWebCamSourceFilter::TakeHandOffFrame(KVHandOffFrame* pFrame) {
  if (!pFrame) return E_POINTER;
  DWORD dwWait = WaitForSingleObject(m_hHandOffMutex, kHandOffWaitMs);
  if (dwWait != WAIT_OBJECT_0 && dwWait != WAIT_ABANDONED) return E_FAIL;
  // A consumer that timed out left its request set, and the frame that answered it set the ready
  // event: that frame is older than this request, so it is not taken for the answer.
  EnterCriticalSection(&m_csHandOff);
  ++m_nHandOffRequests;
  ResetEvent(m_hHandOffReady);
  SetEvent(m_hHandOffRequest);
  LeaveCriticalSection(&m_csHandOff);
  // On a time-out the request stays set: the next rendered frame is copied all the same.
  if (WaitForSingleObject(m_hHandOffReady, kHandOffWaitMs) != WAIT_OBJECT_0) {
    ReleaseMutex(m_hHandOffMutex);
    return E_FAIL;
  }
  HRESULT hr = S_OK;
  EnterCriticalSection(&m_csHandOff);
  // A frame that does not hold as many rows as it says is not given out.
  if (m_nHandOffWidth <= 0 || m_nHandOffHeight <= 0 || m_nHandOffStride / 3 < m_nHandOffWidth ||
      m_HandOffBuffer.size() / static_cast<size_t>(m_nHandOffStride) <
          static_cast<size_t>(m_nHandOffHeight)) {
    hr = E_POINTER;
  } else {
    pFrame->Pixels = m_HandOffBuffer;
    pFrame->nWidth = m_nHandOffWidth;
    pFrame->nHeight = m_nHandOffHeight;
    pFrame->nStride = m_nHandOffStride;
    pFrame->nPixelCode = m_nHandOffPixelCode;
    pFrame->bTimeStampDrawn = m_bHandOffTimeStampDrawn;
  }
  LeaveCriticalSection(&m_csHandOff);
  ResetEvent(m_hHandOffReady);
  ReleaseMutex(m_hHandOffMutex);
  return hr;
}

// --- Transitions ---

INT CKVWebCamSourceFilter::ApplyTransition24(BYTE* pPixels, int nWidth, int nHeight, int nStride, int, int) {
  return __ApplyTransition(pPixels, nWidth, nHeight, nStride, 3);
}

INT CKVWebCamSourceFilter::ApplyTransition32(BYTE* pPixels, int nWidth, int nHeight, int nStride, int, int) {
  return __ApplyTransition(pPixels, nWidth, nHeight, nStride, 4);
}

INT CKVWebCamSourceFilter::__ApplyTransition(BYTE* pPixels, int W, int H, int nStride, int nPixelBytes) {
  if (!pPixels || W <= 0 || H <= 0) return 1;
  auto pixel = [&](int y, int x) { return pPixels + static_cast<ptrdiff_t>(y) * nStride + x * nPixelBytes; };
  switch (m_nTransitionKind) {
    case 1: {
      // Flash: a white frame, then one brightened by 50.
      size_t cb = static_cast<size_t>(H) * static_cast<size_t>(nStride);
      if (m_nFlashCounter == 0) {
        std::memset(pPixels, 255, cb);
      } else {
        for (size_t i = 0; i < cb; ++i)
          pPixels[i] = pPixels[i] + 50 < 255 ? static_cast<BYTE>(pPixels[i] + 50) : 255;
      }
      if (++m_nFlashCounter > 1) {
        m_nFlashCounter = 0;
        m_nTransitionKind = 0;
      }
      break;
    }
    case 2: {
      // Shutter: a window of half the size stays, then one of an eighth.
      bool bFirst = m_nShutterCounter == 0;
      int top = bFirst ? H / 4 : H * 7 / 16, bottom = bFirst ? 3 * H / 4 : H * 9 / 16;
      int left = bFirst ? W / 4 : W * 7 / 16, right = bFirst ? 3 * W / 4 : W * 9 / 16;
      for (int y = 0; y < H; ++y) {
        bool bRowOut = y < top || y >= bottom;
        for (int x = 0; x < W; ++x) {
          if (bRowOut || x < left || x >= right) ClearPixel(pixel(y, x));
        }
      }
      if (++m_nShutterCounter > 2) {
        m_nShutterCounter = 0;
        m_nTransitionKind = 0;
      }
      break;
    }
    case 3: {
      // Iris: a central disc of about H / 6, then H / 16, stays.
      long long r = m_nShutterCounter == 0 ? H / 3 - H / 2 : H * 7 / 16 - H / 2;
      long long r2 = r * r;
      for (int y = 0; y < H; ++y) {
        long long dy = y - H / 2;
        for (int x = 0; x < W; ++x) {
          long long e = x - W / 2;
          if (dy * dy + e * e >= r2) ClearPixel(pixel(y, x));
        }
      }
      if (++m_nShutterCounter > 2) {
        m_nShutterCounter = 0;
        m_nTransitionKind = 0;
      }
      break;
    }
    default:
      break;
  }
  return 1;
}

// --- Render strategies and the effect engine around a connection ---

void CKVWebCamSourceFilter::CreateFrameRenderers() {
  CAutoLock lock(&m_csRenderers);
  for (INT nStream = 0; nStream < 3; ++nStream) {
    CKVFrameRenderer* pNew = CKVFrameRenderer::Create(this, nStream);
    delete m_pRenderers[nStream];
    m_pRenderers[nStream] = pNew;
  }
}

void CKVWebCamSourceFilter::DeleteFrameRenderers() {
  CAutoLock lock(&m_csRenderers);
  for (CKVFrameRenderer*& pRenderer : m_pRenderers) {
    delete pRenderer;
    pRenderer = nullptr;
  }
}

BOOL CKVWebCamSourceFilter::IsOutputSmall() const {
  return m_nOutputWidth <= 640 && m_nOutputHeight <= 480;
}

void CKVWebCamSourceFilter::SizeEffectEngine() {
  m_EffectEngine.Prepare(m_nOutputWidth, m_nOutputHeight, m_bAvatarOption, static_cast<UINT>(m_nAvatarWidth),
                         static_cast<UINT>(m_nAvatarHeight), m_bDisplayTracking);
  // Without the effects host the second stream still blends the canvas and the picture itself, so
  // those layers take the engine's size all the same.
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  if (!m_EffectEngine.m_pHost) {
    SIZE size = CKVEffectEngine::EngineSize(m_nOutputWidth, m_nOutputHeight);
    m_EffectEngine.m_OverlayLayer.Reformat(static_cast<int>(size.cx), static_cast<int>(size.cy),
                                           Gdiplus::PixelFormat32bppARGB);
    m_EffectEngine.m_PictureLayer.m_nTargetWidth = static_cast<int>(size.cx);
    m_EffectEngine.m_PictureLayer.m_nTargetHeight = static_cast<int>(size.cy);
  }
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
}

void CKVWebCamSourceFilter::ReleaseEffectEngineBuffers() {
  m_EffectEngine.Shutdown();
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  if (!m_EffectEngine.m_pHost) m_EffectEngine.m_OverlayLayer.Release();
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
}
