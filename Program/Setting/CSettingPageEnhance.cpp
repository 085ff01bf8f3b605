/*
 * Shows brightness, contrast, mirroring and a live preview for the camera, working through
 * whichever of two handlers was chosen last. With the standalone handler the page asks the
 * recording engine directly and has it draw into the preview window; in IM mode it sends requests
 * to the video effect, whose answers arrive later as WM_COPYDATA, and frames are copied into a
 * bitmap. Changes reach the camera at once, so OnApply forgets the restore records while
 * RestoreSettings plays them back. A handler has to be chosen before the dialog is created,
 * because OnInitDialog builds the sliders and the preview for that mode.
 */
#include "Program/Setting/CSettingPageEnhance.h"

#include "Interfaces/IKVFxRec.h"
#include "Program/CFxRecWrapper.h"
#include "Program/CVideoEffect.h"
#include "Program/Common/RegSetting.h"
#include "Program/Definition/BrandFont.h"
#include "Program/Definition/Definition.h"
#include "Program/Resource.h"
#include "Program/Setting/Functions/CIMEnhanceHandler.h"
#include "Program/Setting/Functions/CStandAloneEnhanceHandler.h"
#include "Program/Setting/Functions/SettingsPolicy.h"
#include "Program/Setting/SettingPageLayout.h"
#include "Program/WebCameraRequest.h"
#include "outside/CtrlFactory/CGButton.h"
#include "outside/CtrlFactory/CGSelectSlider.h"
#include "outside/CtrlFactory/CGStatic.h"

namespace {

// COLORREF holds its bytes as 0x00BBGGRR, so this grey is red 0x74, green 0x78, blue 0x81, not the
// other way round.
constexpr COLORREF kLabelGrey = 0x817874;
constexpr COLORREF kLabelWhite = 0xFFFFFF;
constexpr ULONG_PTR COPYDATA_PROPERTY_RANGE = 2;
constexpr ULONG_PTR COPYDATA_PROPERTY_VALUE = 3;
constexpr LONG kFlagAuto = 1;

// The filter's answers.
struct PropertyRange {
  // Copied byte for byte out of a WM_COPYDATA record, so the order and width of the fields are the
  // message format: eight INTs, 32 bytes. Adding or moving a field here breaks the exchange with
  // the sender.
  INT nResult, nProperty, nMin, nMax, nStep, nDefault, nFlags, nValue;
};
struct PropertyValue {
  // The shorter answer, three INTs or 12 bytes, with the same first two fields as PropertyRange.
  INT nResult, nProperty, nValue;
};

// A null label, or a control that is not a CGStatic, fails the cast and is left as it is.
void SetLabelColour(CWnd* pLabel, COLORREF colour) {
  if (auto* pStatic = dynamic_cast<CGStatic*>(pLabel)) {
    pStatic->SetTextColor(colour);
    pStatic->Invalidate();
  }
}

}  // namespace

BEGIN_MESSAGE_MAP(CSettingPageEnhance, CGBasePropertyPage)
ON_BN_CLICKED(IDC_BUTTON_CAMERA_SETTING, OnCameraSetting)
ON_BN_CLICKED(IDC_CHECKBOX_SETTING_MIRROR_IMAGE, OnMirrorCheck)
ON_WM_HSCROLL()
ON_WM_COPYDATA()
ON_WM_DESTROY()
ON_WM_TIMER()
END_MESSAGE_MAP()

CSettingPageEnhance::CSettingPageEnhance(CUILayoutMgr* pLayout, IPageEventSink* pSink)
    : CGBasePropertyPage(kTemplateId, pLayout, u"skin_SettingPageEnhance.xml", pSink, nullptr) {}

// The window goes first, while the handlers still exist, because OnDestroy asks the current
// handler for its mode and reaches the video effect through the IM handler. Doing it here rather
// than in the base destructor also means this class's message handlers still run. Both handlers
// are owned by the page; m_pCurrentHandler only points at one of them and is not deleted.
CSettingPageEnhance::~CSettingPageEnhance() {
  if (m_hWnd) DestroyWindow();
  delete m_pStandAloneHandler;
  delete m_pIMHandler;
}

BOOL CSettingPageEnhance::__ReadStoredMirror() const {
  // Starts as TRUE, the same default that is passed to the call, so mirroring is on unless the
  // setting says otherwise.
  BOOL bMirror = TRUE;
  GetRegSettingBool(&bMirror, u"IsMirrorImage", TRUE);
  return bMirror;
}

// The handler is created on first use and kept; later calls only give it the new wrapper. The IM
// handler, if there is one, stays alive beside it, so switching back and forth loses neither. The
// stored mirror choice is applied here only when the settings policy asks for it, whereas
// UseIMHandler applies it each time.
void CSettingPageEnhance::UseStandaloneHandler(txapp::CFxRecWrapper* pWrapper) {
  if (!m_pStandAloneHandler) m_pStandAloneHandler = new CStandAloneEnhanceHandler(pWrapper);
  m_pStandAloneHandler->SetFxRecWrapper(pWrapper);
  m_pCurrentHandler = m_pStandAloneHandler;
  if (GetSettingsPolicy().bMirrorImageStep) m_pCurrentHandler->SetMirror(__ReadStoredMirror());
}

void CSettingPageEnhance::UseIMHandler(CVideoEffect* pVideoEffect) {
  if (!m_pIMHandler) m_pIMHandler = new CIMEnhanceHandler(pVideoEffect);
  m_pIMHandler->SetVideoEffect(pVideoEffect);
  m_pCurrentHandler = m_pIMHandler;
  m_pCurrentHandler->SetMirror(__ReadStoredMirror());
}

// The camera already runs with the new values, so applying means dropping the restore records: a
// later RestoreSettings then finds no brightness or contrast to put back. The mirror choice is
// stored only while the page has its window, as the check box is the one place that holds an
// unsaved choice.
BOOL CSettingPageEnhance::OnApply() {
  if (m_pCurrentHandler) m_pCurrentHandler->DropRestorePositions();
  if (GetSafeHwnd() && m_pMirrorCheck) SetRegSettingBool(m_pMirrorCheck->GetCheck() == BST_CHECKED, u"IsMirrorImage");
  return TRUE;
}

void CSettingPageEnhance::RestoreSettings() {
  if (!m_pCurrentHandler) return;
  for (LONG nProperty : {CEnhanceSettingHandler::kBrightness, CEnhanceSettingHandler::kContrast}) {
    if (!m_pCurrentHandler->HasRestorePosition(nProperty)) continue;
    const int nPosition = m_pCurrentHandler->GetRestorePosition(nProperty);
    m_pCurrentHandler->SetSavedPosition(nProperty, nPosition);
    // A kept position of -1 is written back as the saved position but is not sent to the camera.
    if (nPosition == -1) continue;
    if (nProperty == CEnhanceSettingHandler::kBrightness) {
      m_pCurrentHandler->SetBrightness(nPosition);
    } else {
      m_pCurrentHandler->SetContrast(nPosition);
    }
  }
  // Dropped only after the loop has read them, so a second call does not set the camera again.
  m_pCurrentHandler->DropRestorePositions();
  // OnMirrorCheck changes the picture without storing anything, so applying the stored value again
  // undoes an unsaved click.
  if (GetSettingsPolicy().bMirrorImageStep) m_pCurrentHandler->SetMirror(__ReadStoredMirror());
}

// The caller must supply exactly as many pixels as the preview rectangle holds, four bytes each
// and without row padding: a 320 by 240 preview reads 320 * 240 * 4 = 307200 bytes. The target
// bits exist only when the dialog was created in IM mode; otherwise the call does nothing.
void CSettingPageEnhance::SetPreviewFrame(const BYTE* pPixels) {
  if (!pPixels || !m_pPreviewBits || !m_pPreview) return;
  const size_t nBytes = static_cast<size_t>(m_rcPreview.right - m_rcPreview.left) *
                        static_cast<size_t>(m_rcPreview.bottom - m_rcPreview.top) * 4;
  memcpy(m_pPreviewBits, pPixels, nBytes);
  m_pPreview->Invalidate();
  m_pPreview->UpdateWindow();
}

// Works only while the standalone handler is the current one, since the engine draws that preview
// itself. bFrameSize wins over bPageSize when there is a layout manager to ask; with neither flag
// the size stays 0 by 0, which is how ShowPage and OnCameraChanged take the picture away from a
// hidden page.
void CSettingPageEnhance::ResizePreview(BOOL bPageSize, BOOL bFrameSize) {
  if (!m_pPreview || !m_pPreview->GetSafeHwnd() || m_pCurrentHandler != m_pStandAloneHandler || !m_pStandAloneHandler) {
    return;
  }
  txapp::CFxRecWrapper* pWrapper = m_pStandAloneHandler->GetFxRecWrapper();
  if (!pWrapper) return;
  int nWidth = 0;
  int nHeight = 0;
  if (bFrameSize && m_pUILayoutMgr) {
    const CRect rc = m_pUILayoutMgr->GetRectTag(IsHighResolutionScreen() ? u"IDR_PREVIEW_WND_ON_MAINFRAME_L"
                                                                        : u"IDR_PREVIEW_WND_ON_MAINFRAME_S");
    nWidth = rc.Width();
    nHeight = rc.Height();
  } else if (bPageSize) {
    nWidth = m_rcPreview.right - m_rcPreview.left;
    nHeight = m_rcPreview.bottom - m_rcPreview.top;
  }
  pWrapper->SetPreviewWindowRect(0, 0, nWidth, nHeight);
  if (pWrapper->GetEngine()) pWrapper->GetEngine()->UpdateVideoWindow();
  m_pPreview->Invalidate();
  m_pPreview->UpdateWindow();
}

void CSettingPageEnhance::ShowPage(int nCmdShow) {
  ResizePreview(nCmdShow != SW_HIDE, FALSE);
  if (nCmdShow != SW_HIDE) __EnableCameraSettingButton();
  ShowWindow(nCmdShow);
}

// Off when the camera has no settings of its own to show. In IM mode the camera is the video
// chat's, which cannot be asked before the request: the button stays on.
void CSettingPageEnhance::__EnableCameraSettingButton() {
  CWnd* pButton = GetDlgItem(IDC_BUTTON_CAMERA_SETTING);
  if (!pButton || !m_pCurrentHandler) return;
  // In standalone mode the property call is made with no window and FALSE, and only its result
  // counts: success enables the button, while a missing wrapper or property interface leaves it
  // disabled.
  BOOL bPages = m_pCurrentHandler->IsIMMode();
  if (!bPages && m_pStandAloneHandler) {
    txapp::CFxRecWrapper* pWrapper = m_pStandAloneHandler->GetFxRecWrapper();
    IKVFxRecWebCameraProperty* pProperty = pWrapper ? pWrapper->GetWebCameraProperty() : nullptr;
    bPages = pProperty && SUCCEEDED(pProperty->DoVideoDeviceProperty(nullptr, FALSE));
  }
  pButton->EnableWindow(bPages);
}

// Anything but contrast yields the brightness slider, so callers must filter the property first,
// as OnCopyData does. The result is null before __ApplyLayout has run and after OnDestroy;
// __SetUpSlider and __SetThumb accept that.
CGSelectSlider* CSettingPageEnhance::__SliderOf(LONG nProperty) const {
  return nProperty == CEnhanceSettingHandler::kContrast ? m_pContrastSlider : m_pBrightnessSlider;
}

CWnd* CSettingPageEnhance::__LabelOf(LONG nProperty) const {
  return nProperty == CEnhanceSettingHandler::kContrast ? m_pContrastLabel : m_pBrightnessLabel;
}

void CSettingPageEnhance::__SetUpSlider(CGSelectSlider* pSlider, CWnd* pLabel, int nMin, int nMax, BOOL bEnabled) {
  if (!pSlider) return;
  pSlider->EnableWindow(bEnabled);
  SetLabelColour(pLabel, bEnabled ? kLabelWhite : kLabelGrey);
  // A disabled slider keeps the range and thumb it had; OnCopyData relies on this when it greys a
  // slider it has just filled.
  if (!bEnabled) return;
  pSlider->SetRange(nMin, nMax, FALSE);
  pSlider->EnableIndexThumb(TRUE);
  pSlider->EnableMagnifyThumb(FALSE);
  pSlider->DrawMarkInOutLine(FALSE);
  pSlider->EnableMarkInOutThumb(FALSE);
  pSlider->EnableMove(FALSE);
  pSlider->SetSelNum(1);
  // The single selection starts empty at the minimum. __SetThumb and OnHScroll then move its end
  // along with the thumb, so the bar is marked from the minimum up to the current position.
  pSlider->SetSelPos(0, nMin, nMin);
}

void CSettingPageEnhance::__SetThumb(CGSelectSlider* pSlider, int nPosition) {
  if (!pSlider) return;
  pSlider->SetIndexThumbPos(nPosition);
  pSlider->SetSelRPos(0, nPosition);
  pSlider->Invalidate();
}

// In IM mode this only sends the questions, together with the page's window as the place to
// answer; the thumbs move later, in OnCopyData. In standalone mode the engine answers at once, and
// a property it cannot read puts its thumb at 0.
void CSettingPageEnhance::__UpdateSliders() {
  if (!m_pCurrentHandler) return;
  if (m_pCurrentHandler->IsIMMode()) {
    HWND hPage = GetSafeHwnd();
    if (m_pIMHandler && m_pIMHandler->GetVideoEffect()) {
      m_pIMHandler->GetVideoEffect()->Request(VER_GET_BRIGHTNESS, &hPage);
      m_pIMHandler->GetVideoEffect()->Request(VER_GET_CONTRAST, &hPage);
    }
    return;
  }
  txapp::CFxRecWrapper* pWrapper = m_pStandAloneHandler ? m_pStandAloneHandler->GetFxRecWrapper() : nullptr;
  IKVFxRec* pEngine = pWrapper ? pWrapper->GetEngine() : nullptr;
  for (LONG nProperty : {CEnhanceSettingHandler::kBrightness, CEnhanceSettingHandler::kContrast}) {
    LONG lValue = 0;
    LONG lFlags = 0;
    int nPosition = 0;
    if (pEngine && SUCCEEDED(pEngine->GetVideoProcAmp(nProperty, &lValue, &lFlags))) {
      nPosition = m_pCurrentHandler->ToPosition(nProperty, lValue);
    }
    __SetThumb(__SliderOf(nProperty), nPosition);
  }
}

// The template carries a small and a large slider for each property. Only kind 1 picks the large
// pair; the other pair is hidden and the member pointers name the chosen one, so the rest of the
// page need not know the size. This also sets m_rcPreview, which OnInitDialog needs before it
// creates the preview.
void CSettingPageEnhance::__ApplyLayout(int nKind) {
  const BOOL bLarge = nKind == 1;
  auto* pSmallBrightness = dynamic_cast<CGSelectSlider*>(GetDlgItem(IDC_SLIDER_BRIGHTNESS));
  auto* pLargeBrightness = dynamic_cast<CGSelectSlider*>(GetDlgItem(IDC_SLIDER_BRIGHTNESS_LARGE));
  auto* pSmallContrast = dynamic_cast<CGSelectSlider*>(GetDlgItem(IDC_SLIDER_CONTRAST));
  auto* pLargeContrast = dynamic_cast<CGSelectSlider*>(GetDlgItem(IDC_SLIDER_CONTRAST_LARGE));
  m_pBrightnessSlider = bLarge ? pLargeBrightness : pSmallBrightness;
  m_pContrastSlider = bLarge ? pLargeContrast : pSmallContrast;
  if (CWnd* pOther = bLarge ? pSmallBrightness : pLargeBrightness) pOther->ShowWindow(SW_HIDE);
  if (CWnd* pOther = bLarge ? pSmallContrast : pLargeContrast) pOther->ShowWindow(SW_HIDE);
  if (m_pUILayoutMgr) m_rcPreview = m_pUILayoutMgr->GetRectTag(bLarge ? u"IDR_PREVIEW_WINDOW_LARGE" : u"IDR_PREVIEW_WINDOW_SMALL");
  FitControlImage(this, IDC_CHECKBOX_SETTING_MIRROR_IMAGE, u"IDP_COMMON_CHECKBOX_SMALL",
                  u"IDR_CHECKBOX_MIRROR_IMAGE_SMALL", nKind);
  FitControlImage(this, IDC_BUTTON_CAMERA_SETTING, u"IDP_BTN_CAMERA_SETTING_SMALL",
                  u"IDR_BTN_CAMERA_SETTING_SMALL", nKind);
  ApplyPageLayout(this, nKind, &m_rcBackground);
}

BOOL CSettingPageEnhance::OnInitDialog() {
  CGBasePropertyPage::OnInitDialog();
  SetStaticTexts(this, {IDS_SETTING_STATIC_CAMERA, IDS_SETTING_STATIC_BRIGHTNESS, IDS_SETTING_STATIC_CONTRAST,
                       IDS_SETTING_MIRROR_IMAGE});
  SetControlFonts(this, GetBrandFont2(),
                  {IDS_SETTING_STATIC_CAMERA, IDS_SETTING_STATIC_BRIGHTNESS, IDS_SETTING_STATIC_CONTRAST,
                   IDS_SETTING_MIRROR_IMAGE});
  SetControlFonts(this, GetBrandFont1(), {IDC_BUTTON_CAMERA_SETTING});
  m_pBrightnessLabel = GetDlgItem(IDS_SETTING_STATIC_BRIGHTNESS);
  m_pContrastLabel = GetDlgItem(IDS_SETTING_STATIC_CONTRAST);
  m_pMirrorCheck = dynamic_cast<CGButton*>(GetDlgItem(IDC_CHECKBOX_SETTING_MIRROR_IMAGE));
  if (auto* pButton = dynamic_cast<CGButton*>(GetDlgItem(IDC_BUTTON_CAMERA_SETTING))) pButton->SetTooltip(u"");
  if (m_pMirrorCheck) m_pMirrorCheck->SetCheck(__ReadStoredMirror() ? BST_CHECKED : BST_UNCHECKED);

  // Holds back drawing while controls are moved and swapped, so the page does not flicker through
  // the intermediate layout.
  LockWindowUpdate();
  __ApplyLayout(IsHighResolutionScreen() ? 1 : 0);
  UnlockWindowUpdate();

  const BOOL bIM = m_pCurrentHandler && m_pCurrentHandler->IsIMMode();
  // Has to follow __ApplyLayout, which sets the slider pointers; before it they are null and the
  // ranges would go nowhere.
  __ReadCamera();

  if (!m_pPreview) {
    const int nWidth = m_rcPreview.right - m_rcPreview.left;
    const int nHeight = m_rcPreview.bottom - m_rcPreview.top;
    m_pPreview = new CGStatic;
    if (bIM) {
      BITMAPINFO info = {};
      info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      info.bmiHeader.biWidth = nWidth;
      // A negative height makes the bitmap top-down, its first row at the top, so SetPreviewFrame
      // can copy a frame in one block without turning it over.
      info.bmiHeader.biHeight = -nHeight;
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 32;
      info.bmiHeader.biCompression = BI_RGB;
      void* pBits = nullptr;
      // If this fails the bits pointer stays null and SetPreviewFrame ignores frames.
      m_hPreviewBitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pBits, nullptr, 0);
      m_pPreviewBits = static_cast<BYTE*>(pBits);
      m_pPreview->MyCreate(u"", WS_CHILD | WS_VISIBLE, m_rcPreview, this, kPreviewId, m_hPreviewBitmap);
      if (m_pIMHandler && m_pIMHandler->GetVideoEffect()) {
        CVideoEffect* pEffect = m_pIMHandler->GetVideoEffect();
        // The effect is asked for frames of exactly the preview's size, which is the size
        // SetPreviewFrame copies, and it is told so before output is switched on.
        const WCSIntPair size = {nWidth, nHeight};
        pEffect->Request(VER_SET_OUTPUT_FRAME_SIZE, &size);
        const BYTE bStart = 1;
        pEffect->Request(VER_ENABLE_OUTPUT_FRAME, &bStart);
      }
      // Every 100 ms, about ten times a second, OnTimer has the effect forward its output frame.
      if (!m_nPreviewTimer) m_nPreviewTimer = SetTimer(kPreviewTimer, 100, nullptr);
    } else {
      m_pPreview->MyCreate(u"", WS_CHILD | WS_VISIBLE, m_rcPreview, this, kPreviewId);
      txapp::CFxRecWrapper* pWrapper = m_pStandAloneHandler ? m_pStandAloneHandler->GetFxRecWrapper() : nullptr;
      if (pWrapper && pWrapper->GetEngine()) {
        // The engine draws straight into this window, so the window must be created before its
        // handle is passed on.
        pWrapper->GetEngine()->SetVideoWindow(m_pPreview->GetSafeHwnd());
        pWrapper->SetPreviewWindowRect(0, 0, nWidth, nHeight);
        pWrapper->GetEngine()->UpdateVideoWindow();
      }
    }
  }
  return TRUE;
}

// Sets the slider ranges from the engine, then the thumbs. In IM mode the range part is skipped,
// because ranges come in as COPYDATA_PROPERTY_RANGE records instead.
void CSettingPageEnhance::__ReadCamera() {
  if (!m_pCurrentHandler || !m_pCurrentHandler->IsIMMode()) {
    txapp::CFxRecWrapper* pWrapper = m_pStandAloneHandler ? m_pStandAloneHandler->GetFxRecWrapper() : nullptr;
    IKVFxRec* pEngine = pWrapper ? pWrapper->GetEngine() : nullptr;
    for (LONG nProperty : {CEnhanceSettingHandler::kBrightness, CEnhanceSettingHandler::kContrast}) {
      LONG lMin = 0, lMax = 0, lStep = 0, lDefault = 0, lFlags = 0;
      const BOOL bRange = pEngine && m_pCurrentHandler &&
                          SUCCEEDED(pEngine->GetVideoProcAmpRange(nProperty, &lMin, &lMax, &lStep, &lDefault, &lFlags));
      // The step goes to the handler before any value is converted, the same order as in
      // OnCopyData. Without a range the slider is disabled and its label turns grey.
      if (bRange) m_pCurrentHandler->SetStep(nProperty, lStep);
      const int nMin = bRange ? m_pCurrentHandler->ToPosition(nProperty, lMin) : 0;
      const int nMax = bRange ? m_pCurrentHandler->ToPosition(nProperty, lMax) : 0;
      __SetUpSlider(__SliderOf(nProperty), __LabelOf(nProperty), nMin, nMax, bRange);
    }
  }
  __UpdateSliders();
  __EnableCameraSettingButton();
}

void CSettingPageEnhance::OnCameraChanged() {
  // The restore records held the values of the camera the sheet left, which put them back.
  if (m_pCurrentHandler) m_pCurrentHandler->DropRestorePositions();
  // Reading the camera fills controls, so it waits for a window; a page not yet created does it in
  // OnInitDialog.
  if (GetSafeHwnd()) __ReadCamera();
  ResizePreview(GetSafeHwnd() && IsWindowVisible(), FALSE);
}

void CSettingPageEnhance::OnCameraSetting() {
  if (!m_pCurrentHandler) return;
  m_pCurrentHandler->ShowCameraProperties(GetSafeHwnd());
  // The camera's own dialog may have changed brightness or contrast, so the thumbs are read
  // afresh.
  __UpdateSliders();
}

// Takes effect at once but is not stored; OnApply saves it and RestoreSettings goes back to the
// stored choice.
void CSettingPageEnhance::OnMirrorCheck() {
  if (m_pCurrentHandler && m_pMirrorCheck) m_pCurrentHandler->SetMirror(m_pMirrorCheck->GetCheck() == BST_CHECKED);
}

void CSettingPageEnhance::OnHScroll(UINT nCode, UINT, CScrollBar* pScrollBar) {
  // The sender is a custom slider, not a real CScrollBar. The pointer is treated as a plain CWnd
  // so that the dynamic_cast can check what it is; a null or other control gives null and goes to
  // the default handling.
  auto* pSlider = dynamic_cast<CGSelectSlider*>(reinterpret_cast<CWnd*>(pScrollBar));
  if (pSlider && m_pCurrentHandler) {
    const int nId = pSlider->GetDlgCtrlID();
    const BOOL bBrightness = nId == IDC_SLIDER_BRIGHTNESS || nId == IDC_SLIDER_BRIGHTNESS_LARGE;
    const BOOL bContrast = nId == IDC_SLIDER_CONTRAST || nId == IDC_SLIDER_CONTRAST_LARGE;
    if (bBrightness || bContrast) {
      const int nPosition = pSlider->GetIndexThumbPos();
      pSlider->SetSelRPos(0, nPosition);
      // While the thumb is dragged only the marked part of the bar follows; the camera is set
      // once, when the scroll ends.
      if (nCode == SB_ENDSCROLL) {
        if (bBrightness) {
          m_pCurrentHandler->SetBrightness(nPosition);
        } else {
          m_pCurrentHandler->SetContrast(nPosition);
        }
      }
    }
  }
  Default();
}

BOOL CSettingPageEnhance::OnCopyData(CWnd*, COPYDATASTRUCT* pData) {
  // The filter's answers in IM mode; a record of another size or property is not ours.
  if (pData && pData->lpData && m_pCurrentHandler) {
    // Records shorter than the struct are refused and extra bytes are ignored. The data is copied
    // to a local, so the sender's buffer need not be aligned for the struct.
    if (pData->dwData == COPYDATA_PROPERTY_RANGE && pData->cbData >= sizeof(PropertyRange)) {
      PropertyRange range;
      memcpy(&range, pData->lpData, sizeof range);
      if (range.nProperty == CEnhanceSettingHandler::kBrightness || range.nProperty == CEnhanceSettingHandler::kContrast) {
        const LONG nProperty = range.nProperty;
        m_pCurrentHandler->SetStep(nProperty, range.nStep);
        const int nPosition = m_pCurrentHandler->ToPosition(nProperty, range.nValue);
        // A property the camera controls by itself counts as unusable even when the query
        // succeeded: nResult 0 with nFlags 1 still ends in a grey slider.
        const BOOL bUsable = range.nResult >= 0 && range.nFlags != kFlagAuto;
        // Set up as enabled first, because __SetUpSlider skips the range for a disabled slider.
        // The range and thumb are thus in place before an unusable property is greyed below.
        __SetUpSlider(__SliderOf(nProperty), __LabelOf(nProperty), m_pCurrentHandler->ToPosition(nProperty, range.nMin),
                      m_pCurrentHandler->ToPosition(nProperty, range.nMax), TRUE);
        __SetThumb(__SliderOf(nProperty), nPosition);
        m_pCurrentHandler->SetSavedPosition(nProperty, nPosition);
        // A range answer also records the position that RestoreSettings can return to, after the
        // saved position has been set from the same answer.
        m_pCurrentHandler->KeepRestorePosition(nProperty);
        if (!bUsable) __SetUpSlider(__SliderOf(nProperty), __LabelOf(nProperty), 0, 0, FALSE);
      }
    } else if (pData->dwData == COPYDATA_PROPERTY_VALUE && pData->cbData >= sizeof(PropertyValue)) {
      PropertyValue value;
      memcpy(&value, pData->lpData, sizeof value);
      if (value.nProperty == CEnhanceSettingHandler::kBrightness || value.nProperty == CEnhanceSettingHandler::kContrast) {
        // A plain value answer moves only the thumb and leaves the saved and restore positions
        // alone, so refreshing the sliders does not change what cancelling goes back to.
        __SetThumb(__SliderOf(value.nProperty), m_pCurrentHandler->ToPosition(value.nProperty, value.nValue));
      }
    }
  }
  return static_cast<BOOL>(Default());
}

void CSettingPageEnhance::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kPreviewTimer && m_pIMHandler && m_pIMHandler->GetVideoEffect()) {
    m_pIMHandler->GetVideoEffect()->ForwardOutputFrame();
  }
}

void CSettingPageEnhance::OnDestroy() {
  CGBasePropertyPage::OnDestroy();
  if (m_pPreview) {
    // The preview window goes before the bitmap it shows is deleted below.
    if (m_pPreview->GetSafeHwnd()) m_pPreview->DestroyWindow();
    delete m_pPreview;
    m_pPreview = nullptr;
  }
  if (m_pCurrentHandler && m_pCurrentHandler->IsIMMode()) {
    if (m_hPreviewBitmap) DeleteObject(m_hPreviewBitmap);
    m_hPreviewBitmap = nullptr;
    m_pPreviewBits = nullptr;
    if (m_pIMHandler && m_pIMHandler->GetVideoEffect()) {
      // Switches off the output that OnInitDialog enabled, so the effect does not go on producing
      // frames for a page that is gone.
      const BYTE bStop = 0;
      m_pIMHandler->GetVideoEffect()->Request(VER_ENABLE_OUTPUT_FRAME, &bStop);
    }
    if (m_nPreviewTimer) KillTimer(kPreviewTimer);
    m_nPreviewTimer = 0;
  }
  // A bitmap made in IM mode goes even when the handler changed since.
  if (m_hPreviewBitmap) DeleteObject(m_hPreviewBitmap);
  m_hPreviewBitmap = nullptr;
  m_pPreviewBits = nullptr;
  // The controls die with the dialog, so their pointers are cleared; the handlers stay, and
  // methods called without a window test for null. OnInitDialog finds the controls again if the
  // page is created once more.
  m_pBrightnessLabel = m_pContrastLabel = nullptr;
  m_pBrightnessSlider = m_pContrastSlider = nullptr;
  m_pMirrorCheck = nullptr;
}
