// The kernel clock and its time scale.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>

#include "platform/kernel/clock.h"
#include "platform/kernel/sync.h"
#include "tests/support/sandbox.h"

namespace {

using Real = std::chrono::steady_clock;

TEST(KernelChild, DISABLED_ScaledPeriods) {
  ASSERT_EQ(tx::Clock::Scale(), 20.0);
  DWORD ticks = GetTickCount();
  auto start = Real::now();
  Sleep(1000);
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(e, 1000), WAIT_TIMEOUT);
  auto real = Real::now() - start;
  DWORD elapsed = GetTickCount() - ticks;
  // 2000 ms of scaled time last 100 ms; the bound only has to tell scale 20 from scale 1.
  EXPECT_LT(real, std::chrono::milliseconds(1000));
  EXPECT_GE(elapsed, 2000u) << "the tick count runs on the same clock";
  CloseHandle(e);
}

TEST(Clock, TimeScaleSpeedsUpSleepsWaitsAndTicks) {
  setenv("TX_TIME_SCALE", "20", 1);
  EXPECT_EQ(txtest::RunSelf("KernelChild.DISABLED_ScaledPeriods", "--gtest_also_run_disabled_tests"), 0);
  unsetenv("TX_TIME_SCALE");
}

TEST(Clock, UnscaledTicksFollowRealTime) {
  EXPECT_EQ(tx::Clock::Scale(), 1.0);
  LARGE_INTEGER f, a, b;
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  QueryPerformanceCounter(&a);
  ULONGLONG t0 = GetTickCount64();
  Sleep(50);
  QueryPerformanceCounter(&b);
  ULONGLONG t1 = GetTickCount64();
  EXPECT_GE(t1 - t0, 49u);
  EXPECT_GE((b.QuadPart - a.QuadPart) * 1000 / f.QuadPart, 49);
}

}  // namespace
