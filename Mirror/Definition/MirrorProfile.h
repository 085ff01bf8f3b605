// The mirror program's names in the foundation; the tray launcher uses them too.
#pragma once

#include "Program/Definition/CProgramProfile.h"

const CProgramProfile& GetMirrorProfile();
