#include "platform/gdi/pagememory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace tx {

DWORD SystemPageSize() {
  static const DWORD size = static_cast<DWORD>(sysconf(_SC_PAGESIZE));
  return size;
}

void* ReservePages(size_t bytes) {
  if (bytes == 0) return nullptr;
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void ReleasePages(void* block, size_t bytes) {
  if (block) munmap(block, bytes);
}

}  // namespace tx
