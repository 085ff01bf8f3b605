/*
 * Lists the cameras and microphones of the program's own engine and brings the engine in line with
 * the stored choices. The constructor applies the first-launch defaults and fills both lists;
 * ApplySavedDevice then handles the camera, the capture size and the microphone in that order,
 * since the sizes depend on the camera. A switch is remembered in m_nPendingDevice, which
 * overrides the wrapper's own index until it is reset. Without a wrapper both lists stay empty.
 */
#include "Program/Setting/Functions/CStandAloneCaptureHandler.h"

#include "Interfaces/IKVFxRec.h"
#include "Program/CFxRecWrapper.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Common/RegSetting.h"
#include "Program/Common/SkypeXML_Parser.h"
#include "Program/Setting/Functions/SettingsPolicy.h"

namespace {

// The engine's name functions are given no length, so this must cover the longest name they write,
// with its terminator.
constexpr int kNameLength = 260;

}  // namespace

CStandAloneCaptureHandler::CStandAloneCaptureHandler(txapp::CFxRecWrapper* pFxRecWrapper)
    : m_pFxRecWrapper(pFxRecWrapper), m_sizeHandler(pFxRecWrapper) {
  // The base constructor has already asked IsFirstLaunch, so the answer is fixed by now. A failure
  // to change the configuration is only logged and does not stop the handler.
  if (IsFirstLaunch() && GetSettingsPolicy().bMessengerDefaults) {
    SetRtcTermVideoCapture();
    SkypeXML_Parser parser;
    if (parser.IsConfigFileExist() && parser.Load() == S_OK && FAILED(parser.SetDefaultSourceFilter())) {
      DumpMsgW(u"SkypeXML_Parser.SetDefaultSourceFilter failed\n");
    }
  }
  RefreshDeviceList();
}

void CStandAloneCaptureHandler::RefreshDeviceList() {
  m_deviceNames.clear();
  IKVFxRecWebCameraProperty* pProperty = m_pFxRecWrapper ? m_pFxRecWrapper->GetWebCameraProperty() : nullptr;
  if (pProperty) {
    int nCount = 0;
    if (FAILED(pProperty->GetVideoDeviceCounts(&nCount))) nCount = 0;
    for (int i = 0; i < nCount; ++i) {
      // Positions in the list are used as the engine's device indexes. The buffer starts empty so
      // that a name that cannot be read still takes its place and the later ones do not shift.
      WCHAR szName[kNameLength] = {};
      pProperty->GetRealVideoDeviceName(i, szName);
      m_deviceNames.emplace_back(szName);
    }
  }
  // Cleared before the early returns below, so that no old microphones remain when the engine is
  // missing or the policy has no microphone.
  m_audioDeviceNames.clear();
  IKVFxRec* pEngine = m_pFxRecWrapper ? m_pFxRecWrapper->GetEngine() : nullptr;
  if (!pEngine || !GetSettingsPolicy().bMicrophone) return;
  pEngine->EnumAudioDevice();
  int nCount = 0;
  if (FAILED(pEngine->GetAudioDeviceCount(&nCount))) nCount = 0;
  // No microphone listed now is not written as "record without sound": the engine may list one
  // later, and the user's choice would be lost for good. The microphone step is skipped instead.
  if (nCount < 1) return;
  for (int i = 0; i < nCount; ++i) {
    WCHAR szName[kNameLength] = {};
    pEngine->GetAudioDeviceName(i, szName);
    m_audioDeviceNames.emplace_back(szName);
  }
}

int CStandAloneCaptureHandler::GetCurrentDeviceIndex() const {
  // A camera just selected counts as current at once, whatever index the wrapper reports.
  if (m_nPendingDevice != kNoPendingDevice) return m_nPendingDevice;
  return m_pFxRecWrapper ? m_pFxRecWrapper->GetCurrentDeviceIndex() : -1;
}

const CString& CStandAloneCaptureHandler::GetDisplayName(int nIndex) const {
  const CString& strName = GetDeviceName(nIndex);
  // An index outside the list gives an empty name. Without the IsEmpty test it would match an
  // empty real name and be shown as the alias.
  if (m_pFxRecWrapper && !m_pFxRecWrapper->GetRealDeviceName().IsEmpty() &&
      strName.CompareNoCase(m_pFxRecWrapper->GetRealDeviceName()) == 0) {
    m_strDisplayName = m_pFxRecWrapper->GetDeviceAlias();
    return m_strDisplayName;
  }
  return strName;
}

int CStandAloneCaptureHandler::FindSavedAudioDevice() const {
  CString strSaved;
  GetAudioDevice(&strSaved);
  for (size_t i = 0; i < m_audioDeviceNames.size(); ++i) {
    // Case is ignored here, unlike in FindSavedDevice for cameras.
    if (m_audioDeviceNames[i].CompareNoCase(strSaved) == 0) return static_cast<int>(i);
  }
  return -1;
}

int CStandAloneCaptureHandler::GetCurrentAudioDevice() const {
  IKVFxRec* pEngine = m_pFxRecWrapper ? m_pFxRecWrapper->GetEngine() : nullptr;
  int nIndex = -1;
  // A failed call may have written to the index, so it is set back to -1.
  if (!pEngine || FAILED(pEngine->GetCurrentAudioDevice(&nIndex))) nIndex = -1;
  return nIndex;
}

void CStandAloneCaptureHandler::ApplySavedDevice(BOOL bSaveCurrent) {
  m_nPendingDevice = kNoPendingDevice;
  if (!m_deviceNames.empty() && m_pFxRecWrapper) {
    const int nCurrent = m_pFxRecWrapper->GetCurrentDeviceIndex();
    if (bSaveCurrent) {
      GetSettingsPolicy().pfnSetCaptureDevice(GetDeviceName(nCurrent));
      // Marks the current camera as pending although nothing is switched, so GetCurrentDeviceIndex
      // keeps giving this index.
      m_nPendingDevice = nCurrent;
    }
    const int nSaved = FindSavedDevice();
    if (nSaved != nCurrent) {
      if (nSaved == -1) {
        // The saved camera is gone: the current one takes its place.
        GetSettingsPolicy().pfnSetCaptureDevice(GetDeviceName(nCurrent));
      } else {
        // Recording and preview are stopped before the engine is given another camera.
        if (IKVFxRec* pEngine = m_pFxRecWrapper->GetEngine()) {
          pEngine->StopSeamlessRecord();
          pEngine->StopSeamlessPreview();
        }
        // The format index and the size list belong to the camera being left. The index is reset
        // before the new one is selected, and the sizes are cleared so that EnumSizes below starts
        // afresh.
        m_pFxRecWrapper->SetVideoFormatIndex(-1);
        m_pFxRecWrapper->SelectAndEnumVideoDevice(nSaved);
        m_nPendingDevice = nSaved;
        m_sizeHandler.Clear();
      }
    }
    // Either index is enough: with no current camera, -1, and saved camera 1 just selected, the
    // sizes are still listed. The list must exist before the saved size is applied to it.
    if (m_nPendingDevice >= 0 || nCurrent >= 0) {
      m_sizeHandler.EnumSizes();
      m_sizeHandler.ApplySavedSize();
    }
  }
  __ApplySavedAudioDevice();
  CheckWorkFolder();
}

// Settles the engine's microphone against the stored one. With A and B listed and none current, a
// stored B selects index 1, while an unknown name selects index 0 and stores A. With A current, a
// stored B switches to 1, while an unknown name keeps A and stores it. Nothing is touched when the
// user records without sound.
void CStandAloneCaptureHandler::__ApplySavedAudioDevice() {
  if (!GetSettingsPolicy().bMicrophone) return;
  BOOL bWithAudio = FALSE;
  GetCaptureWithAudio(&bWithAudio);
  if (!bWithAudio || m_audioDeviceNames.empty() || !m_pFxRecWrapper) return;
  const int nCurrent = GetCurrentAudioDevice();
  const int nSaved = FindSavedAudioDevice();
  if (nCurrent == -1) {
    if (nSaved == -1) {
      m_pFxRecWrapper->SetAudioDeviceIndex(0);
      SetAudioDevice(m_audioDeviceNames[0]);
    } else {
      m_pFxRecWrapper->SetAudioDeviceIndex(nSaved);
    }
  } else if (nSaved == -1) {
    // The index comes from the engine now but the names from the last refresh, so it is checked
    // against the list before use.
    if (nCurrent < static_cast<int>(m_audioDeviceNames.size())) SetAudioDevice(m_audioDeviceNames[static_cast<size_t>(nCurrent)]);
  } else if (nSaved != nCurrent) {
    m_pFxRecWrapper->SetAudioDeviceIndex(nSaved);
  }
}
