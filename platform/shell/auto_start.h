// Start with the desktop session: XDG autostart entries ($XDG_CONFIG_HOME/autostart/<name>.desktop)
// that run a program with its arguments when the user logs in.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

namespace tx {

struct AutostartEntry {
  std::u16string name;   // the entry's file name, without ".desktop"
  std::u16string title;  // what the desktop's list of start-up programs shows
  std::u16string program;
  std::vector<std::u16string> arguments;
};

std::u16string AutostartFolder();
// Written whole or not at all: a folder that cannot be written (E_ACCESSDENIED when it is
// read-only) leaves the previous entry as it was. E_INVALIDARG for a name that is no plain file
// name or a line break in any field.
HRESULT WriteAutostartEntry(const AutostartEntry& entry);
// S_OK also when there is no entry.
HRESULT RemoveAutostartEntry(const std::u16string& name);
bool HasAutostartEntry(const std::u16string& name);

// One Exec argument as the desktop-entry format quotes it (before the string escape of the file).
std::string QuoteExecArgument(const std::string& argument);

}  // namespace tx
