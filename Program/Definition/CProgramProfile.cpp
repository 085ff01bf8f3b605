#include "Program/Definition/CProgramProfile.h"

namespace {

const CProgramProfile g_MainProgramProfile = {
    u"Skin/",
    u"Resource.h",
    u"Program/Resource.h",
    u"MUITransfer/MUIResource.xml",
    u"MUITransfer/MUIReference.xml",
    u"Lumisk",
    u"Software\\Korvane\\Lumisk\\2.0\\UserReg",
    u"Software\\Korvane\\Lumisk\\2.0\\BuildInfo",
    u"IsFirstLaunchLumisk",
    TRUE,
    REGION_ROW_OUTSIDE_SPAN,
};

const CProgramProfile* g_pProgramProfile = &g_MainProgramProfile;

}  // namespace

const CProgramProfile& GetMainProgramProfile() {
  return g_MainProgramProfile;
}

const CProgramProfile& GetProgramProfile() {
  return *g_pProgramProfile;
}

void SetProgramProfile(const CProgramProfile& profile) {
  g_pProgramProfile = &profile;
}
