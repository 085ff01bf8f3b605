// The shell area: special folders and path helpers. Paths are native, '/' separated.
#pragma once

#include "platform/shell/folders.h"
#include "platform/shell/execute.h"
#include "platform/shell/path.h"
