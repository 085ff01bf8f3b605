// The handle table.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "platform/base/result.h"
#include "platform/kernel/handle.h"
#include "platform/kernel/handle_ref.h"
#include "platform/kernel/waitable.h"
#include "platform/kernel/sync.h"

namespace {

struct Thing : tx::KernelObject {};

// Counts its destruction.
struct Counted final : tx::KernelObject {
  explicit Counted(std::atomic<int>* gone) : gone(gone) {}
  ~Counted() override { ++*gone; }
  std::atomic<int>* gone;
};

// A waitable flag that counts the calls that found it clear, and its destruction.
struct Flag final : tx::Waitable {
  explicit Flag(std::atomic<int>* gone) : gone(gone) {}
  ~Flag() override { ++*gone; }
  tx::TakeResult TryTake(tx::WaitWord& word) override {
    if (set.load()) return tx::TakeResult::kTaken;
    word.address = &set;
    word.value = 0;
    ++busy;
    return tx::TakeResult::kBusy;
  }
  void Set() {
    set = 1;
    tx::WakeWord(&set);
  }
  std::atomic<uint32_t> set{0};
  std::atomic<int> busy{0};
  std::atomic<int>* gone;
};

// Waits, with a generous limit, until done() holds.
template <typename F>
bool Eventually(F done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(Handles, ClosedHandlesStayInvalidWhenTheirSlotIsReused) {
  HANDLE first = tx::RegisterHandle(std::make_shared<Thing>());
  auto value = reinterpret_cast<uintptr_t>(first);
  EXPECT_EQ(value % 4, 0u);
  EXPECT_LT(value, uintptr_t{1} << 31) << "fits 32 bits, as Windows handles do";
  EXPECT_TRUE(CloseHandle(first));
  HANDLE second = tx::RegisterHandle(std::make_shared<Thing>());
  EXPECT_NE(second, first);
  EXPECT_EQ(tx::LookupHandle(first), nullptr);
  EXPECT_FALSE(CloseHandle(first));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_NE(tx::LookupHandleAs<Thing>(second), nullptr) << "a double close did not hit the new owner";
  for (HANDLE bogus : {HANDLE{nullptr}, INVALID_HANDLE_VALUE, reinterpret_cast<HANDLE>(0x102)}) {
    EXPECT_EQ(tx::LookupHandle(bogus), nullptr);
  }
  CloseHandle(second);
}

TEST(Handles, AnObjectHeldByACallOutlivesTheCloseOfItsHandle) {
  std::atomic<int> gone{0};
  HANDLE handle = tx::RegisterHandle(std::make_shared<Counted>(&gone));
  {
    tx::HandleRef held(handle);
    ASSERT_NE(held.As<Counted>(), nullptr);
    EXPECT_EQ(held.As<Thing>(), nullptr) << "another kind is no match";
    EXPECT_TRUE(CloseHandle(handle));
    EXPECT_FALSE(tx::HandleRef(handle)) << "closed for every new lookup at once";
    EXPECT_FALSE(CloseHandle(handle));
    HANDLE other = tx::RegisterHandle(std::make_shared<Thing>());
    EXPECT_NE(other, handle);
    CloseHandle(other);
    EXPECT_EQ(gone.load(), 0) << "the holder still uses it";
    EXPECT_EQ(held.As<Counted>()->gone, &gone);
  }
  EXPECT_EQ(gone.load(), 1) << "the last holder let go";
  EXPECT_FALSE(tx::HandleRef(handle));
}

// As on Windows, a wait keeps its object when another thread closes the handle it waits on.
TEST(Handles, ASleepingWaitKeepsItsObjectThroughAClose) {
  std::atomic<int> gone{0};
  auto flag = std::make_shared<Flag>(&gone);
  Flag* raw = flag.get();
  HANDLE handle = tx::RegisterHandle(std::move(flag));
  std::atomic<DWORD> result{WAIT_FAILED};
  std::thread waiter([&] { result = WaitForSingleObject(handle, INFINITE); });
  ASSERT_TRUE(Eventually([&] { return raw->busy.load() > 0; })) << "the wait began";
  EXPECT_TRUE(CloseHandle(handle));
  EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_FAILED) << "closed for new calls";
  HANDLE other = tx::RegisterHandle(std::make_shared<Thing>());
  EXPECT_TRUE(CloseHandle(other)) << "a close while the wait holds its object";
  EXPECT_EQ(gone.load(), 0) << "the wait still holds it";
  raw->Set();
  waiter.join();
  EXPECT_EQ(result.load(), WAIT_OBJECT_0);
  EXPECT_EQ(gone.load(), 1) << "the wait was the last holder";
}

// More holders in one thread than it has pins, let go of out of order: each object goes when its
// last holder does, and not before.
TEST(Handles, DeepAndOutOfOrderHoldersInOneThread) {
  constexpr int kHolders = 20;
  std::atomic<int> gone[kHolders] = {};
  HANDLE handles[kHolders];
  std::optional<tx::HandleRef> refs[2 * kHolders];
  for (int i = 0; i < kHolders; ++i) handles[i] = tx::RegisterHandle(std::make_shared<Counted>(&gone[i]));
  for (int i = 0; i < kHolders; ++i) {
    refs[i].emplace(handles[i]);
    refs[kHolders + i].emplace(handles[kHolders - 1 - i]);
  }
  for (HANDLE h : handles) EXPECT_TRUE(CloseHandle(h));
  // Let go in a scattered order; the object i goes with the second of its holders, i and 2k-1-i.
  int remaining[kHolders];
  std::fill(std::begin(remaining), std::end(remaining), 2);
  for (int step = 0; step < 2 * kHolders; ++step) {
    const int k = (step * 7) % (2 * kHolders);
    const int object = k < kHolders ? k : 2 * kHolders - 1 - k;
    ASSERT_TRUE(refs[k].has_value());
    EXPECT_EQ(refs[k]->As<Counted>()->gone, &gone[object]);
    refs[k].reset();
    --remaining[object];
    for (int i = 0; i < kHolders; ++i) {
      EXPECT_EQ(gone[i].load(), remaining[i] == 0 ? 1 : 0) << "object " << i << " after step " << step;
    }
  }
}

// Lookups from several threads while handles are opened and closed: each object goes once, when
// neither its handle nor a lookup holds it.
TEST(Handles, LookupsRaceClosesSafely) {
  std::atomic<int> gone{0};
  std::atomic<HANDLE> current{tx::RegisterHandle(std::make_shared<Counted>(&gone))};
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        tx::HandleRef ref(current.load());
        if (Counted* c = ref.As<Counted>()) {
          EXPECT_EQ(c->gone, &gone);
        }
      }
    });
  }
  constexpr int kRounds = 2000;
  for (int i = 0; i < kRounds; ++i) {
    HANDLE next = tx::RegisterHandle(std::make_shared<Counted>(&gone));
    HANDLE old = current.exchange(next);
    EXPECT_TRUE(CloseHandle(old));
  }
  stop = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(gone.load(), kRounds);
  CloseHandle(current.load());
  EXPECT_EQ(gone.load(), kRounds + 1);
}

// Several closers and short-lived readers that hold two handles at once: the readers' pins are
// kept apart, given back when a thread ends, and never let an object go while held.
TEST(Handles, NestedLookupsFromManyThreadsRaceSeveralClosers) {
  struct Checked final : tx::KernelObject {
    explicit Checked(std::atomic<int>* gone) : gone(gone) {}
    ~Checked() override {
      alive = 0;
      ++*gone;
    }
    std::atomic<int> alive{1};
    std::atomic<int>* gone;
  };
  constexpr int kHandles = 8;
  std::atomic<int> gone{0};
  std::atomic<int> made{0};
  std::atomic<HANDLE> handles[kHandles];
  for (auto& h : handles) {
    h = tx::RegisterHandle(std::make_shared<Checked>(&gone));
    ++made;
  }
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      for (int generation = 0; !stop.load(); ++generation) {
        // A new thread now and then: records of ended threads serve the next ones.
        std::thread([&, i, generation] {
          for (int n = 0; n < 500; ++n) {
            tx::HandleRef outer(handles[(i + n) % kHandles].load());
            tx::HandleRef inner(handles[(i + n + generation) % kHandles].load());
            for (const tx::HandleRef* ref : {&outer, &inner}) {
              if (auto* c = ref->As<Checked>(); c && c->alive.load() != 1) ++bad;
            }
          }
        }).join();
      }
    });
  }
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&, i] {
      for (int n = 0; n < 1000; ++n) {
        HANDLE next = tx::RegisterHandle(std::make_shared<Checked>(&gone));
        ++made;
        HANDLE old = handles[(n * 2 + i) % kHandles].exchange(next);
        if (!CloseHandle(old)) ++bad;
      }
    });
  }
  threads[4].join();
  threads[5].join();
  stop = true;
  for (int i = 0; i < 4; ++i) threads[i].join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(gone.load(), made.load() - kHandles) << "every closed object went";
  for (auto& h : handles) EXPECT_TRUE(CloseHandle(h.load()));
  EXPECT_EQ(gone.load(), made.load());
}

// The child of a fork has only the forking thread: what the parent's other threads held is free
// there, and the child's own lookups work.
TEST(Handles, AForkedChildIsNotHeldByThreadsItDidNotInherit) {
  std::atomic<int> gone{0};
  HANDLE handle = tx::RegisterHandle(std::make_shared<Counted>(&gone));
  std::atomic<bool> holding{false}, release{false};
  std::thread holder([&] {
    tx::HandleRef ref(handle);
    holding = true;
    while (!release.load()) std::this_thread::yield();
  });
  ASSERT_TRUE(Eventually([&] { return holding.load(); }));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool ok = static_cast<bool>(tx::HandleRef(handle));
    ok = ok && CloseHandle(handle) && gone.load() == 1;
    HANDLE fresh = tx::RegisterHandle(std::make_shared<Counted>(&gone));
    ok = ok && tx::LookupHandleAs<Counted>(fresh) != nullptr;
    ok = ok && CloseHandle(fresh) && gone.load() == 2;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_TRUE(CloseHandle(handle));
  EXPECT_EQ(gone.load(), 0) << "the parent's holder still holds it";
  release = true;
  holder.join();
  EXPECT_EQ(gone.load(), 1);
}

}  // namespace
