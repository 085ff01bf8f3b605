// The base area: types, result codes, GUIDs, UTF-16 text, formatting, CString, debugger output.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/debug.h"
#include "platform/base/format.h"
#include "platform/base/guid.h"
#include "platform/base/resource.h"
#include "platform/base/result.h"
#include "platform/base/types.h"
#include "platform/base/wstr.h"
