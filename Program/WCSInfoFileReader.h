// Reading the information file that the virtual camera filter writes for its link: the channel
// object names and the filter's device list.
#pragma once

#include <vector>

#include "Interfaces/WCSShareMemory.h"
#include "platform/base/base.h"

// A device of the list. A text as long as its field fills it without a terminator, so each is
// taken up to its terminator or the end of its field.
struct WCSInfoDevice {
  CString strFriendlyName;
  CString strDevicePath;
};

struct WCSInfoFileContent {
  WCSNameBlock names;
  std::vector<WCSInfoDevice> devices;
  // -1 when the file names no listed device.
  int nCurrentDevice;
};

// A device record's texts, each up to its terminator or the end of its field.
WCSInfoDevice DeviceOfRecord(const WCSDeviceRecord& record);

// TRUE when every name is its channel stem, "-" and a suffix of the filter instance's name, the
// same suffix cut to the field's length in each: a file that names anything else would have the
// program write into or wait on another object of the user's.
BOOL IsChannelNameBlock(const WCSNameBlock& names);

// FALSE when the file cannot be opened, its header and name block are short, or the block names
// objects other than a filter's channel (IsChannelNameBlock). Version words
// below 1 give the names without devices; a device list that ends early (or a count that claims
// more than the file holds) ends at the last whole record.
BOOL ReadWCSInfoFile(LPCWSTR szPath, WCSInfoFileContent* pContent);
