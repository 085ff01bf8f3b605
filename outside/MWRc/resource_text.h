// The resource library's text format (documented in data/MWRc/MWRc.txt): strings, icons,
// bitmaps, menus and dialogs by number.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace mwrc {

struct Resources {
  std::map<uint32_t, std::u16string> strings;
  std::map<uint32_t, std::u16string> menus;
  std::map<uint32_t, std::u16string> dialogs;
  // File names of the icons folder by icon number.
  std::map<uint32_t, std::string> icons;
  // And of the bitmaps by bitmap number.
  std::map<uint32_t, std::string> bitmaps;
  // Line numbers and reasons of the lines that were skipped.
  std::vector<std::string> errors;
};

Resources Parse(std::string_view text);

}  // namespace mwrc
