// Command-line registry editor: lists, reads, writes, deletes, exports and imports keys and values
// of the suite's registry stores.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/registry/registry.h"
#include "tools/TXRegEdit/reg_text.h"

namespace {

using txregedit::RegValue;

constexpr int kFailed = 1;
constexpr int kUsage = 2;

const char* kUsageText =
    "usage: TXRegEdit list <root> <key>\n"
    "       TXRegEdit get <root> <key> <name>\n"
    "       TXRegEdit set <root> <key> <name> dword|sz|binary <value>\n"
    "       TXRegEdit delete <root> <key> [<name>]\n"
    "       TXRegEdit export <root> <key>\n"
    "       TXRegEdit import <file>|-\n"
    "root: HKCU, HKLM or HKCR; key: a path with '\\' between key names (\"\" for the root);\n"
    "name: a value name, \"\" for the default value; binary values are hex digits.\n";

std::string Describe(LSTATUS rc) {
  switch (rc) {
    case ERROR_FILE_NOT_FOUND:
      return "not found";
    case ERROR_ACCESS_DENIED:
      return "access denied";
    case ERROR_INVALID_PARAMETER:
      return "invalid name";
    case 161:
      return "a key path must not start with '\\'";
    case ERROR_KEY_DELETED:
      return "the key was deleted";
    case ERROR_CANTOPEN:
      return "the registry store cannot be opened";
    case ERROR_CANTREAD:
      return "the registry store cannot be read";
    case ERROR_CANTWRITE:
      return "the registry store cannot be written";
    case ERROR_NOT_ENOUGH_MEMORY:
      return "out of memory";
    default:
      return "error";
  }
}

int Fail(const std::string& what, LSTATUS rc) {
  std::cerr << "TXRegEdit: " << what << ": " << Describe(rc) << " (" << rc << ")\n";
  return kFailed;
}

int Usage(const std::string& what) {
  std::cerr << "TXRegEdit: " << what << "\n" << kUsageText;
  return kUsage;
}

std::string KeyText(HKEY root, const std::u16string& path) {
  std::string out = txregedit::RootName(root);
  if (!path.empty()) out += "\\" + tx::ToUtf8(path);
  return out;
}

std::u16string Join(const std::u16string& path, const std::u16string& name) {
  return path.empty() ? name : path + u"\\" + name;
}

// Reads a value whole, also when another writer changes its size meanwhile.
LSTATUS ReadValue(HKEY key, const std::u16string& name, RegValue& out) {
  out.name = name;
  for (int attempt = 0; attempt < 8; ++attempt) {
    DWORD size = 0;
    LSTATUS rc = RegQueryValueExW(key, name.c_str(), nullptr, &out.type, nullptr, &size);
    if (rc != ERROR_SUCCESS) return rc;
    out.data.resize(size);
    rc = RegQueryValueExW(key, name.c_str(), nullptr, &out.type, out.data.data(), &size);
    if (rc == ERROR_MORE_DATA) continue;
    out.data.resize(size);
    return rc;
  }
  return ERROR_MORE_DATA;
}

struct KeyContents {
  std::vector<std::u16string> subKeys;
  std::vector<RegValue> values;
};

LSTATUS ReadContents(HKEY key, KeyContents& out) {
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    DWORD cch = 256;
    LSTATUS rc = RegEnumKeyExW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) return rc;
    out.subKeys.emplace_back(name, cch);
  }
  for (DWORD i = 0;; ++i) {
    std::vector<WCHAR> name(16384);
    DWORD cch = static_cast<DWORD>(name.size());
    LSTATUS rc = RegEnumValueW(key, i, name.data(), &cch, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) return rc;
    RegValue v;
    rc = ReadValue(key, std::u16string(name.data(), cch), v);
    if (rc != ERROR_SUCCESS) return rc;
    out.values.push_back(std::move(v));
  }
  return ERROR_SUCCESS;
}

class Key {
 public:
  ~Key() {
    if (h_) RegCloseKey(h_);
  }
  HKEY* out() { return &h_; }
  HKEY get() const { return h_; }

 private:
  HKEY h_ = nullptr;
};

int List(HKEY root, const std::u16string& path) {
  Key key;
  LSTATUS rc = RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.out());
  if (rc != ERROR_SUCCESS) return Fail("cannot open " + KeyText(root, path), rc);
  KeyContents contents;
  rc = ReadContents(key.get(), contents);
  if (rc != ERROR_SUCCESS) return Fail("cannot read " + KeyText(root, path), rc);
  for (const auto& name : contents.subKeys) std::cout << "[" << tx::ToUtf8(name) << "]\n";
  for (const auto& v : contents.values) std::cout << txregedit::FormatValue(v) << "\n";
  return 0;
}

int Get(HKEY root, const std::u16string& path, const std::u16string& name) {
  Key key;
  LSTATUS rc = RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE, key.out());
  if (rc != ERROR_SUCCESS) return Fail("cannot open " + KeyText(root, path), rc);
  RegValue v;
  rc = ReadValue(key.get(), name, v);
  if (rc != ERROR_SUCCESS)
    return Fail("cannot read value \"" + tx::ToUtf8(name) + "\" of " + KeyText(root, path), rc);
  std::cout << txregedit::FormatData(v) << "\n";
  return 0;
}

bool ParseDword(const std::string& text, DWORD& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (!hex && !(text[0] >= '0' && text[0] <= '9')) return false;
  unsigned long long n = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
  if (errno || *end || n > 0xFFFFFFFFull) return false;
  out = static_cast<DWORD>(n);
  return true;
}

int Set(HKEY root, const std::u16string& path, const std::u16string& name, const std::string& type,
        const std::string& text) {
  RegValue v;
  v.name = name;
  if (type == "dword") {
    DWORD n = 0;
    if (!ParseDword(text, n))
      return Usage("a dword is a number from 0 to 4294967295 (decimal, or hex after 0x)");
    v.type = REG_DWORD;
    v.data.resize(4);
    std::memcpy(v.data.data(), &n, 4);
  } else if (type == "sz") {
    std::u16string wide = tx::FromUtf8(text);
    v.type = REG_SZ;
    const BYTE* p = reinterpret_cast<const BYTE*>(wide.c_str());
    v.data.assign(p, p + (wide.size() + 1) * sizeof(char16_t));
  } else if (type == "binary") {
    if (!txregedit::ParseHex(text, v.data)) return Usage("binary data is pairs of hex digits, as 01000000");
    v.type = REG_BINARY;
  } else {
    return Usage("unknown type \"" + type + "\"");
  }
  Key key;
  LSTATUS rc = RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                               key.out(), nullptr);
  if (rc != ERROR_SUCCESS) return Fail("cannot create " + KeyText(root, path), rc);
  rc = RegSetValueExW(key.get(), name.c_str(), 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size()));
  if (rc != ERROR_SUCCESS)
    return Fail("cannot write value \"" + tx::ToUtf8(name) + "\" of " + KeyText(root, path), rc);
  return 0;
}

int Delete(HKEY root, const std::u16string& path, const std::u16string* name) {
  if (name) {
    Key key;
    LSTATUS rc = RegOpenKeyExW(root, path.c_str(), 0, KEY_SET_VALUE, key.out());
    if (rc != ERROR_SUCCESS) return Fail("cannot open " + KeyText(root, path), rc);
    rc = RegDeleteValueW(key.get(), name->c_str());
    if (rc != ERROR_SUCCESS)
      return Fail("cannot delete value \"" + tx::ToUtf8(*name) + "\" of " + KeyText(root, path), rc);
    return 0;
  }
  if (path.find_first_not_of(u'\\') == std::u16string::npos)
    return Usage("a root is not deleted; name a key");
  LSTATUS rc = RegDeleteTreeW(root, path.c_str());
  if (rc != ERROR_SUCCESS) return Fail("cannot delete " + KeyText(root, path), rc);
  return 0;
}

LSTATUS ExportKey(HKEY root, const std::u16string& path, std::ostream& out, std::string& where) {
  Key key;
  where = KeyText(root, path);
  LSTATUS rc = RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.out());
  if (rc != ERROR_SUCCESS) return rc;
  KeyContents contents;
  rc = ReadContents(key.get(), contents);
  if (rc != ERROR_SUCCESS) return rc;
  out << "\n[" << KeyText(root, path) << "]\n";
  for (const auto& v : contents.values) out << txregedit::FormatValue(v) << "\n";
  for (const auto& sub : contents.subKeys) {
    rc = ExportKey(root, Join(path, sub), out, where);
    // A subkey deleted meanwhile is simply not exported.
    if (rc == ERROR_FILE_NOT_FOUND) continue;
    if (rc != ERROR_SUCCESS) return rc;
  }
  return ERROR_SUCCESS;
}

int Export(HKEY root, const std::u16string& path) {
  std::ostringstream out;
  out << "Windows Registry Editor Version 5.00\n";
  std::string where;
  LSTATUS rc = ExportKey(root, path, out, where);
  if (rc != ERROR_SUCCESS) return Fail("cannot export " + where, rc);
  std::cout << out.str();
  return 0;
}

int Import(const std::string& file) {
  std::string text;
  if (file == "-") {
    std::ostringstream ss;
    ss << std::cin.rdbuf();
    text = ss.str();
  } else {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::cerr << "TXRegEdit: cannot read " << file << ": " << std::strerror(errno) << "\n";
      return kFailed;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    text = ss.str();
  }
  std::vector<txregedit::RegKeyText> keys;
  std::string error;
  if (!txregedit::ParseText(text, keys, error)) {
    std::cerr << "TXRegEdit: " << file << ": " << error << "\n";
    return kFailed;
  }
  for (const auto& k : keys) {
    Key key;
    LSTATUS rc = RegCreateKeyExW(k.root, k.path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                 nullptr, key.out(), nullptr);
    if (rc != ERROR_SUCCESS) return Fail("cannot create " + KeyText(k.root, k.path), rc);
    for (const auto& v : k.values) {
      rc = RegSetValueExW(key.get(), v.name.c_str(), 0, v.type, v.data.data(),
                          static_cast<DWORD>(v.data.size()));
      if (rc != ERROR_SUCCESS)
        return Fail("cannot write value \"" + tx::ToUtf8(v.name) + "\" of " + KeyText(k.root, k.path), rc);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "-h" || args[0] == "--help") {
    std::cout << kUsageText;
    return args.empty() ? kUsage : 0;
  }
  const std::string& command = args[0];
  if (command == "import") {
    if (args.size() != 2) return Usage("import takes one file");
    return Import(args[1]);
  }
  struct Shape {
    const char* command;
    size_t least, most;
  };
  static const Shape kShapes[] = {
      {"list", 3, 3}, {"get", 4, 4}, {"set", 6, 6}, {"delete", 3, 4}, {"export", 3, 3}};
  const Shape* shape = nullptr;
  for (const auto& s : kShapes)
    if (command == s.command) shape = &s;
  if (!shape) return Usage("unknown command \"" + command + "\"");
  if (args.size() < shape->least || args.size() > shape->most)
    return Usage("wrong number of arguments to " + command);
  HKEY root = txregedit::ParseRoot(args[1]);
  if (!root) return Usage("unknown root \"" + args[1] + "\" (HKCU, HKLM or HKCR)");
  std::u16string path = tx::FromUtf8(args[2]);
  // "Software\" names the same key as "Software"; the key lines of an export show it without.
  while (!path.empty() && path.back() == u'\\') path.pop_back();
  if (command == "list") return List(root, path);
  if (command == "export") return Export(root, path);
  std::u16string name = args.size() > 3 ? tx::FromUtf8(args[3]) : std::u16string();
  if (command == "get") return Get(root, path, name);
  if (command == "set") return Set(root, path, name, args[4], args[5]);
  return Delete(root, path, args.size() > 3 ? &name : nullptr);
}
