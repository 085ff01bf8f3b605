#include "platform/kernel/sync.h"

#include <linux/futex.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/base/result.h"
#include "platform/kernel/handle_ref.h"
#include "platform/kernel/named.h"
#include "platform/kernel/waitable.h"

namespace tx {

namespace {

struct EventState {
  std::atomic<uint32_t> signalled;
  uint32_t manual;
};

struct SemaphoreState {
  std::atomic<uint32_t> count;
  uint32_t maximum;
};

static_assert(sizeof(EventState) <= sizeof(SegmentHeader::state));
static_assert(sizeof(SemaphoreState) <= sizeof(SegmentHeader::state));
static_assert(sizeof(pthread_mutex_t) <= sizeof(SegmentHeader::state));
static_assert(sizeof(std::atomic<uint32_t>) == 4 && std::atomic<uint32_t>::is_always_lock_free);
// The robust futex word (owner thread id, FUTEX_WAITERS, FUTEX_OWNER_DIED) leads the C library's
// mutex; the kernel defines that protocol, and a wait sleeps on that word.
static_assert(offsetof(pthread_mutex_t, __data.__lock) == 0);

// The state of an object lives either in a named segment or in memory of its own.
template <typename State>
class StateHolder {
 public:
  explicit StateHolder(std::shared_ptr<NamedSegment> segment)
      : m_segment(std::move(segment)), m_state(reinterpret_cast<State*>(m_segment->Header()->state)) {}
  StateHolder() : m_own(std::make_unique<State>()), m_state(m_own.get()) {}
  State* state() const { return m_state; }
  bool named() const { return m_segment != nullptr; }
  NamedSegment* segment() const { return m_segment.get(); }
  // Leaves the state in place for the rest of the process (see MutexObject).
  void Abandon() {
    if (m_segment) {
      m_segment->KeepMapped();
      return;
    }
    static std::mutex lock;
    static auto* kept = new std::vector<std::unique_ptr<State>>;
    std::lock_guard<std::mutex> g(lock);
    kept->push_back(std::move(m_own));
  }

 private:
  std::shared_ptr<NamedSegment> m_segment;
  std::unique_ptr<State> m_own;
  State* m_state;
};

class EventObject final : public Waitable {
 public:
  EventObject(bool manual, bool initial) {
    m_holder.state()->manual = manual ? 1 : 0;
    m_holder.state()->signalled.store(initial ? 1 : 0);
  }
  explicit EventObject(std::shared_ptr<NamedSegment> segment) : m_holder(std::move(segment)) {}

  static void Init(SegmentHeader* header, bool manual, bool initial) {
    auto* s = new (header->state) EventState{};
    s->manual = manual ? 1 : 0;
    s->signalled.store(initial ? 1 : 0);
  }

  TakeResult TryTake(WaitWord& word) override {
    EventState* s = m_holder.state();
    if (s->manual) {
      if (s->signalled.load(std::memory_order_acquire) != 0) return TakeResult::kTaken;
    } else {
      uint32_t expected = 1;
      if (s->signalled.compare_exchange_strong(expected, 0, std::memory_order_acq_rel))
        return TakeResult::kTaken;
    }
    word.address = &s->signalled;
    word.value = 0;
    return TakeResult::kBusy;
  }
  void Untake() override {
    if (!m_holder.state()->manual) Set();
  }

  void Set() {
    EventState* s = m_holder.state();
    // Sleepers wait only while the event is clear, so only the step from clear to set wakes.
    if (s->signalled.exchange(1, std::memory_order_acq_rel) == 0) WakeWord(&s->signalled);
  }
  void Reset() { m_holder.state()->signalled.store(0, std::memory_order_release); }

 private:
  StateHolder<EventState> m_holder;
};

class MutexObject final : public Waitable {
 public:
  MutexObject() { Init(m_holder.state(), false); }
  explicit MutexObject(std::shared_ptr<NamedSegment> segment) : m_holder(std::move(segment)) {}
  ~MutexObject() override {
    uint32_t word = __atomic_load_n(Word(), __ATOMIC_ACQUIRE);
    pid_t owner = static_cast<pid_t>(word & FUTEX_TID_MASK);
    // A thread of this process that still owns the mutex keeps it on the C library's list of
    // robust mutexes, which is linked through the mutex memory itself.
    if (owner != 0 &&
        (!m_holder.named() || access(("/proc/self/task/" + std::to_string(owner)).c_str(), F_OK) == 0)) {
      m_holder.Abandon();
    } else if (!m_holder.named()) {
      pthread_mutex_destroy(m_holder.state());
    }
  }

  static void Init(pthread_mutex_t* m, bool shared) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    if (shared) pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutex_init(m, &attr);
    pthread_mutexattr_destroy(&attr);
  }

  TakeResult TryTake(WaitWord& word) override {
    for (;;) {
      int rc = pthread_mutex_trylock(m_holder.state());
      if (rc == 0) return TakeResult::kTaken;
      if (rc == EOWNERDEAD) {
        pthread_mutex_consistent(m_holder.state());
        return TakeResult::kAbandoned;
      }
      uint32_t* w = Word();
      uint32_t v = __atomic_load_n(w, __ATOMIC_ACQUIRE);
      if (rc == EBUSY && (v == 0 || (v & FUTEX_OWNER_DIED) != 0)) continue;  // freed meanwhile
      // Tell the owner's unlock (or the kernel, when the owner dies) that somebody sleeps.
      if ((v & FUTEX_WAITERS) == 0 && v != 0) {
        if (!__atomic_compare_exchange_n(w, &v, v | FUTEX_WAITERS, false, __ATOMIC_ACQ_REL,
                                         __ATOMIC_ACQUIRE)) {
          continue;
        }
        v |= FUTEX_WAITERS;
      }
      word.address = w;
      word.value = v;
      return TakeResult::kBusy;
    }
  }
  void Untake() override { pthread_mutex_unlock(m_holder.state()); }
  // Other sleepers may have set the waiters flag before the unlock cleared it: keep it set so the
  // next unlock wakes them, as the C library's own lock does after sleeping.
  void TookAfterSleep() override { __atomic_fetch_or(Word(), FUTEX_WAITERS, __ATOMIC_ACQ_REL); }

  // The owner is asked of the lock word, not of the C library's unlock: a foreign unlock is a
  // fault to a thread checker, where Windows answers a plain error.
  bool Release() {
    const pid_t owner = static_cast<pid_t>(__atomic_load_n(Word(), __ATOMIC_ACQUIRE) & FUTEX_TID_MASK);
    return owner == CurrentTid() && pthread_mutex_unlock(m_holder.state()) == 0;
  }
  bool Take() {
    WaitWord unused;
    return TryTake(unused) != TakeResult::kBusy;
  }

 private:
  uint32_t* Word() const { return reinterpret_cast<uint32_t*>(m_holder.state()); }
  StateHolder<pthread_mutex_t> m_holder;
};

class SemaphoreObject final : public Waitable {
 public:
  SemaphoreObject(LONG initial, LONG maximum) { Init(m_holder.state(), initial, maximum); }
  explicit SemaphoreObject(std::shared_ptr<NamedSegment> segment) : m_holder(std::move(segment)) {}

  static void Init(SemaphoreState* s, LONG initial, LONG maximum) {
    new (s) SemaphoreState{};
    s->count.store(static_cast<uint32_t>(initial));
    s->maximum = static_cast<uint32_t>(maximum);
  }

  TakeResult TryTake(WaitWord& word) override {
    SemaphoreState* s = m_holder.state();
    uint32_t v = s->count.load(std::memory_order_acquire);
    while (v > 0) {
      if (s->count.compare_exchange_weak(v, v - 1, std::memory_order_acq_rel)) return TakeResult::kTaken;
    }
    word.address = &s->count;
    word.value = 0;
    return TakeResult::kBusy;
  }
  void Untake() override {
    LONG ignored;
    Release(1, &ignored);
  }

  bool Release(LONG n, LONG* previous) {
    SemaphoreState* s = m_holder.state();
    uint32_t v = s->count.load(std::memory_order_acquire);
    do {
      if (static_cast<uint64_t>(v) + static_cast<uint64_t>(n) > s->maximum) return false;
    } while (!s->count.compare_exchange_weak(v, v + static_cast<uint32_t>(n), std::memory_order_acq_rel));
    *previous = static_cast<LONG>(v);
    if (v == 0) WakeWord(&s->count);
    return true;
  }

 private:
  StateHolder<SemaphoreState> m_holder;
};

std::u16string_view NameOf(LPCWSTR name) {
  return name ? std::u16string_view(name) : std::u16string_view();
}

// Registers the object of a Create or Open call and sets the last error as Windows does: 0 for a
// new object, ERROR_ALREADY_EXISTS for an existing one.
template <typename T>
HANDLE Publish(NamedResult r, bool reportExisting) {
  if (!r.segment) {
    SetLastError(r.error);
    return nullptr;
  }
  bool existed = r.existed;
  HANDLE h = RegisterHandle(std::make_shared<T>(std::move(r.segment)));
  SetLastError(reportExisting && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

}  // namespace

}  // namespace tx

using tx::EventObject;
using tx::MutexObject;
using tx::ObjectKind;
using tx::SegmentHeader;
using tx::SemaphoreObject;

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  std::u16string_view n = tx::NameOf(name);
  if (n.empty()) {
    SetLastError(ERROR_SUCCESS);
    return tx::RegisterHandle(std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE));
  }
  auto r = tx::CreateNamed(n, ObjectKind::kEvent, 0, [&](SegmentHeader* h) {
    EventObject::Init(h, manualReset != FALSE, initialState != FALSE);
  });
  return tx::Publish<EventObject>(std::move(r), true);
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) {
  std::u16string_view n = tx::NameOf(name);
  if (n.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return tx::Publish<EventObject>(tx::OpenNamed(n, ObjectKind::kEvent), false);
}

BOOL SetEvent(HANDLE event) {
  tx::HandleRef ref(event);
  auto* e = ref.As<EventObject>();
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  e->Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  tx::HandleRef ref(event);
  auto* e = ref.As<EventObject>();
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  e->Reset();
  return TRUE;
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  std::u16string_view n = tx::NameOf(name);
  std::shared_ptr<MutexObject> mutex;
  bool existed = false;
  if (n.empty()) {
    mutex = std::make_shared<MutexObject>();
  } else {
    auto r = tx::CreateNamed(n, ObjectKind::kMutex, 0, [](SegmentHeader* h) {
      MutexObject::Init(reinterpret_cast<pthread_mutex_t*>(h->state), true);
    });
    if (!r.segment) {
      SetLastError(r.error);
      return nullptr;
    }
    existed = r.existed;
    mutex = std::make_shared<MutexObject>(std::move(r.segment));
  }
  // Only the creator takes the initial ownership.
  if (initialOwner && !existed) mutex->Take();
  HANDLE h = tx::RegisterHandle(mutex);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name) {
  std::u16string_view n = tx::NameOf(name);
  if (n.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return tx::Publish<MutexObject>(tx::OpenNamed(n, ObjectKind::kMutex), false);
}

BOOL ReleaseMutex(HANDLE mutex) {
  tx::HandleRef ref(mutex);
  auto* m = ref.As<MutexObject>();
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!m->Release()) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCWSTR name) {
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::u16string_view n = tx::NameOf(name);
  if (n.empty()) {
    SetLastError(ERROR_SUCCESS);
    return tx::RegisterHandle(std::make_shared<SemaphoreObject>(initialCount, maximumCount));
  }
  auto r = tx::CreateNamed(n, ObjectKind::kSemaphore, 0, [&](SegmentHeader* h) {
    SemaphoreObject::Init(reinterpret_cast<tx::SemaphoreState*>(h->state), initialCount, maximumCount);
  });
  return tx::Publish<SemaphoreObject>(std::move(r), true);
}

HANDLE OpenSemaphoreW(DWORD, BOOL, LPCWSTR name) {
  std::u16string_view n = tx::NameOf(name);
  if (n.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return tx::Publish<SemaphoreObject>(tx::OpenNamed(n, ObjectKind::kSemaphore), false);
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount) {
  tx::HandleRef ref(semaphore);
  auto* s = ref.As<SemaphoreObject>();
  if (!s) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (releaseCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  LONG previous = 0;
  if (!s->Release(releaseCount, &previous)) {
    SetLastError(ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  if (previousCount) *previousCount = previous;
  return TRUE;
}

namespace {

static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::opaque));
static_assert(alignof(pthread_mutex_t) <= alignof(CRITICAL_SECTION));

pthread_mutex_t* MutexOf(LPCRITICAL_SECTION section) {
  return reinterpret_cast<pthread_mutex_t*>(section->opaque);
}

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(MutexOf(section), &attr);
  pthread_mutexattr_destroy(&attr);
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutex_destroy(MutexOf(section));
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutex_lock(MutexOf(section));
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutex_unlock(MutexOf(section));
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  return pthread_mutex_trylock(MutexOf(section)) == 0 ? TRUE : FALSE;
}
