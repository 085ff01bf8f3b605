// The process's table of kernel handles: files, events, mutexes, threads, mappings... all close
// through CloseHandle.
#pragma once

#include <memory>
#include <type_traits>
#include <typeinfo>

#include "platform/base/types.h"

namespace tx {

class Waitable;

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // The object's waiting side (waitable.h), or null for objects that cannot be waited on.
  virtual Waitable* AsWaitable() { return nullptr; }
};

// Adds an object to the table and answers its new handle: a multiple of four below 2^31, never
// INVALID_HANDLE_VALUE; null only when some 260000 handles are open at once.
HANDLE RegisterHandle(std::shared_ptr<KernelObject> object);
// A share of the handle's object; a call that needs it only for its own length holds it with the
// cheaper HandleRef (handle_ref.h).
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);

template <typename T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  std::shared_ptr<KernelObject> object = LookupHandle(handle);
  if constexpr (std::is_final_v<T>) {
    // A final class is matched by its exact type, which costs less than a dynamic cast.
    const KernelObject* raw = object.get();
    if (!raw || typeid(*raw) != typeid(T)) return nullptr;
    return std::static_pointer_cast<T>(std::move(object));
  } else {
    return std::dynamic_pointer_cast<T>(std::move(object));
  }
}

}  // namespace tx

// Removes the handle; the object goes when its last handle (or user) does. FALSE with
// ERROR_INVALID_HANDLE for an unknown handle.
BOOL CloseHandle(HANDLE handle);
