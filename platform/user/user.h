// The user area: windows, messages and the screen.
#pragma once

#include "platform/user/clipboard.h"
#include "platform/user/desktop.h"
#include "platform/user/device_change.h"
#include "platform/user/hooks.h"
#include "platform/user/icons.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/metrics.h"
#include "platform/user/paint.h"
#include "platform/user/testing.h"
#include "platform/user/window.h"
