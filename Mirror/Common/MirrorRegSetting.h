// The mirror program's own settings beside the main program's, under the same settings key.
#pragma once

#include "platform/base/base.h"

// Leaves the point as it is when no corner is stored.
void GetMirrorTopLeft(POINT* pPoint);
// Takes left and top; a coordinate below 0 is stored as 0.
void SetMirrorTopLeft(const POINT* pPoint);
void SetMirrorTopLeft(const RECT* pRect);
// Answers the first read of the process for the rest of it; needs the mirror's program profile.
BOOL IsFirstLaunchMirror();
