#include "platform/kernel/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "platform/base/result.h"

namespace {

struct Blocks {
  std::mutex lock;
  std::map<uintptr_t, size_t> sizes;  // base -> length, for MEM_RELEASE with size 0
};

Blocks& TheBlocks() {
  static Blocks* blocks = new Blocks;
  return *blocks;
}

int ProtectionOf(DWORD protect) {
  switch (protect & 0xFF) {
    case PAGE_NOACCESS:
      return PROT_NONE;
    case PAGE_READONLY:
      return PROT_READ;
    case PAGE_READWRITE:
    case PAGE_WRITECOPY:
      return PROT_READ | PROT_WRITE;
    default:
      return -1;
  }
}

}  // namespace

void GetSystemInfo(LPSYSTEM_INFO info) {
  if (!info) return;
  *info = SYSTEM_INFO{};
  long page = sysconf(_SC_PAGESIZE);
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  info->wProcessorArchitecture = 9;  // x64
  info->dwPageSize = static_cast<DWORD>(page);
  info->dwAllocationGranularity = 65536;
  info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(0x10000);
  info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(0x7FFFFFFEFFFF);
  info->dwNumberOfProcessors = static_cast<DWORD>(cpus > 0 ? cpus : 1);
  info->dwActiveProcessorMask =
      info->dwNumberOfProcessors >= 64 ? ~DWORD_PTR{0} : (DWORD_PTR{1} << info->dwNumberOfProcessors) - 1;
}

LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect) {
  int prot = ProtectionOf(protect);
  if (address || size == 0 || prot < 0 || (allocationType & (MEM_COMMIT | MEM_RESERVE)) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if ((allocationType & MEM_COMMIT) == 0) prot = PROT_NONE;
  void* p = mmap(nullptr, size, prot, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Blocks& b = TheBlocks();
  std::lock_guard<std::mutex> g(b.lock);
  b.sizes[reinterpret_cast<uintptr_t>(p)] = size;
  return p;
}

BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType) {
  Blocks& b = TheBlocks();
  if (freeType == MEM_RELEASE) {
    size_t length = 0;
    {
      std::lock_guard<std::mutex> g(b.lock);
      auto it = b.sizes.find(reinterpret_cast<uintptr_t>(address));
      if (size != 0 || it == b.sizes.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      length = it->second;
      b.sizes.erase(it);
    }
    munmap(address, length);
    return TRUE;
  }
  if (freeType == MEM_DECOMMIT && address && size) {
    // Decommitted pages read as zero when committed again, as on Windows.
    if (madvise(address, size, MADV_DONTNEED) != 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
