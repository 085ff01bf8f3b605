// What waiting needs from an object: a non-blocking take, and a word to sleep on until the object's
// state may have changed. Events, mutexes, semaphores, threads and processes implement it, named
// or not, so one wait can mix them all.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kernel/handle.h"

namespace tx {

enum class TakeResult { kTaken, kAbandoned, kBusy };

// A 32-bit futex word and the value it held when the object was found busy.
// (Left uninitialised so that a wait's array of them costs nothing to set up.)
struct WaitWord {
  const void* address;
  uint32_t value;
};

class Waitable : public KernelObject {
 public:
  Waitable* AsWaitable() final { return this; }
  // Takes the object when it is signalled (an auto-reset event is reset, a semaphore count or a
  // mutex is taken); otherwise fills word.
  virtual TakeResult TryTake(WaitWord& word) = 0;
  // Gives back what TryTake took, when a wait for all objects cannot take every one.
  virtual void Untake() {}
  // Called after a take that followed a sleep: a mutex then tells its releaser to wake others.
  virtual void TookAfterSleep() {}
};

// Sleeps until a word no longer holds its value, a wake arrives, or the deadline (real
// CLOCK_MONOTONIC nanoseconds, -1 for none) passes; false on time-out.
bool SleepOnWords(const WaitWord* words, size_t count, int64_t deadline);
void WakeWord(const void* address);

// The wait behind WaitForSingleObject and WaitForMultipleObjects, in scaled milliseconds.
DWORD WaitForObjects(Waitable* const* objects, size_t count, bool all, DWORD ms);

// The calling thread's kernel id, asked of the kernel once per thread (and again in a child of
// fork): the owner word of a mutex holds it, and every release compares against it.
// Initial-exec: read at a fixed offset from the thread pointer, not through __tls_get_addr; the
// library is loaded with the program, so it has a place in the static TLS block.
[[gnu::tls_model("initial-exec")]] extern thread_local constinit int32_t t_tid;
int32_t AskTid();
inline int32_t CurrentTid() {
  return t_tid != 0 ? t_tid : AskTid();
}

}  // namespace tx
