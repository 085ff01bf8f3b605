#include "Program/Helper/CWmiQuery.h"

#include <gtest/gtest.h>

#include "tests/support/sandbox.h"

namespace {

class CWmiQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = txtest::MakeDir("machine");
    CWmiQuery::SetSystemRoot(tx::FromUtf8(root_.string()).c_str());
  }
  void Put(const std::string& relative, const std::string& text) {
    txtest::WriteFile(root_ / relative, text);
  }
  std::filesystem::path root_;
};

}  // namespace

TEST_F(CWmiQueryTest, ReadsTheThreeNamesTrimmed) {
  Put("sys/class/dmi/id/board_name", "  B450M PRO4 \n");
  Put("sys/class/dmi/id/product_name", "\tTo Be Filled By O.E.M.\n");
  Put("proc/cpuinfo",
      "processor\t: 0\nmodel name\t: First CPU\n\nprocessor\t: 1\nvendor_id\t: X\nmodel name\t:  Second CPU  "
      "\n");
  CString strText;
  EXPECT_TRUE(CWmiQuery::QueryBaseBoard().GetBaseBoardProduct(&strText));
  EXPECT_EQ(strText, CString(u"B450M PRO4"));
  EXPECT_TRUE(CWmiQuery::QuerySystemProduct().GetSystemProductName(&strText));
  EXPECT_EQ(strText, CString(u"To Be Filled By O.E.M."));
  // The query's last object is the one read.
  EXPECT_TRUE(CWmiQuery::QueryProcessor().GetProcessorName(&strText));
  EXPECT_EQ(strText, CString(u"Second CPU"));
}

TEST_F(CWmiQueryTest, NothingFoundGivesTheFallbackTexts) {
  CString strText = u"unchanged";
  EXPECT_FALSE(CWmiQuery::QueryBaseBoard().GetBaseBoardProduct(&strText));
  EXPECT_EQ(strText, CString(u"KV_BASEBOARD_PRODUCT_WMI_QUERY_FAIL"));
  EXPECT_FALSE(CWmiQuery::QuerySystemProduct().GetSystemProductName(&strText));
  EXPECT_EQ(strText, CString(u"KV_SYSTEM_PRODUCT_WMI_QUERY_FAIL"));
  EXPECT_FALSE(CWmiQuery::QueryProcessor().GetProcessorName(&strText));
  EXPECT_EQ(strText, CString(u"KV_PROCESSOR_NAME_WMI_QUERY_FAIL"));
}

TEST_F(CWmiQueryTest, AnObjectWithoutThePropertyKeepsTheFallback) {
  // A DMI table without a board name, a processor block without a model name.
  Put("sys/class/dmi/id/modalias", "dmi:bvn\n");
  Put("proc/cpuinfo", "processor\t: 0\nBogoMIPS\t: 48.00\n");
  CString strText;
  EXPECT_FALSE(CWmiQuery::QueryBaseBoard().GetBaseBoardProduct(&strText));
  EXPECT_EQ(strText, CString(u"KV_BASEBOARD_PRODUCT_WMI_QUERY_FAIL"));
  EXPECT_FALSE(CWmiQuery::QueryProcessor().GetProcessorName(&strText));
  EXPECT_EQ(strText, CString(u"KV_PROCESSOR_NAME_WMI_QUERY_FAIL"));
}

TEST(CWmiQueryMachineTest, TheRealMachineAnswersOrFallsBack) {
  CString strText;
  BOOL bFound = CWmiQuery::QueryProcessor().GetProcessorName(&strText);
  EXPECT_FALSE(strText.IsEmpty());
  if (bFound) {
    EXPECT_NE(strText, CString(u"KV_PROCESSOR_NAME_WMI_QUERY_FAIL"));
  }
}
