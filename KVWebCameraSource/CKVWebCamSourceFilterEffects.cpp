// The filter's effect settings, snapshots and frame grabs, the event sink, the avatar monitor and
// the still stream of the real camera.
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "KVWebCameraSource/CKVWebCamSourceFilter.h"
#include "KVWebCameraSource/KVPictureEncoding.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

namespace {

// Applies callers' settings to the effect engine, saves or copies single frames, watches the
// processing rate while an avatar is on, and forwards still-picture calls to the capture graph.
// Engine settings are read and written under the engine's own critical section. Grabs use the logo
// while the filter is inactive; otherwise they ask the render path for a fresh frame through
// TakeHandOffFrame, then scale, stamp or encode their copy. Each grab that gets as far as fetching
// a picture then sets the transition for later frames. The avatar monitor is a thread that must be
// stopped before another is started, and it shares the event sink with still notifications.
constexpr LONG kPictureQuality = 87;
// Milliseconds between two rate checks; the monitor sleeps on its stop event for this time, so a
// stop cuts the pause short.
constexpr DWORD kAvatarCheckPeriod = 3000;
constexpr DWORD kAvatarStopWait = 10;
constexpr UINT kAvatarNoticeWait = 1000;
constexpr INT kFrameTypeRGB32 = 1;

bool IsEmptyPath(LPCWSTR szPath) {
  return !szPath || !szPath[0];
}

// Left and top no lower than 0, right and bottom no higher than 1; nothing else is checked.
void ClampRect(KVRectF* pRect, FLOAT fLeft, FLOAT fRight, FLOAT fTop, FLOAT fBottom) {
  // The comparisons are written so that a NaN edge falls to the limit. For example left -0.2
  // becomes 0 and right 1.5 becomes 1, while left 0.8 with right 0.3 is kept as it is.
  pRect->fLeft = fLeft > 0 ? fLeft : 0;
  pRect->fRight = fRight < 1 ? fRight : 1;
  pRect->fTop = fTop > 0 ? fTop : 0;
  pRect->fBottom = fBottom < 1 ? fBottom : 1;
}

// Callers may pass null for edges they do not need.
void ReadRect(const KVRectF& rect, FLOAT* pfLeft, FLOAT* pfRight, FLOAT* pfTop, FLOAT* pfBottom) {
  if (pfLeft) *pfLeft = rect.fLeft;
  if (pfRight) *pfRight = rect.fRight;
  if (pfTop) *pfTop = rect.fTop;
  if (pfBottom) *pfBottom = rect.fBottom;
}

// The first memory row of a hand-off frame holds the picture's last row.
BYTE* TopRow(KVHandOffFrame& frame) {
  // With 480 rows of 1920 bytes this is offset 479 x 1920 = 919680. Callers pair the pointer with
  // the negated stride, so stepping down the picture steps back through memory. It needs at least
  // one row, which TakeHandOffFrame checks before it gives a frame out.
  return frame.Pixels.data() + static_cast<size_t>(frame.nHeight - 1) * frame.nStride;
}

// Bytes of a width x height picture of nBytesPerPixel, or 0 when its stride does not fit an INT or
// its size a size_t.
size_t PictureBytes(INT nWidth, INT nHeight, INT nBytesPerPixel) {
  // With 4 bytes per pixel the widest row accepted is 536870911 pixels, so callers can compute
  // nWidth * 4 as an INT without overflow.
  if (nWidth <= 0 || nHeight <= 0 || nWidth > INT_MAX / nBytesPerPixel) return 0;
  size_t cbRow = static_cast<size_t>(nWidth) * static_cast<size_t>(nBytesPerPixel);
  if (cbRow / static_cast<size_t>(nBytesPerPixel) != static_cast<size_t>(nWidth)) return 0;
  // Unsigned overflow wraps, and dividing back reveals it. With a 32-bit size_t, 40000 x 40000 x 4
  // wraps to 2105032704, which divided by 40000 gives 52625 instead of the row's 160000, so the
  // result is 0.
  size_t cb = cbRow * static_cast<size_t>(nHeight);
  return cb / static_cast<size_t>(nHeight) == cbRow ? cb : 0;
}

// The holder owns the memory and the returned pointer is only borrowed from it. Null means either
// an impossible size or a failed allocation, and callers report both as E_OUTOFMEMORY.
BYTE* AllocatePicture(INT nWidth, INT nHeight, INT nBytesPerPixel, std::unique_ptr<BYTE[]>* pHolder) {
  size_t cb = PictureBytes(nWidth, nHeight, nBytesPerPixel);
  if (!cb) return nullptr;
  pHolder->reset(new (std::nothrow) BYTE[cb]);
  return pHolder->get();
}

HRESULT SaveBitmap(INT nWidth, INT nHeight, INT nStride, Gdiplus::PixelFormat format, BYTE* pFirstRow,
                   LPCWSTR szPath) {
  // This GDI+ constructor does not copy the pixels, so the caller's buffer must live until the
  // save is done. A negative stride describes rows that run backwards in memory from pFirstRow.
  Gdiplus::Bitmap bitmap(nWidth, nHeight, nStride, format, pFirstRow);
  // A constructor cannot return an error, so a bad size, stride or format shows up only in the
  // status.
  if (bitmap.GetLastStatus() != Gdiplus::Ok) return E_FAIL;
  return SaveImageWithQuality(&bitmap, szPath, kPictureQuality) ? S_OK : E_FAIL;
}

// The transition after a snapshot starts with the next rendered frame.
void StartTransition(CKVWebCamSourceFilter* pFilter, INT nKind) {
  // Both counters go back to 0 so that a transition cut off halfway does not make the new one
  // start at its second step. Kind 0 matches no case in __ApplyTransition, so it also cancels a
  // transition still running.
  pFilter->m_nFlashCounter = 0;
  pFilter->m_nShutterCounter = 0;
  pFilter->m_nTransitionKind = nKind;
}

// The current frame as 32-bit pixels into pBuffer at the format's size; also says whether the
// frame already carries the time stamp. The filter's frame scaler belongs to the render threads, so
// a grab scales with one of its own.
HRESULT CopyCurrentFrame(CKVWebCamSourceFilter* pFilter, BYTE* pBuffer, const KVFrameFormat& format,
                         BYTE* pbTimeStampDrawn) {
  *pbTimeStampDrawn = 0;
  if (!pFilter->m_bActive) {
    Gdiplus::Bitmap* pLogo = pFilter->m_pLogo;
    if (!pLogo) return S_OK;
    Gdiplus::Rect rect(0, 0, static_cast<INT>(pLogo->GetWidth()), static_cast<INT>(pLogo->GetHeight()));
    Gdiplus::BitmapData data = {};
    // Asking for 24-bit pixels makes GDI+ convert a logo stored in another format, which is why
    // the scaler can be told 3 bytes per pixel.
    if (pLogo->LockBits(&rect, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat24bppRGB, &data) !=
        Gdiplus::Ok)
      return S_OK;
    CKVImageScaler scaler;
    scaler.Scale(static_cast<const BYTE*>(data.Scan0), rect.Width, rect.Height, 3, data.Stride, pBuffer,
                 format.nWidth, format.nHeight, 4, format.nStride);
    // Scan0 is valid only until this call, so the scaling has to come first.
    pLogo->UnlockBits(&data);
    return S_OK;
  }
  KVHandOffFrame frame;
  // Blocks the caller: up to a second for its turn among consumers and up to another for a
  // rendered frame. The frame is a private copy, so the scaling below holds no lock.
  HRESULT hr = pFilter->TakeHandOffFrame(&frame);
  if (FAILED(hr)) return hr;
  CKVImageScaler scaler;
  // Starting at the top row with a negative source stride turns the bottom-up frame into a
  // top-down picture in the caller's buffer.
  scaler.Scale(TopRow(frame), frame.nWidth, frame.nHeight, 3, -frame.nStride, pBuffer, format.nWidth,
               format.nHeight, 4, format.nStride);
  *pbTimeStampDrawn = frame.bTimeStampDrawn;
  return S_OK;
}

}  // namespace

// --- Effects ---

HRESULT CKVWebCamSourceFilter::SetEffect(LPCWSTR szPath, INT nClass, INT nParam) {
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  // The start time is in units of 100 ns, so dividing by 10000 gives milliseconds: 50000000
  // becomes 5000.
  HRESULT hr = m_EffectEngine.SetEffect(szPath, nClass, nParam, m_tLastDeliveredStart / 10000);
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
  return hr;
}

HRESULT CKVWebCamSourceFilter::ClearEffect(INT nClass) {
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  HRESULT hr = m_EffectEngine.ClearEffect(nClass);
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
  return hr;
}

HRESULT CKVWebCamSourceFilter::ClearEffects(INT nFirst, INT nLast) {
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  HRESULT hr = m_EffectEngine.ClearEffects(nFirst, nLast);
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
  return hr;
}

void CKVWebCamSourceFilter::SetEffectKind(INT nKind) {
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  m_EffectEngine.m_nRenderMode = nKind;
  // A mode other than 0 also drops the class 0 effect. Both happen under one hold of the lock, so
  // no other holder of it sees the new mode with the old effect.
  if (nKind != 0) m_EffectEngine.ClearEffect(0);
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
}

INT CKVWebCamSourceFilter::GetEffectKind() {
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  INT nKind = m_EffectEngine.m_nRenderMode;
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
  return nKind;
}

HRESULT CKVWebCamSourceFilter::GetOutputFrame(BYTE* pTarget, const KVFrameFormat* pFormat,
                                              KVFrameInfo* pInfo) {
  return m_CaptureGraph.GetOutputFrame(pTarget, pFormat, pInfo);
}

// --- Drawing canvas and still picture ---

void CKVWebCamSourceFilter::ShowFreeHandCanvas(BYTE bShow) {
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  m_EffectEngine.m_OverlayLayer.m_bCanvasShown = bShow;
  // Set even when the canvas already had this state, and inside the lock so that it changes
  // together with the flag.
  m_bDrawingChanged = 1;
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
}

BYTE CKVWebCamSourceFilter::IsFreeHandCanvasShown() {
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  BYTE bShown = m_EffectEngine.m_OverlayLayer.m_bCanvasShown;
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
  return bShown;
}

void CKVWebCamSourceFilter::ShowPicture(BYTE bShow) {
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  m_EffectEngine.m_PictureLayer.m_bShown = bShow;
  // Hiding also releases the layer, whereas showing only sets the flag and loads nothing; the
  // pixels come in through SetPicture.
  if (!bShow) m_EffectEngine.m_PictureLayer.Release();
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
}

BYTE CKVWebCamSourceFilter::IsPictureShown() {
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  BYTE bShown = m_EffectEngine.m_PictureLayer.m_bShown;
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
  return bShown;
}

HRESULT CKVWebCamSourceFilter::SetPicture(INT nWidth, INT nHeight, const BYTE* pPixels, INT bTopDown) {
  // Checked before the lock is taken, so a refused call leaves the current picture alone.
  if (nWidth <= 0 || nHeight <= 0 || !pPixels) return E_INVALIDARG;
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  m_EffectEngine.SetPicture(nWidth, nHeight, pPixels, bTopDown ? 1 : 0);
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
  return S_OK;
}

// --- File sharing ---

void CKVWebCamSourceFilter::EnableFileSharing(BYTE bEnable) {
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  m_EffectEngine.m_SharedLayer.m_bEnabled = bEnable;
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
}

BYTE CKVWebCamSourceFilter::IsFileSharingEnabled() {
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  BYTE bEnabled = m_EffectEngine.m_SharedLayer.m_bEnabled;
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
  return bEnabled;
}

void CKVWebCamSourceFilter::SetFileSharingMode(INT nMode) {
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  m_EffectEngine.m_SharedLayer.m_nLayout = nMode;
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
}

INT CKVWebCamSourceFilter::GetFileSharingMode() {
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  INT nMode = m_EffectEngine.m_SharedLayer.m_nLayout;
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
  return nMode;
}

HRESULT CKVWebCamSourceFilter::SetFileSharingBuffer(INT nWidth, INT nHeight, const BYTE* pPixels,
                                                    INT bTopDown, INT nPixelFormat) {
  auto format = static_cast<Gdiplus::PixelFormat>(nPixelFormat);
  if (nWidth <= 0 || nHeight <= 0 || !pPixels) return E_INVALIDARG;
  // The format arrives as a plain INT, so only these three layouts get through. Premultiplied
  // 32-bit pixels, for instance, are refused.
  if (format != Gdiplus::PixelFormat24bppRGB && format != Gdiplus::PixelFormat32bppRGB &&
      format != Gdiplus::PixelFormat32bppARGB)
    return E_INVALIDARG;
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  m_EffectEngine.SetSharedPicture(nWidth, nHeight, pPixels, bTopDown ? 1 : 0, format);
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
  return S_OK;
}

void CKVWebCamSourceFilter::SetFileSharingRectA(FLOAT fLeft, FLOAT fRight, FLOAT fTop, FLOAT fBottom) {
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  // Rectangles A and B belong to the shared picture's layer, C and D to the camera's layer. A is
  // the inset of the shared picture.
  ClampRect(&m_EffectEngine.m_SharedLayer.m_rcInset, fLeft, fRight, fTop, fBottom);
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
}

void CKVWebCamSourceFilter::GetFileSharingRectA(FLOAT* pfLeft, FLOAT* pfRight, FLOAT* pfTop,
                                                FLOAT* pfBottom) {
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  // Copied under the lock so that the four edges come from one setting and not from two
  // overlapping ones.
  ReadRect(m_EffectEngine.m_SharedLayer.m_rcInset, pfLeft, pfRight, pfTop, pfBottom);
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
}

void CKVWebCamSourceFilter::SetFileSharingRectB(FLOAT fLeft, FLOAT fRight, FLOAT fTop, FLOAT fBottom) {
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  // B is the shared layer's fit rectangle, stored apart from A so that setting one leaves the
  // other unchanged.
  ClampRect(&m_EffectEngine.m_SharedLayer.m_rcFit, fLeft, fRight, fTop, fBottom);
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
}

void CKVWebCamSourceFilter::GetFileSharingRectB(FLOAT* pfLeft, FLOAT* pfRight, FLOAT* pfTop,
                                                FLOAT* pfBottom) {
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  ReadRect(m_EffectEngine.m_SharedLayer.m_rcFit, pfLeft, pfRight, pfTop, pfBottom);
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
}

void CKVWebCamSourceFilter::SetFileSharingRectC(FLOAT fLeft, FLOAT fRight, FLOAT fTop, FLOAT fBottom) {
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  // C is the camera's counterpart to A: the inset rectangle, but on the camera layer.
  ClampRect(&m_EffectEngine.m_CameraLayer.m_rcInset, fLeft, fRight, fTop, fBottom);
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
}

void CKVWebCamSourceFilter::GetFileSharingRectC(FLOAT* pfLeft, FLOAT* pfRight, FLOAT* pfTop,
                                                FLOAT* pfBottom) {
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  ReadRect(m_EffectEngine.m_CameraLayer.m_rcInset, pfLeft, pfRight, pfTop, pfBottom);
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
}

void CKVWebCamSourceFilter::SetFileSharingRectD(FLOAT fLeft, FLOAT fRight, FLOAT fTop, FLOAT fBottom) {
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  // D is the camera layer's full rectangle.
  ClampRect(&m_EffectEngine.m_CameraLayer.m_rcFull, fLeft, fRight, fTop, fBottom);
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
}

void CKVWebCamSourceFilter::GetFileSharingRectD(FLOAT* pfLeft, FLOAT* pfRight, FLOAT* pfTop,
                                                FLOAT* pfBottom) {
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  ReadRect(m_EffectEngine.m_CameraLayer.m_rcFull, pfLeft, pfRight, pfTop, pfBottom);
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
}

// --- Snapshots and frame grabs ---

HRESULT CKVWebCamSourceFilter::TakeSnapshot(LPCWSTR szPath) {
  // Kind 0 means no transition follows, and one that is still playing is ended.
  return TakeSnapshotEx(szPath, 0);
}

HRESULT CKVWebCamSourceFilter::TakeSnapshotAtSize(LPCWSTR szPath, INT nWidth, INT nHeight) {
  return TakeSnapshotAtSizeEx(szPath, nWidth, nHeight, 0);
}

HRESULT CKVWebCamSourceFilter::TakeSnapshotWithTimeStamp(LPCWSTR szPath, INT nWidth, INT nHeight,
                                                         const KVTimeStampFormat* pFormat,
                                                         const KVTimeStampFont* pFont,
                                                         const FLOAT* pPosition) {
  return TakeSnapshotWithTimeStampEx(szPath, nWidth, nHeight, pFormat, pFont, pPosition, 0);
}

HRESULT CKVWebCamSourceFilter::GetCurrentFrame(BYTE* pBuffer, KVFrameFormat* pFormat) {
  return GetCurrentFrameEx(pBuffer, pFormat, 0);
}

// Saves at the picture's own size: the logo while the filter is inactive, where a missing logo
// gives E_FAIL, or else the handed-off frame.
HRESULT CKVWebCamSourceFilter::TakeSnapshotEx(LPCWSTR szPath, INT nKind) {
  if (IsEmptyPath(szPath)) return E_INVALIDARG;
  HRESULT hr = E_FAIL;
  if (!m_bActive) {
    if (m_pLogo && SaveImageWithQuality(m_pLogo, szPath, kPictureQuality)) hr = S_OK;
  } else {
    KVHandOffFrame frame;
    hr = TakeHandOffFrame(&frame);
    if (SUCCEEDED(hr)) {
      // No scaling or flipping is needed, since the negated stride lets GDI+ read the bottom-up
      // rows in picture order.
      hr = SaveBitmap(frame.nWidth, frame.nHeight, -frame.nStride, Gdiplus::PixelFormat24bppRGB,
                      TopRow(frame), szPath);
    }
  }
  // Comes after the frame was taken, so the transition it starts cannot show in the saved picture.
  // It runs even when the grab or the save failed, but not after a refused path.
  StartTransition(this, nKind);
  return hr;
}

HRESULT CKVWebCamSourceFilter::GetCurrentFrameEx(BYTE* pBuffer, KVFrameFormat* pFormat, INT nKind) {
  if (!pFormat) return E_POINTER;
  // Tested before the buffer, so an unsupported type gives E_NOTIMPL even with a null buffer.
  if (pFormat->nType != kFrameTypeRGB32) return E_NOTIMPL;
  // The scaler writes width x 4 bytes on each of height rows, stride bytes apart.
  if (!pBuffer) return E_POINTER;
  // Dividing the stride avoids the overflow that width x 4 could have. A width of 640 needs at
  // least 2560 bytes: 2559 / 4 is 639 and is refused, as is a negative stride.
  if (pFormat->nWidth <= 0 || pFormat->nHeight <= 0 || pFormat->nStride / 4 < pFormat->nWidth)
    return E_INVALIDARG;
  BYTE bTimeStampDrawn = 0;
  HRESULT hr = CopyCurrentFrame(this, pBuffer, *pFormat, &bTimeStampDrawn);
  StartTransition(this, nKind);
  return hr;
}

HRESULT CKVWebCamSourceFilter::TakeSnapshotAtSizeEx(LPCWSTR szPath, INT nWidth, INT nHeight, INT nKind) {
  if (nWidth <= 0 || nHeight <= 0 || IsEmptyPath(szPath)) return E_INVALIDARG;
  HRESULT hr = E_FAIL;
  if (!m_bActive) {
    if (!m_pLogo) {
      hr = E_FAIL;
    } else if (static_cast<INT>(m_pLogo->GetWidth()) != nWidth ||
               static_cast<INT>(m_pLogo->GetHeight()) != nHeight) {
      // The logo is saved only at its own size here; GetCurrentFrameEx, by contrast, scales it to
      // the requested one.
      hr = E_NOTIMPL;
    } else {
      hr = SaveImageWithQuality(m_pLogo, szPath, kPictureQuality) ? S_OK : E_FAIL;
    }
  } else {
    KVHandOffFrame frame;
    hr = TakeHandOffFrame(&frame);
    if (SUCCEEDED(hr)) {
      // A frame that already has the requested size is saved directly as 24-bit, without a second
      // buffer or a scaling pass.
      if (nWidth == frame.nWidth && nHeight == frame.nHeight) {
        hr = SaveBitmap(frame.nWidth, frame.nHeight, -frame.nStride, Gdiplus::PixelFormat24bppRGB,
                        TopRow(frame), szPath);
      } else {
        std::unique_ptr<BYTE[]> pScaled;
        if (!AllocatePicture(nWidth, nHeight, 4, &pScaled)) {
          hr = E_OUTOFMEMORY;
        } else {
          CKVImageScaler scaler;
          scaler.Scale(TopRow(frame), frame.nWidth, frame.nHeight, 3, -frame.nStride, pScaled.get(), nWidth,
                       nHeight, 4, nWidth * 4);
          // The scaled copy is top-down, so it is saved from its first byte with a positive
          // stride, 2560 for a width of 640.
          hr = SaveBitmap(nWidth, nHeight, nWidth * 4, Gdiplus::PixelFormat32bppRGB, pScaled.get(), szPath);
        }
      }
    }
  }
  StartTransition(this, nKind);
  return hr;
}

HRESULT CKVWebCamSourceFilter::TakeSnapshotWithTimeStampEx(LPCWSTR szPath, INT nWidth, INT nHeight,
                                                           const KVTimeStampFormat* pFormat,
                                                           const KVTimeStampFont* pFont,
                                                           const FLOAT* pPosition, INT nKind) {
  if (nWidth <= 0 || nHeight <= 0 || IsEmptyPath(szPath)) return E_INVALIDARG;
  if (!pFormat) return E_POINTER;
  HRESULT hr = S_OK;
  // The maker is created and configured before the grab, so a bad font or position fails without
  // waiting for a frame or starting a transition. Its constructor reports failure through hr.
  std::unique_ptr<CKVTimeStampMaker> pMaker(new (std::nothrow) CKVTimeStampMaker(nullptr, &hr));
  if (!pMaker) return E_OUTOFMEMORY;
  if (FAILED(hr)) return hr;
  pMaker->SetTimeStampFormat(pFormat);
  hr = pMaker->SetTimeStampFont(pFont);
  if (FAILED(hr)) return hr;
  hr = pMaker->SetTimeStampPosition(pPosition);
  if (FAILED(hr)) return hr;

  std::unique_ptr<BYTE[]> pPixels;
  if (!AllocatePicture(nWidth, nHeight, 4, &pPixels)) return E_OUTOFMEMORY;
  // The stride cannot overflow, because AllocatePicture has already refused widths above INT_MAX /
  // 4.
  KVFrameFormat format = {nWidth, nHeight, nWidth * 4, kFrameTypeRGB32, 0, 0};
  BYTE bTimeStampDrawn = 0;
  hr = CopyCurrentFrame(this, pPixels.get(), format, &bTimeStampDrawn);
  // Placed before the check of hr, so the transition starts even when no frame could be had, as in
  // the other grabs.
  StartTransition(this, nKind);
  if (FAILED(hr)) return hr;
  // A live frame may already carry the stamp, and drawing it again would put two in the picture.
  // The logo path leaves the flag at 0, so a logo gets its stamp here.
  if (!bTimeStampDrawn) {
    hr = pMaker->UpdateTimeStampText();
    if (SUCCEEDED(hr))
      hr = pMaker->DrawTimeStamp(pPixels.get(), nWidth, nHeight, Gdiplus::PixelFormat32bppRGB, 0, 1);
    if (FAILED(hr)) return hr;
  }
  return SaveBitmap(nWidth, nHeight, nWidth * 4, Gdiplus::PixelFormat32bppRGB, pPixels.get(), szPath);
}

// --- Avatars ---

HRESULT CKVWebCamSourceFilter::StartAvatar(LPCWSTR szPath) {
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  HRESULT hr = m_EffectEngine.StartAvatar(szPath);
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
  // Called with the engine lock released. The old monitor may be inside a sink notice that calls
  // back into the filter and needs that lock, and waiting for it while holding the lock would
  // never end.
  StopAvatarMonitor();
  // Set only after the old monitor is stopped, since that thread writes it too. Starting from 30
  // lets the first reading count as a drop: with a limit of 15, a first rate of 12 is reported.
  m_fPrevProcessingRate = 30.0f;
  // Held until the handle and id are stored. The new thread takes the same lock first, so it
  // cannot send a notice before its id is known.
  CAutoLock lock(&m_csAvatarStart);
  DWORD dwThreadId = 0;
  m_hAvatarThread = CreateThread(nullptr, 0, AvatarMonitorThreadProc, this, 0, &dwThreadId);
  m_dwAvatarThreadId = m_hAvatarThread ? dwThreadId : 0;
  return hr;
}

HRESULT CKVWebCamSourceFilter::StopAvatar() {
  // The monitor goes first, and outside the engine lock for the same reason as in StartAvatar.
  StopAvatarMonitor();
  EnterCriticalSection(&m_EffectEngine.m_csEngine);
  HRESULT hr = m_EffectEngine.StopAvatar();
  LeaveCriticalSection(&m_EffectEngine.m_csEngine);
  return hr;
}

void CKVWebCamSourceFilter::SetAvatarOption(BYTE bOption) {
  // Only stored; it reaches the engine when SizeEffectEngine next passes it to Prepare.
  m_bAvatarOption = bOption;
}

BYTE CKVWebCamSourceFilter::GetAvatarOption() {
  return m_bAvatarOption;
}

void CKVWebCamSourceFilter::SetAvatarParams(INT nWidth, INT nHeight) {
  // Like the option, these take effect at the next SizeEffectEngine.
  m_nAvatarWidth = nWidth;
  m_nAvatarHeight = nHeight;
}

void CKVWebCamSourceFilter::GetAvatarParams(INT* pnWidth, INT* pnHeight) {
  if (pnWidth) *pnWidth = m_nAvatarWidth;
  if (pnHeight) *pnHeight = m_nAvatarHeight;
}

// Returns once the monitor has ended, except when called on the monitor's own thread. Without a
// monitor it only clears the stop event.
void CKVWebCamSourceFilter::StopAvatarMonitor() {
  // True when a sink stops or restarts the avatar from inside OnProcessingRateLow. This branch
  // leaves the stop event alone; clearing the id is what makes the loop end.
  if (m_hAvatarThread && m_dwAvatarThreadId == GetCurrentThreadId()) {
    // Stopped from its own notice: the monitor cannot wait for itself, and ends when the notice
    // returns.
    CloseHandle(m_hAvatarThread);
    m_hAvatarThread = nullptr;
    m_dwAvatarThreadId = 0;
    return;
  }
  if (m_hAvatarThread) {
    SetEvent(m_hAvatarStopEvent);
    // A monitor still inside a rate query or a message send finds the event set when it comes
    // back to its wait; the event stays set until then, so it never runs beside the next one.
    if (WaitForSingleObject(m_hAvatarThread, kAvatarStopWait) == WAIT_TIMEOUT)
      WaitForSingleObject(m_hAvatarThread, INFINITE);
    CloseHandle(m_hAvatarThread);
    m_hAvatarThread = nullptr;
    m_dwAvatarThreadId = 0;
  }
  // The event must be clear before another monitor starts, or its first wait would return at once
  // and end it.
  if (m_hAvatarStopEvent) ResetEvent(m_hAvatarStopEvent);
}

HRESULT CKVWebCamSourceFilter::GetProcessingRate(FLOAT* pfRate) {
  return m_CaptureGraph.GetProcessorFrameRate(pfRate);
}

DWORD CKVWebCamSourceFilter::AvatarMonitorThreadProc(LPVOID pParam) {
  auto* pThis = static_cast<CKVWebCamSourceFilter*>(pParam);
  // Until the starter has recorded this thread, a stop from its notice would not know it for its own.
  { CAutoLock lock(&pThis->m_csAvatarStart); }
  // One wait serves as both timer and stop signal. Only a time-out leads to a check; a set event,
  // or a wait that fails, ends the thread.
  while (WaitForSingleObject(pThis->m_hAvatarStopEvent, kAvatarCheckPeriod) == WAIT_TIMEOUT) {
    FLOAT fRate = 0.0f;
    // A failed query keeps the previous rate, so a drop across the gap is still noticed at the
    // next good reading.
    if (FAILED(pThis->GetProcessingRate(&fRate))) continue;
    const FLOAT fLow = pThis->m_DeviceConfig.m_Global.fLowAvatarFPSValue;
    // Reports the crossing, not the state. With a limit of 15, readings of 30, 12, 10, 20, 14 give
    // notices at 12 and 14 only. Both comparisons are strict.
    const bool bCrossed = fRate < fLow && fLow < pThis->m_fPrevProcessingRate;
    pThis->m_fPrevProcessingRate = fRate;
    if (!bCrossed) continue;
    if (pThis->m_bIMMode) {
      HWND hApp = pThis->FindStandAloneApp(nullptr);
      if (hApp) {
        // A main program that does not answer must not hold up a stop waiting for this thread.
        COPYDATASTRUCT data = {WCS_COPYDATA_AVATAR_SLOW, sizeof fRate, &fRate};
        DWORD_PTR dwResult = 0;
        // WM_COPYDATA has to be sent rather than posted, because the data points at fRate on this
        // stack and is valid only during the call.
        SendMessageTimeoutW(hApp, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                            SMTO_NORMAL | SMTO_ABORTIFHUNG, kAvatarNoticeWait, &dwResult);
      }
    } else {
      // Held through the call, so UnadviseCallback on another thread waits and cannot release the
      // sink in the middle of a notice.
      CAutoLock lock(&pThis->m_csEventSink);
      if (pThis->m_pEventSink) pThis->m_pEventSink->OnProcessingRateLow(&fRate);
    }
    // The notice may have stopped this monitor, leaving id 0, or started another, leaving that
    // thread's id. Either way this thread is no longer the recorded one and must leave, since
    // nobody set the stop event for it.
    if (pThis->m_dwAvatarThreadId != GetCurrentThreadId()) break;
  }
  return 0;
}

// --- Event sink ---

HRESULT CKVWebCamSourceFilter::AdviseCallback(IKVEffectEventSink* pSink, DWORD* pdwCookie) {
  if (!pSink || !pdwCookie) return E_POINTER;
  CAutoLock lock(&m_csEventSink);
  // A filter holds one sink at a time; the current one has to be unadvised before another is
  // accepted.
  if (m_pEventSink) return E_UNEXPECTED;
  // Cookies count up across filters and skip 0, which stands for no sink.
  static std::atomic<DWORD> s_dwLastCookie{0};
  // Atomic because the counter is shared by all filters while the lock above belongs to one. After
  // 4294967295 it wraps to 0, and the next line moves on to 1.
  DWORD dwCookie = ++s_dwLastCookie;
  if (!dwCookie) dwCookie = ++s_dwLastCookie;
  m_pEventSink = pSink;
  // The filter keeps its own reference until UnadviseCallback gives it back.
  m_pEventSink->AddRef();
  m_dwEventSinkCookie = dwCookie;
  *pdwCookie = m_dwEventSinkCookie;
  return S_OK;
}

HRESULT CKVWebCamSourceFilter::UnadviseCallback(DWORD dwCookie) {
  IKVEffectEventSink* pSink = nullptr;
  {
    CAutoLock lock(&m_csEventSink);
    // A cookie from an earlier registration does not match, so it cannot remove the sink that came
    // after it.
    if (!m_pEventSink || dwCookie != m_dwEventSinkCookie) return E_UNEXPECTED;
    pSink = m_pEventSink;
    m_pEventSink = nullptr;
    m_dwEventSinkCookie = 0;
  }
  // Released outside the lock, because the last release may run the sink's destructor, which is
  // foreign code. The member is already null, so no new notice can reach the sink.
  pSink->Release();
  return S_OK;
}

// The context must be the filter itself. Failures are passed on too, since hr goes to the sink
// unchanged; without a sink the event is dropped.
void CKVWebCamSourceFilter::StillNotification(void* pContext, HRESULT hr, WCHAR* szPath) {
  auto* pThis = static_cast<CKVWebCamSourceFilter*>(pContext);
  CAutoLock lock(&pThis->m_csEventSink);
  if (pThis->m_pEventSink) pThis->m_pEventSink->OnStillEvent(hr, szPath);
}

// --- IStillStreamConfig ---

BOOL CKVWebCamSourceFilter::IsStillStreamAvailable() {
  // Evaluated left to right, so the graph is asked about its pin and trigger only while the filter
  // is active.
  return m_bActive && m_CaptureGraph.HasStillPin() && m_CaptureGraph.IsStillTriggerSupported();
}

HRESULT CKVWebCamSourceFilter::IsStillStreamSupported(BYTE* pbSupported) {
  // The answer is in the flag alone; the call returns S_OK either way.
  if (pbSupported) *pbSupported = IsStillStreamAvailable() ? 1 : 0;
  return S_OK;
}

HRESULT CKVWebCamSourceFilter::SetStillStreamFormat(AM_MEDIA_TYPE* pmt) {
  if (!IsStillStreamAvailable()) return E_FAIL;
  HRESULT hr = m_CaptureGraph.SetStillFormat(pmt);
  // Remembered only after the graph has accepted it, so a refused format does not replace the last
  // good one.
  if (SUCCEEDED(hr) && pmt) m_StillFormat = *pmt;
  return hr;
}

HRESULT CKVWebCamSourceFilter::GetStillStreamFormat(AM_MEDIA_TYPE** ppmt) {
  if (!IsStillStreamAvailable()) return E_FAIL;
  return m_CaptureGraph.GetStillFormat(ppmt);
}

HRESULT CKVWebCamSourceFilter::GetStillNumberOfCapabilities(INT* pnCount, INT* pnSize) {
  // Zeroed before the availability check, so a caller that ignores E_FAIL sees no formats instead
  // of stale numbers.
  if (pnCount) *pnCount = 0;
  if (pnSize) *pnSize = 0;
  if (!IsStillStreamAvailable()) return E_FAIL;
  return m_CaptureGraph.ListStillFormats(pnCount, pnSize);
}

HRESULT CKVWebCamSourceFilter::GetStillStreamCaps(INT nIndex, AM_MEDIA_TYPE** ppmt, BYTE* pCaps) {
  if (!IsStillStreamAvailable()) return E_FAIL;
  return m_CaptureGraph.GetStillStreamCaps(nIndex, ppmt, pCaps);
}

HRESULT CKVWebCamSourceFilter::TakeStillPicture(LPCWSTR szPath) {
  // Availability is tested before the path, so without a connected still pin even an empty path
  // gives E_FAIL, not E_INVALIDARG.
  if (!IsStillStreamAvailable() || !m_CaptureGraph.IsStillPinConnected()) return E_FAIL;
  if (IsEmptyPath(szPath)) return E_INVALIDARG;
  return m_CaptureGraph.TakeStillPicture(szPath);
}

HRESULT CKVWebCamSourceFilter::IsStillPinRunning(BYTE* pbRunning) {
  if (!IsStillStreamAvailable()) {
    if (pbRunning) *pbRunning = 0;
    return E_FAIL;
  }
  // The answer is whether the still pin is connected; an unavailable still stream gives 0 together
  // with E_FAIL above.
  if (pbRunning) *pbRunning = m_CaptureGraph.IsStillPinConnected() ? 1 : 0;
  return S_OK;
}

HRESULT CKVWebCamSourceFilter::EnableStillPin(BOOL bEnable) {
  // Any nonzero BOOL is passed on as 1. Unlike its neighbours this does not require an available
  // still stream, so it can be called while the filter is inactive.
  m_CaptureGraph.EnableStillPath(bEnable ? 1 : 0);
  return S_OK;
}
