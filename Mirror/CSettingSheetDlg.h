// The mirror's settings sheet: the capture and enhance pages of the settings library under the
// mirror's policy. The main frame keeps it, never shown, as its model of the camera, the capture
// size and the photo folder.
#pragma once

#include "Program/Component/CGBasePropertySheet.h"
#include "Program/Setting/CSettingSheetModel.h"
#include "platform/base/base.h"

namespace txmirror {

class CSettingSheetDlg : public CGBasePropertySheet, public CSettingSheetModel {
 public:
  static constexpr UINT kTemplateId = 39;
  static constexpr int kAllDisabled = 1;
  static constexpr int kEnhanceDisabled = 0;
  static constexpr int kAllEnabled = 2;

  // Installs the mirror's settings policy.
  CSettingSheetDlg(CUILayoutMgr* pLayoutHolder, CWnd* pOwner, int nStartPage);
  ~CSettingSheetDlg() override;

  void EnableDeviceControls(BOOL bEnable);
  void EnableAllControls();
  void DisableAllControls();
  void OnPageEvent(void* pSender, int nEvent) override;

  int GetControlState() const { return m_nControlState; }

 private:
  void __EnableEnhance(BOOL bEnable);
  void __EnableWindows(BOOL bEnable);

  // Found in the sheet's window, which the mirror never makes.
  CWnd* m_pOKButton = nullptr;
  CWnd* m_pCaptureTab = nullptr;
  CWnd* m_pEnhanceTab = nullptr;
  int m_nControlState = kAllEnabled;
};

}  // namespace txmirror
