#include "platform/kernel/locale.h"

#include <string>

#include "platform/base/format.h"
#include "platform/base/result.h"
#include "platform/base/wstr.h"
#include "platform/kernel/date_time.h"

namespace {

const char16_t* const kDays[7] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                  u"Thursday", u"Friday", u"Saturday"};
const char16_t* const kMonths[12] = {u"January",   u"February", u"March",    u"April",
                                     u"May",       u"June",     u"July",     u"August",
                                     u"September", u"October",  u"November", u"December"};

std::u16string Number(int value, int digits) {
  return tx::FormatWide(u"%0*d", digits, value);
}

// Expands a picture: runs of one letter are fields; text in single quotes is copied ('' is a quote).
std::u16string Expand(const SYSTEMTIME& t, std::u16string_view picture, bool date) {
  std::u16string out;
  size_t i = 0;
  while (i < picture.size()) {
    char16_t c = picture[i];
    if (c == u'\'') {
      size_t j = i + 1;
      for (; j < picture.size(); ++j) {
        if (picture[j] == u'\'') {
          if (j + 1 < picture.size() && picture[j + 1] == u'\'') {
            out += u'\'';
            ++j;
            continue;
          }
          break;
        }
        out += picture[j];
      }
      i = j + 1;
      continue;
    }
    size_t n = 1;
    while (i + n < picture.size() && picture[i + n] == c) ++n;
    bool field = true;
    if (date) {
      switch (c) {
        case u'd':
          out += n == 1   ? Number(t.wDay, 1)
                 : n == 2 ? Number(t.wDay, 2)
                 : n == 3 ? std::u16string(kDays[t.wDayOfWeek % 7]).substr(0, 3)
                          : std::u16string(kDays[t.wDayOfWeek % 7]);
          break;
        case u'M': {
          int m = (t.wMonth + 11) % 12;
          out += n == 1   ? Number(t.wMonth, 1)
                 : n == 2 ? Number(t.wMonth, 2)
                 : n == 3 ? std::u16string(kMonths[m]).substr(0, 3)
                          : std::u16string(kMonths[m]);
          break;
        }
        case u'y':
          out += n == 1 ? Number(t.wYear % 100, 1) : n == 2 ? Number(t.wYear % 100, 2) : Number(t.wYear, 4);
          break;
        case u'g':
          out += u"A.D.";
          break;
        default:
          field = false;
      }
    } else {
      switch (c) {
        case u'h': {
          int h = t.wHour % 12 == 0 ? 12 : t.wHour % 12;
          out += Number(h, n >= 2 ? 2 : 1);
          break;
        }
        case u'H':
          out += Number(t.wHour, n >= 2 ? 2 : 1);
          break;
        case u'm':
          out += Number(t.wMinute, n >= 2 ? 2 : 1);
          break;
        case u's':
          out += Number(t.wSecond, n >= 2 ? 2 : 1);
          break;
        case u't':
          out += n == 1 ? std::u16string(t.wHour < 12 ? u"A" : u"P")
                        : std::u16string(t.wHour < 12 ? u"AM" : u"PM");
          break;
        default:
          field = false;
      }
    }
    if (!field) out.append(n, c);
    i += n;
  }
  return out;
}

int Format(const SYSTEMTIME* time, LPCWSTR picture, LPWSTR buffer, int cch, bool date,
           const char16_t* fallback) {
  if (cch < 0 || (cch > 0 && !buffer)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  SYSTEMTIME now;
  if (!time) {
    GetLocalTime(&now);
    time = &now;
  }
  if ((date && (time->wMonth < 1 || time->wMonth > 12 || time->wDay < 1 || time->wDay > 31)) ||
      (!date && (time->wHour > 23 || time->wMinute > 59 || time->wSecond > 59))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string text = Expand(*time, picture ? picture : fallback, date);
  int needed = static_cast<int>(text.size()) + 1;
  if (cch == 0) return needed;
  if (needed > cch) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  lstrcpyW(buffer, text.c_str());
  return needed;
}

}  // namespace

int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR picture, LPWSTR buffer,
                   int cch) {
  if (flags && picture) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  return Format(time, picture, buffer, cch, true, u"M/d/yyyy");
}

int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR picture, LPWSTR buffer,
                   int cch) {
  if (flags && picture) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  return Format(time, picture, buffer, cch, false, u"h:mm:ss tt");
}
