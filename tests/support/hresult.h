// Result codes in test failures: a failed check prints the code's name and its hex value
// ("E_NOINTERFACE (0x80004002)") instead of a signed decimal.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace txtest {

// "NAME (0x........)" for the codes the system meets, the hex value alone for any other.
std::string HResultText(int32_t hr);

// gtest predicate formatters over SUCCEEDED and FAILED.
::testing::AssertionResult HResultSucceeded(const char* szExpr, int32_t hr);
::testing::AssertionResult HResultFailed(const char* szExpr, int32_t hr);

}  // namespace txtest

#define EXPECT_HR_OK(expr) EXPECT_PRED_FORMAT1(::txtest::HResultSucceeded, (expr))
#define ASSERT_HR_OK(expr) ASSERT_PRED_FORMAT1(::txtest::HResultSucceeded, (expr))
#define EXPECT_HR_FAILED(expr) EXPECT_PRED_FORMAT1(::txtest::HResultFailed, (expr))
#define ASSERT_HR_FAILED(expr) ASSERT_PRED_FORMAT1(::txtest::HResultFailed, (expr))
