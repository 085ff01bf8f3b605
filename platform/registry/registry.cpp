/*
 * Implements the wide-character Windows registry calls over a record store kept per root. A call
 * turns its handle into a root, a record id and access rights, splits any path into names, then
 * runs a lambda on that root's records through the store's Read or Write. Inside the lambda the
 * key is first checked to still exist, since a handle can outlive its key. Results go into locals
 * there and reach the caller's buffers only after the store call has succeeded. The handle table
 * is shared by the whole process under one mutex.
 */
#include "platform/registry/registry.h"

#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/registry/store.h"

namespace {

using tx::reg::kTopKey;
using tx::reg::Records;
using tx::reg::Root;
using tx::reg::Store;

// Windows answers a path that starts with '\' below a key with this code.
constexpr size_t kMaxKeyNameLength = 255;
// Counted in characters without the terminator; a name of exactly this length is still accepted.
constexpr size_t kMaxValueNameLength = 16383;

// What a handle stands for: a record id that has meaning only within its root's store, plus the
// rights asked for at opening. The key itself may since have been deleted through another handle,
// so the id must be tested with KeyExists before it is used.
struct OpenKey {
  Root root;
  int64_t id;
  REGSAM access;
};

// Open key handles of the process. Handle values are never reused, so a closed handle stays
// invalid instead of reaching some later key.
class Handles {
 public:
  static Handles& Get() {
    // Never destroyed: threads may still close keys while the process exits.
    static auto* handles = new Handles;
    return *handles;
  }

  // Values start at 0x10000 and rise by 4, so the first key gets 0x10000 and the next 0x10004. The
  // counter is read and advanced under the lock, so two threads cannot get the same value.
  HKEY Add(const OpenKey& key) {
    std::lock_guard lock(m_mutex);
    uintptr_t value = m_next;
    m_next += 4;
    m_open.emplace(value, key);
    return reinterpret_cast<HKEY>(value);
  }

  // The three predefined roots are answered before the lock is taken; they have no table entry and
  // carry full access. Other keys are returned as a copy, so a concurrent Remove cannot pull the
  // entry away from a caller still using it.
  std::optional<OpenKey> Find(HKEY h) {
    if (h == HKEY_CLASSES_ROOT) return OpenKey{Root::ClassesRoot, kTopKey, KEY_ALL_ACCESS};
    if (h == HKEY_CURRENT_USER) return OpenKey{Root::CurrentUser, kTopKey, KEY_ALL_ACCESS};
    if (h == HKEY_LOCAL_MACHINE) return OpenKey{Root::LocalMachine, kTopKey, KEY_ALL_ACCESS};
    std::lock_guard lock(m_mutex);
    auto it = m_open.find(reinterpret_cast<uintptr_t>(h));
    if (it == m_open.end()) return std::nullopt;
    return it->second;
  }

  // False for a handle that is unknown or already closed, which makes a second close an
  // invalid-handle error.
  bool Remove(HKEY h) {
    std::lock_guard lock(m_mutex);
    return m_open.erase(reinterpret_cast<uintptr_t>(h)) != 0;
  }

 private:
  // Guards both m_open and m_next.
  std::mutex m_mutex;
  std::unordered_map<uintptr_t, OpenKey> m_open;
  uintptr_t m_next = 0x10000;
};

// Must list the same roots as Handles::Find. A root known only there would open normally, but
// closing it would fail because the table has no entry for it.
bool IsPredefined(HKEY h) {
  return h == HKEY_CLASSES_ROOT || h == HKEY_CURRENT_USER || h == HKEY_LOCAL_MACHINE;
}

// Runs the body of an API call and turns exceptions into error codes, as callers of this interface
// expect a status. Being noexcept, it would end the process if an exception did get out.
template <class F>
LSTATUS Guarded(F&& f) noexcept {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (...) {
    return ERROR_INVALID_PARAMETER;
  }
}

// The handle's key, when the handle is valid and was opened with the rights asked for.
LSTATUS Access(HKEY h, REGSAM needed, OpenKey& out) {
  std::optional<OpenKey> key = Handles::Get().Find(h);
  if (!key) return ERROR_INVALID_HANDLE;
  // All the bits asked for must be present, not just one of them. With needed 0 any valid handle
  // passes, which is how opening, creating and deleting keys and flushing use it.
  if ((key->access & needed) != needed) return ERROR_ACCESS_DENIED;
  out = *key;
  return ERROR_SUCCESS;
}

// Splits a key path into key names. Empty names from a trailing or doubled '\' are skipped, as
// Windows does; a leading '\' would name a path from the top and is refused, as there.
LSTATUS SplitPath(LPCWSTR path, std::vector<std::u16string_view>& names) {
  names.clear();
  // A null path gives no names, the same as an empty one, so Walk then stays on the starting key.
  if (!path) return ERROR_SUCCESS;
  // One allocation for the paths the suite uses.
  names.reserve(8);
  // The names are views into the caller's string, not copies, so they may be used only while that
  // string lives.
  std::u16string_view rest(path);
  if (!rest.empty() && rest.front() == u'\\') return ERROR_BAD_PATHNAME;
  while (!rest.empty()) {
    size_t cut = rest.find(u'\\');
    std::u16string_view name = rest.substr(0, cut);
    if (name.size() > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
    if (!name.empty()) names.push_back(name);
    // The last name has no separator after it. Without the npos test, cut + 1 would wrap to 0 and
    // the same rest would be scanned forever.
    rest = cut == std::u16string_view::npos ? std::u16string_view() : rest.substr(cut + 1);
  }
  return ERROR_SUCCESS;
}

// A null name and an empty one both mean the key's unnamed default value.
std::u16string_view ValueName(LPCWSTR name) {
  return name ? std::u16string_view(name) : std::u16string_view();
}

// Walks the names below a key; every key of the path must exist.
std::optional<int64_t> Walk(Records& r, int64_t from, const std::vector<std::u16string_view>& names) {
  // With no names the starting id comes back without any lookup, so callers test KeyExists on it
  // first.
  int64_t id = from;
  for (auto name : names) {
    std::optional<int64_t> child = r.FindChild(id, name);
    if (!child) return std::nullopt;
    id = *child;
  }
  return id;
}

// Splits the 64-bit time into two halves: 0x100000002 gives low 2 and high 1. A null target is
// allowed, as the time is optional for callers.
void ToFileTime(int64_t ticks, PFILETIME ft) {
  if (!ft) return;
  ft->dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) & 0xFFFFFFFFu);
  ft->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
}

// Reports an empty class, since none is stored. The terminator is written only when the buffer has
// room for at least one character.
void NoClass(LPWSTR lpClass, LPDWORD lpcchClass) {
  if (lpClass && lpcchClass && *lpcchClass > 0) lpClass[0] = 0;
  if (lpcchClass) *lpcchClass = 0;
}

}  // namespace

// The new handle records samDesired, and later calls through it are checked against those rights.
// The result stays null on every failure after the first check.
LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  return Guarded([&]() -> LSTATUS {
    OpenKey key{};
    LSTATUS rc = Access(hKey, 0, key);
    if (rc != ERROR_SUCCESS) return rc;
    std::vector<std::u16string_view> names;
    rc = SplitPath(lpSubKey, names);
    if (rc != ERROR_SUCCESS) return rc;
    int64_t found = 0;
    rc = Store::For(key.root).Read([&](Records& r) -> LONG {
      // Tells a key deleted behind this handle apart from a path that does not exist below a live
      // key.
      if (!r.KeyExists(key.id)) return ERROR_KEY_DELETED;
      std::optional<int64_t> id = Walk(r, key.id, names);
      if (!id) return ERROR_FILE_NOT_FOUND;
      found = *id;
      return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return rc;
    *phkResult = Handles::Get().Add({key.root, found, samDesired});
    return ERROR_SUCCESS;
  });
}

// Tries a plain read first and writes only when the path is missing or the store is damaged. An
// empty subkey opens the key itself again under a new handle, while a null one is refused.
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                        REGSAM samDesired, const LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                        LPDWORD lpdwDisposition) {
  if (!phkResult || !lpSubKey) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  // Every key is kept on disk: the options (volatile keys) and the class are not stored.
  return Guarded([&]() -> LSTATUS {
    OpenKey key{};
    LSTATUS rc = Access(hKey, 0, key);
    if (rc != ERROR_SUCCESS) return rc;
    std::vector<std::u16string_view> names;
    rc = SplitPath(lpSubKey, names);
    if (rc != ERROR_SUCCESS) return rc;
    Store& store = Store::For(key.root);
    int64_t found = 0;
    DWORD disposition = REG_OPENED_EXISTING_KEY;
    // Most calls open a key that exists; only a missing one takes the write lock.
    rc = store.Read([&](Records& r) -> LONG {
      if (!r.KeyExists(key.id)) return ERROR_KEY_DELETED;
      std::optional<int64_t> id = Walk(r, key.id, names);
      if (!id) return ERROR_FILE_NOT_FOUND;
      found = *id;
      return ERROR_SUCCESS;
    });
    // A damaged installation store is begun anew by the write that creates the key.
    if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_REGISTRY_CORRUPT) {
      // The right to create is tested only once something must be created, so a handle without it
      // can still open existing subkeys this way. A damaged store keeps its own error code instead
      // of being reported as denied access.
      if ((key.access & KEY_CREATE_SUB_KEY) == 0) return rc == ERROR_REGISTRY_CORRUPT ? rc : ERROR_ACCESS_DENIED;
      // The walk starts over because another thread may have created the key between the read and
      // this write. In that case every name is found and the disposition stays at opened.
      rc = store.Write([&](Records& r) -> LONG {
        if (!r.KeyExists(key.id)) return ERROR_KEY_DELETED;
        int64_t id = key.id;
        disposition = REG_OPENED_EXISTING_KEY;
        for (auto name : names) {
          std::optional<int64_t> child = r.FindChild(id, name);
          if (child) {
            id = *child;
          } else {
            // Creates each missing level below the one before. If only A exists, A\B\C adds B
            // under A, then C under B, and one added key is enough to report the whole call as
            // created.
            id = r.AddChild(id, name);
            disposition = REG_CREATED_NEW_KEY;
          }
        }
        found = id;
        return ERROR_SUCCESS;
      });
    }
    if (rc != ERROR_SUCCESS) return rc;
    *phkResult = Handles::Get().Add({key.root, found, samDesired});
    if (lpdwDisposition) *lpdwDisposition = disposition;
    return ERROR_SUCCESS;
  });
}

// Without a subkey the caller gets the same handle value back, not a second one, so closing it
// once closes it for both uses. Otherwise the key is opened with full access.
LSTATUS RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  if (!lpSubKey || !*lpSubKey) {
    // Only the handle is checked here; a key deleted in the meantime is noticed by the next call
    // that reads its records.
    if (!Handles::Get().Find(hKey)) return ERROR_INVALID_HANDLE;
    *phkResult = hKey;
    return ERROR_SUCCESS;
  }
  return RegOpenKeyExW(hKey, lpSubKey, 0, KEY_ALL_ACCESS, phkResult);
}

// Follows RegOpenKeyW for a null or empty subkey, including the shared handle value; any other
// path is created with full access if it is missing.
LSTATUS RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  if (!lpSubKey || !*lpSubKey) {
    if (!Handles::Get().Find(hKey)) return ERROR_INVALID_HANDLE;
    *phkResult = hKey;
    return ERROR_SUCCESS;
  }
  return RegCreateKeyExW(hKey, lpSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                         phkResult, nullptr);
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData) {
  // Without a size there is no telling how much the data buffer holds.
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  return Guarded([&]() -> LSTATUS {
    OpenKey key{};
    LSTATUS rc = Access(hKey, KEY_QUERY_VALUE, key);
    if (rc != ERROR_SUCCESS) return rc;
    std::optional<tx::reg::ValueRecord> value;
    rc = Store::For(key.root).Read([&](Records& r) -> LONG {
      if (!r.KeyExists(key.id)) return ERROR_KEY_DELETED;
      value = r.GetValue(key.id, ValueName(lpValueName));
      return value ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
    if (rc != ERROR_SUCCESS) return rc;
    DWORD size = static_cast<DWORD>(value->data.size());
    // Set before the size test, so the caller learns the type even when the data does not fit.
    if (lpType) *lpType = value->type;
    if (!lpcbData) return ERROR_SUCCESS;
    // For a 10-byte value, a 4-byte buffer gets nothing copied, the size set to 10 and
    // ERROR_MORE_DATA. A null buffer with a size pointer also gets 10, but with success, so
    // callers can ask for the size first.
    if (lpData) {
      if (size > *lpcbData) {
        *lpcbData = size;
        return ERROR_MORE_DATA;
      }
      if (size) std::memcpy(lpData, value->data.data(), size);
    }
    *lpcbData = size;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                       DWORD cbData) {
  // Null data is accepted only together with a zero count, which stores an empty value.
  if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
  std::u16string_view name = ValueName(lpValueName);
  if (name.size() > kMaxValueNameLength) return ERROR_INVALID_PARAMETER;
  return Guarded([&]() -> LSTATUS {
    OpenKey key{};
    LSTATUS rc = Access(hKey, KEY_SET_VALUE, key);
    if (rc != ERROR_SUCCESS) return rc;
    return Store::For(key.root).Write([&](Records& r) -> LONG {
      if (!r.KeyExists(key.id)) return ERROR_KEY_DELETED;
      // The bytes go on exactly as counted by cbData; no terminator is added or checked here for
      // string types.
      r.SetValue(key.id, name, dwType, lpData, cbData);
      return ERROR_SUCCESS;
    });
  });
}

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  return Guarded([&]() -> LSTATUS {
    OpenKey key{};
    // Deleting a value needs the same right as setting one.
    LSTATUS rc = Access(hKey, KEY_SET_VALUE, key);
    if (rc != ERROR_SUCCESS) return rc;
    return Store::For(key.root).Write([&](Records& r) -> LONG {
      if (!r.KeyExists(key.id)) return ERROR_KEY_DELETED;
      return r.DeleteValue(key.id, ValueName(lpValueName)) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
  });
}

// Deletes a single key without subkeys. An empty path names the handle's own key, whereas a null
// one is refused.
LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  return Guarded([&]() -> LSTATUS {
    OpenKey key{};
    LSTATUS rc = Access(hKey, 0, key);
    if (rc != ERROR_SUCCESS) return rc;
    std::vector<std::u16string_view> names;
    rc = SplitPath(lpSubKey, names);
    if (rc != ERROR_SUCCESS) return rc;
    return Store::For(key.root).Write([&](Records& r) -> LONG {
      if (!r.KeyExists(key.id)) return ERROR_KEY_DELETED;
      std::optional<int64_t> id = Walk(r, key.id, names);
      if (!id) return ERROR_FILE_NOT_FOUND;
      // The top key can never be deleted, and neither can a key that still has children: with A\B
      // present, deleting A is denied until B is gone.
      if (*id == kTopKey || r.HasChildren(*id)) return ERROR_ACCESS_DENIED;
      // The parent must be looked up before the delete, because afterwards the record that leads
      // to it is gone.
      std::optional<int64_t> parent = r.Parent(*id);
      r.DeleteTree(*id);
      if (parent) r.Touch(*parent);
      return ERROR_SUCCESS;
    });
  });
}

LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
  return Guarded([&]() -> LSTATUS {
    OpenKey key{};
    LSTATUS rc = Access(hKey, 0, key);
    if (rc != ERROR_SUCCESS) return rc;
    std::vector<std::u16string_view> names;
    rc = SplitPath(lpSubKey, names);
    if (rc != ERROR_SUCCESS) return rc;
    return Store::For(key.root).Write([&](Records& r) -> LONG {
      if (!r.KeyExists(key.id)) return ERROR_KEY_DELETED;
      // Without a path the target is the handle's own key, which is emptied rather than deleted,
      // so the handle stays usable.
      if (names.empty()) {
        r.Empty(key.id);
        return ERROR_SUCCESS;
      }
      std::optional<int64_t> id = Walk(r, key.id, names);
      if (!id) return ERROR_FILE_NOT_FOUND;
      // Read before the delete for the same reason as in RegDeleteKeyW. Subkeys are no obstacle
      // here, as the whole branch goes.
      std::optional<int64_t> parent = r.Parent(*id);
      r.DeleteTree(*id);
      if (parent) r.Touch(*parent);
      return ERROR_SUCCESS;
    });
  });
}

LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                      LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
  return Guarded([&]() -> LSTATUS {
    OpenKey key{};
    LSTATUS rc = Access(hKey, KEY_ENUMERATE_SUB_KEYS, key);
    if (rc != ERROR_SUCCESS) return rc;
    std::optional<tx::reg::KeyRecord> child;
    rc = Store::For(key.root).Read([&](Records& r) -> LONG {
      if (!r.KeyExists(key.id)) return ERROR_KEY_DELETED;
      // No position is kept between calls; the index is looked up afresh each time, so keys added
      // or removed during an enumeration can change what an index names.
      child = r.ChildAt(key.id, dwIndex);
      return child ? ERROR_SUCCESS : ERROR_NO_MORE_ITEMS;
    });
    if (rc != ERROR_SUCCESS) return rc;
    // The length counts the terminator on the way in but not on the way out: a 3-character name
    // needs at least 4 and reports 3. On ERROR_MORE_DATA the length is left as it was.
    if (child->name.size() + 1 > *lpcchName) return ERROR_MORE_DATA;
    std::memcpy(lpName, child->name.c_str(), (child->name.size() + 1) * sizeof(WCHAR));
    *lpcchName = static_cast<DWORD>(child->name.size());
    NoClass(lpClass, lpcchClass);
    ToFileTime(child->written, lpftLastWriteTime);
    return ERROR_SUCCESS;
  });
}

LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                      LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (!lpValueName || !lpcchValueName || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  return Guarded([&]() -> LSTATUS {
    OpenKey key{};
    LSTATUS rc = Access(hKey, KEY_QUERY_VALUE, key);
    if (rc != ERROR_SUCCESS) return rc;
    std::optional<tx::reg::ValueRecord> value;
    rc = Store::For(key.root).Read([&](Records& r) -> LONG {
      if (!r.KeyExists(key.id)) return ERROR_KEY_DELETED;
      value = r.ValueAt(key.id, dwIndex);
      return value ? ERROR_SUCCESS : ERROR_NO_MORE_ITEMS;
    });
    if (rc != ERROR_SUCCESS) return rc;
    DWORD size = static_cast<DWORD>(value->data.size());
    // Both size tests come before any copying, so a short buffer leaves the name, type and data
    // untouched. Only a short data buffer gets the needed size reported, in bytes.
    if (value->name.size() + 1 > *lpcchValueName) return ERROR_MORE_DATA;
    if (lpData && size > *lpcbData) {
      *lpcbData = size;
      return ERROR_MORE_DATA;
    }
    std::memcpy(lpValueName, value->name.c_str(), (value->name.size() + 1) * sizeof(WCHAR));
    *lpcchValueName = static_cast<DWORD>(value->name.size());
    if (lpType) *lpType = value->type;
    if (lpData && size) std::memcpy(lpData, value->data.data(), size);
    // Also reached with a null data buffer, which lets a caller learn the data size along with the
    // name.
    if (lpcbData) *lpcbData = size;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                         LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                         LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                         LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime) {
  return Guarded([&]() -> LSTATUS {
    OpenKey key{};
    LSTATUS rc = Access(hKey, KEY_QUERY_VALUE, key);
    if (rc != ERROR_SUCCESS) return rc;
    // Filled in one read, so the counts and maximum lengths describe the same state of the key.
    // Every output pointer is optional.
    tx::reg::KeyInfo info;
    rc = Store::For(key.root).Read([&](Records& r) -> LONG {
      if (!r.KeyExists(key.id)) return ERROR_KEY_DELETED;
      info = r.Info(key.id);
      return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return rc;
    NoClass(lpClass, lpcchClass);
    if (lpcSubKeys) *lpcSubKeys = info.subKeys;
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = info.maxSubKeyLen;
    // Neither classes nor security descriptors are kept, so both lengths are zero.
    if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
    if (lpcValues) *lpcValues = info.values;
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = info.maxValueNameLen;
    if (lpcbMaxValueLen) *lpcbMaxValueLen = info.maxValueLen;
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    ToFileTime(info.written, lpftLastWriteTime);
    return ERROR_SUCCESS;
  });
}

LSTATUS RegFlushKey(HKEY hKey) {
  return Guarded([&]() -> LSTATUS {
    OpenKey key{};
    LSTATUS rc = Access(hKey, 0, key);
    if (rc != ERROR_SUCCESS) return rc;
    // Flushes the whole store of the root rather than one key, so it does not matter whether the
    // key still exists.
    return Store::For(key.root).Flush();
  });
}

LSTATUS RegCloseKey(HKEY hKey) {
  // Closing a predefined root succeeds without doing anything, and the root stays usable.
  if (IsPredefined(hKey)) return ERROR_SUCCESS;
  return Handles::Get().Remove(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

namespace tx {

// Takes only the predefined roots. Any other handle, even an open key below one of them, gives an
// empty string, as does an exception.
std::string RegistryStoreFile(HKEY root) {
  try {
    if (root == HKEY_CLASSES_ROOT) return reg::StoreFile(reg::Root::ClassesRoot);
    if (root == HKEY_CURRENT_USER) return reg::StoreFile(reg::Root::CurrentUser);
    if (root == HKEY_LOCAL_MACHINE) return reg::StoreFile(reg::Root::LocalMachine);
  } catch (...) {
  }
  return {};
}

// Only the current user's root is served; other roots and exceptions give an empty string.
std::string TakeSetAsideRegistryStore(HKEY root) {
  try {
    if (root == HKEY_CURRENT_USER) return reg::TakeSetAsideStore(reg::Root::CurrentUser);
  } catch (...) {
  }
  return {};
}

uint64_t RegistryChangeStamp() {
  try {
    return reg::ChangeStamp();
  } catch (...) {
    // A fixed stamp, so repeated failures compare equal and do not look like changes.
    return 1;
  }
}

}  // namespace tx
