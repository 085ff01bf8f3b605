#include "platform/kernel/named.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/base/result.h"
#include "platform/base/wstr.h"

namespace tx {

namespace {

constexpr uint32_t kMagic = 0x4F4B5854;  // "TXKO"

// Windows object names may hold any character but the separator: keep the plain ones and escape
// the rest, and fold very long names into a hash so that a name always fits a file name.
std::string FileNameOf(std::u16string_view name) {
  std::string utf8 = ToUtf8(name);
  std::string out = "o.";
  for (unsigned char c : utf8) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  if (out.size() > 200) {
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : utf8) hash = (hash ^ c) * 1099511628211ull;
    char buf[20];
    std::snprintf(buf, sizeof buf, "~%016llx", static_cast<unsigned long long>(hash));
    out = out.substr(0, 150) + buf;
  }
  return out;
}

// Serialises this process's threads; the guard file serialises processes.
struct Registry {
  std::recursive_mutex lock;
  std::map<std::u16string, std::weak_ptr<NamedSegment>> live;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // used from static destructors of other objects
  return *registry;
}

class GuardLock {
 public:
  explicit GuardLock(const std::string& dir) {
    m_fd = open((dir + "/.guard").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd >= 0) {
      while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~GuardLock() {
    if (m_fd >= 0) close(m_fd);  // closing drops the lock
  }
  bool ok() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

DWORD ErrnoToError(int e) {
  switch (e) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case ENOMEM:
    case ENOSPC:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

// Objects whose holders all died stay as files until a creator or opener of the same name comes;
// the first use in each process removes them all, so their memory goes back as well.
void SweepDeadObjects(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    if (std::strncmp(e->d_name, "o.", 2) != 0) continue;
    std::string path = dir + "/" + e->d_name;
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) unlink(path.c_str());
    close(fd);
  }
  closedir(d);
}

NamedResult Failure(DWORD error) {
  NamedResult r;
  r.error = error;
  return r;
}

NamedResult Acquire(std::u16string_view name, ObjectKind kind, bool create, uint64_t dataSize,
                    const std::function<void(SegmentHeader*)>* init) {
  Registry& reg = TheRegistry();
  std::lock_guard<std::recursive_mutex> guard(reg.lock);
  std::u16string key(name);
  if (auto it = reg.live.find(key); it != reg.live.end()) {
    if (std::shared_ptr<NamedSegment> seg = it->second.lock()) {
      if (seg->Header()->kind != static_cast<uint32_t>(kind)) return Failure(ERROR_INVALID_HANDLE);
      NamedResult r;
      r.segment = std::move(seg);
      r.existed = true;
      return r;
    }
  }
  static const std::string dir = PrivateRuntimeDir("tx-kernel");
  if (dir.empty()) return Failure(ERROR_ACCESS_DENIED);
  GuardLock lock(dir);
  if (!lock.ok()) return Failure(ErrnoToError(errno));
  static bool swept = false;
  if (!swept) {
    swept = true;
    SweepDeadObjects(dir);
  }
  std::string path = dir + "/" + FileNameOf(name);
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
  if (fd < 0) return Failure(ErrnoToError(errno));
  bool existed = flock(fd, LOCK_EX | LOCK_NB) != 0;
  if (!existed && !create) {
    // Left by holders that are all gone.
    unlink(path.c_str());
    close(fd);
    return Failure(ERROR_FILE_NOT_FOUND);
  }
  if (existed) {
    if (flock(fd, LOCK_SH) != 0) {
      close(fd);
      return Failure(ErrnoToError(errno));
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) < kSegmentHeaderSize) {
      close(fd);
      return Failure(ERROR_INVALID_HANDLE);
    }
  } else {
    // Nobody holds it: whatever a dead holder left is discarded, and the new object starts zeroed.
    if (ftruncate(fd, 0) != 0 || ftruncate(fd, static_cast<off_t>(kSegmentHeaderSize + dataSize)) != 0) {
      DWORD error = ErrnoToError(errno);
      close(fd);
      return Failure(error);
    }
  }
  void* base = mmap(nullptr, kSegmentHeaderSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (base == MAP_FAILED) {
    DWORD error = ErrnoToError(errno);
    close(fd);
    return Failure(error);
  }
  // The header's page is all this view touches: its first fault read ahead into the object's data
  // and filled pages of a large mapping that nobody had asked for yet.
  madvise(base, kSegmentHeaderSize, MADV_RANDOM);
  auto* header = static_cast<SegmentHeader*>(base);
  if (existed) {
    if (header->magic != kMagic) {
      munmap(base, kSegmentHeaderSize);
      close(fd);
      return Failure(ERROR_INVALID_HANDLE);
    }
    if (header->kind != static_cast<uint32_t>(kind)) {
      munmap(base, kSegmentHeaderSize);
      close(fd);
      return Failure(ERROR_INVALID_HANDLE);
    }
  } else {
    header->kind = static_cast<uint32_t>(kind);
    header->dataSize = dataSize;
    (*init)(header);
    __atomic_store_n(&header->magic, kMagic, __ATOMIC_RELEASE);
    flock(fd, LOCK_SH);  // from exclusive to shared; others wait for the guard meanwhile
  }
  NamedResult r;
  r.segment = std::make_shared<NamedSegment>(key, path, fd, header);
  r.existed = existed;
  reg.live[key] = r.segment;
  return r;
}

}  // namespace

NamedSegment::NamedSegment(std::u16string name, std::string path, int fd, SegmentHeader* header)
    : m_name(std::move(name)), m_path(std::move(path)), m_fd(fd), m_header(header) {}

NamedSegment::~NamedSegment() {
  Registry& reg = TheRegistry();
  std::lock_guard<std::recursive_mutex> guard(reg.lock);
  if (auto it = reg.live.find(m_name); it != reg.live.end() && it->second.expired()) reg.live.erase(it);
  if (m_keepMapped) return;  // the descriptor, and with it the hold, stays as well
  munmap(m_header, kSegmentHeaderSize);
  std::string dir = m_path.substr(0, m_path.rfind('/'));
  GuardLock lock(dir);
  close(m_fd);
  // The last holder removes the file; a holder that died leaves it to the next creator or opener.
  int probe = open(m_path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (probe >= 0) {
    if (flock(probe, LOCK_EX | LOCK_NB) == 0) unlink(m_path.c_str());
    close(probe);
  }
}

NamedResult CreateNamed(std::u16string_view name, ObjectKind kind, uint64_t dataSize,
                        const std::function<void(SegmentHeader*)>& init) {
  return Acquire(name, kind, true, dataSize, &init);
}

NamedResult OpenNamed(std::u16string_view name, ObjectKind kind) {
  return Acquire(name, kind, false, 0, nullptr);
}

std::string PrivateRuntimeDir(const char* prefix) {
  std::string base;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    base = runtime;
  } else {
    struct stat st;
    base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
  }
  std::string dir = base + "/" + prefix + "-" + std::to_string(getuid());
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st;
  // Another user's folder, or a link planted in its place, is not ours to use.
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return {};
  return dir;
}

std::string NamespaceDir() {
  return PrivateRuntimeDir("tx-kernel");
}

}  // namespace tx
