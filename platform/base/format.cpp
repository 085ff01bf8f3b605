#include "platform/base/format.h"

#include <cstdio>
#include <cstring>

#include "platform/base/wstr.h"

namespace {

enum class Size { kDefault, kShort, kChar, kLong, kLongLong, kPtr, kWide, kLongDouble };

template <typename Ch>
struct Out;

template <>
struct Out<char16_t> {
  static void AppendNarrow(std::u16string& out, std::string_view s) { out += tx::FromUtf8(s); }
  static void AppendWide(std::u16string& out, std::u16string_view s) { out += s; }
  static void AppendAscii(std::u16string& out, const char* s, size_t n) {
    for (size_t i = 0; i < n; ++i) out += static_cast<char16_t>(static_cast<unsigned char>(s[i]));
  }
};

template <>
struct Out<char> {
  static void AppendNarrow(std::string& out, std::string_view s) { out += s; }
  static void AppendWide(std::string& out, std::u16string_view s) { out += tx::ToUtf8(s); }
  static void AppendAscii(std::string& out, const char* s, size_t n) { out.append(s, n); }
};

template <typename Ch>
void Pad(std::basic_string<Ch>& out, size_t n, Ch c) {
  out.append(n, c);
}

// Appends a string argument with width, precision (in source characters) and the '-' flag.
template <typename Ch, typename Src>
void AppendString(std::basic_string<Ch>& out, const Src* s, bool left, int width, int precision, bool zero) {
  static const char kNullA[] = "(null)";
  static const char16_t kNullW[] = u"(null)";
  std::basic_string_view<Src> v;
  if (!s) {
    if constexpr (std::is_same_v<Src, char>) {
      v = kNullA;
    } else {
      v = kNullW;
    }
  } else {
    v = std::basic_string_view<Src>(s);
  }
  if (precision >= 0 && static_cast<size_t>(precision) < v.size())
    v = v.substr(0, static_cast<size_t>(precision));
  std::basic_string<Ch> piece;
  if constexpr (std::is_same_v<Src, char>) {
    Out<Ch>::AppendNarrow(piece, v);
  } else {
    Out<Ch>::AppendWide(piece, v);
  }
  size_t len = piece.size();
  if (!left && width > 0 && static_cast<size_t>(width) > len)
    Pad<Ch>(out, width - len, zero ? Ch('0') : Ch(' '));
  out += piece;
  if (left && width > 0 && static_cast<size_t>(width) > len) Pad<Ch>(out, width - len, Ch(' '));
}

template <typename Ch>
std::basic_string<Ch> FormatImpl(const Ch* format, va_list args) {
  constexpr bool kWideFormat = std::is_same_v<Ch, char16_t>;
  std::basic_string<Ch> out;
  if (!format) return out;
  const Ch* p = format;
  while (*p) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    const Ch* start = p++;
    if (*p == '%') {
      out += *p++;
      continue;
    }
    std::string flags;
    while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') flags += static_cast<char>(*p++);
    int width = -1;
    if (*p == '*') {
      width = va_arg(args, int);
      if (width < 0) {
        flags += '-';
        width = -width;
      }
      ++p;
    } else if (*p >= '0' && *p <= '9') {
      width = 0;
      while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
    }
    int precision = -1;
    if (*p == '.') {
      ++p;
      precision = 0;
      if (*p == '*') {
        precision = va_arg(args, int);
        ++p;
      } else {
        while (*p >= '0' && *p <= '9') precision = precision * 10 + (*p++ - '0');
      }
    }
    Size size = Size::kDefault;
    if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
      size = Size::kLongLong;
      p += 3;
    } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
      size = Size::kDefault;
      p += 3;
    } else if (p[0] == 'I') {
      size = Size::kPtr;
      ++p;
    } else if (p[0] == 'h' && p[1] == 'h') {
      size = Size::kChar;
      p += 2;
    } else if (p[0] == 'h') {
      size = Size::kShort;
      ++p;
    } else if (p[0] == 'l' && p[1] == 'l') {
      size = Size::kLongLong;
      p += 2;
    } else if (p[0] == 'l' || p[0] == 'w') {
      size = Size::kWide;  // %ld is 32-bit (Windows long); %ls and %lc are wide
      ++p;
    } else if (p[0] == 'L') {
      size = Size::kLongDouble;
      ++p;
    } else if (p[0] == 'z' || p[0] == 't' || p[0] == 'j') {
      size = (p[0] == 'j') ? Size::kLongLong : Size::kPtr;
      ++p;
    }
    Ch conv = *p;
    if (!conv) {
      out.append(start, p);
      break;
    }
    ++p;
    bool left = flags.find('-') != std::string::npos;
    bool zero = flags.find('0') != std::string::npos;
    char buf[512];
    int n = 0;
    std::string conversion = "%" + flags;
    if (width >= 0) conversion += std::to_string(width);
    if (precision >= 0) conversion += "." + std::to_string(precision);
    switch (conv) {
      case 'd':
      case 'i':
      case 'o':
      case 'u':
      case 'x':
      case 'X': {
        bool isSigned = conv == 'd' || conv == 'i';
        long long sv = 0;
        unsigned long long uv = 0;
        switch (size) {
          case Size::kLongLong:
            sv = va_arg(args, long long);
            uv = static_cast<unsigned long long>(sv);
            break;
          case Size::kPtr:
            uv = va_arg(args, size_t);
            sv = static_cast<long long>(static_cast<ptrdiff_t>(uv));
            break;
          default: {
            int v = va_arg(args, int);
            if (size == Size::kShort) {
              sv = static_cast<short>(v);
              uv = static_cast<unsigned short>(v);
            } else if (size == Size::kChar) {
              sv = static_cast<signed char>(v);
              uv = static_cast<unsigned char>(v);
            } else {
              sv = v;
              uv = static_cast<unsigned int>(v);
            }
          }
        }
        conversion += "ll";
        conversion += static_cast<char>(conv);
        n = isSigned ? std::snprintf(buf, sizeof buf, conversion.c_str(), sv)
                     : std::snprintf(buf, sizeof buf, conversion.c_str(), uv);
        break;
      }
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A': {
        double v = (size == Size::kLongDouble) ? static_cast<double>(va_arg(args, long double))
                                               : va_arg(args, double);
        conversion += static_cast<char>(conv);
        n = std::snprintf(buf, sizeof buf, conversion.c_str(), v);
        break;
      }
      case 'p': {
        void* v = va_arg(args, void*);
        n = std::snprintf(buf, sizeof buf, "%0*llX", static_cast<int>(sizeof(void*) * 2),
                          static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(v)));
        break;
      }
      case 'c':
      case 'C': {
        int v = va_arg(args, int);
        // In a wide format %c is wide and %C narrow; the reverse in a narrow format.
        bool wide = (size == Size::kWide) || (size != Size::kShort && ((conv == 'c') == kWideFormat));
        if (wide) {
          char16_t s[2] = {static_cast<char16_t>(v), 0};
          AppendString<Ch, char16_t>(out, s, left, width, -1, false);
        } else {
          char s[2] = {static_cast<char>(v), 0};
          AppendString<Ch, char>(out, s, left, width, -1, false);
        }
        continue;
      }
      case 's':
      case 'S': {
        bool wide = (size == Size::kWide) || (size != Size::kShort && ((conv == 's') == kWideFormat));
        if (wide) {
          AppendString<Ch, char16_t>(out, va_arg(args, const char16_t*), left, width, precision, zero);
        } else {
          AppendString<Ch, char>(out, va_arg(args, const char*), left, width, precision, zero);
        }
        continue;
      }
      case 'n':
        // Writing through a format argument is refused, as the secure CRT does.
        (void)va_arg(args, void*);
        continue;
      default:
        out.append(start, p);
        continue;
    }
    if (n > 0) Out<Ch>::AppendAscii(out, buf, std::min(static_cast<size_t>(n), sizeof buf - 1));
  }
  return out;
}

template <typename Ch>
int WriteCut(Ch* buf, size_t count, const std::basic_string<Ch>& text, bool* cut) {
  *cut = false;
  if (!buf || count == 0) return -1;
  size_t n = text.size();
  if (n + 1 > count) {
    n = count - 1;
    *cut = true;
  }
  std::memcpy(buf, text.data(), n * sizeof(Ch));
  buf[n] = 0;
  return static_cast<int>(n);
}

}  // namespace

namespace tx {

std::u16string FormatWideV(const char16_t* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  std::u16string s = FormatImpl<char16_t>(format, copy);
  va_end(copy);
  return s;
}

std::u16string FormatWide(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string s = FormatImpl<char16_t>(format, args);
  va_end(args);
  return s;
}

std::string FormatNarrowV(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  std::string s = FormatImpl<char>(format, copy);
  va_end(copy);
  return s;
}

std::string FormatNarrow(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = FormatImpl<char>(format, args);
  va_end(args);
  return s;
}

}  // namespace tx

int _vsnwprintf_s(WCHAR* buf, size_t count, size_t maxCount, const WCHAR* format, va_list args) {
  std::u16string text = tx::FormatWideV(format, args);
  if (maxCount != _TRUNCATE && maxCount < text.size()) text.resize(maxCount);
  bool cut = false;
  int n = WriteCut(buf, count, text, &cut);
  return cut ? -1 : n;
}

int _snwprintf_s(WCHAR* buf, size_t count, size_t maxCount, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  int n = _vsnwprintf_s(buf, count, maxCount, format, args);
  va_end(args);
  return n;
}

int _vsnprintf_s(char* buf, size_t count, size_t maxCount, const char* format, va_list args) {
  std::string text = tx::FormatNarrowV(format, args);
  if (maxCount != _TRUNCATE && maxCount < text.size()) text.resize(maxCount);
  bool cut = false;
  int n = WriteCut(buf, count, text, &cut);
  return cut ? -1 : n;
}

int _snprintf_s(char* buf, size_t count, size_t maxCount, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = _vsnprintf_s(buf, count, maxCount, format, args);
  va_end(args);
  return n;
}

int vswprintf_s(WCHAR* buf, size_t count, const WCHAR* format, va_list args) {
  bool cut = false;
  return WriteCut(buf, count, tx::FormatWideV(format, args), &cut);
}

int swprintf_s(WCHAR* buf, size_t count, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vswprintf_s(buf, count, format, args);
  va_end(args);
  return n;
}

int wsprintfW(WCHAR* buf, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vswprintf_s(buf, 1024, format, args);
  va_end(args);
  return n;
}
