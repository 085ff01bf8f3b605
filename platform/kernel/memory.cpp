#include "platform/kernel/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <set>
#include <vector>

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

namespace {

struct Block {
  std::vector<BYTE> bytes;
  int locks = 0;
};

std::mutex& g_blocksLock = *new std::mutex;
std::set<Block*>& g_blocks = *new std::set<Block*>;

Block* Find(HGLOBAL h) {
  std::lock_guard<std::mutex> guard(g_blocksLock);
  auto it = g_blocks.find(static_cast<Block*>(h));
  return it == g_blocks.end() ? nullptr : *it;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT, SIZE_T bytes) {
  auto* b = new Block;
  b->bytes.assign(bytes, 0);
  std::lock_guard<std::mutex> guard(g_blocksLock);
  g_blocks.insert(b);
  return b;
}

LPVOID GlobalLock(HGLOBAL h) {
  Block* b = Find(h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  ++b->locks;
  return b->bytes.empty() ? nullptr : b->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL h) {
  Block* b = Find(h);
  if (!b || b->locks == 0) return FALSE;
  return --b->locks > 0;
}

SIZE_T GlobalSize(HGLOBAL h) {
  Block* b = Find(h);
  return b ? b->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL h) {
  if (!h) return nullptr;
  std::lock_guard<std::mutex> guard(g_blocksLock);
  auto it = g_blocks.find(static_cast<Block*>(h));
  if (it == g_blocks.end()) return h;
  delete *it;
  g_blocks.erase(it);
  return nullptr;
}
