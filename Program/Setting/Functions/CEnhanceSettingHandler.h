// The enhance page's model of the camera picture in one mode: brightness and contrast (the
// camera's video amplifier properties 0 and 1, as slider positions of the property's step), the
// mirror image and the camera's own property sheet; it keeps the positions Cancel goes back to.
#pragma once

#include <memory>

#include "platform/base/base.h"

class CEnhanceSettingHandler {
 public:
  static constexpr LONG kBrightness = 0;
  static constexpr LONG kContrast = 1;
  static constexpr LONG kManual = 2;

  CEnhanceSettingHandler() = default;
  virtual ~CEnhanceSettingHandler() = default;
  CEnhanceSettingHandler(const CEnhanceSettingHandler&) = delete;
  CEnhanceSettingHandler& operator=(const CEnhanceSettingHandler&) = delete;

  virtual void SetBrightness(int nPosition) = 0;
  virtual void SetContrast(int nPosition) = 0;
  virtual void ShowCameraProperties(HWND hOwner) = 0;
  virtual BOOL IsIMMode() const = 0;
  virtual void SetMirror(BOOL bMirror) = 0;

  // The property's value as a slider position; a step not known yet counts as 1.
  int ToPosition(LONG nProperty, LONG lValue) const;
  LONG GetStep(LONG nProperty) const { return nProperty == kContrast ? m_nContrastStep : m_nBrightnessStep; }
  void SetStep(LONG nProperty, LONG lStep);
  int GetSavedPosition(LONG nProperty) const;
  void SetSavedPosition(LONG nProperty, int nPosition);
  // The first change of a sheet's showing keeps the position from before it.
  void KeepRestorePosition(LONG nProperty);
  BOOL HasRestorePosition(LONG nProperty) const;
  int GetRestorePosition(LONG nProperty) const;
  void DropRestorePositions();

 protected:
  std::unique_ptr<int> m_pBrightnessRestore;
  std::unique_ptr<int> m_pContrastRestore;
  int m_nBrightnessSaved = -1;
  int m_nContrastSaved = -1;
  LONG m_nBrightnessStep = 0;
  LONG m_nContrastStep = 0;
};
