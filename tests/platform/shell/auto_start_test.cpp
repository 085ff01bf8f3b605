#include "platform/shell/auto_start.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/result.h"
#include "platform/base/wstr.h"
#include "tests/support/child_process.h"
#include "tests/support/hresult.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

fs::path Folder() {
  return tx::ToUtf8(tx::AutostartFolder());
}

std::string EntryText(const char* name) {
  return txtest::ReadFile(Folder() / (std::string(name) + ".desktop"));
}

size_t FilesIn(const fs::path& folder) {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(folder)) n += e.is_regular_file() ? 1 : 0;
  return n;
}

// The desktop starts the program as written, whatever its folder's name holds.
TEST(AutostartTest, ExecArgumentsAreQuotedAsTheDesktopReadsThem) {
  const struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"/s", "/s"},
      {"/opt/tx/TXVendaloMirrorTray", "/opt/tx/TXVendaloMirrorTray"},
      {"/home/ann/my programs/Tray", "\"/home/ann/my programs/Tray\""},
      {"/opt/100%/Tray", "/opt/100%%/Tray"},
      {"/opt/a\"b/$HOME/`x`\\", "\"/opt/a\\\"b/\\$HOME/\\`x\\`\\\\\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(tx::QuoteExecArgument(c.in), c.want) << c.in;
}

TEST(AutostartTest, AnEntryIsWrittenReplacedAndRemoved) {
  ASSERT_EQ(tx::WriteAutostartEntry({u"TrayTest", u"Lumisk Mirror", u"/opt/my tx/Tray", {u"/s"}}), S_OK);
  EXPECT_TRUE(tx::HasAutostartEntry(u"TrayTest"));
  EXPECT_EQ(EntryText("TrayTest"),
            "[Desktop Entry]\nType=Application\nName=Lumisk Mirror\nExec=\"/opt/my tx/Tray\" /s\nTerminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
  // The string escape of the file comes over the quoting of the argument.
  ASSERT_EQ(tx::WriteAutostartEntry({u"TrayTest", u"Mirror", u"/opt/a\\b/Tray", {}}), S_OK);
  EXPECT_NE(EntryText("TrayTest").find("Exec=\"/opt/a\\\\\\\\b/Tray\"\n"), std::string::npos) << EntryText("TrayTest");
  EXPECT_EQ(FilesIn(Folder()), 1u) << "no temporary file is left";

  EXPECT_EQ(tx::RemoveAutostartEntry(u"TrayTest"), S_OK);
  EXPECT_FALSE(tx::HasAutostartEntry(u"TrayTest"));
  EXPECT_EQ(tx::RemoveAutostartEntry(u"TrayTest"), S_OK) << "nothing to remove";
}

TEST(AutostartTest, NamesAndFieldsThatWouldBreakTheEntryAreRefused) {
  for (const char16_t* name : {u"", u".", u"..", u"../Tray", u"a/b"}) {
    EXPECT_EQ(tx::WriteAutostartEntry({name, u"Mirror", u"/opt/Tray", {}}), E_INVALIDARG) << tx::ToUtf8(name);
    EXPECT_EQ(tx::RemoveAutostartEntry(name), E_INVALIDARG) << tx::ToUtf8(name);
  }
  EXPECT_EQ(tx::WriteAutostartEntry({u"Tray", u"Mirror\nExec=/bin/sh", u"/opt/Tray", {}}), E_INVALIDARG);
  EXPECT_EQ(tx::WriteAutostartEntry({u"Tray", u"Mirror", u"/opt/Tray", {u"/s\nHidden=true"}}), E_INVALIDARG);
  EXPECT_EQ(tx::WriteAutostartEntry({u"Tray", u"Mirror", u"", {}}), E_INVALIDARG);
  EXPECT_FALSE(tx::HasAutostartEntry(u"Tray"));
}

// Run as a user whom file modes bind: root gives up the rights that pass over them.
TEST(AutostartTest, DISABLED_WriteIntoTheReadOnlyFolder) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct caps[2] = {};
  if (syscall(SYS_capget, &header, caps) == 0) {
    caps[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
    syscall(SYS_capset, &header, caps);
  }
  if (faccessat(AT_FDCWD, Folder().c_str(), W_OK, AT_EACCESS) == 0) std::_Exit(2);
  if (tx::WriteAutostartEntry({u"TrayTest", u"New", u"/opt/Tray", {u"/s"}}) != E_ACCESSDENIED) std::_Exit(3);
  if (tx::RemoveAutostartEntry(u"TrayTest") != E_ACCESSDENIED) std::_Exit(4);
  std::_Exit(0);
}

// A folder that cannot be written keeps the entry as it was, and says why.
TEST(AutostartTest, AFolderThatCannotBeWrittenKeepsTheEntryAsItWas) {
  ASSERT_EQ(tx::WriteAutostartEntry({u"TrayTest", u"Old", u"/opt/Tray", {u"/s"}}), S_OK);
  const std::string before = EntryText("TrayTest");
  chmod(Folder().c_str(), 0555);
  EXPECT_EQ(txtest::WaitChild(txtest::StartChild("AutostartTest", "WriteIntoTheReadOnlyFolder"), 60000), 0);
  chmod(Folder().c_str(), 0755);
  EXPECT_EQ(EntryText("TrayTest"), before);
  EXPECT_EQ(FilesIn(Folder()), 1u);
}

// A file where the folder should be: nothing is written, and the failure is told.
TEST(AutostartTest, AFileInPlaceOfTheFolderIsAFailure) {
  fs::create_directories(Folder().parent_path());
  txtest::WriteFile(Folder(), "not a folder");
  EXPECT_HR_FAILED(tx::WriteAutostartEntry({u"TrayTest", u"Mirror", u"/opt/Tray", {u"/s"}}));
  EXPECT_FALSE(tx::HasAutostartEntry(u"TrayTest"));
  EXPECT_EQ(txtest::ReadFile(Folder()), "not a folder");
}

}  // namespace
