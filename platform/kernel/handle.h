// The process's table of kernel handles: files, events, mutexes, threads, mappings... all close
// through CloseHandle.
#pragma once

#include <memory>

#include "platform/base/types.h"

namespace tx {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
};

// Adds an object to the table and answers its new handle (never null or INVALID_HANDLE_VALUE).
HANDLE RegisterHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
template <typename T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

}  // namespace tx

// Removes the handle; the object goes when its last handle (or user) does. FALSE with
// ERROR_INVALID_HANDLE for an unknown handle.
BOOL CloseHandle(HANDLE handle);
