// The handle table.
#include <gtest/gtest.h>

#include "platform/base/result.h"
#include "platform/kernel/handle.h"

namespace {

struct Thing : tx::KernelObject {};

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

}  // namespace
