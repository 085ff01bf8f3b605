// The main window's model of the capture settings: the camera list and the current camera, the
// capture size and still mode, the capture folder, quality and burst settings, read through the
// settings accessors and the engine client. The frame and the stand-alone mode ask it; the
// sheet's pages and dialog window build on it.
#pragma once

#include <vector>

#include "platform/base/base.h"
#include "platform/mfc/wnd.h"

class CUILayoutMgr;
struct IKVFxRec;
namespace txapp {
class CFxRecWrapper;
}

class CSettingSheetDlg {
 public:
  // Sizes wider than this are taken through the camera's still pin.
  static constexpr UINT kStillWidthAbove = 640;
  static constexpr int kNoDeviceIndex = -2;

  CSettingSheetDlg(CUILayoutMgr* pLayoutHolder, CWnd* pOwner, int nStartPage);
  virtual ~CSettingSheetDlg();
  CSettingSheetDlg(const CSettingSheetDlg&) = delete;
  CSettingSheetDlg& operator=(const CSettingSheetDlg&) = delete;

  // Rebuilds the camera list from the engine client, for stand-alone mode.
  void RefreshDeviceList(txapp::CFxRecWrapper* pWrapper, BOOL bStopFirst, BOOL bSaveCurrent);

  DWORD GetCaptureQuality() const;
  // With check: empty, after a message, when the folder cannot be written to.
  CString GetCaptureFolder(BOOL bCheck) const;
  CString GetCurrentDeviceName() const;
  BOOL HasDevices() const { return !m_deviceNames.empty(); }
  BOOL HasCaptureDevice() const;
  BOOL IsLoadAfterLaunch() const;
  BOOL IsDeviceIndexValid() const { return m_nPendingDevice != kNoDeviceIndex; }
  int GetDeviceIndex() const { return m_nPendingDevice; }
  void ResetDeviceIndex() { m_nPendingDevice = kNoDeviceIndex; }
  BOOL GetStillModeFlag() const;
  BOOL IsFormatChangePending() const { return m_bFormatChanged; }
  void ClearFormatChangePending() { m_bFormatChanged = FALSE; }
  void ClearReloadFilesFlag() { m_bReloadFiles = FALSE; }
  // 320 x 240 without a camera.
  void GetCurrentSize(UINT* pnWidth, UINT* pnHeight) const;
  // Switches the camera to a video format of that size when both sides differ from the current
  // size and the camera offers it.
  void ChangeVideoSize(UINT nWidth, UINT nHeight);
  BOOL IsLargerThanQVGA() const;
  float GetPreviewScale() const;
  DWORD GetBurstCount() const;
  int GetBurstIntervalMs() const;
  BOOL GetCountDownEnable() const;

  // The dialog's pages and buttons do not exist yet: these only keep the state the sheet opens in.
  void EnableDeviceControls(BOOL bEnable) { m_nControlState = bEnable ? 2 : 0; }
  void EnableAllControls() { m_nControlState = 2; }
  void DisableAllControls() { m_nControlState = 1; }
  int GetControlState() const { return m_nControlState; }
  // The layout the sheet's own layout belongs to.
  CUILayoutMgr* GetLayoutHolder() const { return m_pLayoutHolder; }

 private:
  BOOL __FindVideoCap(UINT nWidth, UINT nHeight, int* pnIndex) const;
  // The saved microphone, else the first one; the preview graph takes its sound from it.
  static void __SelectMicrophone(IKVFxRec* pEngine);

  CUILayoutMgr* m_pLayoutHolder;
  CWnd* m_pOwner;
  txapp::CFxRecWrapper* m_pFxRecWrapper = nullptr;
  std::vector<CString> m_deviceNames;
  int m_nPendingDevice = kNoDeviceIndex;
  BOOL m_bFormatChanged = FALSE;
  BOOL m_bReloadFiles = FALSE;
  int m_nControlState = 2;
};
