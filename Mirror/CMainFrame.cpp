#include "Mirror/CMainFrame.h"

#include "Interfaces/IKVFxRec.h"
#include "Mirror/CMirrorLayoutBuilder.h"
#include "Mirror/CPreviewWnd.h"
#include "Mirror/CSettingSheetDlg.h"
#include "Mirror/CStandAloneMode.h"
#include "Mirror/UI_ModeDirector.h"
#include "Program/CFxRecWrapper.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Component/CSkinRegion.h"
#include "outside/UILayoutMgr/UILayoutMgr.h"
#include "platform/user/messages.h"

namespace txmirror {

namespace {

constexpr WCHAR kPreviewTag[] = u"IDR_PREVIEW_WND";
constexpr WCHAR kBackgroundTag[] = u"IDP_FRAME1_BACKGROUND";

CSkinRegion*& FrameRegion() {
  static CSkinRegion* s_pRegion = nullptr;
  return s_pRegion;
}

}  // namespace

CSkinRegion* CMainFrame::GetFrameRegion(CUILayoutMgr* pLayout) {
  if (!FrameRegion() && pLayout) {
    FrameRegion() = new CSkinRegion;
    FrameRegion()->LoadFromTag(pLayout, kBackgroundTag);
  }
  return FrameRegion();
}

void CMainFrame::ReleaseFrameRegion() {
  delete FrameRegion();
  FrameRegion() = nullptr;
}

LRESULT CMainFrame::OnUIIndependentUpdate() {
  LockWindowUpdate();
  if (m_pMode) m_pMode->StopPreview();
  if (!m_pFxRecWrapper) {
    m_pSettingSheet = new CSettingSheetDlg(m_pStyleLayout, this, 0);
    const CRect rcPreview = m_pSkinLayout ? m_pSkinLayout->GetRectTag(kPreviewTag) : CRect();
    m_pPreviewWnd = new CPreviewWnd;
    if (!m_pPreviewWnd->Create(rcPreview, this)) {
      delete m_pPreviewWnd;
      m_pPreviewWnd = nullptr;
    }
    m_pFxRecWrapper = new txapp::CFxRecWrapper(GetSafeHwnd(), txapp::CFxRecWrapper::kMirrorOptions);
    if (IKVFxRec* pEngine = m_pFxRecWrapper->GetEngine()) {
      // The picture goes into the preview child; the frame only hears the engine's news.
      pEngine->SetVideoWindow(m_pPreviewWnd ? m_pPreviewWnd->GetSafeHwnd() : nullptr);
      pEngine->SetVideoWindowPosition(0, 0, rcPreview.Width(), rcPreview.Height());
    }
    m_pSettingSheet->RefreshDeviceList(m_pFxRecWrapper, TRUE, FALSE);
  }

  CMirrorLayoutBuilder builder(this);
  UI_ModeDirector(this).Build(&builder);

  for (CWnd* pChild = GetWindow(GW_CHILD); pChild; pChild = pChild->GetWindow(GW_HWNDNEXT)) {
    pChild->ModifyStyle(0, WS_CLIPSIBLINGS);
  }
  m_bNotifyAfterPaint = TRUE;
  EnableSnapshotButton(FALSE);
  if (m_pMode && m_pSettingSheet->HasCaptureDevice() && !m_pSuspendRecord) {
    DumpMsgW(u"WM_UI_INDEPENDENT_UPDATE call StartPreview\n");
    const HRESULT hr = m_pMode->StartPreview();
    MSG msg;
    while (PeekMessageW(&msg, GetSafeHwnd(), 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    if (SUCCEEDED(hr)) EnableSnapshotButton(TRUE);
  }
  // A preview that did not start leaves the logo where the picture would be.
  if (!m_bSnapshotEnabled && m_pPreviewWnd) m_pPreviewWnd->ShowLogo();

  if (CSkinRegion* pRegion = GetFrameRegion(m_pSkinLayout)) {
    if (HRGN hRegion = pRegion->CopyRegion()) SetWindowRgn(hRegion, TRUE);
  }
  UnlockWindowUpdate();
  return 0;
}

}  // namespace txmirror
