// The handle table.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/base/result.h"
#include "platform/kernel/handle.h"

namespace {

struct Thing : tx::KernelObject {};

// Counts its destruction.
struct Counted final : tx::KernelObject {
  explicit Counted(std::atomic<int>* gone) : gone(gone) {}
  ~Counted() override { ++*gone; }
  std::atomic<int>* gone;
};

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

}  // namespace
