// What the programs that link the settings pages keep differently: the folder value the capture
// page chooses, whether the capture size and the camera are stored, and whether microphones and
// the messengers' camera choice are looked after. A program installs its policy before it makes
// its sheet; the main program's is in force until then.
#pragma once

#include "platform/base/base.h"

struct CSettingsPolicy {
  void (*pfnGetWorkFolder)(CString* pstrValue);
  void (*pfnSetWorkFolder)(const CString& strValue);
  void (*pfnGetDeviceResolution)(CString* pstrValue);
  void (*pfnSetDeviceResolution)(const CString& strValue);
  void (*pfnSetCaptureDevice)(const CString& strValue);
  BOOL bMicrophone;
  // The first launch points the messengers at the camera filter.
  BOOL bMessengerDefaults;
  // The stored mirror image reaches the camera; the mirror program keeps its own.
  BOOL bMirrorImageStep;
};

const CSettingsPolicy& GetMainSettingsPolicy();
// The mirror's: the photo folder, a fixed "640 x 480", the camera read but never written, no
// microphone.
const CSettingsPolicy& GetMirrorSettingsPolicy();
const CSettingsPolicy& GetSettingsPolicy();
// The policy must outlive every settings call.
void SetSettingsPolicy(const CSettingsPolicy& policy);
