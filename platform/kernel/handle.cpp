#include "platform/kernel/handle.h"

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

struct Slot {
  std::shared_ptr<KernelObject> object;
  uintptr_t generation = 0;
};

struct HandleTable {
  std::mutex lock;
  std::vector<Slot> slots;
  std::vector<size_t> free;
};

HANDLE HandleOf(size_t index, uintptr_t generation) {
  return reinterpret_cast<HANDLE>(((generation << kSlotBits) | (kFirstSlot + index)) << 2);
}

HandleTable& Table() {
  static HandleTable* table = new HandleTable;  // outlives static destructors of other objects
  return *table;
}

// The slot of a handle value, or slots.size() when it names none.
size_t SlotOf(const HandleTable& t, HANDLE handle) {
  uintptr_t v = reinterpret_cast<uintptr_t>(handle);
  if ((v & 3) != 0 || v >= (uintptr_t{1} << 31)) return t.slots.size();
  uintptr_t slot = (v >> 2) & (kMaxSlots - 1);
  if (slot < kFirstSlot) return t.slots.size();
  size_t index = slot - kFirstSlot;
  if (index >= t.slots.size() || !t.slots[index].object ||
      t.slots[index].generation != (v >> (kSlotBits + 2))) {
    return t.slots.size();
  }
  return index;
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
    if (t.slots.size() >= kMaxSlots - kFirstSlot) return nullptr;
    index = t.slots.size();
    t.slots.emplace_back();
  }
  t.slots[index].object = std::move(object);
  return HandleOf(index, t.slots[index].generation);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  size_t index = SlotOf(t, handle);
  return index < t.slots.size() ? t.slots[index].object : nullptr;
}

}  // namespace tx

BOOL CloseHandle(HANDLE handle) {
  std::shared_ptr<tx::KernelObject> doomed;
  {
    tx::HandleTable& t = tx::Table();
    std::lock_guard<std::mutex> guard(t.lock);
    size_t index = tx::SlotOf(t, handle);
    if (index >= t.slots.size()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    doomed = std::move(t.slots[index].object);
    t.slots[index].generation = (t.slots[index].generation + 1) % tx::kGenerations;
    t.free.push_back(index);
  }
  // Destroyed outside the table lock: an object's destructor may wait or close other handles.
  return TRUE;
}
