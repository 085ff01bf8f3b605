/*
 * Lists and switches the messenger filter's cameras through the video effect and its client. The
 * name list is a copy taken at each refresh, while the current index is asked from the client
 * every time, so the two can disagree. Without an effect or a client the list is empty and the
 * current index is -1.
 */
#include "Program/Setting/Functions/CIMCaptureHandler.h"

#include "Program/CVideoEffect.h"
#include "Program/Common/RegSetting.h"
#include "Program/WebCameraRequest.h"

CIMCaptureHandler::CIMCaptureHandler(CVideoEffect* pVideoEffect) : m_pVideoEffect(pVideoEffect) {
  RefreshDeviceList();
}

void CIMCaptureHandler::RefreshDeviceList() {
  m_deviceNames.clear();
  if (m_pVideoEffect && m_pVideoEffect->GetClient()) m_deviceNames = m_pVideoEffect->GetClient()->GetDeviceList();
}

int CIMCaptureHandler::GetCurrentDeviceIndex() const {
  if (!m_pVideoEffect || !m_pVideoEffect->GetClient()) return -1;
  return m_pVideoEffect->GetClient()->GetCurrentDeviceIndex();
}

const CString& CIMCaptureHandler::GetDisplayName(int nIndex) const {
  const CString& strName = GetDeviceName(nIndex);
  if (!m_pVideoEffect || !m_pVideoEffect->GetClient()) return strName;
  CString strFriendly;
  CString strAlias;
  m_pVideoEffect->GetClient()->GetAliasedDevice(&strFriendly, &strAlias);
  if (!strFriendly.IsEmpty() && !strAlias.IsEmpty() && strName.CompareNoCase(strFriendly) == 0) {
    // The alias is returned by reference to a member, so the next call that finds an alias
    // overwrites it. Callers that need two names must copy the first.
    m_strDisplayName = strAlias;
    return m_strDisplayName;
  }
  return strName;
}

int CIMCaptureHandler::FindShownDevice() const {
  const int nCurrent = GetCurrentDeviceIndex();
  // The live index may lie outside the copied list, and then the saved camera is shown instead.
  if (nCurrent >= 0 && nCurrent < static_cast<int>(m_deviceNames.size())) return nCurrent;
  return FindSavedDevice();
}

void CIMCaptureHandler::RequestDevice(int nIndex) {
  if (!m_pVideoEffect) return;
  m_pVideoEffect->Request(VER_SET_CAPTURE_DEVICE, &nIndex);
  if (m_pVideoEffect->GetClient()) m_pVideoEffect->GetClient()->SetCurrentDeviceIndex(nIndex);
}

// With cameras A and B, A running and B saved, this requests index 1 and marks it pending. If the
// saved name is not in the list, the running camera's name is stored instead and no request is
// sent. With bSaveCurrent the running camera is stored first, so the two normally match and
// nothing is switched.
void CIMCaptureHandler::ApplySavedDevice(BOOL bSaveCurrent) {
  m_nPendingDevice = kNoPendingDevice;
  const int nCurrent = GetCurrentDeviceIndex();
  if (bSaveCurrent) SetCaptureDevice(GetDeviceName(nCurrent));
  const int nSaved = FindSavedDevice();
  if (nSaved != nCurrent) {
    if (nSaved == -1) {
      SetCaptureDevice(GetDeviceName(nCurrent));
    } else if (m_pVideoEffect) {
      m_pVideoEffect->Request(VER_SET_CAPTURE_DEVICE, &nSaved);
      m_nPendingDevice = nSaved;
    }
  }
  CheckWorkFolder();
}
