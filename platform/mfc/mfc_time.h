// CTime (seconds since 1970, shown in local time) and CTimeSpan.
#pragma once

#include <cstdint>

#include "platform/base/cstring.h"
#include "platform/base/types.h"

class CTimeSpan {
 public:
  CTimeSpan() = default;
  CTimeSpan(int64_t seconds) : m_timeSpan(seconds) {}
  CTimeSpan(LONG days, int hours, int minutes, int seconds)
      : m_timeSpan(((static_cast<int64_t>(days) * 24 + hours) * 60 + minutes) * 60 + seconds) {}

  int64_t GetDays() const { return m_timeSpan / 86400; }
  int64_t GetTotalHours() const { return m_timeSpan / 3600; }
  LONG GetHours() const { return static_cast<LONG>(GetTotalHours() % 24); }
  int64_t GetTotalMinutes() const { return m_timeSpan / 60; }
  LONG GetMinutes() const { return static_cast<LONG>(GetTotalMinutes() % 60); }
  int64_t GetTotalSeconds() const { return m_timeSpan; }
  LONG GetSeconds() const { return static_cast<LONG>(m_timeSpan % 60); }
  int64_t GetTimeSpan() const { return m_timeSpan; }
  // %D days, %H hours of the day, %M minutes, %S seconds, %% a percent sign.
  CString Format(LPCWSTR format) const;

  CTimeSpan operator+(CTimeSpan o) const { return m_timeSpan + o.m_timeSpan; }
  CTimeSpan operator-(CTimeSpan o) const { return m_timeSpan - o.m_timeSpan; }
  auto operator<=>(const CTimeSpan&) const = default;

 private:
  int64_t m_timeSpan = 0;
};

class CTime {
 public:
  CTime() = default;
  CTime(int64_t time) : m_time(time) {}
  // Local time; a negative dst lets the system decide whether summer time applies.
  CTime(int year, int month, int day, int hour, int minute, int second, int dst = -1);
  CTime(const SYSTEMTIME& local, int dst = -1);
  // A file time is UTC; CTime keeps the same instant.
  CTime(const FILETIME& fileTime, int dst = -1);

  static CTime GetCurrentTime();

  int64_t GetTime() const { return m_time; }
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetDayOfWeek() const;  // 1 = Sunday
  BOOL GetAsSystemTime(SYSTEMTIME& time) const;
  // strftime's codes, in local time.
  CString Format(LPCWSTR format) const;

  CTimeSpan operator-(CTime o) const { return CTimeSpan(m_time - o.m_time); }
  CTime operator+(CTimeSpan s) const { return CTime(m_time + s.GetTimeSpan()); }
  CTime operator-(CTimeSpan s) const { return CTime(m_time - s.GetTimeSpan()); }
  auto operator<=>(const CTime&) const = default;

 private:
  int64_t m_time = 0;
};
