// The main frame's layouts: four while a messenger uses the virtual camera, two of the program's
// own, and none before the first switch. The values are the skin's paint states, the indexes of
// the layout tables and what WM_CHANGE_MODE carries, so they do not change.
#pragma once

#include "platform/base/base.h"

enum EFrameMode : int {
  kModeIMTwoRows = 0,  // two rows of effects, normal emotion icons
  kModeIMTwoRowsSmallIcons = 1,
  kModeIMThreeRows = 2,
  kModeIMThreeRowsSmallIcons = 3,
  kModeStandAloneSmall = 4,
  kModeStandAloneLarge = 5,
  kModeNone = 6,
};

inline BOOL IsIMMode(int nMode) {
  return nMode >= kModeIMTwoRows && nMode <= kModeIMThreeRowsSmallIcons;
}
inline BOOL IsStandAloneMode(int nMode) {
  return nMode == kModeStandAloneSmall || nMode == kModeStandAloneLarge;
}
// One of the six layouts: neither none nor a value from elsewhere.
inline BOOL IsLayoutMode(int nMode) {
  return IsIMMode(nMode) || IsStandAloneMode(nMode);
}
