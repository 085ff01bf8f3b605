#include "platform/kernel/date_time.h"

#include <time.h>

#include "platform/base/result.h"

namespace {

void FromTm(const struct tm& tm, long nanoseconds, LPSYSTEMTIME out) {
  out->wYear = static_cast<WORD>(tm.tm_year + 1900);
  out->wMonth = static_cast<WORD>(tm.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  out->wDay = static_cast<WORD>(tm.tm_mday);
  out->wHour = static_cast<WORD>(tm.tm_hour);
  out->wMinute = static_cast<WORD>(tm.tm_min);
  out->wSecond = static_cast<WORD>(tm.tm_sec);
  out->wMilliseconds = static_cast<WORD>(nanoseconds / 1000000);
}

// Seconds since 1970 of a UTC calendar date (proleptic Gregorian), without the C library's
// time-zone state.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

int64_t LocalOffsetSeconds(time_t at) {
  struct tm local;
  localtime_r(&at, &local);
  return local.tm_gmtoff;
}

}  // namespace

namespace tx {

FILETIME FileTimeFromInt64(int64_t v) {
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(v));
  t.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(v) >> 32);
  return t;
}

int64_t FileTimeToInt64(const FILETIME& t) {
  return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

FILETIME FileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
  return FileTimeFromInt64(kFileTimeUnixEpoch + seconds * 10000000 + nanoseconds / 100);
}

}  // namespace tx

void GetLocalTime(LPSYSTEMTIME time) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  localtime_r(&ts.tv_sec, &tm);
  FromTm(tm, ts.tv_nsec, time);
}

void GetSystemTime(LPSYSTEMTIME time) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  gmtime_r(&ts.tv_sec, &tm);
  FromTm(tm, ts.tv_nsec, time);
}

void GetSystemTimeAsFileTime(LPFILETIME time) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  *time = tx::FileTimeFromUnix(ts.tv_sec, ts.tv_nsec);
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime) {
  if (!fileTime || !systemTime) return FALSE;
  int64_t v = tx::FileTimeToInt64(*fileTime);
  if (v < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t rel = v - tx::kFileTimeUnixEpoch;
  int64_t secs = rel >= 0 ? rel / 10000000 : -((-rel + 9999999) / 10000000);
  int64_t rem = rel - secs * 10000000;
  time_t t = static_cast<time_t>(secs);
  struct tm tm;
  gmtime_r(&t, &tm);
  FromTm(tm, static_cast<long>(rem * 100), systemTime);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME fileTime) {
  if (!st || !fileTime || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 || st->wDay > 31 ||
      st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999 || st->wYear < 1601) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t days = DaysFromCivil(st->wYear, st->wMonth, st->wDay);
  int64_t secs = days * 86400 + st->wHour * 3600 + st->wMinute * 60 + st->wSecond;
  *fileTime = tx::FileTimeFromUnix(secs, static_cast<int64_t>(st->wMilliseconds) * 1000000);
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime) {
  if (!fileTime || !localFileTime) return FALSE;
  int64_t v = tx::FileTimeToInt64(*fileTime);
  time_t at = static_cast<time_t>((v - tx::kFileTimeUnixEpoch) / 10000000);
  *localFileTime = tx::FileTimeFromInt64(v + LocalOffsetSeconds(at) * 10000000);
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime) {
  if (!localFileTime || !fileTime) return FALSE;
  int64_t v = tx::FileTimeToInt64(*localFileTime);
  time_t at = static_cast<time_t>((v - tx::kFileTimeUnixEpoch) / 10000000);
  *fileTime = tx::FileTimeFromInt64(v - LocalOffsetSeconds(at) * 10000000);
  return TRUE;
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
  uint64_t x = static_cast<uint64_t>(tx::FileTimeToInt64(*a)),
           y = static_cast<uint64_t>(tx::FileTimeToInt64(*b));
  return x < y ? -1 : (x > y ? 1 : 0);
}
