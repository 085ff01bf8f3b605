// What the programs built on the foundation name differently: their skin folder, resource header,
// language files, temporary sub-folder, registry keys and first-launch value, and the two rules in
// which they disagree. Each program installs its own before the first foundation call; the
// foundation caches what it derives from it for the life of the process.
#pragma once

#include "platform/base/base.h"

// How the key-coloured pixels of one row of a skin border strip become window holes.
enum ERegionRowRule {
  // Only the key pixels before the row's first and after its last other pixel.
  REGION_ROW_OUTSIDE_SPAN = 0,
  // Every run of key pixels, holes inside the row included.
  REGION_ROW_EVERY_RUN = 1,
};

struct CProgramProfile {
  LPCWSTR szSkinFolder;           // below the program folder, or two levels above it
  LPCWSTR szResourceHeader;       // in the program folder
  LPCWSTR szResourceHeaderTwoUp;  // below the folder two levels above the program folder
  LPCWSTR szMUIResourceFile;      // below the program folder
  LPCWSTR szMUIReferenceFile;
  LPCWSTR szTempSubFolder;        // appended to the system temporary folder and the user's data folder
  LPCWSTR szUserRegKey;           // below HKEY_LOCAL_MACHINE
  LPCWSTR szBuildInfoRegKey;
  LPCWSTR szFirstLaunchValue;     // below the settings key
  BOOL bCenterClampsToScreen;     // CenterOnOwner also keeps the right and bottom edges on screen
  ERegionRowRule eRegionRowRule;
};

// The main program's names; the profile in use until a program installs another.
const CProgramProfile& GetMainProgramProfile();
const CProgramProfile& GetProgramProfile();
// The profile must outlive every foundation call.
void SetProgramProfile(const CProgramProfile& profile);
