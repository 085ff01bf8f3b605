// The effect interface, forwarded to the filter's IWebCamEffectSetting. Slots without a result do
// nothing without the filter, and those answering a value answer 0.
#include "KVFxRec/KVFxRec.h"

// Methods here that return an HRESULT give E_FAIL when there is no filter and otherwise pass on
// the filter's code unchanged. Arguments are not checked at this level, so their rules are those
// of the filter.
HRESULT KVFxRec::SetEffect(LPCWSTR szPath, INT nClass, INT nParam) {
  if (!m_pIKVWebCamEffect) return E_FAIL;
  return m_pIKVWebCamEffect->SetEffect(szPath, nClass, nParam);
}

HRESULT KVFxRec::ClearEffect(INT nClass) {
  if (!m_pIKVWebCamEffect) return E_FAIL;
  return m_pIKVWebCamEffect->ClearEffect(nClass);
}

// Without the filter neither pTarget nor pInfo is written, so the caller must check the result
// before using them.
HRESULT KVFxRec::GetOutputFrame(BYTE* pTarget, const KVFrameFormat* pFormat, KVFrameInfo* pInfo) {
  if (!m_pIKVWebCamEffect) return E_FAIL;
  return m_pIKVWebCamEffect->GetOutputFrame(pTarget, pFormat, pInfo);
}

// The format, font and position pointers are handed on as they are, with no copy made here, so
// they must stay valid for the whole call.
HRESULT KVFxRec::TakeSnapshotWithTimeStamp(LPCWSTR szPath, INT nWidth, INT nHeight,
                                           const KVTimeStampFormat* pFormat, const KVTimeStampFont* pFont,
                                           const FLOAT* pPosition) {
  if (!m_pIKVWebCamEffect) return E_FAIL;
  return m_pIKVWebCamEffect->TakeSnapshotWithTimeStamp(szPath, nWidth, nHeight, pFormat, pFont, pPosition);
}

HRESULT KVFxRec::TakeSnapshotAtSize(LPCWSTR szPath, INT nWidth, INT nHeight) {
  if (!m_pIKVWebCamEffect) return E_FAIL;
  return m_pIKVWebCamEffect->TakeSnapshotAtSize(szPath, nWidth, nHeight);
}

HRESULT KVFxRec::TakeSnapshot(LPCWSTR szPath) {
  if (!m_pIKVWebCamEffect) return E_FAIL;
  return m_pIKVWebCamEffect->TakeSnapshot(szPath);
}

HRESULT KVFxRec::TakeSnapshotEx(LPCWSTR szPath, INT nKind) {
  if (!m_pIKVWebCamEffect) return E_FAIL;
  return m_pIKVWebCamEffect->TakeSnapshotEx(szPath, nKind);
}

// The buffer goes to the filter without a length, so nothing here can check that it is large
// enough for the frame.
HRESULT KVFxRec::GetCurrentFrame(BYTE* pBuffer, KVFrameFormat* pFormat) {
  if (!m_pIKVWebCamEffect) return E_FAIL;
  return m_pIKVWebCamEffect->GetCurrentFrame(pBuffer, pFormat);
}

HRESULT KVFxRec::GetCurrentFrameEx(BYTE* pBuffer, KVFrameFormat* pFormat, INT nKind) {
  if (!m_pIKVWebCamEffect) return E_FAIL;
  return m_pIKVWebCamEffect->GetCurrentFrameEx(pBuffer, pFormat, nKind);
}

// The state is not remembered here. A call made before the filter exists is lost without an error
// and must be repeated once it does.
void KVFxRec::ShowFreeHandCanvas(BYTE bShow) {
  if (m_pIKVWebCamEffect) m_pIKVWebCamEffect->ShowFreeHandCanvas(bShow);
}

// An answer of 0 means either that the canvas is hidden or that there is no filter; the two cannot
// be told apart here.
BYTE KVFxRec::IsFreeHandCanvasShown() {
  return m_pIKVWebCamEffect ? m_pIKVWebCamEffect->IsFreeHandCanvasShown() : 0;
}

void KVFxRec::ShowPicture(BYTE bShow) {
  if (m_pIKVWebCamEffect) m_pIKVWebCamEffect->ShowPicture(bShow);
}

BYTE KVFxRec::IsPictureShown() {
  return m_pIKVWebCamEffect ? m_pIKVWebCamEffect->IsPictureShown() : 0;
}

// The image size is described only by nWidth and nHeight. No byte count goes along with pPixels,
// so the three must agree.
HRESULT KVFxRec::SetPicture(INT nWidth, INT nHeight, const BYTE* pPixels, INT bTopDown) {
  if (!m_pIKVWebCamEffect) return E_FAIL;
  return m_pIKVWebCamEffect->SetPicture(nWidth, nHeight, pPixels, bTopDown);
}

void KVFxRec::EnableFileSharing(BYTE bEnable) {
  if (m_pIKVWebCamEffect) m_pIKVWebCamEffect->EnableFileSharing(bEnable);
}

BYTE KVFxRec::IsFileSharingEnabled() {
  return m_pIKVWebCamEffect ? m_pIKVWebCamEffect->IsFileSharingEnabled() : 0;
}

// Gives no sign of whether the mode arrived. Reading it back with GetFileSharingMode helps only
// for modes other than 0.
void KVFxRec::SetFileSharingMode(INT nMode) {
  if (m_pIKVWebCamEffect) m_pIKVWebCamEffect->SetFileSharingMode(nMode);
}

// 0 is also the answer without a filter, so it does not prove that mode 0 is set.
INT KVFxRec::GetFileSharingMode() {
  return m_pIKVWebCamEffect ? m_pIKVWebCamEffect->GetFileSharingMode() : 0;
}

// The edges come in the order left, right, top, bottom, not in the left, top, right, bottom order
// of a Windows RECT. Swapped values would compile without a warning, since the four have the same
// type.
void KVFxRec::SetFileSharingRectA(FLOAT fLeft, FLOAT fRight, FLOAT fTop, FLOAT fBottom) {
  if (m_pIKVWebCamEffect) m_pIKVWebCamEffect->SetFileSharingRectA(fLeft, fRight, fTop, fBottom);
}

// Leaves the four outputs untouched when there is no filter and reports nothing, so callers should
// initialize them first.
void KVFxRec::GetFileSharingRectA(FLOAT* pfLeft, FLOAT* pfRight, FLOAT* pfTop, FLOAT* pfBottom) {
  if (m_pIKVWebCamEffect) m_pIKVWebCamEffect->GetFileSharingRectA(pfLeft, pfRight, pfTop, pfBottom);
}

void KVFxRec::SetFileSharingRectB(FLOAT fLeft, FLOAT fRight, FLOAT fTop, FLOAT fBottom) {
  if (m_pIKVWebCamEffect) m_pIKVWebCamEffect->SetFileSharingRectB(fLeft, fRight, fTop, fBottom);
}

void KVFxRec::GetFileSharingRectB(FLOAT* pfLeft, FLOAT* pfRight, FLOAT* pfTop, FLOAT* pfBottom) {
  if (m_pIKVWebCamEffect) m_pIKVWebCamEffect->GetFileSharingRectB(pfLeft, pfRight, pfTop, pfBottom);
}

// Takes the same image arguments as SetPicture plus a pixel format, and unlike the rectangle
// setters it reports a missing filter with E_FAIL.
HRESULT KVFxRec::SetFileSharingBuffer(INT nWidth, INT nHeight, const BYTE* pPixels, INT bTopDown,
                                      INT nPixelFormat) {
  if (!m_pIKVWebCamEffect) return E_FAIL;
  return m_pIKVWebCamEffect->SetFileSharingBuffer(nWidth, nHeight, pPixels, bTopDown, nPixelFormat);
}

// Has the same edge order as SetFileSharingRectA, but reaches a separate slot of the filter, so
// setting one rectangle does not forward anything to the others.
void KVFxRec::SetFileSharingRectC(FLOAT fLeft, FLOAT fRight, FLOAT fTop, FLOAT fBottom) {
  if (m_pIKVWebCamEffect) m_pIKVWebCamEffect->SetFileSharingRectC(fLeft, fRight, fTop, fBottom);
}

void KVFxRec::GetFileSharingRectC(FLOAT* pfLeft, FLOAT* pfRight, FLOAT* pfTop, FLOAT* pfBottom) {
  if (m_pIKVWebCamEffect) m_pIKVWebCamEffect->GetFileSharingRectC(pfLeft, pfRight, pfTop, pfBottom);
}

void KVFxRec::SetFileSharingRectD(FLOAT fLeft, FLOAT fRight, FLOAT fTop, FLOAT fBottom) {
  if (m_pIKVWebCamEffect) m_pIKVWebCamEffect->SetFileSharingRectD(fLeft, fRight, fTop, fBottom);
}

void KVFxRec::GetFileSharingRectD(FLOAT* pfLeft, FLOAT* pfRight, FLOAT* pfTop, FLOAT* pfBottom) {
  if (m_pIKVWebCamEffect) m_pIKVWebCamEffect->GetFileSharingRectD(pfLeft, pfRight, pfTop, pfBottom);
}

// The path goes straight to the filter, and nothing is recorded here about whether an avatar is
// running.
HRESULT KVFxRec::StartAvatar(LPCWSTR szPath) {
  if (!m_pIKVWebCamEffect) return E_FAIL;
  return m_pIKVWebCamEffect->StartAvatar(szPath);
}

HRESULT KVFxRec::StopAvatar() {
  if (!m_pIKVWebCamEffect) return E_FAIL;
  return m_pIKVWebCamEffect->StopAvatar();
}

void KVFxRec::SetAvatarOption(BYTE bOption) {
  if (m_pIKVWebCamEffect) m_pIKVWebCamEffect->SetAvatarOption(bOption);
}

// The option is read from the filter on each call, because no copy of it is kept here.
BYTE KVFxRec::GetAvatarOption() {
  return m_pIKVWebCamEffect ? m_pIKVWebCamEffect->GetAvatarOption() : 0;
}

void KVFxRec::SetEffectKind(INT nKind) {
  if (m_pIKVWebCamEffect) m_pIKVWebCamEffect->SetEffectKind(nKind);
}

INT KVFxRec::GetEffectKind() {
  return m_pIKVWebCamEffect ? m_pIKVWebCamEffect->GetEffectKind() : 0;
}

// The sink is registered with the filter itself, and neither it nor the cookie is stored here. The
// caller must keep the cookie, since UnadviseCallback needs it.
HRESULT KVFxRec::AdviseCallback(IKVEffectEventSink* pSink, DWORD* pdwCookie) {
  if (!m_pIKVWebCamEffect) return E_FAIL;
  return m_pIKVWebCamEffect->AdviseCallback(pSink, pdwCookie);
}

// Once the filter is gone this returns E_FAIL, so cleanup code must allow for that result.
HRESULT KVFxRec::UnadviseCallback(DWORD dwCookie) {
  if (!m_pIKVWebCamEffect) return E_FAIL;
  return m_pIKVWebCamEffect->UnadviseCallback(dwCookie);
}

// Width and height are dropped without notice when there is no filter, as with the other setters
// that return nothing.
void KVFxRec::SetAvatarParams(INT nWidth, INT nHeight) {
  if (m_pIKVWebCamEffect) m_pIKVWebCamEffect->SetAvatarParams(nWidth, nHeight);
}

// Both outputs keep their old values when there is no filter, so a caller that does not initialize
// them would read garbage.
void KVFxRec::GetAvatarParams(INT* pnWidth, INT* pnHeight) {
  if (m_pIKVWebCamEffect) m_pIKVWebCamEffect->GetAvatarParams(pnWidth, pnHeight);
}

// Forwards to a slot of its own instead of reusing TakeSnapshotWithTimeStamp, so a change to one
// of the two does not affect the other. nKind comes last, after the position.
HRESULT KVFxRec::TakeSnapshotWithTimeStampEx(LPCWSTR szPath, INT nWidth, INT nHeight,
                                             const KVTimeStampFormat* pFormat, const KVTimeStampFont* pFont,
                                             const FLOAT* pPosition, INT nKind) {
  if (!m_pIKVWebCamEffect) return E_FAIL;
  return m_pIKVWebCamEffect->TakeSnapshotWithTimeStampEx(szPath, nWidth, nHeight, pFormat, pFont, pPosition,
                                                         nKind);
}

HRESULT KVFxRec::TakeSnapshotAtSizeEx(LPCWSTR szPath, INT nWidth, INT nHeight, INT nKind) {
  if (!m_pIKVWebCamEffect) return E_FAIL;
  return m_pIKVWebCamEffect->TakeSnapshotAtSizeEx(szPath, nWidth, nHeight, nKind);
}
