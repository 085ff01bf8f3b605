// The filter module's string table.
#pragma once

#include "platform/base/base.h"

constexpr UINT IDS_NO_CAPTURE_DEVICE = 2;

// Copies string id into szBuffer (cut at cchMax - 1, terminated); its length, 0 for no such string.
int LoadFilterString(UINT id, WCHAR* szBuffer, int cchMax);
