// Threads: exit codes, the runtime's start functions, priorities.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>

#include "platform/base/result.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/threads.h"

namespace {

TEST(Threads, ExitCodeIsStillActiveThenTheResult) {
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD id = 0;
  HANDLE t = CreateThread(
      nullptr, 64 * 1024,
      [](LPVOID arg) -> DWORD {
        WaitForSingleObject(static_cast<HANDLE>(arg), INFINITE);
        return 1234;
      },
      go, 0, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(t, 20), WAIT_TIMEOUT);
  SetEvent(go);
  EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 1234u);
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0) << "stays signalled";
  CloseHandle(t);
  CloseHandle(go);
}

TEST(Threads, RuntimeStartFunctions) {
  unsigned id = 0;
  uintptr_t h = _beginthreadex(
      nullptr, 0, [](void*) -> unsigned { return 77; }, nullptr, 0, &id);
  ASSERT_NE(h, 0u);
  EXPECT_NE(id, 0u);
  HANDLE t = reinterpret_cast<HANDLE>(h);
  EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 77u);
  CloseHandle(t);

  static std::atomic<int> ran{0};
  uintptr_t self = _beginthread([](void*) { ran = 1; }, 0, nullptr);
  ASSERT_NE(self, static_cast<uintptr_t>(-1));
  for (int i = 0; i < 500 && ran == 0; ++i) Sleep(10);
  EXPECT_EQ(ran.load(), 1);
}

// The creator answers the thread's own id even when the thread has already ended by the time the
// creator looks: many short threads, as the race between starting and ending is narrow.
TEST(Threads, TheIdIsAnsweredForAThreadThatEndsAtOnce) {
  static std::atomic<DWORD> seen{0};
  struct Creator {
    const char* name;
    HANDLE (*start)(DWORD* id);
  } creators[] = {
      {"CreateThread",
       [](DWORD* id) {
         return CreateThread(
             nullptr, 0,
             [](LPVOID) -> DWORD {
               seen = GetCurrentThreadId();
               return 0;
             },
             nullptr, 0, id);
       }},
      {"_beginthreadex",
       [](DWORD* id) {
         unsigned got = 0;
         uintptr_t h = _beginthreadex(
             nullptr, 0,
             [](void*) -> unsigned {
               seen = GetCurrentThreadId();
               return 0;
             },
             nullptr, 0, &got);
         *id = got;
         return reinterpret_cast<HANDLE>(h);
       }},
  };
  for (const Creator& c : creators) {
    int wrong = 0;
    for (int i = 0; i < 3000; ++i) {
      seen = 0;
      DWORD id = 0;
      HANDLE t = c.start(&id);
      ASSERT_NE(t, nullptr) << c.name;
      ASSERT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0) << c.name;
      CloseHandle(t);
      wrong += id != seen.load();
    }
    EXPECT_EQ(wrong, 0) << c.name << ": threads whose id was not their own";
  }
}

TEST(Threads, PrioritiesBecomeNiceValuesAndAreRemembered) {
  struct Result {
    int nice;
    int answered;
  };
  static Result below{}, highest{};
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID) -> DWORD {
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
        below = {getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())),
                 GetThreadPriority(GetCurrentThread())};
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);  // may be refused by the system
        highest = {getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())),
                   GetThreadPriority(GetCurrentThread())};
        return 0;
      },
      nullptr, 0, nullptr);
  WaitForSingleObject(t, 5000);
  EXPECT_EQ(below.nice, 5);
  EXPECT_EQ(below.answered, THREAD_PRIORITY_BELOW_NORMAL);
  EXPECT_EQ(highest.answered, THREAD_PRIORITY_HIGHEST) << "kept even when the raise was refused";
  EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_HIGHEST) << "through the handle too";
  EXPECT_FALSE(SetThreadPriority(t, 7));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseHandle(t);
}

}  // namespace
