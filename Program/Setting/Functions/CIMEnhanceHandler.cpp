/*
 * Turns slider positions, the mirror choice and the call for the camera's property sheet into
 * requests to the filter, and does nothing while there is no video effect.
 */
#include "Program/Setting/Functions/CIMEnhanceHandler.h"

#include <cstdint>

#include "Program/CVideoEffect.h"
#include "Program/WebCameraRequest.h"

void CIMEnhanceHandler::__SetProperty(LONG nProperty, int nPosition) {
  if (!m_pVideoEffect) return;
  const LONG lStep = GetStep(nProperty) > 0 ? GetStep(nProperty) : 1;
  // The filter takes the property's value, so this reverses ToPosition: position 13 with step 10
  // is sent as 130.
  const WCSIntQuad request = {0, static_cast<INT>(nProperty), static_cast<INT>(nPosition * lStep),
                              static_cast<INT>(kManual)};
  m_pVideoEffect->Request(VER_SET_PROPERTY, &request);
}

void CIMEnhanceHandler::ShowCameraProperties(HWND hOwner) {
  if (!m_pVideoEffect) return;
  // Window handles have only 32 significant bits, even in a 64-bit process, so the cast loses
  // nothing.
  const INT nOwner = static_cast<INT>(reinterpret_cast<uintptr_t>(hOwner));
  m_pVideoEffect->Request(VER_SHOW_PROPERTY_PAGE, &nOwner);
}

void CIMEnhanceHandler::SetMirror(BOOL bMirror) {
  if (!m_pVideoEffect) return;
  const BYTE bFlag = bMirror ? 1 : 0;
  m_pVideoEffect->Request(VER_SET_PROCESSOR_FLAG1_OLD, &bFlag);
}
