#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/base/result.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/handle_ref.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/waitable.h"

namespace tx {

namespace {

constexpr int64_t kNsPerSec = 1000000000;

int64_t RealNow() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * kNsPerSec + ts.tv_nsec;
}

timespec ToTimespec(int64_t ns) {
  return timespec{static_cast<time_t>(ns / kNsPerSec), static_cast<long>(ns % kNsPerSec)};
}

}  // namespace

// Shared (not private) futex operations throughout: the words may live in memory mapped by
// several processes, and the kernel wakes robust mutex waiters with shared wakes.
bool SleepOnWords(const WaitWord* words, size_t count, int64_t deadline) {
  timespec ts{};
  if (deadline >= 0) {
    if (RealNow() >= deadline) return false;
    ts = ToTimespec(deadline);
  }
  long rc;
  if (count == 1) {
    rc = syscall(SYS_futex, words[0].address, FUTEX_WAIT_BITSET, words[0].value,
                 deadline >= 0 ? &ts : nullptr, nullptr, FUTEX_BITSET_MATCH_ANY);
  } else {
    futex_waitv waiters[64] = {};
    for (size_t i = 0; i < count && i < 64; ++i) {
      waiters[i].uaddr = reinterpret_cast<uintptr_t>(words[i].address);
      waiters[i].val = words[i].value;
      waiters[i].flags = FUTEX_32;
    }
    rc = syscall(SYS_futex_waitv, waiters, count, 0, deadline >= 0 ? &ts : nullptr, CLOCK_MONOTONIC);
    if (rc < 0 && errno == ENOSYS) {
      // Kernels before 5.16: look again every millisecond.
      timespec slice{0, 1000000};
      nanosleep(&slice, nullptr);
      return deadline < 0 || RealNow() < deadline;
    }
  }
  if (rc < 0 && errno == ETIMEDOUT) return false;
  if (rc < 0 && errno != EAGAIN && errno != EINTR) {
    // Not expected; looking again after a moment beats spinning.
    timespec slice{0, 1000000};
    nanosleep(&slice, nullptr);
  }
  return true;
}

void WakeWord(const void* address) {
  syscall(SYS_futex, address, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

DWORD WaitForObjects(Waitable* const* objects, size_t count, bool all, DWORD ms) {
  if (count > MAXIMUM_WAIT_OBJECTS) return WAIT_FAILED;
  int64_t deadline = ms == INFINITE ? -1 : Clock::RealDeadline(ms);
  WaitWord words[MAXIMUM_WAIT_OBJECTS];
  bool slept = false;
  long abandoned = -1;
  for (;;) {
    if (!all) {
      for (size_t i = 0; i < count; ++i) {
        TakeResult r = objects[i]->TryTake(words[i]);
        if (r == TakeResult::kBusy) continue;
        if (slept) objects[i]->TookAfterSleep();
        return static_cast<DWORD>((r == TakeResult::kAbandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i);
      }
      if (ms == 0 || !SleepOnWords(words, count, deadline)) return WAIT_TIMEOUT;
      slept = true;
      continue;
    }
    size_t taken = 0;
    long busy = -1;
    for (; taken < count; ++taken) {
      TakeResult r = objects[taken]->TryTake(words[taken]);
      if (r == TakeResult::kBusy) {
        busy = static_cast<long>(taken);
        break;
      }
      if (r == TakeResult::kAbandoned && abandoned < 0) abandoned = static_cast<long>(taken);
    }
    if (busy < 0) {
      if (slept) {
        for (size_t i = 0; i < count; ++i) objects[i]->TookAfterSleep();
      }
      return abandoned >= 0 ? static_cast<DWORD>(WAIT_ABANDONED_0 + abandoned) : WAIT_OBJECT_0;
    }
    // Windows takes all or nothing: give back the ones taken and sleep on the busy one.
    while (taken > 0) objects[--taken]->Untake();
    if (ms == 0 || !SleepOnWords(&words[busy], 1, deadline)) return WAIT_TIMEOUT;
    slept = true;
  }
}

}  // namespace tx

namespace {

// Keeps the object alive for the wait; null when the handle is unknown or not waitable.
tx::Waitable* LookupWaitable(HANDLE handle, std::shared_ptr<tx::KernelObject>& holder) {
  holder = tx::LookupHandle(handle);
  return holder ? holder->AsWaitable() : nullptr;
}

}  // namespace

DWORD WaitForSingleObject(HANDLE handle, DWORD ms) {
  tx::HandleRef ref(handle);
  tx::Waitable* object = ref.AsWaitable();
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  // An object free at once (the common case: a mutex nobody holds) is taken without the wait's
  // set-up.
  tx::WaitWord word;
  switch (object->TryTake(word)) {
    case tx::TakeResult::kTaken:
      return WAIT_OBJECT_0;
    case tx::TakeResult::kAbandoned:
      return WAIT_ABANDONED_0;
    case tx::TakeResult::kBusy:
      break;
  }
  if (ms == 0) return WAIT_TIMEOUT;
  return tx::WaitForObjects(&object, 1, false, ms);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::shared_ptr<tx::KernelObject> held[MAXIMUM_WAIT_OBJECTS];
  tx::Waitable* objects[MAXIMUM_WAIT_OBJECTS];
  for (DWORD i = 0; i < count; ++i) {
    objects[i] = LookupWaitable(handles[i], held[i]);
    if (!objects[i]) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
  }
  return tx::WaitForObjects(objects, count, waitAll != FALSE, ms);
}
