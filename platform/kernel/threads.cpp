#include "platform/kernel/threads.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <mutex>

#include "platform/base/result.h"
#include "platform/kernel/waitable.h"

namespace tx {

namespace {

// The child of a fork runs on a thread of its own, whose id is not the forking thread's.
[[maybe_unused]] const int kTidForgottenInChild = pthread_atfork(nullptr, nullptr, [] { t_tid = 0; });

int NiceOf(int priority) {
  if (priority <= THREAD_PRIORITY_IDLE) return 19;
  if (priority >= THREAD_PRIORITY_TIME_CRITICAL) return -20;
  switch (priority) {
    case THREAD_PRIORITY_LOWEST:
      return 10;
    case THREAD_PRIORITY_BELOW_NORMAL:
      return 5;
    case THREAD_PRIORITY_ABOVE_NORMAL:
      return -5;
    case THREAD_PRIORITY_HIGHEST:
      return -10;
    default:
      return 0;
  }
}

bool ValidPriority(int priority) {
  return (priority >= THREAD_PRIORITY_LOWEST && priority <= THREAD_PRIORITY_HIGHEST) ||
         priority == THREAD_PRIORITY_IDLE || priority == THREAD_PRIORITY_TIME_CRITICAL;
}

void ApplyNice(pid_t tid, int priority) {
  // Refusals (raising without the privilege) are accepted: the number stays recorded.
  setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceOf(priority));
}

thread_local int t_priority = THREAD_PRIORITY_NORMAL;

}  // namespace

class ThreadObject final : public Waitable {
 public:
  TakeResult TryTake(WaitWord& word) override {
    if (m_done.load(std::memory_order_acquire)) return TakeResult::kTaken;
    word.address = &m_done;
    word.value = 0;
    return TakeResult::kBusy;
  }

  void Started() {
    {
      std::lock_guard<std::mutex> g(m_lock);
      m_tid.store(gettid());
      m_running = true;
      t_priority = m_priority;
      if (m_priority != THREAD_PRIORITY_NORMAL) ApplyNice(m_tid, m_priority);
    }
    m_tid.notify_all();
  }
  void Finished(DWORD code) {
    {
      std::lock_guard<std::mutex> g(m_lock);
      m_exitCode = code;
      m_running = false;
    }
    m_done.store(1, std::memory_order_release);
    WakeWord(&m_done);
  }
  DWORD ExitCode() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_done.load() ? m_exitCode : STILL_ACTIVE;
  }
  // Every thread records its id before its body runs, so the wait ends however soon it ends.
  DWORD WaitForId() {
    pid_t tid;
    while ((tid = m_tid.load()) == 0) m_tid.wait(0);
    return static_cast<DWORD>(tid);
  }
  void SetPriority(int priority, bool self) {
    std::lock_guard<std::mutex> g(m_lock);
    m_priority = priority;
    if (self) t_priority = priority;
    if (m_running) ApplyNice(m_tid, priority);
  }
  int Priority() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_priority;
  }

  std::function<DWORD()> body;
  HANDLE selfClosing = nullptr;

 private:
  std::atomic<uint32_t> m_done{0};
  std::mutex m_lock;
  std::atomic<pid_t> m_tid{0};
  bool m_running = false;
  DWORD m_exitCode = STILL_ACTIVE;
  int m_priority = THREAD_PRIORITY_NORMAL;
};

namespace {

thread_local ThreadObject* t_current = nullptr;

struct StartBlock {
  std::shared_ptr<ThreadObject> thread;
};

void* Trampoline(void* arg) {
  std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(arg));
  std::shared_ptr<ThreadObject> thread = std::move(block->thread);
  t_current = thread.get();
  thread->Started();
  DWORD code = thread->body();
  thread->body = nullptr;
  t_current = nullptr;
  thread->Finished(code);
  if (thread->selfClosing) CloseHandle(thread->selfClosing);
  return nullptr;
}

HANDLE Start(std::function<DWORD()> body, SIZE_T stackSize, LPDWORD threadId, bool selfClosing) {
  auto thread = std::make_shared<ThreadObject>();
  thread->body = std::move(body);
  HANDLE handle = RegisterHandle(thread);
  if (selfClosing) thread->selfClosing = handle;

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (stackSize > 0) {
    size_t size = std::max<size_t>(stackSize, PTHREAD_STACK_MIN);
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    pthread_attr_setstacksize(&attr, (size + page - 1) / page * page);
  }
  auto block = std::make_unique<StartBlock>();
  block->thread = thread;
  pthread_t native;
  int rc = pthread_create(&native, &attr, Trampoline, block.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    CloseHandle(handle);
    SetLastError(rc == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  (void)block.release();  // the thread owns it now
  if (threadId) *threadId = thread->WaitForId();
  return handle;
}

}  // namespace

}  // namespace tx

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId) {
  if (!start || creationFlags != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return tx::Start([start, parameter] { return start(parameter); }, stackSize, threadId, false);
}

uintptr_t _beginthreadex(void*, unsigned stackSize, unsigned (*start)(void*), void* argument,
                         unsigned initFlag, unsigned* threadId) {
  if (!start || initFlag != 0) {
    errno = EINVAL;
    return 0;
  }
  DWORD id = 0;
  HANDLE h = tx::Start([start, argument] { return static_cast<DWORD>(start(argument)); }, stackSize,
                       threadId ? &id : nullptr, false);
  if (threadId) *threadId = id;
  return reinterpret_cast<uintptr_t>(h);
}

uintptr_t _beginthread(void (*start)(void*), unsigned stackSize, void* argument) {
  if (!start) {
    errno = EINVAL;
    return static_cast<uintptr_t>(-1);
  }
  HANDLE h = tx::Start(
      [start, argument] {
        start(argument);
        return DWORD{0};
      },
      stackSize, nullptr, true);
  return h ? reinterpret_cast<uintptr_t>(h) : static_cast<uintptr_t>(-1);
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto t = tx::LookupHandleAs<tx::ThreadObject>(thread);
  if (!t || !exitCode) {
    SetLastError(t ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = t->ExitCode();
  return TRUE;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
  if (!tx::ValidPriority(priority)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (thread == GetCurrentThread()) {
    if (tx::t_current) {
      tx::t_current->SetPriority(priority, true);
    } else {
      tx::t_priority = priority;
      tx::ApplyNice(gettid(), priority);
    }
    return TRUE;
  }
  auto t = tx::LookupHandleAs<tx::ThreadObject>(thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  t->SetPriority(priority, false);
  return TRUE;
}

int GetThreadPriority(HANDLE thread) {
  if (thread == GetCurrentThread()) return tx::t_priority;
  auto t = tx::LookupHandleAs<tx::ThreadObject>(thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  return t->Priority();
}

constinit thread_local int32_t tx::t_tid = 0;

int32_t tx::AskTid() {
  t_tid = static_cast<int32_t>(gettid());
  return t_tid;
}

DWORD GetCurrentThreadId() {
  return static_cast<DWORD>(tx::CurrentTid());
}

HANDLE GetCurrentThread() {
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
}

HANDLE GetCurrentProcess() {
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
}
