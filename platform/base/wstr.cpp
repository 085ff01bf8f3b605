#include "platform/base/wstr.h"

#include <wctype.h>

#include <locale.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstring>

namespace {

// Case mapping through the C library's Unicode tables; the "C" locale only maps ASCII.
locale_t UnicodeLocale() {
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!l) l = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}

bool IsSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

template <typename Ch>
size_t Length(const Ch* s) {
  return s ? std::char_traits<Ch>::length(s) : 0;
}

// A number out of range gives the nearest limit, as the C run-time's readers do.
template <typename Ch>
int64_t ReadDecimal(const Ch* s) {
  if (!s) return 0;
  while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\v' || *s == '\f') ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = (*s++ == '-');
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t v = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    const uint64_t digit = static_cast<uint64_t>(*s - '0');
    v = v > (limit - digit) / 10 ? limit : v * 10 + digit;
  }
  return negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
}

int DigitValue(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// strtoul-style parse over UTF-16; answers the magnitude and sign.
unsigned long long ParseInteger(LPCWSTR s, const WCHAR** end, int base, bool* negative) {
  const WCHAR* p = s;
  *negative = false;
  while (p && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
  if (!p) {
    if (end) *end = s;
    return 0;
  }
  if (*p == '+' || *p == '-') *negative = (*p++ == '-');
  if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    base = (p[0] == '0') ? 8 : 10;
  }
  const WCHAR* digits = p;
  unsigned long long v = 0;
  while (DigitValue(*p) < base) {
    v = v * static_cast<unsigned>(base) + static_cast<unsigned>(DigitValue(*p));
    ++p;
  }
  if (end) *end = (p == digits) ? s : p;
  return v;
}

}  // namespace

int lstrlenW(LPCWSTR s) {
  return static_cast<int>(Length(s));
}
int lstrlenA(LPCSTR s) {
  return static_cast<int>(Length(s));
}

LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src) {
  if (!dst) return nullptr;
  size_t n = Length(src);
  if (n) std::memmove(dst, src, n * sizeof(WCHAR));
  dst[n] = 0;
  return dst;
}

LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int max) {
  if (!dst || max <= 0) return dst;
  size_t n = 0;
  if (src) {
    while (n + 1 < static_cast<size_t>(max) && src[n]) ++n;
    std::memmove(dst, src, n * sizeof(WCHAR));
  }
  dst[n] = 0;
  return dst;
}

LPWSTR lstrcatW(LPWSTR dst, LPCWSTR src) {
  if (!dst) return nullptr;
  lstrcpyW(dst + Length(dst), src);
  return dst;
}

int lstrcmpW(LPCWSTR a, LPCWSTR b) {
  std::u16string_view x(a ? a : u""), y(b ? b : u"");
  int c = x.compare(y);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int lstrcmpiW(LPCWSTR a, LPCWSTR b) {
  return tx::CompareNoCase(a ? a : u"", b ? b : u"");
}
int _wcsicmp(LPCWSTR a, LPCWSTR b) {
  return lstrcmpiW(a, b);
}

namespace {
// At most n units: the texts need not be terminated within them.
std::u16string_view Bounded(LPCWSTR s, size_t n) {
  if (!s) return {};
  size_t len = 0;
  while (len < n && s[len]) ++len;
  return std::u16string_view(s, len);
}
}  // namespace

int _wcsnicmp(LPCWSTR a, LPCWSTR b, size_t n) { return tx::CompareNoCase(Bounded(a, n), Bounded(b, n)); }

int _stricmp(LPCSTR a, LPCSTR b) {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a ? a : "");
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b ? b : "");
  for (;; ++x, ++y) {
    int cx = (*x >= 'A' && *x <= 'Z') ? *x + 32 : *x;
    int cy = (*y >= 'A' && *y <= 'Z') ? *y + 32 : *y;
    if (cx != cy || !cx) return cx < cy ? -1 : (cx > cy ? 1 : 0);
  }
}

int wcscpy_s(LPWSTR dst, size_t count, LPCWSTR src) {
  if (!dst || count == 0) return 22;  // EINVAL
  size_t n = Length(src);
  if (n + 1 > count) {
    dst[0] = 0;
    return 34;  // ERANGE
  }
  lstrcpyW(dst, src);
  return 0;
}

int wcscat_s(LPWSTR dst, size_t count, LPCWSTR src) {
  if (!dst || count == 0) return 22;
  size_t have = 0;
  while (have < count && dst[have]) ++have;
  if (have == count || have + Length(src) + 1 > count) {
    dst[0] = 0;
    return 34;
  }
  lstrcpyW(dst + have, src);
  return 0;
}

const WCHAR* TxWcsChr(LPCWSTR s, WCHAR c) {
  if (!s) return nullptr;
  for (;; ++s) {
    if (*s == c) return s;
    if (!*s) return nullptr;
  }
}

const WCHAR* TxWcsRChr(LPCWSTR s, WCHAR c) {
  if (!s) return nullptr;
  const WCHAR* found = nullptr;
  for (;; ++s) {
    if (*s == c) found = s;
    if (!*s) return found;
  }
}

const WCHAR* TxWcsStr(LPCWSTR s, LPCWSTR sub) {
  if (!s || !sub) return nullptr;
  std::u16string_view v(s);
  size_t p = v.find(sub);
  return p == std::u16string_view::npos ? nullptr : s + p;
}

int _wtoi(LPCWSTR s) {
  return static_cast<int>(std::clamp<int64_t>(ReadDecimal(s), INT_MIN, INT_MAX));
}
int64_t _wtoi64(LPCWSTR s) {
  return ReadDecimal(s);
}

long wcstol16(LPCWSTR s, const WCHAR** end, int base) {
  bool negative = false;
  unsigned long long v = ParseInteger(s, end, base, &negative);
  return negative ? -static_cast<long>(v) : static_cast<long>(v);
}

unsigned long wcstoul16(LPCWSTR s, const WCHAR** end, int base) {
  bool negative = false;
  unsigned long long v = ParseInteger(s, end, base, &negative);
  return negative ? static_cast<unsigned long>(-static_cast<long long>(v)) : static_cast<unsigned long>(v);
}

WCHAR TxToUpper(WCHAR c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? static_cast<WCHAR>(c - 32) : c;
  if (IsSurrogate(c)) return c;
  wint_t u = towupper_l(static_cast<wint_t>(c), UnicodeLocale());
  return u <= 0xFFFF ? static_cast<WCHAR>(u) : c;
}

WCHAR TxToLower(WCHAR c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? static_cast<WCHAR>(c + 32) : c;
  if (IsSurrogate(c)) return c;
  wint_t u = towlower_l(static_cast<wint_t>(c), UnicodeLocale());
  return u <= 0xFFFF ? static_cast<WCHAR>(u) : c;
}

LPWSTR CharUpperW(LPWSTR s) {
  for (WCHAR* p = s; p && *p; ++p) *p = TxToUpper(*p);
  return s;
}

LPWSTR CharLowerW(LPWSTR s) {
  for (WCHAR* p = s; p && *p; ++p) *p = TxToLower(*p);
  return s;
}

namespace tx {

namespace {

// A byte the decoder could not read, kept as the lone surrogate U+DC80..U+DCFF that stands for it.
constexpr char16_t kEscapeBase = 0xDC00;

bool IsEscapedByte(char16_t c) {
  return c >= 0xDC80 && c <= 0xDCFF;
}

void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// bytesBack: an escaped byte becomes that byte again; otherwise, like every lone surrogate, U+FFFD.
std::string EncodeUtf8(std::u16string_view s, bool bytesBack) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (bytesBack && IsEscapedByte(s[i])) {
      out += static_cast<char>(c - kEscapeBase);
      continue;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // a lone surrogate has no UTF-8 form
    }
    AppendUtf8(out, c);
  }
  return out;
}

// escapeBytes: a byte that starts no valid sequence becomes U+DC00 + byte; otherwise U+FFFD.
std::u16string DecodeUtf8(std::string_view s, bool escapeBytes) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    uint32_t c = 0xFFFD;
    size_t len = 1;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2;
      c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3;
      c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4;
      c = b & 0x07;
    } else {
      len = 0;
    }
    bool ok = len > 0 && i + len <= s.size();
    for (size_t k = 1; ok && k < len; ++k) {
      unsigned char cont = static_cast<unsigned char>(s[i + k]);
      if ((cont & 0xC0) != 0x80) {
        ok = false;
      } else {
        c = (c << 6) | (cont & 0x3F);
      }
    }
    static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && len > 1 && (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
    if (!ok) {
      out += escapeBytes ? static_cast<char16_t>(kEscapeBase + b) : u'\xFFFD';
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += len;
  }
  return out;
}

}  // namespace

std::string ToUtf8(std::u16string_view s) {
  return EncodeUtf8(s, false);
}

std::u16string FromUtf8(std::string_view s) {
  return DecodeUtf8(s, false);
}

std::u16string FromNativePath(std::string_view bytes) {
  return DecodeUtf8(bytes, true);
}

std::string ToNativePath(std::u16string_view path) {
  return EncodeUtf8(path, true);
}

int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    WCHAR x = TxToUpper(a[i]), y = TxToUpper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

std::u16string ToUpper(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = TxToUpper(c);
  return out;
}

std::u16string ToLower(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = TxToLower(c);
  return out;
}

std::string PercentEncodePath(std::string_view path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (unsigned char c : path) {
    bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '/' ||
                c == '-' || c == '_' || c == '.' || c == '~';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace tx

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst, int dstLen) {
  if (!src) return 0;
  bool withNul = srcLen < 0;
  std::string_view in(src, withNul ? std::strlen(src) : static_cast<size_t>(srcLen));
  std::u16string out = tx::FromUtf8(in);
  if (withNul) out.push_back(0);
  if (dstLen == 0) return static_cast<int>(out.size());
  if (!dst || out.size() > static_cast<size_t>(dstLen)) return 0;
  std::memcpy(dst, out.data(), out.size() * sizeof(WCHAR));
  return static_cast<int>(out.size());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLen, LPSTR dst, int dstLen,
                        LPCSTR defaultChar, LPBOOL usedDefault) {
  if (!src) return 0;
  bool withNul = srcLen < 0;
  std::u16string_view in(src, withNul ? Length(src) : static_cast<size_t>(srcLen));
  std::string out = tx::ToUtf8(in);
  if (withNul) out.push_back(0);
  if (usedDefault) *usedDefault = FALSE;
  if (dstLen == 0) return static_cast<int>(out.size());
  if (!dst || out.size() > static_cast<size_t>(dstLen)) return 0;
  std::memcpy(dst, out.data(), out.size());
  return static_cast<int>(out.size());
}
