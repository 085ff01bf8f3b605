#include "platform/kernel/clock.h"

#include <sched.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>

namespace tx {

namespace {

constexpr int64_t kNsPerSec = 1000000000;

int64_t RealNowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * kNsPerSec + ts.tv_nsec;
}

double ReadScale() {
  const char* text = std::getenv("TX_TIME_SCALE");
  if (!text || !*text) return 1.0;
  char* end = nullptr;
  double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(value > 0.0) || value > 1e4) return 1.0;
  return value;
}

}  // namespace

double Clock::Scale() {
  static const double scale = ReadScale();
  return scale;
}

// Scaled time runs from the real time of the first use on, so that it stays far from overflow.
std::chrono::nanoseconds Clock::Now() {
  double scale = Scale();
  int64_t real = RealNowNs();
  if (scale == 1.0) return std::chrono::nanoseconds(real);
  static const int64_t origin = real;
  return std::chrono::nanoseconds(origin +
                                  static_cast<int64_t>(static_cast<long double>(real - origin) * scale));
}

std::chrono::nanoseconds Clock::ToReal(std::chrono::nanoseconds scaled) {
  double scale = Scale();
  if (scale == 1.0) return scaled;
  return std::chrono::nanoseconds(static_cast<int64_t>(static_cast<long double>(scaled.count()) / scale));
}

int64_t Clock::RealDeadline(DWORD ms) {
  int64_t real = ToReal(std::chrono::milliseconds(ms)).count();
  return RealNowNs() + real;
}

void Clock::SleepFor(std::chrono::nanoseconds scaled) {
  int64_t real = ToReal(scaled).count();
  if (real <= 0) {
    sched_yield();
    return;
  }
  int64_t deadline = RealNowNs() + real;
  timespec ts{static_cast<time_t>(deadline / kNsPerSec), static_cast<long>(deadline % kNsPerSec)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

}  // namespace tx

void Sleep(DWORD ms) {
  if (ms == INFINITE) {
    for (;;) tx::Clock::SleepFor(std::chrono::hours(24));
  }
  tx::Clock::SleepFor(std::chrono::milliseconds(ms));
}

ULONGLONG GetTickCount64() {
  return static_cast<ULONGLONG>(tx::Clock::Now().count() / 1000000);
}

// Wraps after 49.7 days, as on Windows.
DWORD GetTickCount() {
  return static_cast<DWORD>(GetTickCount64());
}

DWORD timeGetTime() {
  return static_cast<DWORD>(GetTickCount64());
}

// 100-ns units, the frequency current Windows reports.
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return FALSE;
  frequency->QuadPart = 10000000;
  return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  count->QuadPart = tx::Clock::Now().count() / 100;
  return TRUE;
}
