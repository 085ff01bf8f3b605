// Calendar times: SYSTEMTIME, FILETIME (100 ns since 1601-01-01 UTC) and their conversions.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

void GetLocalTime(LPSYSTEMTIME time);
void GetSystemTime(LPSYSTEMTIME time);
void GetSystemTimeAsFileTime(LPFILETIME time);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime);
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

namespace tx {

// 100 ns units between 1601-01-01 and 1970-01-01.
constexpr int64_t kFileTimeUnixEpoch = 116444736000000000LL;

FILETIME FileTimeFromUnix(int64_t seconds, int64_t nanoseconds);
int64_t FileTimeToInt64(const FILETIME& t);
FILETIME FileTimeFromInt64(int64_t v);

}  // namespace tx
