/*
 * Turns the user's actions in IM mode into requests to the camera filter, sent through one
 * CVideoEffect object that the constructor creates and the destructor closes and deletes. A
 * request method packs its arguments into a small local record or flag and hands over its address.
 * The drawing methods first check the ready flag and, for strokes, the chosen tool; both are set
 * from outside, so SetDrawingReady(TRUE) has to come before the first stroke. In the other
 * direction, ForwardCameraStatus relays a ready preview frame to the main window.
 */
#include "Program/CIMMode.h"

#include <cstring>

#include "Interfaces/WCSShareMemory.h"
#include "Program/CFreeHandDrawTools.h"
#include "Program/CVideoEffect.h"
#include "Program/WebCameraRequest.h"

CIMMode::CIMMode(IModeHost* pHost, CUILayoutMgr* pLayout)
    : CModeBase(pHost->GetHostWnd(), pLayout), m_pVideoEffect(new CVideoEffect) {}

CIMMode::~CIMMode() {
  // The channel's threads end before the window they post to may go.
  if (m_pVideoEffect) {
    m_pVideoEffect->Close();
    delete m_pVideoEffect;
    m_pVideoEffect = nullptr;
  }
  __KillCanvasTimer();
}

BOOL CIMMode::LoadEffectIni(const WCHAR* szInfoPath, CWnd* pOwner) {
  if (!m_pVideoEffect) return FALSE;
  return m_pVideoEffect->Load(szInfoPath, pOwner);
}

void CIMMode::SetRequestTarget(int nIndex) {
  if (m_pVideoEffect && m_pVideoEffect->GetClient())
    m_pVideoEffect->GetClient()->SetCurrentDeviceIndex(nIndex);
}

HRESULT CIMMode::ForwardCameraStatus() {
  CShareMemoryCommunicator* pCommunicator = m_pVideoEffect ? m_pVideoEffect->GetCommunicator() : nullptr;
  const BYTE* pExport = CVideoEffect::GetReadyExport(
      pCommunicator ? pCommunicator->GetMessageView() : nullptr, WCS_PREVIEW_READY, WCS_FRAME_PREVIEW);
  HWND hFrame = CWnd::HwndOf(m_pParent);
  // Without a ready export or a frame window nothing is sent. The message below has to be sent,
  // not posted: both of its pointers lead into the channel's memory, and SendMessageW returns only
  // after the frame has finished with them.
  if (!pExport || !hFrame) return E_FAIL;
  ::SendMessageW(hFrame, kMsgPreviewFrame, reinterpret_cast<WPARAM>(pExport + WCS_FRAME_EXPORT_HEADER_SIZE),
                 reinterpret_cast<LPARAM>(pExport + offsetof(WCSFrameExport, llTimeStamp)));
  return S_OK;
}

HRESULT CIMMode::NotifyRequestWindow() {
  return m_pVideoEffect ? m_pVideoEffect->ForwardOutputFrame() : E_FAIL;
}

void CIMMode::ResetEffect() {
  // The clear request goes in before StopAfterDrain, so that it is still among the requests that
  // drain.
  SelectEffectIndex(-1);
  if (m_pVideoEffect && m_pVideoEffect->GetCommunicator())
    m_pVideoEffect->GetCommunicator()->StopAfterDrain(TRUE);
}

void CIMMode::SetPreviewSize(int nWidth, int nHeight) {
  const WCSIntPair size = {nWidth, nHeight};
  m_pVideoEffect->Request(VER_SET_PREVIEW_SIZE, &size);
}

void CIMMode::SetOutputFrameSize(int nWidth, int nHeight) {
  const WCSIntPair size = {nWidth, nHeight};
  m_pVideoEffect->Request(VER_SET_OUTPUT_FRAME_SIZE, &size);
}

// The parameters stand in the reverse order of the record's fields: nFirst, the last one, fills
// nParam1. SelectEffectIndex(5) calls this with an empty path, 0 and 5, which gives nParam1 = 5
// and nParam2 = 0.
HRESULT CIMMode::ApplyEffect(const CString& strPath, int nSecond, int nFirst) {
  WCSEffectRecord record = {};
  lstrcpynW(record.szPath, strPath.GetString(), _countof(record.szPath));
  record.nParam1 = nFirst;
  record.nParam2 = nSecond;
  m_pVideoEffect->Request(VER_SEND_TO_FILTER, &record);
  return S_OK;
}

// S_OK tells that the request was handed over, not that the picture has been written.
HRESULT CIMMode::TakeSnapshot(const CString& strPath) {
  SetModeTimer();
  m_pVideoEffect->Request(VER_SNAPSHOT, strPath.GetString());
  return S_OK;
}

void CIMMode::SelectEffectIndex(int nIndex) {
  if (nIndex == -1) {
    const WCSIntPair clear = {0, 1};
    m_pVideoEffect->Request(VER_CLEAR_ALL_EFFECT, &clear);
    return;
  }
  ApplyEffect(CString(), 0, nIndex);
}

void CIMMode::ReEnumCaptureDevices() {
  m_pVideoEffect->Request(VER_REENUM_CAPTURE_DEVICE, nullptr);
}

void CIMMode::SetEffectKind(int nKind) {
  const INT kind = nKind;
  m_pVideoEffect->Request(VER_SET_EFFECT_KIND, &kind);
}

void CIMMode::StartAvatar(const CString& strPath) {
  m_pVideoEffect->Request(VER_AVATAR_START, strPath.GetString());
}

void CIMMode::StopAvatar() {
  m_pVideoEffect->Request(VER_AVATAR_STOP, nullptr);
}

void CIMMode::ShowFreeHandCanvas(BOOL bShow) {
  const BYTE flag = bShow ? 1 : 0;
  m_pVideoEffect->Request(VER_ENABLE_OUTPUT_FRAME, &flag);
  m_pVideoEffect->Request(VER_FH_SHOW_CANVAS, &flag);
  if (bShow) {
    // A second show leaves the running timer alone instead of restarting its 100 ms period.
    if (!m_nCanvasTimer && m_pParent && m_pParent->GetSafeHwnd())
      m_nCanvasTimer = m_pParent->SetTimer(kCanvasTimer, kCanvasTimerMs);
  } else {
    __KillCanvasTimer();
  }
}

void CIMMode::ClearCanvas() {
  m_pVideoEffect->Request(VER_FH_CLEAR, nullptr);
}

// Pen and eraser open a stroke that DrawMoveTo continues and DrawEnd closes. A stamp is complete
// with this one request, so the other two methods answer E_FAIL for it.
HRESULT CIMMode::DrawBegin(float x, float y) {
  if (!m_bDrawingReady) return E_FAIL;
  const WCSFloatPair point = {x, y};
  switch (m_nDrawingTool) {
    case kToolPen:
      m_pVideoEffect->Request(VER_FH_BEGIN_PEN, &point);
      return S_OK;
    case kToolStamp: {
      // The stamp carries the pen colour with its position, while a pen stroke relies on the
      // colour sent earlier by SetPenColor.
      const WCSStampPoint stamp = {x, y, m_dwPenColor};
      m_pVideoEffect->Request(VER_FH_DRAW_STAMP, &stamp);
      return S_OK;
    }
    case kToolEraser:
      m_pVideoEffect->Request(VER_FH_BEGIN_ERASER, &point);
      return S_OK;
    default:
      return E_FAIL;
  }
}

HRESULT CIMMode::DrawMoveTo(float x, float y) {
  if (!m_bDrawingReady || (m_nDrawingTool != kToolPen && m_nDrawingTool != kToolEraser)) return E_FAIL;
  const WCSFloatPair point = {x, y};
  // Moves take PostAndSend, unlike the begin and end of a stroke, which take Request.
  m_pVideoEffect->PostAndSend(VER_FH_STROKE_TO, &point);
  return S_OK;
}

HRESULT CIMMode::DrawEnd(float x, float y) {
  if (!m_bDrawingReady) return E_FAIL;
  const WCSFloatPair point = {x, y};
  if (m_nDrawingTool == kToolPen) {
    m_pVideoEffect->Request(VER_FH_END_PEN, &point);
  } else if (m_nDrawingTool == kToolEraser) {
    m_pVideoEffect->Request(VER_FH_END_ERASER, &point);
  } else {
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CIMMode::SetPenColor(const COLORREF* pColor) {
  // A refused colour is not kept either: m_dwPenColor changes only together with the request that
  // tells the filter.
  if (!m_bDrawingReady || !pColor) return E_FAIL;
  m_dwPenColor = CFreeHandDrawTools::ToArgb(*pColor);
  m_pVideoEffect->Request(VER_FH_SET_PEN_COLOR, &m_dwPenColor);
  return S_OK;
}

HRESULT CIMMode::SetPenWidth(float fWidth) {
  if (!m_bDrawingReady) return E_FAIL;
  m_pVideoEffect->Request(VER_FH_SET_PEN_WIDTH, &fWidth);
  return S_OK;
}

HRESULT CIMMode::SetEraserWidth(float fWidth) {
  if (!m_bDrawingReady) return E_FAIL;
  m_pVideoEffect->Request(VER_FH_SET_ERASER_WIDTH, &fWidth);
  return S_OK;
}

HRESULT CIMMode::SetStampScale(float fScale) {
  if (!m_bDrawingReady) return E_FAIL;
  // The request takes one factor for each axis; the same value in both keeps the stamp's
  // proportions.
  const WCSFloatPair scale = {fScale, fScale};
  m_pVideoEffect->Request(VER_FH_SET_STAMP_SCALE, &scale);
  return S_OK;
}

HRESULT CIMMode::SetStampImage(const WCHAR* szPath) {
  if (!m_bDrawingReady || !szPath) return E_FAIL;
  m_pVideoEffect->Request(VER_FH_SET_STAMP_IMAGE, szPath);
  return S_OK;
}

void CIMMode::EnableFileSharing(BOOL bEnable) {
  const BYTE flag = bEnable ? 1 : 0;
  m_pVideoEffect->Request(VER_FS_ENABLE, &flag);
}

void CIMMode::SendFileSharingPicture(const CString& strPath) {
  m_pVideoEffect->Request(VER_FS_SET_BUFFER, strPath.GetString());
}

void CIMMode::__KillCanvasTimer() {
  if (m_nCanvasTimer && m_pParent && m_pParent->GetSafeHwnd()) m_pParent->KillTimer(kCanvasTimer);
  // Cleared even when the window has already gone, because its timers went with it. A number left
  // here would keep ShowFreeHandCanvas from setting a new timer.
  m_nCanvasTimer = 0;
}
