#include "platform/kernel/handle.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/base/result.h"

namespace tx {

namespace {

// A handle is a multiple of four below 2^31, as on Windows: the slot index in bits 2-19 and the
// slot's generation in bits 20-30, so that a closed handle stays invalid while its slot serves
// other objects (until the generation wraps).
constexpr uintptr_t kFirstSlot = 0x40;  // the first handle is 0x100
constexpr uintptr_t kSlotBits = 18;
constexpr uintptr_t kMaxSlots = uintptr_t{1} << kSlotBits;
constexpr uintptr_t kGenerations = uintptr_t{1} << 11;

// Slots lie in chunks that never move, so that a lookup reads its slot without the table's lock.
constexpr size_t kChunkBits = 12;
constexpr size_t kChunkSize = size_t{1} << kChunkBits;
constexpr size_t kChunks = kMaxSlots / kChunkSize;

// A slot's state word: the calls holding its object in the low 32 bits, whether a handle names
// it, and the generation of that handle. A closed slot returns to the free list when its last
// holder lets go; the one whose step leaves it closed and unheld frees it.
constexpr uint64_t kUsers = 0xFFFFFFFFu;
constexpr uint64_t kLive = uint64_t{1} << 32;
constexpr int kGenerationShift = 33;

// A cache line each: threads counting on the slots of different objects do not contend.
struct alignas(64) Slot {
  std::atomic<uint64_t> state{0};
  std::shared_ptr<KernelObject> object;
};

uint64_t GenerationOf(uint64_t state) {
  return state >> kGenerationShift;
}

struct HandleTable {
  std::mutex lock;  // orders opening and closing; lookups go without it
  std::atomic<Slot*> chunks[kChunks] = {};
  size_t used = 0;
  std::vector<size_t> free;
};

HANDLE HandleOf(size_t index, uintptr_t generation) {
  return reinterpret_cast<HANDLE>(((generation << kSlotBits) | (kFirstSlot + index)) << 2);
}

HandleTable& Table() {
  static HandleTable* table = new HandleTable;  // outlives static destructors of other objects
  return *table;
}

// The slot index and generation a handle value names, false for a value that is no handle.
bool Decode(HANDLE handle, size_t* index, uint64_t* generation) {
  uintptr_t v = reinterpret_cast<uintptr_t>(handle);
  if ((v & 3) != 0 || v >= (uintptr_t{1} << 31)) return false;
  uintptr_t slot = (v >> 2) & (kMaxSlots - 1);
  if (slot < kFirstSlot) return false;
  *index = slot - kFirstSlot;
  *generation = v >> (kSlotBits + 2);
  return true;
}

Slot* SlotAt(const HandleTable& t, size_t index) {
  Slot* chunk = t.chunks[index >> kChunkBits].load(std::memory_order_acquire);
  return chunk ? &chunk[index & (kChunkSize - 1)] : nullptr;
}

// With the table's lock: the slot's object leaves it, to be destroyed by the caller outside the
// lock (an object's destructor may wait or close other handles).
std::shared_ptr<KernelObject> FreeLocked(HandleTable& t, Slot& slot, size_t index) {
  std::shared_ptr<KernelObject> doomed = std::move(slot.object);
  t.free.push_back(index);
  return doomed;
}

}  // namespace

HANDLE RegisterHandle(std::shared_ptr<KernelObject> object) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  size_t index;
  if (!t.free.empty()) {
    index = t.free.back();
    t.free.pop_back();
  } else {
    if (t.used >= kMaxSlots - kFirstSlot) return nullptr;
    index = t.used;
    std::atomic<Slot*>& chunk = t.chunks[index >> kChunkBits];
    if (!chunk.load(std::memory_order_relaxed)) chunk.store(new Slot[kChunkSize], std::memory_order_release);
    ++t.used;
  }
  Slot& slot = *SlotAt(t, index);
  slot.object = std::move(object);
  const uint64_t generation = GenerationOf(slot.state.load(std::memory_order_relaxed));
  slot.state.store(kLive | (generation << kGenerationShift), std::memory_order_release);
  return HandleOf(index, generation);
}

HandleRef::HandleRef(HANDLE handle) {
  size_t index = 0;
  uint64_t generation = 0;
  if (!Decode(handle, &index, &generation)) return;
  Slot* slot = SlotAt(Table(), index);
  if (!slot) return;
  uint64_t state = slot->state.load(std::memory_order_acquire);
  do {
    if (!(state & kLive) || GenerationOf(state) != generation) return;
  } while (!slot->state.compare_exchange_weak(state, state + 1, std::memory_order_acquire,
                                              std::memory_order_acquire));
  m_slot = slot;
  m_index = index;
  m_object = slot->object.get();
}

HandleRef::~HandleRef() {
  if (!m_slot) return;
  auto* slot = static_cast<Slot*>(m_slot);
  const uint64_t before = slot->state.fetch_sub(1, std::memory_order_acq_rel);
  if ((before & kLive) || (before & kUsers) != 1) return;
  std::shared_ptr<KernelObject> doomed;
  {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    doomed = FreeLocked(t, *slot, m_index);
  }
}

std::shared_ptr<KernelObject> HandleRef::Shared() const {
  return m_slot ? static_cast<Slot*>(m_slot)->object : nullptr;
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  return HandleRef(handle).Shared();
}

}  // namespace tx

BOOL CloseHandle(HANDLE handle) {
  std::shared_ptr<tx::KernelObject> doomed;
  size_t index = 0;
  uint64_t generation = 0;
  tx::Slot* slot = nullptr;
  tx::HandleTable& t = tx::Table();
  {
    std::lock_guard<std::mutex> guard(t.lock);
    if (tx::Decode(handle, &index, &generation)) slot = tx::SlotAt(t, index);
    uint64_t state = slot ? slot->state.load(std::memory_order_acquire) : 0;
    uint64_t closed;
    do {
      if (!slot || !(state & tx::kLive) || tx::GenerationOf(state) != generation) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
      }
      closed = (state & tx::kUsers) | (((generation + 1) % tx::kGenerations) << tx::kGenerationShift);
    } while (!slot->state.compare_exchange_weak(state, closed, std::memory_order_acq_rel, std::memory_order_acquire));
    // Held by a call meanwhile (a wait), the object goes when that call lets go of it.
    if ((state & tx::kUsers) == 0) doomed = tx::FreeLocked(t, *slot, index);
  }
  // Destroyed outside the table lock: an object's destructor may wait or close other handles.
  return TRUE;
}
