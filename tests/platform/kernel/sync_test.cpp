// Events, mutexes, semaphores and waits within one process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/base/result.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/threads.h"

namespace {

using Clock = std::chrono::steady_clock;

// Polls until count reaches want (or five seconds pass), then lets any surplus wake show.
int Settle(const std::atomic<int>& count, int want) {
  for (int i = 0; i < 500 && count.load() < want; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return count.load();
}

TEST(Events, AutoResetReleasesOneWaiterPerSet) {
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      if (WaitForSingleObject(e, 10000) == WAIT_OBJECT_0) ++woken;
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  SetEvent(e);
  EXPECT_EQ(Settle(woken, 1), 1);
  SetEvent(e);
  EXPECT_EQ(Settle(woken, 2), 2);
  SetEvent(e);
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken.load(), 3);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  SetEvent(e);
  SetEvent(e);  // a set of a set event counts once
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  CloseHandle(e);
}

TEST(Events, ManualResetStaysSetUntilReset) {
  HANDLE e = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  ResetEvent(e);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  CloseHandle(e);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(SetEvent(e));
}

TEST(Waits, TimeOutAfterTheirPeriod) {
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE m = CreateMutexW(nullptr, FALSE, u"TimedMutex");
  std::thread owner([m] {
    WaitForSingleObject(m, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ReleaseMutex(m);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  HANDLE both[] = {e, m};
  auto start = Clock::now();
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 100), WAIT_TIMEOUT);
  auto elapsed = Clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(95));
  EXPECT_LT(elapsed, std::chrono::milliseconds(2000));
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 5000), WAIT_OBJECT_0 + 1) << "the mutex once released";
  ReleaseMutex(m);
  owner.join();
  CloseHandle(e);
  CloseHandle(m);
}

TEST(Waits, WaitAllTakesEverythingOrNothing) {
  HANDLE autoEvent = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  HANDLE other = CreateEventW(nullptr, TRUE, FALSE, u"WaitAllOther");
  HANDLE sem = CreateSemaphoreW(nullptr, 1, 1, nullptr);
  HANDLE all[] = {autoEvent, sem, other};
  EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 50), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0) << "given back";
  SetEvent(autoEvent);
  std::thread setter([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SetEvent(other);
  });
  EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 5000), WAIT_OBJECT_0);
  setter.join();
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT) << "taken";
  EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_TIMEOUT) << "taken";
  for (HANDLE h : all) CloseHandle(h);
}

TEST(Waits, ThreadHandlesAndBadArguments) {
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID) -> DWORD {
        Sleep(50);
        return 7;
      },
      nullptr, 0, nullptr);
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE both[] = {e, t};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 5000), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(0, both, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  HANDLE bogus[] = {e, reinterpret_cast<HANDLE>(0x7777)};
  EXPECT_EQ(WaitForMultipleObjects(2, bogus, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(t);
  CloseHandle(e);
}

TEST(Mutexes, RecursiveOwnershipAndForeignRelease) {
  HANDLE m = CreateMutexW(nullptr, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0) << "owner enters again";
  BOOL foreign = TRUE;
  DWORD foreignError = 0;
  DWORD foreignWait = 0;
  std::thread([&] {
    foreign = ReleaseMutex(m);
    foreignError = GetLastError();
    foreignWait = WaitForSingleObject(m, 0);
  }).join();
  EXPECT_FALSE(foreign);
  EXPECT_EQ(foreignError, static_cast<DWORD>(ERROR_NOT_OWNER));
  EXPECT_EQ(foreignWait, WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m)) << "released as often as taken";
  CloseHandle(m);
}

TEST(Mutexes, AThreadThatEndsOwningAMutexAbandonsIt) {
  HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
  std::thread([m] { WaitForSingleObject(m, 0); }).join();
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);
}

TEST(Mutexes, ClosingAnOwnedMutexLeavesTheOwnerSound) {
  // The C library links owned robust mutexes through their own memory; a closed mutex that is
  // still owned must stay where it is for the owner's later locks and its exit.
  for (const char16_t* name : {u"Dropped", static_cast<const char16_t*>(nullptr)}) {
    std::thread([name] {
      HANDLE owned = CreateMutexW(nullptr, TRUE, name);
      CloseHandle(owned);
      HANDLE next = CreateMutexW(nullptr, TRUE, nullptr);
      EXPECT_TRUE(ReleaseMutex(next));
      CloseHandle(next);
    }).join();
  }
}

// The owner's id is kept per thread; a child of fork runs on a thread of its own and must be
// seen as the owner of what it takes.
TEST(Mutexes, AForkedChildReleasesWhatItTook) {
  HANDLE m = CreateMutexW(nullptr, TRUE, nullptr);
  ASSERT_TRUE(ReleaseMutex(m));
  const DWORD parent = GetCurrentThreadId();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool ok = GetCurrentThreadId() != parent && WaitForSingleObject(m, 0) == WAIT_OBJECT_0 && ReleaseMutex(m);
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(GetCurrentThreadId(), parent);
  CloseHandle(m);
}

TEST(Semaphores, CountAndMaximum) {
  HANDLE s = CreateSemaphoreW(nullptr, 1, 2, u"Counted");
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
  LONG previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(s, 2, &previous));
  EXPECT_EQ(previous, 0);
  EXPECT_FALSE(ReleaseSemaphore(s, 1, &previous));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
  EXPECT_EQ(CreateSemaphoreW(nullptr, 3, 2, nullptr), nullptr);
  CloseHandle(s);
}

TEST(CriticalSections, RecursiveForOneThreadExclusiveForOthers) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  BOOL other = TRUE;
  std::thread([&] { other = TryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(other);
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  std::thread([&] {
    other = TryEnterCriticalSection(&cs);
    if (other) LeaveCriticalSection(&cs);
  }).join();
  EXPECT_TRUE(other);
  DeleteCriticalSection(&cs);
}

TEST(Interlocked, AnswersAsWindowsDoes) {
  LONG v = 5;
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchange(&v, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 0), 12) << "no exchange: answers the value";
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 12), 12);
  EXPECT_EQ(v, 1);
}

}  // namespace
