#include "Program/Helper/CMailSender.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "FakePrograms.h"
#include "platform/kernel/kernel.h"

namespace {

namespace fs = std::filesystem;

// Logs each argument on a line of its own, and for an attachment whether it exists and what it
// holds, while the compose window would be open.
const char kFakeXdgEmail[] =
    "for a in \"$@\"; do printf 'arg:%s\\n' \"$a\" >> \"$FAKE_LOG\"; done\n"
    "while [ $# -gt 0 ]; do\n"
    "  if [ \"$1\" = --attach ]; then\n"
    "    if [ -f \"$2\" ]; then printf 'file:%s=%s\\n' \"$2\" \"$(cat \"$2\")\" >> \"$FAKE_LOG\"; fi\n"
    "    shift\n"
    "  fi\n"
    "  shift\n"
    "done\n"
    "exit ${FAKE_MAIL_EXIT:-0}\n";

std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end - pos);
    if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return lines;
}

class CMailSenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    txtest::UseFakePath();
    txtest::InstallFakeProgram("xdg-email", kFakeXdgEmail);
  }
  CString Put(const std::string& relative, const std::string& text) {
    fs::path path = txtest::SandboxDir() / relative;
    txtest::WriteFile(path, text);
    return CString(tx::FromUtf8(path.string()));
  }
  static size_t TempEntries() {
    WCHAR szTemp[MAX_PATH];
    GetTempPathW(MAX_PATH, szTemp);
    size_t n = 0;
    for (auto& e : fs::directory_iterator(tx::ToUtf8(szTemp))) n += e.is_regular_file();
    return n;
  }
};

}  // namespace

// A mail program already running reads the attachments when the mail is sent, after xdg-email
// has ended: the files it is given stay, under the names the photos have, while the sender's own
// temporary copies go.
TEST_F(CMailSenderTest, TwoPhotosOfOneNameGoUnderTheirNameAndStayForTheMailProgram) {
  CMailSender sender;
  ASSERT_TRUE(sender.IsAvailable());
  ASSERT_TRUE(sender.AddAttachment(Put("a/photo.jpg", "first")));
  ASSERT_TRUE(sender.AddAttachment(Put("b/photo.jpg", "second")));
  size_t before = TempEntries();
  ASSERT_TRUE(sender.SendMail(u"Holiday", u"Two photos"));

  std::string log = txtest::FakeLog();
  std::vector<std::string> args = Lines(log, "arg:");
  std::vector<std::string> files = Lines(log, "file:");
  ASSERT_EQ(files.size(), 2u) << log;
  std::string first = files[0].substr(0, files[0].find('='));
  std::string second = files[1].substr(0, files[1].find('='));
  EXPECT_NE(first, second);
  EXPECT_EQ(fs::path(first).filename(), "photo.jpg");
  EXPECT_EQ(fs::path(second).filename(), "photo.jpg");
  EXPECT_EQ(files[0].substr(files[0].find('=') + 1), "first");
  EXPECT_EQ(files[1].substr(files[1].find('=') + 1), "second");
  EXPECT_EQ(txtest::ReadFile(first), "first") << "the mail program reads it later";
  EXPECT_EQ(txtest::ReadFile(second), "second");
  EXPECT_EQ(TempEntries(), before) << "no temporary copy may stay behind";
  EXPECT_EQ(args, (std::vector<std::string>{"--utf8", "--subject", "Holiday", "--body", "Two photos",
                                            "--attach", first, "--attach", second}));
}

// The copies of a week ago are gone at the next send; those of a send the mail program refused go
// at once.
TEST_F(CMailSenderTest, OldHandOversAndRefusedOnesAreRemoved) {
  CMailSender sender;
  ASSERT_TRUE(sender.AddAttachment(Put("clip.wmv", "video")));
  ASSERT_TRUE(sender.SendMail(u"s", u"t"));
  std::vector<std::string> files = Lines(txtest::FakeLog(), "file:");
  ASSERT_EQ(files.size(), 1u);
  const fs::path old = fs::path(files[0].substr(0, files[0].find('='))).parent_path().parent_path();
  fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::hours(24 * 8));

  setenv("FAKE_MAIL_EXIT", "4", 1);
  EXPECT_FALSE(sender.SendMail(u"s", u"t"));
  unsetenv("FAKE_MAIL_EXIT");
  EXPECT_FALSE(fs::exists(old)) << "a week-old hand-over stays";
  files = Lines(txtest::FakeLog(), "file:");
  ASSERT_EQ(files.size(), 2u);
  const fs::path refused = fs::path(files[1].substr(0, files[1].find('='))).parent_path().parent_path();
  EXPECT_FALSE(fs::exists(refused)) << "the refused send's copies stay";
  EXPECT_TRUE(fs::exists(refused.parent_path())) << refused;
}

TEST_F(CMailSenderTest, TextsReachTheMailProgramUnchanged) {
  CMailSender sender;
  fs::path marker = txtest::SandboxDir() / "pwned";
  std::string subject = "$(touch " + marker.string() + ") `id` \"quoted\" \\back\\ ; & | >x";
  ASSERT_TRUE(sender.SendMail(tx::FromUtf8(subject).c_str(), u"Grüße\nzweite Zeile"));
  std::vector<std::string> args = Lines(txtest::FakeLog(), "arg:");
  ASSERT_GE(args.size(), 3u);
  EXPECT_EQ(args[2], subject);
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_EQ(Lines(txtest::FakeLog(), "file:").size(), 0u);
}

TEST_F(CMailSenderTest, NoAttachmentsAndNoTexts) {
  CMailSender sender;
  ASSERT_TRUE(sender.SendMail(nullptr, nullptr));
  EXPECT_EQ(Lines(txtest::FakeLog(), "arg:"), std::vector<std::string>{"--utf8"});
}

TEST_F(CMailSenderTest, MissingAttachmentIsRefused) {
  CMailSender sender;
  EXPECT_FALSE(sender.AddAttachment(u"/nonexistent/photo.jpg"));
  ASSERT_TRUE(sender.AddAttachment(Put("x.png", "x")));
  sender.ClearAttachments();
  ASSERT_TRUE(sender.SendMail(u"s", u"t"));
  EXPECT_EQ(Lines(txtest::FakeLog(), "file:").size(), 0u);
}

TEST_F(CMailSenderTest, MailProgramFailureIsReportedAndCopiesStillGo) {
  setenv("FAKE_MAIL_EXIT", "4", 1);
  CMailSender sender;
  ASSERT_TRUE(sender.AddAttachment(Put("clip.wmv", "video")));
  size_t before = TempEntries();
  EXPECT_FALSE(sender.SendMail(u"s", u"t"));
  EXPECT_EQ(TempEntries(), before);
}

TEST_F(CMailSenderTest, AnAttachmentWithoutExtensionKeepsNone) {
  CMailSender sender;
  ASSERT_TRUE(sender.AddAttachment(Put("notes", "plain")));
  ASSERT_TRUE(sender.SendMail(u"s", nullptr));
  std::vector<std::string> files = Lines(txtest::FakeLog(), "file:");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(fs::path(files[0].substr(0, files[0].find('='))).extension(), "");
}

TEST(CMailSenderNoMailTest, WithoutAMailProgramMailIsNotAvailable) {
  std::filesystem::create_directories(txtest::SandboxDir() / "empty");
  setenv("PATH", (txtest::SandboxDir() / "empty").c_str(), 1);
  CMailSender sender;
  EXPECT_FALSE(sender.IsAvailable());
  EXPECT_FALSE(sender.SendMail(u"s", u"t"));
}
