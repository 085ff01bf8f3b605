// The main frame's layouts: four while a messenger uses the virtual camera, two of the program's
// own, and none before the first switch. The values are the ones the IM requests, the skin's
// paint states and the saved window corners speak, so they do not change.
#pragma once

#include "platform/base/base.h"

enum EFrameMode : int {
  kModeIMLarge = 0,           // two rows of effects, normal emotion icons
  kModeIMSmall = 1,           // two rows, small emotion icons
  kModeIMLargeThreeRows = 2,  // three rows, normal emotion icons
  kModeIMSmallThreeRows = 3,  // three rows, small emotion icons
  kModeStandAloneSmall = 4,
  kModeStandAloneLarge = 5,
  kModeNone = 6,
};

inline BOOL IsIMMode(int nMode) {
  return nMode >= kModeIMLarge && nMode <= kModeIMSmallThreeRows;
}
inline BOOL IsStandAloneMode(int nMode) {
  return nMode == kModeStandAloneSmall || nMode == kModeStandAloneLarge;
}
// One of the six layouts: neither none nor a value from elsewhere.
inline BOOL IsLayoutMode(int nMode) {
  return IsIMMode(nMode) || IsStandAloneMode(nMode);
}
