#include "Program/Helper/CSingleInstanceGuard.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/child_process.h"

namespace {

// Each program keeps its own mark: the mirror's and the tray's do not stand in each other's way.
TEST(SingleInstanceGuardTest, EachNameIsAMarkOfItsOwn) {
  CSingleInstanceGuard* pMirror = CSingleInstanceGuard::Create(u"SilvaneApp_SingleInstance");
  ASSERT_NE(pMirror, nullptr);
  CSingleInstanceGuard* pTray = CSingleInstanceGuard::Create(u"DockwellApp_SingleInstance");
  ASSERT_NE(pTray, nullptr) << "another program's mark";
  EXPECT_EQ(CSingleInstanceGuard::Create(u"SilvaneApp_SingleInstance"), nullptr) << "the mirror runs already";
  delete pMirror;
  CSingleInstanceGuard* pAgain = CSingleInstanceGuard::Create(u"SilvaneApp_SingleInstance");
  EXPECT_NE(pAgain, nullptr) << "the mark goes with its holder";
  delete pAgain;
  delete pTray;
}

TEST(SingleInstanceGuardTest, DISABLED_HoldOn) {
  txtest::HoldUntilKilled();
}

// A second process of this test program's executable counts as another copy.
TEST(SingleInstanceGuardTest, AnotherProcessOfTheSameExecutableIsSeen) {
  const pid_t child = txtest::StartChild("SingleInstanceGuardTest", "HoldOn");
  EXPECT_TRUE(txtest::WaitFor([] { return CSingleInstanceGuard::IsAnotherCopyRunning() != FALSE; },
                              std::chrono::seconds(30)));
  txtest::KillChild(child);
  txtest::WaitChild(child);
}

}  // namespace
