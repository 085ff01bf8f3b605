#include "Program/Helper/StartWithDesktop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/base/wstr.h"
#include "platform/shell/auto_start.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

fs::path Entry() {
  return fs::path(tx::ToUtf8(tx::AutostartFolder())) / "TXVendaloMirrorTray.desktop";
}

// The entry follows the setting and starts the tray launcher beside the program with "/s".
TEST(StartWithDesktopTest, TheEntryStartsTheTrayLauncherWithItsSwitch) {
  const fs::path folder = txtest::MakeDir("program folder");
  txtest::WriteFile(folder / "TXVendaloMirrorTray", "");
  setenv("TX_PROGRAM_DIR", folder.c_str(), 1);
  ASSERT_EQ(SetMirrorStartWithDesktop(TRUE), S_OK);
  EXPECT_TRUE(IsMirrorStartWithDesktop());
  const std::string text = txtest::ReadFile(Entry());
  EXPECT_NE(text.find("\nExec=\"" + (folder / "TXVendaloMirrorTray").string() + "\" /s\n"), std::string::npos) << text;
  ASSERT_EQ(SetMirrorStartWithDesktop(FALSE), S_OK);
  EXPECT_FALSE(IsMirrorStartWithDesktop());
  EXPECT_FALSE(fs::exists(Entry()));
}

// Without the tray launcher beside the program there is nothing to start.
TEST(StartWithDesktopTest, WithoutTheTrayLauncherNoEntryIsWritten) {
  setenv("TX_PROGRAM_DIR", txtest::MakeDir("bare").c_str(), 1);
  EXPECT_EQ(SetMirrorStartWithDesktop(TRUE), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(IsMirrorStartWithDesktop());
  EXPECT_EQ(SetMirrorStartWithDesktop(FALSE), S_OK);
}

}  // namespace
