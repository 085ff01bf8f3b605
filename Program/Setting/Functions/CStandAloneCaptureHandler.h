// The cameras and microphones of stand-alone mode, through the engine client; it owns the
// capture-size handler of the current camera.
#pragma once

#include "Program/Setting/Functions/CCaptureDeviceHandler.h"
#include "Program/Setting/Functions/VideoSizeHandler.h"

namespace txapp {
class CFxRecWrapper;
}

class CStandAloneCaptureHandler : public CCaptureDeviceHandler {
 public:
  explicit CStandAloneCaptureHandler(txapp::CFxRecWrapper* pFxRecWrapper);

  void ApplySavedDevice(BOOL bSaveCurrent) override;
  void RefreshDeviceList() override;
  int GetCurrentDeviceIndex() const override;
  BOOL IsIMMode() const override { return FALSE; }
  const CString& GetDisplayName(int nIndex) const override;

  // AudioDevice compared without regard to case; -1 when absent.
  int FindSavedAudioDevice() const;
  // The engine's microphone, -1 when none.
  int GetCurrentAudioDevice() const;

  const std::vector<CString>& GetAudioDeviceNames() const { return m_audioDeviceNames; }
  CVideoSizeHandler& GetSizeHandler() { return m_sizeHandler; }
  const CVideoSizeHandler& GetSizeHandler() const { return m_sizeHandler; }
  txapp::CFxRecWrapper* GetFxRecWrapper() const { return m_pFxRecWrapper; }
  BOOL IsAudioChanged() const { return m_bAudioChanged; }
  void SetAudioChanged(BOOL bChanged) { m_bAudioChanged = bChanged; }

 private:
  void __ApplySavedAudioDevice();

  std::vector<CString> m_audioDeviceNames;
  txapp::CFxRecWrapper* m_pFxRecWrapper;
  CVideoSizeHandler m_sizeHandler;
  BOOL m_bAudioChanged = FALSE;
  mutable CString m_strDisplayName;
};
