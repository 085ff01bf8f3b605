#include "outside/MWRc/resource_text.h"

#include <charconv>

#include "platform/base/wstr.h"

namespace mwrc {

namespace {

std::string_view Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

bool ReadNumber(std::string_view s, uint32_t& out) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

std::string Unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char c = s[++i];
      out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    } else {
      out += s[i];
    }
  }
  return out;
}

enum class Section { None, Strings, Icons, Bitmaps, Menu, Dialog };

// An icon or a bitmap names a file of the icons folder: a plain name, no path.
bool PlainFileName(std::string_view name) {
  return !name.empty() && name.front() != '.' && name.find_first_of("/\\") == std::string_view::npos;
}

}  // namespace

Resources Parse(std::string_view text) {
  Resources res;
  Section section = Section::None;
  uint32_t blockId = 0;
  std::string block;
  int lineNo = 0;
  auto fail = [&](const std::string& why) {
    res.errors.push_back("line " + std::to_string(lineNo) + ": " + why);
  };

  size_t pos = 0;
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = Trim(text.substr(pos, nl - pos));
    pos = nl + 1;
    ++lineNo;
    if (line.empty() || line[0] == '#') continue;

    if (line.front() == '[' && line.back() == ']') {
      std::string_view head = Trim(line.substr(1, line.size() - 2));
      if (head == "end") {
        if (section == Section::Menu || section == Section::Dialog) {
          auto& table = section == Section::Menu ? res.menus : res.dialogs;
          if (!block.empty() && block.back() == '\n') block.pop_back();
          table[blockId] = tx::FromUtf8(block);
        } else {
          fail("[end] outside a menu or dialog");
        }
        section = Section::None;
        continue;
      }
      if (section == Section::Menu || section == Section::Dialog) fail("block not closed by [end]");
      block.clear();
      if (head == "strings") {
        section = Section::Strings;
        continue;
      }
      if (head == "icons" || head == "bitmaps") {
        section = head == "icons" ? Section::Icons : Section::Bitmaps;
        continue;
      }
      size_t space = head.find(' ');
      std::string_view kind = head.substr(0, space);
      if (space == std::string_view::npos || !ReadNumber(Trim(head.substr(space)), blockId) ||
          (kind != "menu" && kind != "dialog")) {
        fail("unknown section");
        section = Section::None;
        continue;
      }
      section = kind == "menu" ? Section::Menu : Section::Dialog;
      continue;
    }

    switch (section) {
      case Section::Strings: {
        size_t eq = line.find('=');
        uint32_t id = 0;
        if (eq == std::string_view::npos || !ReadNumber(Trim(line.substr(0, eq)), id)) {
          fail("not <number> = <text>");
          break;
        }
        std::string_view value = Trim(line.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
          value = value.substr(1, value.size() - 2);
        res.strings[id] = tx::FromUtf8(Unescape(value));
        break;
      }
      case Section::Icons:
      case Section::Bitmaps: {
        size_t eq = line.find('=');
        uint32_t id = 0;
        std::string_view file = eq == std::string_view::npos ? std::string_view() : Trim(line.substr(eq + 1));
        if (eq == std::string_view::npos || !ReadNumber(Trim(line.substr(0, eq)), id) || !PlainFileName(file)) {
          fail("not <number> = <file name>");
          break;
        }
        (section == Section::Icons ? res.icons : res.bitmaps)[id] = std::string(file);
        break;
      }
      case Section::Menu:
      case Section::Dialog:
        block += std::string(line) + "\n";
        break;
      case Section::None:
        fail("text outside a section");
        break;
    }
  }
  if (section == Section::Menu || section == Section::Dialog) fail("block not closed by [end]");
  return res;
}

}  // namespace mwrc
