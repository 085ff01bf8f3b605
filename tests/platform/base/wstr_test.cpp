#include "platform/base/wstr.h"

#include <gtest/gtest.h>

#include <climits>

#include "platform/base/guid.h"

namespace {

TEST(WstrTest, DecimalReaders) {
  struct {
    const char16_t* in;
    int want;
  } cases[] = {{u"42", 42},
               {u"  -17x", -17},
               {u"+8", 8},
               {u"abc", 0},
               {u"", 0},
               {u"12 34", 12},
               {u"5.9", 5},
               {u"4294967297", INT_MAX},
               {u"-99999999999", INT_MIN},
               {u"2147483647", INT_MAX},
               {u"-2147483648", INT_MIN}};
  for (auto [in, want] : cases) EXPECT_EQ(_wtoi(in), want) << tx::ToUtf8(in);
  EXPECT_EQ(_wtoi(nullptr), 0);
  EXPECT_EQ(_wtoi64(u"36610000000"), 36610000000LL);
  EXPECT_EQ(_wtoi64(u"-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(_wtoi64(u"-99999999999999999999999"), INT64_MIN);
  EXPECT_EQ(_wtoi64(u"9223372036854775807"), INT64_MAX);
  EXPECT_EQ(_wtoi64(u"99999999999999999999999"), INT64_MAX);
}

TEST(WstrTest, CopiesCutAndTerminate) {
  WCHAR buf[4] = {u'x', u'x', u'x', u'x'};
  lstrcpynW(buf, u"abcdef", 4);
  EXPECT_EQ(std::u16string(buf), u"abc");
  EXPECT_NE(wcscpy_s(buf, 4, u"abcd"), 0);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(wcscpy_s(buf, 4, u"abc"), 0);
}

TEST(WstrTest, CaseInsensitiveComparison) {
  EXPECT_EQ(lstrcmpiW(u"Software\\Tolvex", u"SOFTWARE\\tolvex"), 0);
  EXPECT_LT(lstrcmpiW(u"a", u"B"), 0);
  EXPECT_EQ(_wcsicmp(u"\u00e9t\u00e9", u"\u00c9T\u00c9"), 0);
  EXPECT_EQ(_wcsnicmp(u"DumpMsgX", u"dumpmsgY", 7), 0);
  const WCHAR unterminated[4] = {u'0', u'A', u'2', u'B'};  // read no further than n
  EXPECT_EQ(_wcsnicmp(unterminated, u"0a2b", 4), 0);
  EXPECT_NE(lstrcmpW(u"a", u"A"), 0);
}

TEST(WstrTest, Utf8RoundTripAndBadInput) {
  std::u16string text = u"A\u00e9\u4e2d\U0001F600";
  EXPECT_EQ(tx::FromUtf8(tx::ToUtf8(text)), text);
  EXPECT_EQ(tx::FromUtf8("\xff\xc3"), u"\uFFFD\uFFFD");
  EXPECT_EQ(tx::ToUtf8(u"\xD800"), "\xEF\xBF\xBD");
}

TEST(WstrTest, NativePathsSurviveTheRoundTripWhateverTheirBytes) {
  struct {
    std::string bytes;
    std::u16string wide;
  } cases[] = {
      {"/v/Capture_1.wmv", u"/v/Capture_1.wmv"},
      {"/v/\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80.jpg", u"/v/\u00E9t\u00E9 \U0001F600.jpg"},
      {"bad\x80\x81.wmv", u"bad\xDC80\xDC81.wmv"},
      {"l\nq'\"\xFF\xFE.jpg", u"l\nq'\"\xDCFF\xDCFE.jpg"},
      {"\xC3", u"\xDCC3"},                          // cut before its continuation
      {"\xC3(", u"\xDCC3("},                        // a continuation missing
      {"\xE0\x80\xAF", u"\xDCE0\xDC80\xDCAF"},      // an overlong '/'
      {"\xED\xB2\x80", u"\xDCED\xDCB2\xDC80"},      // U+DC80 written as UTF-8
      {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},  // past U+10FFFF
      {"\xF0\x90\x82\x80\x80", u"\U00010080\xDC80"},     // a pair whose low half looks escaped
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const auto& [bytes, wide] : cases) {
    EXPECT_EQ(tx::FromNativePath(bytes), wide) << bytes;
    EXPECT_EQ(tx::ToNativePath(wide), bytes) << bytes;
  }
  // Every byte pair, so that no byte the file system may hold is lost.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const std::string bytes{static_cast<char>(a), static_cast<char>(b)};
      ASSERT_EQ(tx::ToNativePath(tx::FromNativePath(bytes)), bytes) << a << " " << b;
    }
  }
  // Shown to people, an escaped byte is a replacement character; text conversion never escapes.
  EXPECT_EQ(tx::ToUtf8(tx::FromNativePath("bad\x80.wmv")), "bad\xEF\xBF\xBD.wmv");
  EXPECT_EQ(tx::FromUtf8("bad\x80"), u"bad\uFFFD");
  // Lone surrogates that stand for no byte have no native form either.
  EXPECT_EQ(tx::ToNativePath(u"\xD800x\xDC7F"), "\xEF\xBF\xBDx\xEF\xBF\xBD");
}

TEST(GuidTest, TextForm) {
  GUID g = {0x71AB54CF, 0x34C7, 0x43F8, {0x97, 0xF1, 0x9D, 0x46, 0x7F, 0x11, 0xEA, 0xF2}};
  EXPECT_EQ(tx::GuidToString(g), u"{71AB54CF-34C7-43F8-97F1-9D467F11EAF2}");
  auto back = tx::GuidFromString(u"{71ab54cf-34c7-43f8-97f1-9d467f11eaf2}");
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, g);
  EXPECT_FALSE(tx::GuidFromString(u"{71AB54CF-34C7-43F8-97F1-9D467F11EAF}").has_value());
  EXPECT_FALSE(tx::GuidFromString(u"{71AB54CF+34C7-43F8-97F1-9D467F11EAF2}").has_value());
  WCHAR buf[39];
  EXPECT_EQ(StringFromGUID2(g, buf, 39), 39);
  EXPECT_EQ(StringFromGUID2(g, buf, 38), 0);
}

}  // namespace
