// What an in-process server needs to register itself: the class keys under
// HKEY_CLASSES_ROOT\CLSID and its own module path.
#pragma once

#include <string>

#include "platform/com/com.h"

namespace tx::com {

// Writes CLSID\{clsid} (default value = name) and its InprocServer32 key (default value = the
// module path, ThreadingModel = threadingModel).
HRESULT RegisterInprocServer(REFCLSID clsid, const std::u16string& name, const std::u16string& modulePath,
                             const std::u16string& threadingModel = u"Both");
// Removes CLSID\{clsid} and everything below it. A class that was never registered answers S_OK.
HRESULT UnregisterInprocServer(REFCLSID clsid);
// The InprocServer32 path registered for the class; empty when there is none.
std::u16string RegisteredServerPath(REFCLSID clsid);

// The file of the module that holds the given code or data address.
std::u16string ModulePathOf(const void* address);

}  // namespace tx::com
