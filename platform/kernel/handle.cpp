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
#include "platform/kernel/handle_ref.h"

namespace tx {

namespace handle_table {

std::atomic<Slot*> g_chunks[kChunks] = {};
constinit thread_local PinRecord* t_record = nullptr;
bool g_fenced = false;

namespace {

std::atomic<PinRecord*> g_records{nullptr};

void EndRecord(void* record);

struct Table {
  Table() {
#if !TX_HANDLE_THREAD_CHECKER
    g_fenced = syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) != 0;
#endif
    pthread_key_create(&recordKey, EndRecord);
  }
  std::mutex lock;  // orders opening and closing; lookups go without it
  size_t used = 0;
  std::vector<size_t> free;
  std::vector<size_t> retired;  // slots closed while held
  pthread_key_t recordKey = 0;  // ends a thread's record when the thread ends
};

// Made by the first handle, before any lookup can find a slot.
Table& TheTable() {
  static Table* table = new Table;  // outlives static destructors of other objects
  return *table;
}

HANDLE HandleOf(size_t index, uintptr_t generation) {
  return reinterpret_cast<HANDLE>(((generation << kSlotBits) | (kFirstSlot + index)) << 2);
}

Slot* SlotAt(size_t index) {
  return &g_chunks[index >> kChunkBits].load(std::memory_order_acquire)[index & (kChunkSize - 1)];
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
  t_record = reinterpret_cast<PinRecord*>(kRecordGone);
  // A record whose pins are still set (a holder leaked by its thread) keeps them for good.
  for (const std::atomic<Slot*>& pin : r->pins) {
    if (pin.load(std::memory_order_relaxed)) return;
  }
  r->taken.store(false, std::memory_order_release);
}

PinRecord* ClaimRecord() {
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
  pthread_setspecific(TheTable().recordKey, r);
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
std::shared_ptr<KernelObject> FreeIfUnheld(Table& t, size_t index) {
  Slot& slot = *SlotAt(index);
  const uint64_t state = slot.state.load(std::memory_order_acquire);
  if ((state & kLive) || (state & kUsers) != 0 || Pinned(&slot)) return nullptr;
  std::shared_ptr<KernelObject> doomed = std::move(slot.object);
  slot.state.store(state & ~kRetired, std::memory_order_release);
  t.free.push_back(index);
  return doomed;
}

// With the table's lock: frees the slots closed while held that nothing holds any more.
void SweepRetired(Table& t, std::vector<std::shared_ptr<KernelObject>>& doomed) {
  auto kept = std::remove_if(t.retired.begin(), t.retired.end(), [&](size_t index) {
    std::shared_ptr<KernelObject> object = FreeIfUnheld(t, index);
    if (!object) return false;
    doomed.push_back(std::move(object));
    return true;
  });
  t.retired.erase(kept, t.retired.end());
}

}  // namespace

std::atomic<Slot*>* FreePinSlow() {
  PinRecord* r = t_record;
  if (reinterpret_cast<uintptr_t>(r) == kRecordGone) return nullptr;
  if (!r) r = t_record = ClaimRecord();
  for (std::atomic<Slot*>& pin : r->pins) {
    if (!pin.load(std::memory_order_relaxed)) return &pin;
  }
  return nullptr;
}

bool HoldCounted(Slot* slot, uint64_t generation) {
  uint64_t state = slot->state.load(std::memory_order_acquire);
  do {
    if (!Names(state, generation)) return false;
  } while (!slot->state.compare_exchange_weak(state, state + 1, std::memory_order_acq_rel,
                                              std::memory_order_acquire));
  return true;
}

void LetGoOfRetired() {
  std::vector<std::shared_ptr<KernelObject>> doomed;
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  SweepRetired(t, doomed);
}

}  // namespace handle_table

HANDLE RegisterHandle(std::shared_ptr<KernelObject> object) {
  using namespace handle_table;
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  size_t index;
  if (!t.free.empty()) {
    index = t.free.back();
    t.free.pop_back();
  } else {
    if (t.used >= kMaxSlots - kFirstSlot) return nullptr;
    index = t.used;
    std::atomic<Slot*>& chunk = g_chunks[index >> kChunkBits];
    if (!chunk.load(std::memory_order_relaxed)) chunk.store(new Slot[kChunkSize], std::memory_order_release);
    ++t.used;
  }
  Slot& slot = *SlotAt(index);
  if (KernelObject* raw = object.get()) {
    slot.type = &typeid(*raw);
    slot.waitable = raw->AsWaitable();
  } else {
    slot.type = nullptr;
    slot.waitable = nullptr;
  }
  slot.object = std::move(object);
  const uint64_t generation = slot.state.load(std::memory_order_relaxed) >> kGenerationShift;
  slot.state.store(kLive | (generation << kGenerationShift), std::memory_order_release);
  return HandleOf(index, generation);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  return HandleRef(handle).Shared();
}

}  // namespace tx

BOOL CloseHandle(HANDLE handle) {
  using namespace tx::handle_table;
  std::shared_ptr<tx::KernelObject> doomed;
  std::vector<std::shared_ptr<tx::KernelObject>> alsoDoomed;
  uint64_t generation = 0;
  Slot* slot = SlotOf(handle, &generation);
  Table& t = TheTable();
  {
    std::lock_guard<std::mutex> guard(t.lock);
    uint64_t state = slot ? slot->state.load(std::memory_order_acquire) : 0;
    uint64_t closed;
    do {
      if (!slot || !Names(state, generation)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
      }
      // Marked as held until the pins are read: a holder that lets go meanwhile sees the mark.
      closed = (state & kUsers) | kRetired | (((generation + 1) % kGenerations) << kGenerationShift);
    } while (!slot->state.compare_exchange_weak(state, closed, std::memory_order_seq_cst, std::memory_order_acquire));
    OrderClose();
    const size_t index = static_cast<size_t>((reinterpret_cast<uintptr_t>(handle) >> 2) & (kMaxSlots - 1)) - kFirstSlot;
    // Held by a call meanwhile (a wait), the object goes when that call lets go of it.
    doomed = FreeIfUnheld(t, index);
    if (!t.retired.empty()) SweepRetired(t, alsoDoomed);
    if (!doomed) t.retired.push_back(index);
  }
  // Destroyed outside the table lock: an object's destructor may wait or close other handles.
  return TRUE;
}
