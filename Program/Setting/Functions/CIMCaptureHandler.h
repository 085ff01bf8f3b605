// The cameras of IM mode: the filter inside the messenger owns them; the list comes from the
// channel's information and a switch is a request to the filter.
#pragma once

#include "Program/Setting/Functions/CCaptureDeviceHandler.h"

class CVideoEffect;

class CIMCaptureHandler : public CCaptureDeviceHandler {
 public:
  explicit CIMCaptureHandler(CVideoEffect* pVideoEffect);

  void ApplySavedDevice(BOOL bSaveCurrent) override;
  void RefreshDeviceList() override;
  int GetCurrentDeviceIndex() const override;
  BOOL IsIMMode() const override { return TRUE; }
  const CString& GetDisplayName(int nIndex) const override;
  // The filter's camera: until it has taken the saved one, or when it cannot, it runs another.
  int FindShownDevice() const override;

  // Request 9 to the filter; the channel's current device follows at once.
  void RequestDevice(int nIndex);
  CVideoEffect* GetVideoEffect() const { return m_pVideoEffect; }
  void SetVideoEffect(CVideoEffect* pVideoEffect) { m_pVideoEffect = pVideoEffect; }

 private:
  CVideoEffect* m_pVideoEffect;
  mutable CString m_strDisplayName;
};
