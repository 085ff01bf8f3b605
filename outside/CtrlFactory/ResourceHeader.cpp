/*
 * Collects the numeric defines of a header into a map, skipping lines of another form. A null,
 * empty or unreadable path gives an empty map, and a name defined twice keeps its last number.
 */
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "outside/CtrlFactory/CtrlFactory.h"
#include "platform/base/wstr.h"

std::map<std::u16string, UINT> ReadResourceHeader(LPCWSTR path) {
  std::map<std::u16string, UINT> ids;
  if (!path || !path[0]) return ids;
  std::ifstream file(tx::ToNativePath(path));
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream words(line);
    std::string directive, name, value;
    if (!(words >> directive >> name >> value) || directive != "#define") continue;
    char* end = nullptr;
    unsigned long number = std::strtoul(value.c_str(), &end, 0);
    // The whole word must be a number: 12 and 0x0C pass, (12) does not.
    if (end == value.c_str() || *end) continue;
    ids[tx::FromUtf8(name)] = static_cast<UINT>(number);
  }
  return ids;
}
