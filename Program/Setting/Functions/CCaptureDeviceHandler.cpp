/*
 * Holds what the camera handlers of both modes share: the device names, the search for the saved
 * one and the check of the folder. The derived handlers fill m_deviceNames and the functions here
 * only read it, so an index is good only until the list is refreshed.
 */
#include "Program/Setting/Functions/CCaptureDeviceHandler.h"

#include "Program/Common/PathAux.h"
#include "Program/Common/RegSetting.h"
#include "Program/Setting/Functions/SettingsPolicy.h"
#include "Program/Setting/Functions/SettingMessage.h"
#include "platform/user/controls_dialog.h"

namespace {

constexpr UINT kFolderNotWritable = 265;

}  // namespace

CCaptureDeviceHandler::CCaptureDeviceHandler() {
  // Latches the first-launch answer of this process before anything can ask it later.
  IsFirstLaunch();
}

const CString& CCaptureDeviceHandler::GetDeviceName(int nIndex) const {
  // Static because the function returns a reference, which must outlive the call.
  static const CString kEmpty;
  if (nIndex < 0 || nIndex >= static_cast<int>(m_deviceNames.size())) return kEmpty;
  return m_deviceNames[static_cast<size_t>(nIndex)];
}

int CCaptureDeviceHandler::FindSavedDevice() const {
  CString strSaved;
  GetCaptureDevice(&strSaved);
  for (size_t i = 0; i < m_deviceNames.size(); ++i) {
    // With two cameras of the same name, the first one is found.
    if (m_deviceNames[i] == strSaved) return static_cast<int>(i);
  }
  return -1;
}

BOOL CCaptureDeviceHandler::CheckFolderWritable(LPCWSTR szPath, BOOL bShowError) {
  // The result is kept in the flag whether or not a message is shown.
  m_bFolderWritable = IsFolderWritable(szPath);
  if (!m_bFolderWritable && bShowError) ShowSettingMessage(FormatSettingText(kFolderNotWritable, szPath), MB_OK);
  return m_bFolderWritable;
}

void CCaptureDeviceHandler::CheckWorkFolder() {
  CString strFolder;
  GetSettingsPolicy().pfnGetWorkFolder(&strFolder);
  m_bFolderWritable = IsFolderWritable(strFolder);
}
