#include "Program/Definition/ProductVersion.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/sandbox.h"

namespace {

TEST(ProductVersionTest, ReadsTheVersionRecordOfAFile) {
  const std::string marker = TX_VERSION_RECORD_MARKER;
  struct Case {
    const char* szName;
    std::string bytes;
    BOOL bWant;
    const char16_t* szWant;
  };
  const Case cases[] = {
      {"plain", "\x7F" "ELF" + marker + "3.1.42" + std::string(1, '\0') + "tail", TRUE, u"3.1.42"},
      // A record across the border of two reads.
      {"straddling", std::string(65536 - 32, 'x') + marker + "3.1.42" + std::string(1, '\0'), TRUE, u"3.1.42"},
      {"split marker", std::string(65536 - 5, 'x') + marker + "7.0" + std::string(1, '\0'), TRUE, u"7.0"},
      // The bare marker, as the program holds its own search text, does not hide the record.
      {"search text first", marker + std::string(1, '\0') + "zz" + marker + "2.5" + std::string(1, '\0'), TRUE,
       u"2.5"},
      {"only the search text", "abc" + marker + std::string(1, '\0') + "def", FALSE, u""},
      {"no record", std::string(200000, 'y'), FALSE, u""},
      {"cut off at the end", "abc" + marker + "9.9", FALSE, u""},
      {"too long", marker + std::string(100, '1') + std::string(1, '\0'), TRUE, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    auto path = txtest::SandboxDir() / "version-record.bin";
    txtest::WriteFile(path, c.bytes);
    CString strVersion(u"stale");
    std::u16string wide = tx::FromUtf8(path.string());
    EXPECT_EQ(ReadProductVersionOfFile(wide.c_str(), strVersion), c.bWant);
    if (c.szWant) {
      EXPECT_EQ(strVersion.str(), c.szWant);
    } else {
      EXPECT_EQ(strVersion.str(), std::u16string(64, u'1'));
    }
  }
  CString strVersion(u"stale");
  EXPECT_FALSE(ReadProductVersionOfFile(u"/nonexistent/program", strVersion));
  EXPECT_TRUE(strVersion.IsEmpty());
}

// The build writes its version into every program that asks for it.
TEST(ProductVersionTest, TheRunningProgramCarriesTheBuiltVersion) {
  CString strVersion;
  ASSERT_TRUE(GetProductVersion(strVersion));
  EXPECT_EQ(strVersion.str(), tx::FromUtf8(TX_PRODUCT_VERSION));
  CString strOfFile;
  ASSERT_TRUE(ReadProductVersionOfFile(nullptr, strOfFile));
  EXPECT_EQ(strOfFile, strVersion);
}

}  // namespace
