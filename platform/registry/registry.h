// The registry calls under their Windows names: three roots, keys below them and typed values.
// Each root is a store of its own that several processes read and write at once; every call reads
// the store afresh, so a value another process wrote is seen by the next read.
#pragma once

#include <string>

#include "platform/base/result.h"
#include "platform/base/types.h"

using LSTATUS = LONG;
using ACCESS_MASK = DWORD;
using REGSAM = ACCESS_MASK;
using PHKEY = HKEY*;
using PFILETIME = FILETIME*;
struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Predefined roots, sign-extended 32-bit values as on 64-bit Windows.
#define TX_PREDEFINED_HKEY(v) \
  (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(v)))))
#define HKEY_CLASSES_ROOT TX_PREDEFINED_HKEY(0x80000000u)
#define HKEY_CURRENT_USER TX_PREDEFINED_HKEY(0x80000001u)
#define HKEY_LOCAL_MACHINE TX_PREDEFINED_HKEY(0x80000002u)

// Access rights of a key handle.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
// Read control plus query, enumerate and notify.
constexpr REGSAM KEY_READ = 0x00020019;
// Read control plus set value and create subkey.
constexpr REGSAM KEY_WRITE = 0x00020006;
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;

constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Value types. The type is stored with the data and reported; no call checks data against it.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Paths below a key use '\' between key names; a trailing or doubled '\' is tolerated, a leading
// one is refused. Key and value names compare without case and keep the case they were created
// with. A NULL or empty value name is the key's default value.
LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
// Creates every missing key of the path.
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                        REGSAM samDesired, const LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                        LPDWORD lpdwDisposition);
// A NULL or empty path answers hKey itself.
LSTATUS RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult);
LSTATUS RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult);

// lpData NULL asks for the size only. A buffer too small gives ERROR_MORE_DATA with the size needed
// in *lpcbData and leaves the buffer as it was. Texts are stored and answered as written: the
// terminator is part of the data when the writer counted it.
LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData);
LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                       DWORD cbData);
LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);

// Refuses (ERROR_ACCESS_DENIED) a key that has subkeys; an empty path deletes hKey's own key.
LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
// Deletes the key with everything below it; a NULL path empties hKey's key and keeps it.
LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);

// Subkeys enumerate in the order of their case-folded names, values in the order they were first
// set; past the last, ERROR_NO_MORE_ITEMS. Lengths are in characters: the buffer size on input,
// the length without terminator on output.
LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                      LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime);
LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                      LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
// Name lengths in characters without terminator, the longest data in bytes. Keys have no class.
LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                         LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                         LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                         LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime);

// Makes the root's committed writes durable on disk.
LSTATUS RegFlushKey(HKEY hKey);
// Closing a predefined root succeeds and does nothing.
LSTATUS RegCloseKey(HKEY hKey);

namespace tx {

// The database file that holds a predefined root ("" for any other handle). Set TX_REGISTRY_DIR to
// move all three roots; otherwise HKEY_CURRENT_USER lies in the user's configuration folder and
// the other two in "registry" beside the program (TX_PROGRAM_DIR or the executable's folder).
std::string RegistryStoreFile(HKEY root);

// A number that moves whenever a value of HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE may have changed,
// in this process or any other; odd while that cannot be told (a write under way, a store that
// cannot be watched). A caller may keep what it read while the number stands even. Reading it
// costs two loads of shared memory; a move of TX_REGISTRY_DIR is seen at the next registry call.
uint64_t RegistryChangeStamp();

// A store that is no database is kept aside under its name with "-damaged-" and the date, and a new
// one begun: HKEY_CURRENT_USER's on its first use, the other two when they are written (as the
// modules register); until then a call on those answers ERROR_REGISTRY_CORRUPT. This answers the
// path a damaged HKEY_CURRENT_USER store was kept as, once, to the first program that asks after it
// was set aside in any process; empty when none was, and for the other roots.
std::string TakeSetAsideRegistryStore(HKEY root);

}  // namespace tx
