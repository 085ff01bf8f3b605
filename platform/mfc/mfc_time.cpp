#include "platform/mfc/mfc_time.h"

#include <ctime>
#include <string>

#include "platform/base/wstr.h"

namespace {

std::tm Local(int64_t t) {
  std::tm out{};
  auto tt = static_cast<std::time_t>(t);
  localtime_r(&tt, &out);
  return out;
}

int64_t FromLocal(int year, int month, int day, int hour, int minute, int second, int dst) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = dst < 0 ? -1 : (dst > 0 ? 1 : 0);
  return static_cast<int64_t>(std::mktime(&tm));
}

}  // namespace

CString CTimeSpan::Format(LPCWSTR format) const {
  std::u16string out;
  for (const WCHAR* p = format; p && *p; ++p) {
    if (*p != u'%' || !p[1]) {
      out.push_back(*p);
      continue;
    }
    ++p;
    std::string part;
    switch (*p) {
      case u'D':
        part = std::to_string(GetDays());
        break;
      case u'H':
        part = (GetHours() < 10 ? "0" : "") + std::to_string(GetHours());
        break;
      case u'M':
        part = (GetMinutes() < 10 ? "0" : "") + std::to_string(GetMinutes());
        break;
      case u'S':
        part = (GetSeconds() < 10 ? "0" : "") + std::to_string(GetSeconds());
        break;
      case u'%':
        part = "%";
        break;
      default:
        part = std::string("%") + static_cast<char>(*p);
        break;
    }
    out += tx::FromUtf8(part);
  }
  return CString(out.c_str());
}

CTime::CTime(int year, int month, int day, int hour, int minute, int second, int dst)
    : m_time(FromLocal(year, month, day, hour, minute, second, dst)) {}

CTime::CTime(const SYSTEMTIME& t, int dst)
    : m_time(FromLocal(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, dst)) {}

CTime::CTime(const FILETIME& f, int) {
  int64_t ticks = (static_cast<int64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
  m_time = ticks / 10000000 - 11644473600LL;
}

CTime CTime::GetCurrentTime() {
  return CTime(static_cast<int64_t>(std::time(nullptr)));
}

int CTime::GetYear() const {
  return Local(m_time).tm_year + 1900;
}
int CTime::GetMonth() const {
  return Local(m_time).tm_mon + 1;
}
int CTime::GetDay() const {
  return Local(m_time).tm_mday;
}
int CTime::GetHour() const {
  return Local(m_time).tm_hour;
}
int CTime::GetMinute() const {
  return Local(m_time).tm_min;
}
int CTime::GetSecond() const {
  return Local(m_time).tm_sec;
}
int CTime::GetDayOfWeek() const {
  return Local(m_time).tm_wday + 1;
}

BOOL CTime::GetAsSystemTime(SYSTEMTIME& t) const {
  std::tm tm = Local(m_time);
  t = SYSTEMTIME{static_cast<WORD>(tm.tm_year + 1900), static_cast<WORD>(tm.tm_mon + 1),
                 static_cast<WORD>(tm.tm_wday),        static_cast<WORD>(tm.tm_mday),
                 static_cast<WORD>(tm.tm_hour),        static_cast<WORD>(tm.tm_min),
                 static_cast<WORD>(tm.tm_sec),         0};
  return TRUE;
}

CString CTime::Format(LPCWSTR format) const {
  std::tm tm = Local(m_time);
  std::string f = tx::ToUtf8(format ? format : u"");
  if (f.empty()) return CString();
  std::string out(256, '\0');
  size_t n;
  // strftime answers 0 both for "too small" and an empty result; grow a few times, then give up.
  while ((n = std::strftime(out.data(), out.size(), f.c_str(), &tm)) == 0 && out.size() < 65536)
    out.resize(out.size() * 4);
  out.resize(n);
  return CString(tx::FromUtf8(out).c_str());
}
