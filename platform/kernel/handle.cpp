#include "platform/kernel/handle.h"

#include <linux/membarrier.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/base/result.h"

#if defined(__SANITIZE_THREAD__)
#define TX_HANDLE_THREAD_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TX_HANDLE_THREAD_CHECKER 1
#endif
#endif
#ifndef TX_HANDLE_THREAD_CHECKER
#define TX_HANDLE_THREAD_CHECKER 0
#endif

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

// A slot's state word: the counted holds on its object in the low 32 bits, whether a handle names
// it, whether it was closed while held, and the generation of that handle. A slot closed while held
// keeps its object, and stays off the free list, until the last holder lets go.
constexpr uint64_t kUsers = 0xFFFFFFFFu;
constexpr uint64_t kLive = uint64_t{1} << 32;
constexpr uint64_t kRetired = uint64_t{1} << 33;
constexpr int kGenerationShift = 34;

// A cache line each: threads using the slots of different objects do not contend.
struct alignas(64) Slot {
  std::atomic<uint64_t> state{0};
  std::shared_ptr<KernelObject> object;
};

uint64_t GenerationOf(uint64_t state) {
  return state >> kGenerationShift;
}

// The slots one thread's calls hold. A call pins its slot with a plain store in the first free pin;
// a close, which is rare, pays for the ordering instead: it makes every thread's pins visible (the
// kernel's process-wide barrier) before it reads them. Records are never freed: a thread's record
// serves a later thread once it has ended.
constexpr int kPinsPerThread = 8;
struct alignas(64) PinRecord {
  std::atomic<Slot*> pins[kPinsPerThread] = {};
  std::atomic<bool> taken{true};
  PinRecord* next = nullptr;
};

std::atomic<PinRecord*> g_records{nullptr};
// A thread that has ended its record (in its last thread-exit steps) holds by counting.
PinRecord* const kRecordGone = reinterpret_cast<PinRecord*>(uintptr_t{1});
// Initial-exec: read at a fixed offset from the thread pointer, as t_tid is.
[[gnu::tls_model("initial-exec")]] thread_local PinRecord* t_record = nullptr;

// The orders around a pin. A thread checker cannot see the kernel's barrier and takes sequentially
// consistent stores and loads for it; otherwise the pin is a plain store, ordered before the load
// of the state by a compiler barrier (or a full fence where the kernel's barrier is missing).
#if TX_HANDLE_THREAD_CHECKER
constexpr std::memory_order kPinOrder = std::memory_order_seq_cst;
constexpr std::memory_order kUnpinOrder = std::memory_order_seq_cst;
constexpr std::memory_order kPinStateOrder = std::memory_order_seq_cst;
#else
constexpr std::memory_order kPinOrder = std::memory_order_relaxed;
constexpr std::memory_order kUnpinOrder = std::memory_order_release;
constexpr std::memory_order kPinStateOrder = std::memory_order_acquire;
#endif

// Set once, when the table is made: the kernel's barrier is missing, and every pin takes a full
// fence instead.
bool g_fenced = false;

void EndRecord(void* record);

struct HandleTable {
  HandleTable() {
#if !TX_HANDLE_THREAD_CHECKER
    g_fenced = syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) != 0;
#endif
    pthread_key_create(&recordKey, EndRecord);
  }
  std::mutex lock;  // orders opening and closing; lookups go without it
  std::atomic<Slot*> chunks[kChunks] = {};
  size_t used = 0;
  std::vector<size_t> free;
  std::vector<size_t> retired;  // slots closed while held
  pthread_key_t recordKey = 0;  // ends a thread's record when the thread ends
};

HANDLE HandleOf(size_t index, uintptr_t generation) {
  return reinterpret_cast<HANDLE>(((generation << kSlotBits) | (kFirstSlot + index)) << 2);
}

HandleTable& Table() {
  static HandleTable* table = new HandleTable;  // outlives static destructors of other objects
  return *table;
}

// After a pin's store or clear, before the load of the slot's state.
inline void OrderPin() {
#if !TX_HANDLE_THREAD_CHECKER
  if (g_fenced) {
    std::atomic_thread_fence(std::memory_order_seq_cst);
  } else {
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
#endif
}

// After a close's change of a slot's state, before it reads the pins: every pin stored before this
// is seen, and every pin stored after it is followed by a load that sees the close.
void OrderClose() {
#if !TX_HANDLE_THREAD_CHECKER
  if (g_fenced) {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return;
  }
  if (syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0) return;
  // Registered when the table was made and kept across fork; should it be lost, register again,
  // and else take the slower barrier that needs no registration.
  if (syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0 &&
      syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0) {
    return;
  }
  syscall(SYS_membarrier, MEMBARRIER_CMD_GLOBAL, 0, 0);
#endif
}

void EndRecord(void* record) {
  auto* r = static_cast<PinRecord*>(record);
  t_record = kRecordGone;
  // A record whose pins are still set (a holder leaked by its thread) keeps them for good.
  for (const std::atomic<Slot*>& pin : r->pins) {
    if (pin.load(std::memory_order_relaxed)) return;
  }
  r->taken.store(false, std::memory_order_release);
}

PinRecord* ClaimRecord(HandleTable& t) {
  PinRecord* r = g_records.load(std::memory_order_acquire);
  for (; r; r = r->next) {
    bool expected = false;
    if (!r->taken.load(std::memory_order_relaxed) &&
        r->taken.compare_exchange_strong(expected, true, std::memory_order_acquire)) {
      break;
    }
  }
  if (!r) {
    r = new PinRecord;
    PinRecord* head = g_records.load(std::memory_order_relaxed);
    do {
      r->next = head;
    } while (!g_records.compare_exchange_weak(head, r, std::memory_order_release, std::memory_order_relaxed));
  }
  pthread_setspecific(t.recordKey, r);
  return r;
}

// The child of a fork runs on its forking thread alone: the pins of the others are let go.
void ForgetOtherThreadsInChild() {
  for (PinRecord* r = g_records.load(std::memory_order_acquire); r; r = r->next) {
    if (r == t_record) continue;
    for (std::atomic<Slot*>& pin : r->pins) pin.store(nullptr, std::memory_order_relaxed);
    r->taken.store(false, std::memory_order_relaxed);
  }
}
[[maybe_unused]] const int kPinsForgottenInChild = pthread_atfork(nullptr, nullptr, ForgetOtherThreadsInChild);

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

bool Names(uint64_t state, uint64_t generation) {
  return (state & kLive) && GenerationOf(state) == generation;
}

bool Pinned(const Slot* slot) {
  for (PinRecord* r = g_records.load(std::memory_order_acquire); r; r = r->next) {
    for (const std::atomic<Slot*>& pin : r->pins) {
      if (pin.load(kPinStateOrder) == slot) return true;
    }
  }
  return false;
}

// With the table's lock, for a closed slot: when nothing holds it any more, its object leaves it,
// to be destroyed by the caller outside the lock (an object's destructor may wait or close other
// handles), and the slot is free again.
std::shared_ptr<KernelObject> FreeIfUnheld(HandleTable& t, Slot& slot, size_t index) {
  const uint64_t state = slot.state.load(std::memory_order_acquire);
  if ((state & kLive) || (state & kUsers) != 0 || Pinned(&slot)) return nullptr;
  std::shared_ptr<KernelObject> doomed = std::move(slot.object);
  slot.state.store(state & ~kRetired, std::memory_order_release);
  t.free.push_back(index);
  return doomed;
}

// With the table's lock: frees the slots closed while held that nothing holds any more.
void SweepRetired(HandleTable& t, std::vector<std::shared_ptr<KernelObject>>& doomed) {
  auto kept = std::remove_if(t.retired.begin(), t.retired.end(), [&](size_t index) {
    std::shared_ptr<KernelObject> object = FreeIfUnheld(t, *SlotAt(t, index), index);
    if (!object) return false;
    doomed.push_back(std::move(object));
    return true;
  });
  t.retired.erase(kept, t.retired.end());
}

// Lets go of a pin and answers the slot's state as seen after that: marked retired when a close
// may have found the pin set.
uint64_t Unpin(std::atomic<Slot*>* pin, Slot* slot) {
  pin->store(nullptr, kUnpinOrder);
  OrderPin();
  return slot->state.load(kPinStateOrder);
}

// A holder let go of a slot closed while held: the last one frees it.
void LetGoOfRetired() {
  std::vector<std::shared_ptr<KernelObject>> doomed;
  HandleTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  SweepRetired(t, doomed);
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
  PinRecord* r = t_record;
  if (!r) r = t_record = ClaimRecord(Table());
  std::atomic<Slot*>* pin = nullptr;
  if (r != kRecordGone) {
    // The first free pin is found by tests, not by a counter: no chain of stores and loads from one
    // call to the next.
    for (std::atomic<Slot*>& p : r->pins) {
      if (!p.load(std::memory_order_relaxed)) {
        pin = &p;
        break;
      }
    }
  }
  if (pin) {
    pin->store(slot, kPinOrder);
    OrderPin();
    if (!Names(slot->state.load(kPinStateOrder), generation)) {
      if (Unpin(pin, slot) & kRetired) LetGoOfRetired();
      return;
    }
    m_pin = pin;
  } else {
    // More holders than pins, or in the thread's last steps: a hold counted on the slot.
    uint64_t state = slot->state.load(std::memory_order_acquire);
    do {
      if (!Names(state, generation)) return;
    } while (!slot->state.compare_exchange_weak(state, state + 1, std::memory_order_acq_rel,
                                                std::memory_order_acquire));
  }
  m_slot = slot;
  m_index = index;
  m_object = slot->object.get();
}

HandleRef::~HandleRef() {
  if (!m_slot) return;
  auto* slot = static_cast<Slot*>(m_slot);
  const uint64_t state = m_pin ? Unpin(static_cast<std::atomic<Slot*>*>(m_pin), slot)
                               : slot->state.fetch_sub(1, std::memory_order_acq_rel);
  if (state & kRetired) LetGoOfRetired();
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
  std::vector<std::shared_ptr<tx::KernelObject>> alsoDoomed;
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
      if (!slot || !tx::Names(state, generation)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
      }
      // Marked as held until the pins are read: a holder that lets go meanwhile sees the mark.
      closed = (state & tx::kUsers) | tx::kRetired | (((generation + 1) % tx::kGenerations) << tx::kGenerationShift);
    } while (!slot->state.compare_exchange_weak(state, closed, std::memory_order_seq_cst, std::memory_order_acquire));
    tx::OrderClose();
    // Held by a call meanwhile (a wait), the object goes when that call lets go of it.
    doomed = tx::FreeIfUnheld(t, *slot, index);
    if (!t.retired.empty()) tx::SweepRetired(t, alsoDoomed);
    if (!doomed) t.retired.push_back(index);
  }
  // Destroyed outside the table lock: an object's destructor may wait or close other handles.
  return TRUE;
}
