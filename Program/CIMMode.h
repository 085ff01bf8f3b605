// The IM mode: a messenger's process holds the camera through the virtual camera filter, and the
// main window steers that filter over the shared-memory channel. Every user action of the IM
// layouts becomes one channel request; the filter's exported frames are relayed to the frame.
#pragma once

#include "Program/CModeBase.h"
#include "Program/IModeHost.h"
#include "platform/base/base.h"

class CVideoEffect;

class CIMMode : public CModeBase {
 public:
  // Sent to the frame: wParam the preview pixels, lParam the frame header, both inside the
  // channel's memory and valid during the call only.
  static constexpr UINT kMsgPreviewFrame = 0xC37;
  static constexpr UINT_PTR kCanvasTimer = 10;
  static constexpr UINT kCanvasTimerMs = 100;
  enum { kToolPen = 0, kToolStamp = 1, kToolEraser = 2 };

  CIMMode(IModeHost* pHost, CUILayoutMgr* pLayout);
  ~CIMMode() override;

  HRESULT ApplyEffect(const CString& strPath, int nSecond, int nFirst) override;

  // Reads the filter's information file and opens the channel; FALSE when either fails.
  BOOL LoadEffectIni(const WCHAR* szInfoPath, CWnd* pOwner);
  void SetRequestTarget(int nIndex);
  HRESULT ForwardCameraStatus();
  HRESULT NotifyRequestWindow();
  // Leaves the messenger the plain camera picture: clears the effects and lets the queue drain.
  void ResetEffect();

  void SetPreviewSize(int nWidth, int nHeight);
  void SetOutputFrameSize(int nWidth, int nHeight);
  HRESULT TakeSnapshot(const CString& strPath);
  // -1 clears every effect; 0 or more applies that effect number.
  void SelectEffectIndex(int nIndex);
  void ReEnumCaptureDevices();
  void SetEffectKind(int nKind);
  void StartAvatar(const CString& strPath);
  void StopAvatar();
  void ShowFreeHandCanvas(BOOL bShow);
  void ClearCanvas();

  // Drawing, in fractions of the picture; E_FAIL while the drawing control is not ready or when
  // the tool does not fit the operation.
  HRESULT DrawBegin(float x, float y);
  HRESULT DrawMoveTo(float x, float y);
  HRESULT DrawEnd(float x, float y);
  HRESULT SetPenColor(const COLORREF* pColor);
  HRESULT SetPenWidth(float fWidth);
  HRESULT SetEraserWidth(float fWidth);
  HRESULT SetStampScale(float fScale);
  HRESULT SetStampImage(const WCHAR* szPath);
  void SetDrawingTool(int nKind) { m_nDrawingTool = nKind; }
  int GetDrawingTool() const { return m_nDrawingTool; }
  void SetDrawingReady(BOOL bReady) { m_bDrawingReady = bReady; }
  BOOL IsDrawingReady() const { return m_bDrawingReady; }
  DWORD GetPenColor() const { return m_dwPenColor; }

  void EnableFileSharing(BOOL bEnable);
  void SendFileSharingPicture(const CString& strPath);

  CVideoEffect* GetVideoEffect() const { return m_pVideoEffect; }
  UINT_PTR GetCanvasTimer() const { return m_nCanvasTimer; }

 private:
  void __KillCanvasTimer();

  CVideoEffect* m_pVideoEffect;
  UINT_PTR m_nCanvasTimer = 0;
  int m_nDrawingTool = kToolPen;
  BOOL m_bDrawingReady = FALSE;
  DWORD m_dwPenColor = 0xFF000000;
};
