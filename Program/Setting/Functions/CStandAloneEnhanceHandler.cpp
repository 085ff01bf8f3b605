/*
 * Drives the camera picture through the engine: a slider move reads the old value, remembers it,
 * then writes the new one. A missing wrapper, engine or camera property object makes the calls do
 * nothing.
 */
#include "Program/Setting/Functions/CStandAloneEnhanceHandler.h"

#include "Interfaces/IKVFxRec.h"
#include "Program/CFxRecWrapper.h"

void CStandAloneEnhanceHandler::__SetProperty(LONG nProperty, int nPosition) {
  IKVFxRec* pEngine = m_pFxRecWrapper ? m_pFxRecWrapper->GetEngine() : nullptr;
  if (!pEngine) return;
  LONG lValue = 0;
  LONG lFlags = 0;
  if (SUCCEEDED(pEngine->GetVideoProcAmp(nProperty, &lValue, &lFlags))) {
    SetSavedPosition(nProperty, ToPosition(nProperty, lValue));
  }
  KeepRestorePosition(nProperty);
  // A step of zero or less counts as 1: position 12 writes 120 with step 10, and 12 with step 0.
  const LONG lStep = GetStep(nProperty) > 0 ? GetStep(nProperty) : 1;
  pEngine->SetVideoProcAmp(nProperty, static_cast<LONG>(nPosition) * lStep, kManual);
}

void CStandAloneEnhanceHandler::ShowCameraProperties(HWND hOwner) {
  if (m_pFxRecWrapper && m_pFxRecWrapper->GetWebCameraProperty()) {
    m_pFxRecWrapper->GetWebCameraProperty()->DoVideoDeviceProperty(hOwner, TRUE);
  }
}

void CStandAloneEnhanceHandler::SetMirror(BOOL bMirror) {
  if (m_pFxRecWrapper && m_pFxRecWrapper->GetWebCameraProperty()) {
    m_pFxRecWrapper->GetWebCameraProperty()->SetFrameProcessorFlag1Old(bMirror ? 1 : 0);
  }
}
