// A handle's object held for the length of a call. Every wait, release and set takes one, so its
// common path is inline and uses no lock and no locked instruction.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <typeinfo>

#include "platform/kernel/handle.h"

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

namespace handle_table {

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

// A cache line each: threads using the slots of different objects do not contend. The object's
// type and waiting side are noted beside it, read with the state: a call then needs no chain of
// loads through the object's virtual table.
struct alignas(64) Slot {
  std::atomic<uint64_t> state{0};
  std::shared_ptr<KernelObject> object;
  const std::type_info* type = nullptr;
  Waitable* waitable = nullptr;
};

extern std::atomic<Slot*> g_chunks[kChunks];

// The slots one thread's calls hold. A call pins its slot with a plain store in a free pin; a
// close, which is rare, pays for the ordering instead: it makes every thread's pins visible (the
// kernel's process-wide barrier) before it reads them. Records are never freed: a thread's record
// serves a later thread once it has ended.
constexpr int kPinsPerThread = 8;
struct alignas(64) PinRecord {
  std::atomic<Slot*> pins[kPinsPerThread] = {};
  std::atomic<bool> taken{true};
  PinRecord* next = nullptr;
};

// Null until the thread's first lookup; kRecordGone once the thread has ended its record (in its
// last thread-exit steps), after which it holds by counting.
constexpr uintptr_t kRecordGone = 1;
// Initial-exec: read at a fixed offset from the thread pointer; the library is loaded with the
// program, so it has a place in the static TLS block.
[[gnu::tls_model("initial-exec")]] extern thread_local constinit PinRecord* t_record;

// Set once, when the table is made: the kernel's barrier is missing, and every pin takes a full
// fence instead.
extern bool g_fenced;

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

// The slot a handle value names and the generation it was given with; null for a value that is no
// handle or names no slot made yet.
inline Slot* SlotOf(HANDLE handle, uint64_t* generation) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(handle);
  if ((v & 3) != 0 || v >= (uintptr_t{1} << 31)) return nullptr;
  const uintptr_t slot = (v >> 2) & (kMaxSlots - 1);
  if (slot < kFirstSlot) return nullptr;
  const size_t index = slot - kFirstSlot;
  *generation = v >> (kSlotBits + 2);
  Slot* chunk = g_chunks[index >> kChunkBits].load(std::memory_order_acquire);
  return chunk ? &chunk[index & (kChunkSize - 1)] : nullptr;
}

inline bool Names(uint64_t state, uint64_t generation) {
  return (state & kLive) && (state >> kGenerationShift) == generation;
}

// A free pin of the calling thread; null when all are in use or the thread has ended its record.
[[gnu::cold]] std::atomic<Slot*>* FreePinSlow();
inline std::atomic<Slot*>* FreePin() {
  PinRecord* r = t_record;
  // The first pin is tested alone: most calls hold one handle at a time.
  if (reinterpret_cast<uintptr_t>(r) > kRecordGone && !r->pins[0].load(std::memory_order_relaxed)) [[likely]] {
    return &r->pins[0];
  }
  return FreePinSlow();
}

// A hold counted on the slot (a locked instruction) for when the thread has no free pin.
[[gnu::cold]] bool HoldCounted(Slot* slot, uint64_t generation);
// A holder let go of a slot closed while held: the last one frees it.
[[gnu::cold]] void LetGoOfRetired();

}  // namespace handle_table

// Null for a handle that names no object. A handle closed meanwhile keeps its object until the last
// holder lets go. A holder belongs to the thread that made it.
class HandleRef {
 public:
  [[gnu::always_inline]] explicit HandleRef(HANDLE handle) {
    uint64_t generation = 0;
    handle_table::Slot* slot = handle_table::SlotOf(handle, &generation);
    if (!slot) return;
    if (std::atomic<handle_table::Slot*>* pin = handle_table::FreePin()) {
      pin->store(slot, handle_table::kPinOrder);
      handle_table::OrderPin();
      if (!handle_table::Names(slot->state.load(handle_table::kPinStateOrder), generation)) [[unlikely]] {
        if (Unpin(pin, slot) & handle_table::kRetired) handle_table::LetGoOfRetired();
        return;
      }
      m_pin = pin;
    } else if (!handle_table::HoldCounted(slot, generation)) {
      return;
    }
    m_slot = slot;
    m_object = slot->object.get();
    m_type = slot->type;
    m_waitable = slot->waitable;
  }
  [[gnu::always_inline]] ~HandleRef() {
    if (!m_slot) return;
    const uint64_t state = m_pin ? Unpin(m_pin, m_slot) : m_slot->state.fetch_sub(1, std::memory_order_acq_rel);
    if (state & handle_table::kRetired) [[unlikely]] handle_table::LetGoOfRetired();
  }
  HandleRef(const HandleRef&) = delete;
  HandleRef& operator=(const HandleRef&) = delete;

  KernelObject* get() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }
  // The object's waiting side, as its AsWaitable answers.
  Waitable* AsWaitable() const { return m_waitable; }
  // The object as T, matched as LookupHandleAs matches it; null for another kind.
  template <typename T>
  T* As() const {
    if constexpr (std::is_final_v<T>) {
      // The same type noted in another module may have another record: then the names decide.
      if (!m_object || (m_type != &typeid(T) && *m_type != typeid(T))) return nullptr;
      return static_cast<T*>(m_object);
    } else {
      return dynamic_cast<T*>(m_object);
    }
  }
  std::shared_ptr<KernelObject> Shared() const { return m_slot ? m_slot->object : nullptr; }

 private:
  // Lets go of a pin and answers the slot's state as seen after that: marked retired when a close
  // may have found the pin set.
  static uint64_t Unpin(std::atomic<handle_table::Slot*>* pin, handle_table::Slot* slot) {
    pin->store(nullptr, handle_table::kUnpinOrder);
    handle_table::OrderPin();
    return slot->state.load(handle_table::kPinStateOrder);
  }

  handle_table::Slot* m_slot = nullptr;
  KernelObject* m_object = nullptr;
  const std::type_info* m_type = nullptr;
  Waitable* m_waitable = nullptr;
  std::atomic<handle_table::Slot*>* m_pin = nullptr;  // null for a counted hold
};

}  // namespace tx
