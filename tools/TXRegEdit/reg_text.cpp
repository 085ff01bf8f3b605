#include "tools/TXRegEdit/reg_text.h"

#include <cstdio>
#include <cstring>

#include "platform/base/wstr.h"

namespace txregedit {

namespace {

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

std::string Quote(std::u16string_view text) {
  std::string out = "\"";
  for (char c : tx::ToUtf8(text)) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string Hex(const std::vector<BYTE>& data, const char* separator) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < data.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02x", data[i]);
    if (i && separator) out += separator;
    out += buf;
  }
  return out;
}

// The text of a REG_SZ that reads back the same: terminated, no NUL inside and no line breaks.
bool PlainText(const RegValue& v, std::u16string& text) {
  if (v.data.size() < 2 || v.data.size() % 2) return false;
  text.assign(v.data.size() / 2, u'\0');
  std::memcpy(text.data(), v.data.data(), v.data.size());
  if (text.back() != 0) return false;
  text.pop_back();
  for (char16_t c : text)
    if (c == 0 || c == u'\n' || c == u'\r') return false;
  // A lone surrogate has no UTF-8 form and would not read back the same.
  return tx::FromUtf8(tx::ToUtf8(text)) == text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A quoted text from its opening quote; answers the rest after the closing quote.
bool ParseQuoted(std::string_view& s, std::string& out) {
  if (s.empty() || s.front() != '"') return false;
  out.clear();
  for (size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\\') {
      if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"')) return false;
      out += s[++i];
    } else if (c == '"') {
      s.remove_prefix(i + 1);
      return true;
    } else {
      out += c;
    }
  }
  return false;
}

bool ParseData(std::string_view s, RegValue& v, std::string& error) {
  s = Trim(s);
  if (!s.empty() && s.front() == '"') {
    std::string text;
    if (!ParseQuoted(s, text) || !Trim(s).empty()) {
      error = "a text must be one quoted string with \\\\ and \\\" as its only escapes";
      return false;
    }
    std::u16string wide = tx::FromUtf8(text);
    v.type = REG_SZ;
    const BYTE* p = reinterpret_cast<const BYTE*>(wide.c_str());
    v.data.assign(p, p + (wide.size() + 1) * sizeof(char16_t));
    return true;
  }
  if (s.substr(0, 6) == "dword:") {
    std::string_view digits = s.substr(6);
    DWORD n = 0;
    if (digits.empty() || digits.size() > 8) {
      error = "dword: needs 1 to 8 hex digits";
      return false;
    }
    for (char c : digits) {
      int d = HexDigit(c);
      if (d < 0) {
        error = "dword: needs hex digits";
        return false;
      }
      n = n << 4 | static_cast<DWORD>(d);
    }
    v.type = REG_DWORD;
    v.data.resize(4);
    std::memcpy(v.data.data(), &n, 4);
    return true;
  }
  std::string_view hex;
  if (s.substr(0, 4) == "hex:") {
    v.type = REG_BINARY;
    hex = s.substr(4);
  } else if (s.substr(0, 4) == "hex(") {
    size_t close = s.find("):");
    if (close == std::string_view::npos || close == 4 || close > 12) {
      error = "hex(type): needs the type in hex";
      return false;
    }
    DWORD type = 0;
    for (char c : s.substr(4, close - 4)) {
      int d = HexDigit(c);
      if (d < 0) {
        error = "hex(type): needs the type in hex";
        return false;
      }
      type = type << 4 | static_cast<DWORD>(d);
    }
    v.type = type;
    hex = s.substr(close + 2);
  } else {
    error = "data must be \"text\", dword:, hex: or hex(type):";
    return false;
  }
  if (!ParseHex(hex, v.data)) {
    error = "hex data must be pairs of hex digits separated by commas";
    return false;
  }
  return true;
}

}  // namespace

HKEY ParseRoot(std::string_view name) {
  std::string n = Upper(name);
  if (n == "HKCU" || n == "HKEY_CURRENT_USER") return HKEY_CURRENT_USER;
  if (n == "HKLM" || n == "HKEY_LOCAL_MACHINE") return HKEY_LOCAL_MACHINE;
  if (n == "HKCR" || n == "HKEY_CLASSES_ROOT") return HKEY_CLASSES_ROOT;
  return nullptr;
}

std::string RootName(HKEY root) {
  if (root == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
  if (root == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
  if (root == HKEY_CLASSES_ROOT) return "HKEY_CLASSES_ROOT";
  return "?";
}

std::string FormatValue(const RegValue& v) {
  std::string line = v.name.empty() ? "@" : Quote(v.name);
  line += '=';
  std::u16string text;
  if (v.type == REG_SZ && PlainText(v, text)) return line + Quote(text);
  if (v.type == REG_DWORD && v.data.size() == 4) {
    DWORD n = 0;
    std::memcpy(&n, v.data.data(), 4);
    char buf[16];
    std::snprintf(buf, sizeof buf, "dword:%08x", n);
    return line + buf;
  }
  if (v.type == REG_BINARY) return line + "hex:" + Hex(v.data, ",");
  char buf[24];
  std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
  return line + buf + Hex(v.data, ",");
}

std::string FormatData(const RegValue& v) {
  if ((v.type == REG_DWORD && v.data.size() == 4) || (v.type == REG_QWORD && v.data.size() == 8)) {
    uint64_t n = 0;
    std::memcpy(&n, v.data.data(), v.data.size());
    return std::to_string(n);
  }
  if ((v.type == REG_SZ || v.type == REG_EXPAND_SZ || v.type == REG_MULTI_SZ) && v.data.size() % 2 == 0) {
    std::u16string text(v.data.size() / 2, u'\0');
    std::memcpy(text.data(), v.data.data(), v.data.size());
    while (!text.empty() && text.back() == 0) text.pop_back();
    if (v.type == REG_MULTI_SZ) {
      for (auto& c : text)
        if (c == 0) c = u'\n';
    }
    return tx::ToUtf8(text);
  }
  return Hex(v.data, nullptr);
}

bool ParseHex(std::string_view text, std::vector<BYTE>& out) {
  out.clear();
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == ',' || c == ' ' || c == ':' || c == '\t') {
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) return false;
    int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<BYTE>(hi << 4 | lo));
    i += 2;
  }
  return true;
}

bool ParseText(std::string_view text, std::vector<RegKeyText>& keys, std::string& error) {
  keys.clear();
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<RegKeyText> parsed;
  size_t lineNo = 0;
  size_t pos = 0;
  bool first = true;
  auto fail = [&](size_t line, const std::string& what) {
    error = "line " + std::to_string(line) + ": " + what;
    return false;
  };
  while (pos < text.size()) {
    // One logical line: hex lists may go on after a trailing '\'.
    size_t startLine = ++lineNo;
    std::string logical;
    for (;;) {
      size_t end = text.find('\n', pos);
      std::string_view raw =
          text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
      pos = end == std::string_view::npos ? text.size() : end + 1;
      logical += Trim(raw);
      bool more = !logical.empty() && logical.back() == '\\' && logical.find("=hex") != std::string::npos &&
                  pos < text.size();
      if (!more) break;
      logical.pop_back();
      ++lineNo;
    }
    std::string_view line = Trim(logical);
    if (line.empty() || line.front() == ';') continue;
    if (first) {
      first = false;
      if (line == "Windows Registry Editor Version 5.00" || line == "REGEDIT4") continue;
    }
    if (line.front() == '[') {
      if (line.back() != ']') return fail(startLine, "a key line must end with ']'");
      std::string_view full = line.substr(1, line.size() - 2);
      size_t cut = full.find('\\');
      RegKeyText key;
      key.root = ParseRoot(full.substr(0, cut));
      if (!key.root)
        return fail(startLine, "unknown root \"" + std::string(full.substr(0, cut)) +
                                   "\" (HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE or HKEY_CLASSES_ROOT)");
      if (cut != std::string_view::npos) key.path = tx::FromUtf8(full.substr(cut + 1));
      parsed.push_back(std::move(key));
      continue;
    }
    if (parsed.empty()) return fail(startLine, "a value before the first [key] line");
    RegValue value;
    std::string_view rest = line;
    if (rest.front() == '@') {
      rest.remove_prefix(1);
    } else {
      std::string name;
      if (!ParseQuoted(rest, name)) return fail(startLine, "a value line must start with \"name\" or @");
      value.name = tx::FromUtf8(name);
    }
    rest = Trim(rest);
    if (rest.empty() || rest.front() != '=') return fail(startLine, "'=' expected after the value name");
    std::string what;
    if (!ParseData(rest.substr(1), value, what)) return fail(startLine, what);
    parsed.back().values.push_back(std::move(value));
  }
  keys = std::move(parsed);
  return true;
}

}  // namespace txregedit
