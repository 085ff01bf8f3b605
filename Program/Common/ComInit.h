// Entering and leaving COM on a thread. The foundation's XML classes need no apartment of their
// own; until the COM area exists these are empty, as entering COM has nothing to set up.
#pragma once

#include "platform/base/base.h"

#if __has_include("platform/com/com.h")
#include "platform/com/com.h"
#else
inline HRESULT CoInitialize(LPVOID) {
  return S_OK;
}
inline void CoUninitialize() {}
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_ALL =
    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
#endif
