// An export of a loaded library as a pointer of its own function type.
#pragma once

#include "platform/kernel/module.h"

template <typename T>
T GetProcAddressAs(HMODULE hModule, LPCSTR szName) {
  // Through the generic function type, which every function pointer converts to and from.
  return reinterpret_cast<T>(reinterpret_cast<void (*)()>(GetProcAddress(hModule, szName)));
}
