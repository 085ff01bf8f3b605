// What a program's settings sheet answers about the camera, the capture size and the folder,
// through its capture and enhance pages' handlers: the model that the programs' sheets share,
// answered the same with or without the sheet's window.
#pragma once

#include "platform/base/base.h"

class CSettingPageCapture;
class CWnd;
class CSettingPageEnhance;
class CVideoSizeHandler;
namespace txapp {
class CFxRecWrapper;
}

class CSettingSheetModel {
 public:
  // Control states the sheet opens in.
  static constexpr int kAllDisabled = 1;
  static constexpr int kEnhanceDisabled = 0;
  static constexpr int kAllEnabled = 2;

  void RefreshDeviceList(txapp::CFxRecWrapper* pWrapper, BOOL bStopFirst, BOOL bSaveCurrent);
  // With check: empty, after a message, when the folder cannot take files.
  CString GetCaptureFolder(BOOL bCheck) const;
  CString GetCurrentDeviceName() const;
  BOOL HasDevices() const;
  BOOL HasCaptureDevice() const;
  BOOL IsDeviceIndexValid() const;
  int GetDeviceIndex() const;
  void ResetDeviceIndex();
  BOOL GetStillModeFlag() const;
  BOOL IsFormatChangePending() const;
  void ClearFormatChangePending();
  // 320 x 240 without a camera.
  void GetCurrentSize(UINT* pnWidth, UINT* pnHeight) const;
  void ChangeVideoSize(UINT nWidth, UINT nHeight);
  void EnumSizes();
  // The enhance page acts on the current camera.
  void EnableDeviceControls(BOOL bEnable);

  int GetControlState() const { return m_nControlState; }
  CSettingPageCapture* GetCapturePage() const { return m_pCapturePage; }
  CSettingPageEnhance* GetEnhancePage() const { return m_pEnhancePage; }

 protected:
  // The sheet makes, adds and deletes the pages.
  CSettingSheetModel() = default;
  virtual ~CSettingSheetModel() = default;
  CVideoSizeHandler* GetSizeHandler() const;
  // The page's events of a chosen camera that differs from the saved one, or equals it again.
  void OnCapturePageEvent(int nEvent);
  void EnableEnhance(BOOL bEnable);
  // The sheet's enhance tab while the sheet's window exists.
  virtual CWnd* GetEnhanceTabWindow() const = 0;

  CSettingPageCapture* m_pCapturePage = nullptr;
  CSettingPageEnhance* m_pEnhancePage = nullptr;
  int m_nControlState = kAllEnabled;
};
