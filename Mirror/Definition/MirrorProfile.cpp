/*
 * Hands out one constant profile, built on the first call and returned by reference, so the
 * reference stays valid until the process ends.
 */
#include "Mirror/Definition/MirrorProfile.h"

const CProgramProfile& GetMirrorProfile() {
  static const CProgramProfile s_profile = {
      u"SVSkin/",
      u"SVResource.h",
      u"Program/SVResource.h",
      u"MUITransfer/SVMUIResource.xml",
      u"MUITransfer/SVMUIReference.xml",
      u"Webcam",
      u"Software\\Tolvex\\Media\\Webcam\\UserReg",
      u"Software\\Tolvex\\Media\\Webcam\\BuildInfo",
      u"IsFirstLaunchTXMirror",
      FALSE,
      REGION_ROW_EVERY_RUN,
  };
  return s_profile;
}
