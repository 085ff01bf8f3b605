#include "platform/kernel/mapping.h"

#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "platform/base/result.h"
#include "platform/kernel/named.h"

namespace tx {

namespace {

struct MappingState {
  uint32_t protect;
};
static_assert(sizeof(MappingState) <= sizeof(SegmentHeader::state));

class MappingObject final : public KernelObject {
 public:
  // Named: the contents follow the segment's header page.
  explicit MappingObject(std::shared_ptr<NamedSegment> segment)
      : m_segment(std::move(segment)),
        m_fd(m_segment->Fd()),
        m_dataOffset(kSegmentHeaderSize),
        m_size(m_segment->Header()->dataSize),
        m_protect(reinterpret_cast<MappingState*>(m_segment->Header()->state)->protect) {}
  // Unnamed: a memory file of its own.
  MappingObject(int fd, uint64_t size, DWORD protect)
      : m_fd(fd), m_ownFd(true), m_size(size), m_protect(protect) {}
  ~MappingObject() override {
    if (m_ownFd) close(m_fd);
  }

  int fd() const { return m_fd; }
  uint64_t dataOffset() const { return m_dataOffset; }
  uint64_t size() const { return m_size; }
  DWORD protect() const { return m_protect; }

 private:
  std::shared_ptr<NamedSegment> m_segment;
  int m_fd;
  bool m_ownFd = false;
  uint64_t m_dataOffset = 0;
  uint64_t m_size;
  DWORD m_protect;
};

struct View {
  std::shared_ptr<MappingObject> mapping;
  size_t length;
};

struct Views {
  std::mutex lock;
  std::map<uintptr_t, View> byBase;
};

Views& TheViews() {
  static Views* views = new Views;
  return *views;
}

bool ValidProtect(DWORD protect) {
  return protect == PAGE_READONLY || protect == PAGE_READWRITE || protect == PAGE_WRITECOPY;
}

}  // namespace

}  // namespace tx

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name) {
  DWORD pageProtect = protect & 0xFF;  // SEC_* flags above are accepted and ignored
  uint64_t size = (uint64_t{maximumSizeHigh} << 32) | maximumSizeLow;
  if (file != INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!tx::ValidProtect(pageProtect) || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!name || !*name) {
    int fd = memfd_create("tx-mapping", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
      if (fd >= 0) close(fd);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return tx::RegisterHandle(std::make_shared<tx::MappingObject>(fd, size, pageProtect));
  }
  auto r = tx::CreateNamed(name, tx::ObjectKind::kMapping, size, [&](tx::SegmentHeader* h) {
    reinterpret_cast<tx::MappingState*>(h->state)->protect = pageProtect;
  });
  if (!r.segment) {
    SetLastError(r.error);
    return nullptr;
  }
  bool existed = r.existed;
  HANDLE h = tx::RegisterHandle(std::make_shared<tx::MappingObject>(std::move(r.segment)));
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

HANDLE OpenFileMappingW(DWORD, BOOL, LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto r = tx::OpenNamed(name, tx::ObjectKind::kMapping);
  if (!r.segment) {
    SetLastError(r.error);
    return nullptr;
  }
  HANDLE h = tx::RegisterHandle(std::make_shared<tx::MappingObject>(std::move(r.segment)));
  SetLastError(ERROR_SUCCESS);
  return h;
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
  auto m = tx::LookupHandleAs<tx::MappingObject>(mapping);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  uint64_t offset = (uint64_t{offsetHigh} << 32) | offsetLow;
  uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  if (offset % page != 0 || offset > m->size() || bytes > m->size() - offset) {
    SetLastError(offset % page != 0 ? ERROR_INVALID_ADDRESS : ERROR_ACCESS_DENIED);
    return nullptr;
  }
  size_t length = bytes ? bytes : static_cast<size_t>(m->size() - offset);
  if (length == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool write = (access & FILE_MAP_WRITE) != 0;
  bool copy = (access & FILE_MAP_COPY) != 0 && !write;
  if (write && m->protect() != PAGE_READWRITE) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  int prot = PROT_READ | (write || copy ? PROT_WRITE : 0);
  void* base = mmap(nullptr, length, prot, copy ? MAP_PRIVATE : MAP_SHARED, m->fd(),
                    static_cast<off_t>(m->dataOffset() + offset));
  if (base == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  tx::Views& views = tx::TheViews();
  std::lock_guard<std::mutex> g(views.lock);
  views.byBase[reinterpret_cast<uintptr_t>(base)] = tx::View{std::move(m), length};
  return base;
}

BOOL UnmapViewOfFile(LPCVOID base) {
  tx::View view;
  {
    tx::Views& views = tx::TheViews();
    std::lock_guard<std::mutex> g(views.lock);
    auto it = views.byBase.find(reinterpret_cast<uintptr_t>(base));
    if (it == views.byBase.end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    view = std::move(it->second);
    views.byBase.erase(it);
  }
  munmap(const_cast<void*>(base), view.length);
  return TRUE;  // the mapping goes with view, outside the lock
}
