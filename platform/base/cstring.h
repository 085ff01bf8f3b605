// CString: MFC's string class, UTF-16 (CStringW) and narrow (CStringA), over std::basic_string.
#pragma once

#include <algorithm>
#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/base/format.h"
#include "platform/base/types.h"
#include "platform/base/wstr.h"

namespace tx {

template <typename Ch>
struct CStringTraits;

template <>
struct CStringTraits<char16_t> {
  using Other = char;
  static std::u16string Convert(std::string_view s) { return FromUtf8(s); }
  static std::u16string FormatV(const char16_t* f, va_list a) { return FormatWideV(f, a); }
  static char16_t Upper(char16_t c) { return TxToUpper(c); }
  static char16_t Lower(char16_t c) { return TxToLower(c); }
};

template <>
struct CStringTraits<char> {
  using Other = char16_t;
  static std::string Convert(std::u16string_view s) { return ToUtf8(s); }
  static std::string FormatV(const char* f, va_list a) { return FormatNarrowV(f, a); }
  static char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
  static char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
};

// Loads a string resource of the current resource module; false when there is none.
bool LoadResourceString(UINT id, std::u16string& out);

template <typename Ch>
class CStringT {
 public:
  using XCHAR = Ch;
  using PCXSTR = const Ch*;
  using YCHAR = typename CStringTraits<Ch>::Other;
  using Str = std::basic_string<Ch>;
  using View = std::basic_string_view<Ch>;

  CStringT() = default;
  CStringT(const Ch* s) : m_s(s ? s : Str()) {}
  CStringT(const Ch* s, int len) : m_s(s ? Str(s, static_cast<size_t>(std::max(len, 0))) : Str()) {}
  CStringT(const YCHAR* s) : m_s(s ? CStringTraits<Ch>::Convert(s) : Str()) {}
  CStringT(Ch c, int repeat = 1) : m_s(static_cast<size_t>(std::max(repeat, 0)), c) {}
  CStringT(const Str& s) : m_s(s) {}
  CStringT(Str&& s) : m_s(std::move(s)) {}
  explicit CStringT(View s) : m_s(s) {}
  CStringT(const CStringT<YCHAR>& other) : m_s(CStringTraits<Ch>::Convert(other.str())) {}
  CStringT(const CStringT&) = default;
  CStringT(CStringT&&) noexcept = default;
  CStringT& operator=(const CStringT&) = default;
  CStringT& operator=(CStringT&&) noexcept = default;
  CStringT& operator=(const Ch* s) {
    m_s = s ? Str(s) : Str();
    return *this;
  }
  CStringT& operator=(const YCHAR* s) {
    m_s = s ? CStringTraits<Ch>::Convert(s) : Str();
    return *this;
  }
  CStringT& operator=(Ch c) {
    m_s.assign(1, c);
    return *this;
  }

  operator const Ch*() const { return m_s.c_str(); }
  const Ch* GetString() const { return m_s.c_str(); }
  const Str& str() const { return m_s; }
  Str& str() { return m_s; }

  int GetLength() const { return static_cast<int>(m_s.size()); }
  bool IsEmpty() const { return m_s.empty(); }
  void Empty() { m_s.clear(); }
  Ch GetAt(int i) const { return m_s.at(static_cast<size_t>(i)); }
  void SetAt(int i, Ch c) { m_s.at(static_cast<size_t>(i)) = c; }
  Ch operator[](int i) const { return GetAt(i); }

  // The buffer holds at least minLength units plus the terminator; ReleaseBuffer(-1) takes the
  // length up to the first NUL.
  Ch* GetBuffer(int minLength = 0) {
    if (minLength > GetLength()) m_s.resize(static_cast<size_t>(minLength));
    return m_s.data();
  }
  Ch* GetBufferSetLength(int length) {
    m_s.resize(static_cast<size_t>(std::max(length, 0)));
    return m_s.data();
  }
  void ReleaseBuffer(int newLength = -1) {
    if (newLength < 0) {
      m_s.resize(std::char_traits<Ch>::length(m_s.c_str()));
    } else {
      m_s.resize(std::min(static_cast<size_t>(newLength), m_s.size()));
    }
  }

  void Format(const Ch* format, ...) {
    va_list args;
    va_start(args, format);
    m_s = CStringTraits<Ch>::FormatV(format, args);
    va_end(args);
  }
  void FormatV(const Ch* format, va_list args) { m_s = CStringTraits<Ch>::FormatV(format, args); }
  void AppendFormat(const Ch* format, ...) {
    va_list args;
    va_start(args, format);
    m_s += CStringTraits<Ch>::FormatV(format, args);
    va_end(args);
  }

  BOOL LoadString(UINT id) {
    std::u16string text;
    if (!LoadResourceString(id, text)) return FALSE;
    *this = CStringT<char16_t>(text);
    return TRUE;
  }

  CStringT& operator+=(const CStringT& s) {
    m_s += s.m_s;
    return *this;
  }
  CStringT& operator+=(const Ch* s) {
    if (s) m_s += s;
    return *this;
  }
  CStringT& operator+=(Ch c) {
    m_s += c;
    return *this;
  }
  void Append(const Ch* s) { *this += s; }
  void AppendChar(Ch c) { m_s += c; }

  int Compare(const Ch* s) const { return View(m_s).compare(View(s ? s : EmptyText())); }
  int CompareNoCase(const Ch* s) const {
    View a(m_s), b(s ? s : EmptyText());
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      Ch x = CStringTraits<Ch>::Upper(a[i]), y = CStringTraits<Ch>::Upper(b[i]);
      if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  }

  CStringT& MakeUpper() {
    for (auto& c : m_s) c = CStringTraits<Ch>::Upper(c);
    return *this;
  }
  CStringT& MakeLower() {
    for (auto& c : m_s) c = CStringTraits<Ch>::Lower(c);
    return *this;
  }
  CStringT& MakeReverse() {
    std::reverse(m_s.begin(), m_s.end());
    return *this;
  }

  CStringT& TrimLeft() {
    size_t i = 0;
    while (i < m_s.size() && IsSpace(m_s[i])) ++i;
    m_s.erase(0, i);
    return *this;
  }
  CStringT& TrimRight() {
    size_t n = m_s.size();
    while (n > 0 && IsSpace(m_s[n - 1])) --n;
    m_s.resize(n);
    return *this;
  }
  CStringT& Trim() { return TrimRight().TrimLeft(); }
  CStringT& TrimLeft(Ch c) {
    size_t i = 0;
    while (i < m_s.size() && m_s[i] == c) ++i;
    m_s.erase(0, i);
    return *this;
  }
  CStringT& TrimRight(Ch c) {
    size_t n = m_s.size();
    while (n > 0 && m_s[n - 1] == c) --n;
    m_s.resize(n);
    return *this;
  }
  CStringT& Trim(Ch c) { return TrimRight(c).TrimLeft(c); }

  int Find(Ch c, int start = 0) const { return Pos(m_s.find(c, static_cast<size_t>(std::max(start, 0)))); }
  int Find(const Ch* s, int start = 0) const {
    if (!s || start > GetLength()) return -1;
    return Pos(m_s.find(s, static_cast<size_t>(std::max(start, 0))));
  }
  int ReverseFind(Ch c) const { return Pos(m_s.rfind(c)); }
  int FindOneOf(const Ch* set) const { return set ? Pos(m_s.find_first_of(set)) : -1; }

  // Replaces every occurrence; answers how many were replaced.
  int Replace(const Ch* oldText, const Ch* newText) {
    if (!oldText || !*oldText) return 0;
    Str from(oldText), to(newText ? newText : EmptyText());
    int count = 0;
    for (size_t pos = m_s.find(from); pos != Str::npos; pos = m_s.find(from, pos + to.size())) {
      m_s.replace(pos, from.size(), to);
      ++count;
    }
    return count;
  }
  int Replace(Ch oldChar, Ch newChar) {
    int count = 0;
    for (auto& c : m_s) {
      if (c == oldChar) {
        c = newChar;
        ++count;
      }
    }
    return count;
  }
  int Remove(Ch c) {
    size_t before = m_s.size();
    m_s.erase(std::remove(m_s.begin(), m_s.end(), c), m_s.end());
    return static_cast<int>(before - m_s.size());
  }
  int Insert(int index, const Ch* s) {
    size_t at = static_cast<size_t>(std::clamp(index, 0, GetLength()));
    if (s) m_s.insert(at, s);
    return GetLength();
  }
  int Insert(int index, Ch c) {
    size_t at = static_cast<size_t>(std::clamp(index, 0, GetLength()));
    m_s.insert(at, 1, c);
    return GetLength();
  }
  int Delete(int index, int count = 1) {
    if (index >= 0 && index < GetLength() && count > 0)
      m_s.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    return GetLength();
  }

  CStringT Left(int count) const {
    return CStringT(m_s.substr(0, static_cast<size_t>(std::clamp(count, 0, GetLength()))));
  }
  CStringT Right(int count) const {
    int n = std::clamp(count, 0, GetLength());
    return CStringT(m_s.substr(static_cast<size_t>(GetLength() - n)));
  }
  CStringT Mid(int first) const { return Mid(first, GetLength()); }
  CStringT Mid(int first, int count) const {
    first = std::clamp(first, 0, GetLength());
    count = std::clamp(count, 0, GetLength() - first);
    return CStringT(m_s.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
  }
  CStringT Tokenize(const Ch* delimiters, int& start) const {
    if (start < 0 || start >= GetLength() || !delimiters) {
      start = -1;
      return CStringT();
    }
    size_t b = m_s.find_first_not_of(delimiters, static_cast<size_t>(start));
    if (b == Str::npos) {
      start = -1;
      return CStringT();
    }
    size_t e = m_s.find_first_of(delimiters, b);
    if (e == Str::npos) e = m_s.size();
    start = static_cast<int>(e) + 1;
    return CStringT(m_s.substr(b, e - b));
  }

  friend CStringT operator+(const CStringT& a, const CStringT& b) { return CStringT(a.m_s + b.m_s); }
  friend CStringT operator+(const CStringT& a, const Ch* b) {
    return CStringT(a.m_s + (b ? b : EmptyText()));
  }
  friend CStringT operator+(const Ch* a, const CStringT& b) {
    return CStringT(Str(a ? a : EmptyText()) + b.m_s);
  }
  friend CStringT operator+(const CStringT& a, Ch b) { return CStringT(a.m_s + b); }
  friend CStringT operator+(Ch a, const CStringT& b) { return CStringT(Str(1, a) + b.m_s); }

  friend bool operator==(const CStringT& a, const CStringT& b) { return a.m_s == b.m_s; }
  friend bool operator==(const CStringT& a, const Ch* b) { return a.Compare(b) == 0; }
  friend bool operator==(const Ch* a, const CStringT& b) { return b.Compare(a) == 0; }
  friend bool operator!=(const CStringT& a, const CStringT& b) { return a.m_s != b.m_s; }
  friend bool operator!=(const CStringT& a, const Ch* b) { return a.Compare(b) != 0; }
  friend bool operator!=(const Ch* a, const CStringT& b) { return b.Compare(a) != 0; }
  friend bool operator<(const CStringT& a, const CStringT& b) { return a.m_s < b.m_s; }
  friend bool operator>(const CStringT& a, const CStringT& b) { return a.m_s > b.m_s; }
  friend bool operator<=(const CStringT& a, const CStringT& b) { return a.m_s <= b.m_s; }
  friend bool operator>=(const CStringT& a, const CStringT& b) { return a.m_s >= b.m_s; }

 private:
  static const Ch* EmptyText() {
    static const Ch empty[1] = {0};
    return empty;
  }
  static bool IsSpace(Ch c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  }
  static int Pos(size_t p) { return p == Str::npos ? -1 : static_cast<int>(p); }

  Str m_s;
};

}  // namespace tx

using CStringW = tx::CStringT<char16_t>;
using CStringA = tx::CStringT<char>;
using CString = CStringW;
