// The editor's text form of keys and values, in the manner of .reg files (UTF-8):
//   [HKEY_CURRENT_USER\Software\Tolvex]
//   "Text"="a \"quoted\" word"      REG_SZ ("\\" and "\"" escaped)
//   "Number"=dword:0000002a          REG_DWORD
//   "Flag"=hex:01,00,00,00           REG_BINARY
//   @=hex(7):61,00,00,00,00,00       any other type as hex(type); @ is the default value
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry.h"

namespace txregedit {

struct RegValue {
  std::u16string name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

struct RegKeyText {
  HKEY root = nullptr;
  std::u16string path;
  std::vector<RegValue> values;
};

// HKCU, HKLM, HKCR or the full names, in any case; nullptr for anything else.
HKEY ParseRoot(std::string_view name);
std::string RootName(HKEY root);

// One line for a value: name, '=', data.
std::string FormatValue(const RegValue& value);
// The data alone as the get command prints it: a number in decimal, a text as it is, a list of
// texts one a line, anything else as hex digits.
std::string FormatData(const RegValue& value);

// Hex digits in pairs, with optional ',', ' ' or ':' between the pairs.
bool ParseHex(std::string_view text, std::vector<BYTE>& out);

// Reads the whole text form; nothing is answered for text with an error, and the error names
// the line.
bool ParseText(std::string_view text, std::vector<RegKeyText>& keys, std::string& error);

}  // namespace txregedit
