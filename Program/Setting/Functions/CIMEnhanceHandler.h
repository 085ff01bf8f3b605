// The camera picture in IM mode: requests to the filter, which owns the camera.
#pragma once

#include "Program/Setting/Functions/CEnhanceSettingHandler.h"

class CVideoEffect;

// The effect can be replaced through SetVideoEffect without making a new handler, so the steps,
// saved positions and restore records in the base class carry over.
class CIMEnhanceHandler : public CEnhanceSettingHandler {
 public:
  explicit CIMEnhanceHandler(CVideoEffect* pVideoEffect) : m_pVideoEffect(pVideoEffect) {}

  void SetBrightness(int nPosition) override { __SetProperty(kBrightness, nPosition); }
  void SetContrast(int nPosition) override { __SetProperty(kContrast, nPosition); }
  void ShowCameraProperties(HWND hOwner) override;
  BOOL IsIMMode() const override { return TRUE; }
  void SetMirror(BOOL bMirror) override;

  CVideoEffect* GetVideoEffect() const { return m_pVideoEffect; }
  void SetVideoEffect(CVideoEffect* pVideoEffect) { m_pVideoEffect = pVideoEffect; }

 private:
  // Takes a slider position, not the camera's value; the step must be set first, or it counts as
  // 1.
  void __SetProperty(LONG nProperty, int nPosition);

  // Not deleted here, and may be null.
  CVideoEffect* m_pVideoEffect;
};
