// Direct registry access for arranging and checking test state.
#pragma once

#include <string>
#include <vector>

#include "platform/base/base.h"
#include "platform/registry/registry.h"

namespace txtest {

inline void PutValue(HKEY root, LPCWSTR key, LPCWSTR name, DWORD type, const void* data, DWORD size) {
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(h, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  RegCloseKey(h);
}

inline void PutDword(HKEY root, LPCWSTR key, LPCWSTR name, DWORD v) {
  PutValue(root, key, name, REG_DWORD, &v, 4);
}

inline void PutString(HKEY root, LPCWSTR key, LPCWSTR name, const std::u16string& s) {
  PutValue(root, key, name, REG_SZ, s.c_str(), static_cast<DWORD>((s.size() + 1) * 2));
}

// The stored bytes and type of a value; false when it is absent.
inline bool GetRaw(HKEY root, LPCWSTR key, LPCWSTR name, std::vector<BYTE>& bytes, DWORD& type) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  LONG r = RegQueryValueExW(h, name, nullptr, &type, nullptr, &size);
  if (r == ERROR_SUCCESS) {
    bytes.resize(size);
    r = RegQueryValueExW(h, name, nullptr, &type, bytes.data(), &size);
  }
  RegCloseKey(h);
  return r == ERROR_SUCCESS;
}

}  // namespace txtest
