/*
 * Keeps the step, the saved position and the position to restore for brightness and contrast, with
 * any property other than kContrast treated as brightness.
 */
#include "Program/Setting/Functions/CEnhanceSettingHandler.h"

int CEnhanceSettingHandler::ToPosition(LONG nProperty, LONG lValue) const {
  const LONG lStep = GetStep(nProperty);
  // With a step of 10, a value of 130 gives position 13, and so does 137, as the division drops
  // the remainder.
  return static_cast<int>(lStep > 0 ? lValue / lStep : lValue);
}

void CEnhanceSettingHandler::SetStep(LONG nProperty, LONG lStep) {
  (nProperty == kContrast ? m_nContrastStep : m_nBrightnessStep) = lStep;
}

int CEnhanceSettingHandler::GetSavedPosition(LONG nProperty) const {
  return nProperty == kContrast ? m_nContrastSaved : m_nBrightnessSaved;
}

void CEnhanceSettingHandler::SetSavedPosition(LONG nProperty, int nPosition) {
  (nProperty == kContrast ? m_nContrastSaved : m_nBrightnessSaved) = nPosition;
}

void CEnhanceSettingHandler::KeepRestorePosition(LONG nProperty) {
  std::unique_ptr<int>& pRecord = nProperty == kContrast ? m_pContrastRestore : m_pBrightnessRestore;
  // Later calls change nothing: if the slider goes from 40 to 55 and then 60, the record stays 40
  // until DropRestorePositions.
  if (!pRecord) pRecord = std::make_unique<int>(GetSavedPosition(nProperty));
}

BOOL CEnhanceSettingHandler::HasRestorePosition(LONG nProperty) const {
  return (nProperty == kContrast ? m_pContrastRestore : m_pBrightnessRestore) != nullptr;
}

int CEnhanceSettingHandler::GetRestorePosition(LONG nProperty) const {
  const std::unique_ptr<int>& pRecord = nProperty == kContrast ? m_pContrastRestore : m_pBrightnessRestore;
  // A position can itself be negative, so HasRestorePosition is the sure way to tell that no
  // record exists.
  return pRecord ? *pRecord : -1;
}

void CEnhanceSettingHandler::DropRestorePositions() {
  m_pBrightnessRestore.reset();
  m_pContrastRestore.reset();
}
