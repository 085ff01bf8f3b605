// The mirror's one mode: it starts and stops the camera picture, takes photos and asks whether to
// use a camera that was plugged in.
#pragma once

#include "Program/CModeBase.h"
#include "platform/base/base.h"

class CSettingSheetModel;
namespace txapp {
class CFxRecWrapper;
}

namespace txmirror {

class CStandAloneMode : public CModeBase {
 public:
  // The frame gets the timers, cursors, questions and posted messages; the sheet, when there is
  // one, tells whether the preview keeps the camera's still pin.
  CStandAloneMode(CWnd* pFrame, txapp::CFxRecWrapper* pWrapper, CUILayoutMgr* pLayout,
                  const CSettingSheetModel* pSettings = nullptr);
  ~CStandAloneMode() override;

  // The one instance of the program, or null.
  static CStandAloneMode* GetInstance() { return s_pInstance; }

  HRESULT StartPreview();
  HRESULT StopPreview();
  // S_OK when the next frame is being saved as a JPEG at the path.
  HRESULT Snapshot(const WCHAR* szPath);
  HRESULT OnDeviceChange(const WCHAR* szName);
  // Stops the picture and leaves no camera selected, after the camera list changed.
  HRESULT RefreshDevices();
  // A camera arrived: S_OK when the user took it (the preview restarts), E_FAIL otherwise.
  HRESULT AskSwitchDevice(WPARAM wParam, int nIndex);
  // Message 742 when the engine sees no camera.
  HRESULT CheckEngine();

 private:
  void __StopEngine();
  HWND __Owner() const { return m_pFrame ? m_pFrame->GetSafeHwnd() : nullptr; }

  static CStandAloneMode* s_pInstance;

  CWnd* m_pFrame;
  txapp::CFxRecWrapper* m_pFxRecWrapper;
  const CSettingSheetModel* m_pSettings;
};

}  // namespace txmirror
