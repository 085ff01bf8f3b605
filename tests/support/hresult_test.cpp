/*
 * Checks the text made for result codes and the messages of the two predicate formatters,
 * comparing whole strings so that a change in wording shows up here.
 */
#include "tests/support/hresult.h"

#include <gtest/gtest.h>

#include "platform/dshow/dshow.h"
#include "platform/wm/codecs.h"

namespace {

// The cases reach each way out of HResultText: a table row, the Win32 form and bare hex.
TEST(HResultText, NamesTheLayersCodesAndGivesOthersInHex) {
  const struct {
    HRESULT hr;
    const char* szText;
  } cases[] = {
      {S_OK, "S_OK (0x00000000)"},
      {S_FALSE, "S_FALSE (0x00000001)"},
      {E_NOINTERFACE, "E_NOINTERFACE (0x80004002)"},
      {VFW_E_NOT_CONNECTED, "VFW_E_NOT_CONNECTED (0x80040209)"},
      {VFW_S_NO_MORE_ITEMS, "VFW_S_NO_MORE_ITEMS (0x00040103)"},
      {NS_E_INVALID_PROFILE, "NS_E_INVALID_PROFILE (0xC00D0BC6)"},
      {static_cast<HRESULT>(0x80070002), "HRESULT_FROM_WIN32(2) (0x80070002)"},
      {static_cast<HRESULT>(0x8004FFF1), "0x8004FFF1"},
  };
  for (const auto& c : cases) EXPECT_EQ(txtest::HResultText(c.hr), c.szText);
}

TEST(HResultText, TheCheckPassesOnEverySuccessAndPrintsAFailuresName) {
  EXPECT_TRUE(txtest::HResultSucceeded("Run()", S_FALSE));
  // Calling the formatter directly, not through its macro, yields the failure as a value to
  // inspect without failing this test.
  const ::testing::AssertionResult failed = txtest::HResultSucceeded("Run()", E_POINTER);
  EXPECT_FALSE(failed);
  EXPECT_STREQ(failed.message(), "Run() failed: E_POINTER (0x80004003)");

  EXPECT_TRUE(txtest::HResultFailed("Stop()", VFW_E_WRONG_STATE));
  // Zero counts as a success, so the check that expects a failure must refuse it.
  const ::testing::AssertionResult passed = txtest::HResultFailed("Stop()", S_OK);
  EXPECT_FALSE(passed);
  EXPECT_STREQ(passed.message(), "Stop() succeeded with S_OK (0x00000000), a failure was expected");
}

}  // namespace
