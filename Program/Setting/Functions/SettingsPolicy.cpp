/*
 * Holds two fixed tables of functions and switches, and a pointer to the one in force. Callers go
 * through GetSettingsPolicy, which falls back to the main table while the pointer is null.
 */
#include "Program/Setting/Functions/SettingsPolicy.h"

#include "Program/Common/RegSetting.h"

namespace {

void GetFixedMirrorResolution(CString* pstrValue) {
  *pstrValue = u"640 x 480";
}

// Does nothing, so callers can call the setter pointers without testing for null.
void KeepStoredString(const CString&) {}

const CSettingsPolicy* g_pPolicy = nullptr;

}  // namespace

const CSettingsPolicy& GetMainSettingsPolicy() {
  static const CSettingsPolicy s_policy = {GetVideoWorkFolder, SetVideoWorkFolder, GetDeviceResolution,
                                           SetDeviceResolution, SetCaptureDevice, TRUE, TRUE, TRUE};
  return s_policy;
}

const CSettingsPolicy& GetMirrorSettingsPolicy() {
  static const CSettingsPolicy s_policy = {GetPhotoWorkFolder, SetPhotoWorkFolder, GetFixedMirrorResolution,
                                           KeepStoredString, KeepStoredString, FALSE, FALSE, FALSE};
  return s_policy;
}

const CSettingsPolicy& GetSettingsPolicy() {
  return g_pPolicy ? *g_pPolicy : GetMainSettingsPolicy();
}

void SetSettingsPolicy(const CSettingsPolicy& policy) {
  // Only the address is kept, not a copy.
  g_pPolicy = &policy;
}
