// Writing the link's information file: header, object names, the device list.
#pragma once

#include <vector>

#include "Interfaces/WCSShareMemory.h"
#include "platform/base/base.h"

// Writes the file whole at szPath (creating or replacing it): the header with the module folder
// and host name, the name block, the device count and current index, the friendly names and the
// device records in list order. Answers FALSE when the file could not be written.
BOOL WriteWCSInfoFile(LPCWSTR szPath, LPCWSTR szModuleFolder, LPCWSTR szHostName, const WCSNameBlock& names,
                      const std::vector<WCSDeviceRecord>& devices, int nCurrentDevice);
