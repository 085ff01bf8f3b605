// GUID with its registry text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once

#include <cstring>
#include <optional>
#include <string>

#include "platform/base/types.h"

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using LPGUID = GUID*;

inline bool operator==(const GUID& a, const GUID& b) {
  return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool operator!=(const GUID& a, const GUID& b) {
  return !(a == b);
}
inline bool operator<(const GUID& a, const GUID& b) {
  return std::memcmp(&a, &b, sizeof(GUID)) < 0;
}
inline BOOL IsEqualGUID(REFGUID a, REFGUID b) {
  return a == b;
}
inline BOOL IsEqualIID(REFIID a, REFIID b) {
  return a == b;
}
inline BOOL IsEqualCLSID(REFCLSID a, REFCLSID b) {
  return a == b;
}

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

namespace tx {

std::u16string GuidToString(const GUID& g);                    // upper-case hex, with braces
std::optional<GUID> GuidFromString(std::u16string_view text);  // with or without braces, any case

}  // namespace tx

// Writes the braced text form (39 units with the terminator); returns the units written or 0.
int StringFromGUID2(REFGUID guid, WCHAR* buf, int cchMax);
