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
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);

// A handle's object held for the length of a call, found without a lock or a locked instruction:
// null for a handle that names none. A handle closed meanwhile keeps its object until the last
// holder lets go. A holder belongs to the thread that made it.
class HandleRef {
 public:
  explicit HandleRef(HANDLE handle);
  ~HandleRef();
  HandleRef(const HandleRef&) = delete;
  HandleRef& operator=(const HandleRef&) = delete;

  KernelObject* get() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }
  // The object as T, matched as LookupHandleAs matches it; null for another kind.
  template <typename T>
  T* As() const {
    if constexpr (std::is_final_v<T>) {
      if (!m_object || typeid(*m_object) != typeid(T)) return nullptr;
      return static_cast<T*>(m_object);
    } else {
      return dynamic_cast<T*>(m_object);
    }
  }
  std::shared_ptr<KernelObject> Shared() const;

 private:
  void* m_slot = nullptr;
  size_t m_index = 0;
  KernelObject* m_object = nullptr;
  void* m_pin = nullptr;  // the thread's pin that holds the slot, or null for a counted hold
};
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
