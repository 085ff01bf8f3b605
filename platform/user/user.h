// The user area: windows, messages and the screen.
#pragma once

#include "platform/user/metrics.h"
