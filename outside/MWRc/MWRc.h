// The resource library's exports, read by the module loader and the window layer.
#pragma once

#include "platform/base/types.h"

extern "C" {
// Copies string id, cut at cch - 1 and terminated; answers its length, 0 when there is none.
__attribute__((visibility("default"))) int TxLoadStringW(UINT id, WCHAR* buf, int cch);
// The lines of menu or dialog id (kind "menu" or "dialog"), joined by line breaks, copied as
// TxLoadStringW copies; without a buffer (or with cch 0) answers the length it needs.
__attribute__((visibility("default"))) int TxLoadResourceTextW(const char* kind, UINT id, WCHAR* buf,
                                                               int cch);
// The bytes of binary resource id of kind "icon" or "bitmap" (a PNG file), copied into buf when it holds
// them all; answers their number, 0 when there is no such resource (or buf is too small).
__attribute__((visibility("default"))) int TxLoadResourceData(const char* kind, UINT id, void* buf, int cb);
}
