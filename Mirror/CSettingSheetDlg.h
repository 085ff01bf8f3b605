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

  // Installs the mirror's settings policy.
  CSettingSheetDlg(CUILayoutMgr* pLayoutHolder, CWnd* pOwner, int nStartPage);
  ~CSettingSheetDlg() override;

  // Without the sheet's window, which the mirror never makes, they set the control state only.
  void EnableAllControls();
  void DisableAllControls();
  void OnPageEvent(void* pSender, int nEvent) override;


 private:
  CWnd* GetEnhanceTabWindow() const override { return nullptr; }
  void __EnableWindows(BOOL bEnable);
};

}  // namespace txmirror
