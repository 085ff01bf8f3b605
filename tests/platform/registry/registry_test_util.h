// Small helpers shared by the registry tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/registry/registry.h"

namespace regtest {

inline std::string Path(const std::u16string& s) {
  return tx::ToUtf8(s);
}

// Creates (or opens) a key with all access; fails the test when that fails.
inline HKEY MustCreate(HKEY root, const std::u16string& path) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  LSTATUS rc = RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                               nullptr, &key, &disposition);
  EXPECT_EQ(rc, ERROR_SUCCESS) << "creating " << Path(path);
  return key;
}

inline LSTATUS SetDword(HKEY key, const char16_t* name, DWORD v) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
}

// REG_SZ with its terminator counted, as the suite writes texts.
inline LSTATUS SetText(HKEY key, const char16_t* name, const std::u16string& text) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

inline LSTATUS SetBytes(HKEY key, const char16_t* name, DWORD type, const std::vector<BYTE>& data) {
  return RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
}

struct Value {
  LSTATUS rc = ERROR_SUCCESS;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// Reads a value whole: the size first, then the data (again when another writer grew it between).
inline Value Get(HKEY key, const char16_t* name) {
  Value v;
  for (int attempt = 0; attempt < 100; ++attempt) {
    DWORD size = 0;
    v.rc = RegQueryValueExW(key, name, nullptr, &v.type, nullptr, &size);
    if (v.rc != ERROR_SUCCESS) return v;
    v.data.resize(size);
    v.rc = RegQueryValueExW(key, name, nullptr, &v.type, v.data.data(), &size);
    if (v.rc == ERROR_MORE_DATA) continue;
    v.data.resize(size);
    return v;
  }
  return v;
}

inline std::vector<BYTE> Bytes(const std::u16string& textWithTerminator) {
  const BYTE* p = reinterpret_cast<const BYTE*>(textWithTerminator.c_str());
  return std::vector<BYTE>(p, p + (textWithTerminator.size() + 1) * sizeof(char16_t));
}

inline std::string StoreDir() {
  return std::getenv("TX_REGISTRY_DIR");
}

}  // namespace regtest
