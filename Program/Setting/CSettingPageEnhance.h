// The settings sheet's camera-picture page: brightness and contrast sliders, the mirror image and
// the camera's own properties, over a live preview of the camera inside the page. Changes act at
// once; Cancel puts brightness, contrast and mirror back.
#pragma once

#include "Program/Component/CGBasePropertyPage.h"
#include "platform/base/base.h"

class CEnhanceSettingHandler;
class CGButton;
class CGSelectSlider;
class CGStatic;
class CIMEnhanceHandler;
class CStandAloneEnhanceHandler;
class CVideoEffect;
namespace txapp {
class CFxRecWrapper;
}

class CSettingPageEnhance : public CGBasePropertyPage {
 public:
  static constexpr UINT kTemplateId = 406;
  static constexpr UINT kPreviewId = 1432;
  static constexpr UINT_PTR kPreviewTimer = 11;

  CSettingPageEnhance(CUILayoutMgr* pLayout, IPageEventSink* pSink);
  ~CSettingPageEnhance() override;

  UINT GetTemplateID() override { return kTemplateId; }
  void ShowPage(int nCmdShow) override;

  void UseStandaloneHandler(txapp::CFxRecWrapper* pWrapper);
  void UseIMHandler(CVideoEffect* pVideoEffect);
  BOOL OnApply();
  void RestoreSettings();
  // Another camera chosen in the sheet runs now: the sliders read its properties.
  void OnCameraChanged();
  // The exported IM frame at the preview's size, 32 bits a pixel.
  void SetPreviewFrame(const BYTE* pPixels);
  void ResizePreview(BOOL bPageSize, BOOL bFrameSize);

  CEnhanceSettingHandler* GetCurrentHandler() const { return m_pCurrentHandler; }
  CGSelectSlider* GetBrightnessSlider() const { return m_pBrightnessSlider; }
  CGSelectSlider* GetContrastSlider() const { return m_pContrastSlider; }
  const RECT& GetPreviewRect() const { return m_rcPreview; }

 protected:
  BOOL OnInitDialog() override;
  afx_msg void OnCameraSetting();
  afx_msg void OnMirrorCheck();
  afx_msg void OnHScroll(UINT nCode, UINT nPos, CScrollBar* pScrollBar);
  afx_msg BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pData);
  afx_msg void OnDestroy();
  afx_msg void OnTimer(UINT_PTR nIDEvent);

 private:
  void __ApplyLayout(int nKind);
  void __SetUpSlider(CGSelectSlider* pSlider, CWnd* pLabel, int nMin, int nMax, BOOL bEnabled);
  void __UpdateSliders();
  // The current camera's ranges and values into the sliders, and its own pages into the button.
  void __ReadCamera();
  void __EnableCameraSettingButton();
  void __SetThumb(CGSelectSlider* pSlider, int nPosition);
  CGSelectSlider* __SliderOf(LONG nProperty) const;
  CWnd* __LabelOf(LONG nProperty) const;
  BOOL __ReadStoredMirror() const;

  CEnhanceSettingHandler* m_pCurrentHandler = nullptr;
  CStandAloneEnhanceHandler* m_pStandAloneHandler = nullptr;
  CIMEnhanceHandler* m_pIMHandler = nullptr;
  CWnd* m_pBrightnessLabel = nullptr;
  CWnd* m_pContrastLabel = nullptr;
  CGSelectSlider* m_pBrightnessSlider = nullptr;
  CGSelectSlider* m_pContrastSlider = nullptr;
  CGButton* m_pMirrorCheck = nullptr;
  CGStatic* m_pPreview = nullptr;
  RECT m_rcPreview = {};
  HBITMAP m_hPreviewBitmap = nullptr;
  BYTE* m_pPreviewBits = nullptr;
  UINT_PTR m_nPreviewTimer = 0;
  RECT m_rcBackground = {};

  DECLARE_MESSAGE_MAP()
};
