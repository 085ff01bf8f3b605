#include "platform/kernel/profile.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/result.h"
#include "platform/base/wstr.h"
#include "platform/kernel/files.h"

namespace {

struct Entry {
  std::u16string key;
  std::u16string value;
};

struct Section {
  std::u16string name;
  std::vector<Entry> entries;
};

// Files are UTF-16 with a byte-order mark, or UTF-8 (the "ANSI" code page here).
std::u16string Decode(const std::string& bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::u16string out;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      out += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                   (static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    return out;
  }
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return tx::FromUtf8(bytes.substr(3));
  return tx::FromUtf8(bytes);
}

std::u16string Trim(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::u16string(s.substr(b, e - b));
}

bool Parse(LPCWSTR fileName, std::vector<Section>& sections) {
  std::ifstream in(tx::NativePath(fileName), std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  std::u16string text = Decode(ss.str());
  size_t pos = 0;
  Section* current = nullptr;
  while (pos <= text.size()) {
    size_t end = text.find(u'\n', pos);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = Trim(std::u16string_view(text).substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == u';') continue;
    if (line[0] == u'[') {
      size_t close = line.find(u']');
      sections.push_back(
          {Trim(line.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1)), {}});
      current = &sections.back();
      continue;
    }
    if (!current) continue;
    size_t eq = line.find(u'=');
    if (eq == std::u16string::npos) {
      current->entries.push_back({line, std::u16string()});
    } else {
      current->entries.push_back({Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))});
    }
  }
  return true;
}

// Copies a NUL-separated list with the cut rule of the list forms.
DWORD CopyList(const std::vector<std::u16string>& items, LPWSTR buffer, DWORD nSize) {
  if (!buffer || nSize == 0) return 0;
  if (nSize == 1) {
    buffer[0] = 0;
    return 0;
  }
  DWORD used = 0;
  for (const auto& item : items) {
    for (char16_t c : item) {
      if (used + 2 >= nSize) {
        buffer[used] = 0;
        buffer[used + 1] = 0;
        return nSize - 2;
      }
      buffer[used++] = c;
    }
    if (used + 2 >= nSize) {
      buffer[used] = 0;
      buffer[used + 1] = 0;
      return nSize - 2;
    }
    buffer[used++] = 0;
  }
  buffer[used] = 0;
  return used;
}

DWORD CopyValue(std::u16string_view value, LPWSTR buffer, DWORD nSize) {
  if (!buffer || nSize == 0) return 0;
  size_t n = std::min<size_t>(value.size(), nSize - 1);
  value.copy(buffer, n);
  buffer[n] = 0;
  return static_cast<DWORD>(n);
}

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD nSize,
                               LPCWSTR fileName) {
  std::vector<Section> sections;
  bool parsed = fileName && Parse(fileName, sections);
  if (!parsed) SetLastError(ERROR_FILE_NOT_FOUND);
  if (!section) {
    std::vector<std::u16string> names;
    // An empty name would end the NUL-separated list early and hide the names after it.
    for (const auto& s : sections) {
      if (!s.name.empty()) names.push_back(s.name);
    }
    return CopyList(names, buffer, nSize);
  }
  const Section* found = nullptr;
  for (const auto& s : sections) {
    if (tx::EqualsNoCase(s.name, section)) {
      found = &s;
      break;
    }
  }
  if (!key) {
    std::vector<std::u16string> keys;
    if (found) {
      for (const auto& e : found->entries) {
        if (!e.key.empty()) keys.push_back(e.key);
      }
    }
    return CopyList(keys, buffer, nSize);
  }
  if (found) {
    for (const auto& e : found->entries) {
      if (tx::EqualsNoCase(e.key, key)) {
        std::u16string_view v = e.value;
        if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front()) {
          v = v.substr(1, v.size() - 2);
        }
        return CopyValue(v, buffer, nSize);
      }
    }
  }
  std::u16string def = defaultValue ? defaultValue : u"";
  while (!def.empty() && def.back() == u' ') def.pop_back();
  return CopyValue(def, buffer, nSize);
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName) {
  WCHAR buf[64];
  if (GetPrivateProfileStringW(section, key, u"", buf, 64, fileName) == 0)
    return static_cast<UINT>(defaultValue);
  return static_cast<UINT>(_wtoi(buf));
}
