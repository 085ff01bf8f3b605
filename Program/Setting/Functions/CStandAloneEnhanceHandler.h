// The camera picture in stand-alone mode, set on the camera through the engine.
#pragma once

#include "Program/Setting/Functions/CEnhanceSettingHandler.h"

namespace txapp {
class CFxRecWrapper;
}

// Both sliders go through __SetProperty and differ only in the property id. The wrapper pointer is
// never deleted here.
class CStandAloneEnhanceHandler : public CEnhanceSettingHandler {
 public:
  explicit CStandAloneEnhanceHandler(txapp::CFxRecWrapper* pFxRecWrapper) : m_pFxRecWrapper(pFxRecWrapper) {}

  void SetBrightness(int nPosition) override { __SetProperty(kBrightness, nPosition); }
  void SetContrast(int nPosition) override { __SetProperty(kContrast, nPosition); }
  void ShowCameraProperties(HWND hOwner) override;
  BOOL IsIMMode() const override { return FALSE; }
  void SetMirror(BOOL bMirror) override;

  txapp::CFxRecWrapper* GetFxRecWrapper() const { return m_pFxRecWrapper; }
  // The pointer may be set to null at any time, since each method in this class that uses it tests
  // it first.
  void SetFxRecWrapper(txapp::CFxRecWrapper* pFxRecWrapper) { m_pFxRecWrapper = pFxRecWrapper; }

 private:
  void __SetProperty(LONG nProperty, int nPosition);

  txapp::CFxRecWrapper* m_pFxRecWrapper;
};
