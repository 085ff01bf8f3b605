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
