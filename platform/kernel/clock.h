// The clock every wait, sleep and timer goes through. TX_TIME_SCALE (default 1) speeds it up for
// tests: at scale 10 a 200 ms sleep takes 20 ms of real time and the tick counts advance ten times
// faster, so code that measures its own periods still sees the numbers it expects.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/base/types.h"

namespace tx {

class Clock {
 public:
  // The scale, read once from TX_TIME_SCALE; anything but a number above 0 and up to 10000 counts
  // as 1.
  static double Scale();
  // Scaled monotonic time since an arbitrary start.
  static std::chrono::nanoseconds Now();
  // Real time that a period of scaled time lasts.
  static std::chrono::nanoseconds ToReal(std::chrono::nanoseconds scaled);
  // Real CLOCK_MONOTONIC deadline, in nanoseconds, of a wait of ms scaled milliseconds from now.
  static int64_t RealDeadline(DWORD ms);
  static void SleepFor(std::chrono::nanoseconds scaled);
};

}  // namespace tx

void Sleep(DWORD ms);
DWORD GetTickCount();
ULONGLONG GetTickCount64();
DWORD timeGetTime();
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
