#include "platform/base/format.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/wstr.h"

namespace {

std::string U8(const std::u16string& s) {
  return tx::ToUtf8(s);
}

TEST(FormatTest, WideConversionsFollowWindowsMeaning) {
  const char16_t* wide = u"w\u00e9de";
  const char* narrow = "narrow";
  EXPECT_EQ(U8(tx::FormatWide(u"[%s: %d] ", u".\\Common\\PathAux", 42)), "[.\\Common\\PathAux: 42] ");
  EXPECT_EQ(U8(tx::FormatWide(u"%s|%S|%hs|%ls|%ws", wide, narrow, narrow, wide, wide)),
            "w\u00e9de|narrow|narrow|w\u00e9de|w\u00e9de");
  EXPECT_EQ(tx::FormatNarrow("%s|%S|%ls|%hs", narrow, wide, wide, narrow),
            "narrow|w\u00e9de|w\u00e9de|narrow");
  EXPECT_EQ(U8(tx::FormatWide(u"%c%C", u'\u00e9', 'x')), "\u00e9x");
}

TEST(FormatTest, NumbersAndSizePrefixes) {
  struct Case {
    std::u16string got;
    std::string want;
  } cases[] = {
      {tx::FormatWide(u"%d%02d%02d", 2026, 3, 7), "20260307"},
      {tx::FormatWide(u"%I64d", static_cast<int64_t>(-36610000000)), "-36610000000"},
      {tx::FormatWide(u"%I64u", static_cast<uint64_t>(18446744073709551615ull)), "18446744073709551615"},
      {tx::FormatWide(u"%#08x", 0x1234u), "0x001234"},
      {tx::FormatWide(u"%08X", 0xBEEFu), "0000BEEF"},
      {tx::FormatWide(u"%ld", static_cast<int32_t>(-5)), "-5"},
      {tx::FormatWide(u"%u x %u", 640u, 480u), "640 x 480"},
      {tx::FormatWide(u"Slide_%04d.jpg", 7), "Slide_0007.jpg"},
      {tx::FormatWide(u"%hd", 70000), "4464"},
      {tx::FormatWide(u"%5.2f|%-4d|%+d", 3.14159, 7, 3), " 3.14|7   |+3"},
      {tx::FormatWide(u"100%%"), "100%"},
      {tx::FormatWide(u"%-6s|%6s|%.3s", u"ab", u"cd", u"abcdef"), "ab    |    cd|abc"},
      {tx::FormatWide(u"%s", static_cast<const char16_t*>(nullptr)), "(null)"},
  };
  for (const auto& c : cases) EXPECT_EQ(U8(c.got), c.want);
}

TEST(FormatTest, TruncatingFormsCutAndTerminate) {
  WCHAR buf[8];
  std::fill(std::begin(buf), std::end(buf), u'#');
  EXPECT_EQ(_snwprintf_s(buf, 8, _TRUNCATE, u"%s", u"0123456789"), -1);
  EXPECT_EQ(std::u16string(buf), u"0123456");
  EXPECT_EQ(swprintf_s(buf, 8, u"%d", 42), 2);
  EXPECT_EQ(std::u16string(buf), u"42");
  char nbuf[4];
  EXPECT_EQ(_snprintf_s(nbuf, 4, _TRUNCATE, "%s", "abcdef"), -1);
  EXPECT_STREQ(nbuf, "abc");
}

TEST(FormatTest, LongArgumentIsCutAtBufferSize) {
  std::u16string longText(2000, u'x');
  WCHAR buf[1024];
  _snwprintf_s(buf, 1024, _TRUNCATE, u"%s", longText.c_str());
  EXPECT_EQ(lstrlenW(buf), 1023);
}

}  // namespace
