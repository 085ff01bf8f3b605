// Named kernel objects shared between processes.
//
// Namespace: every object of one user lives as a file in the folder
// $XDG_RUNTIME_DIR/tx-kernel-<uid> (/dev/shm/tx-kernel-<uid> when XDG_RUNTIME_DIR is unset); the
// folder is the namespace, so processes that share a user id and a runtime folder see each other's
// objects, and a test sandbox, which has a runtime folder of its own, sees only its own.
//
// Lifetime: each process holding an object keeps a shared file lock on its file for as long as it
// holds it; the kernel drops the lock when the process dies. A creator that can lock the file
// exclusively knows nobody holds it and starts the object afresh, so a crashed holder leaves
// nothing behind that counts. Creation, opening and the last close run under an exclusive lock on
// the namespace's ".guard" file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/types.h"

namespace tx {

enum class ObjectKind : uint32_t { kEvent = 1, kMutex = 2, kSemaphore = 3, kMapping = 4 };

// The first page of an object's file; the object's state follows the fixed fields, and a
// mapping's contents start at the next page.
struct SegmentHeader {
  uint32_t magic;
  uint32_t kind;
  uint64_t dataSize;
  alignas(64) unsigned char state[256];
};
constexpr uint64_t kSegmentHeaderSize = 4096;

class NamedSegment {
 public:
  NamedSegment(std::u16string name, std::string path, int fd, SegmentHeader* header);
  ~NamedSegment();
  NamedSegment(const NamedSegment&) = delete;
  NamedSegment& operator=(const NamedSegment&) = delete;

  SegmentHeader* Header() const { return m_header; }
  int Fd() const { return m_fd; }
  const std::u16string& Name() const { return m_name; }
  // Keeps the object (its mapping and its hold) for the rest of the process after the last close:
  // a thread of this process still owns a mutex that lives in it, and the C library's list of
  // owned robust mutexes points into it. Another process may not start it afresh meanwhile.
  void KeepMapped() { m_keepMapped = true; }

 private:
  std::u16string m_name;
  std::string m_path;
  int m_fd;
  SegmentHeader* m_header;
  bool m_keepMapped = false;
};

struct NamedResult {
  std::shared_ptr<NamedSegment> segment;
  bool existed = false;
  DWORD error = 0;
};

// Opens the object, or creates it when nobody holds it: init then sets up the new header (kind
// and magic are set already) under the namespace lock. An existing object of another kind fails
// with ERROR_INVALID_HANDLE, as on Windows.
NamedResult CreateNamed(std::u16string_view name, ObjectKind kind, uint64_t dataSize,
                        const std::function<void(SegmentHeader*)>& init);
// Opens an existing object; ERROR_FILE_NOT_FOUND when nobody holds one of that name.
NamedResult OpenNamed(std::u16string_view name, ObjectKind kind);

// The namespace folder (created on first use), or empty when it cannot be made safe.
std::string NamespaceDir();

// $XDG_RUNTIME_DIR/<prefix>-<uid> (in /dev/shm or /tmp without a runtime folder), made if missing;
// empty when it cannot be made or is not a folder of this user's own.
std::string PrivateRuntimeDir(const char* prefix);

}  // namespace tx
