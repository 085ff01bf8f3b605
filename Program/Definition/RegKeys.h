// The fixed registry key paths of the product and of the programs it speaks to. They include
// nothing of the foundation, so that its lowest helpers (the trace, the settings values) can read
// their keys without reaching the definitions above them.
#pragma once

#include "platform/base/base.h"

LPCWSTR GetWebcamRegKey();
LPCWSTR GetKorvaneRegKey();
LPCWSTR GetAppPathsRegKey();
LPCWSTR GetRTCRegKey();
LPCWSTR GetSkypePluginManagerRegKey();
