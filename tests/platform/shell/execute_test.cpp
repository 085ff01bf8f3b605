// ShellExecute hands names to the openers as single arguments; deletion goes to the Trash.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/base/result.h"
#include "platform/kernel/kernel.h"
#include "platform/shell/shell.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

// Stand-ins for xdg-open and lp on the PATH: each writes its arguments, one a line, to a file.
class ShellExecuteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = txtest::MakeDir("bin");
    for (const char* tool : {"xdg-open", "lp", "prog"}) txtest::WriteArgumentRecorder(bin_ / tool, Log(tool));
    setenv("PATH", (bin_.string() + ":/usr/bin:/bin").c_str(), 1);
  }
  fs::path Log(const std::string& tool) { return txtest::SandboxDir() / (tool + ".args"); }
  // The arguments the tool got, once it has run.
  std::string ArgsOf(const std::string& tool) {
    for (int i = 0; i < 500 && !fs::exists(Log(tool)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return txtest::ReadFile(Log(tool));
  }
  fs::path bin_;
};

INT_PTR Code(HINSTANCE h) {
  return reinterpret_cast<INT_PTR>(h);
}

TEST_F(ShellExecuteTest, AddressesAndDocumentsReachTheOpenerAsOneArgument) {
  const char16_t* url = u"https://example.org/a?b=1&c=$(touch /tmp/x);d";
  EXPECT_GT(Code(ShellExecuteW(nullptr, u"open", url, nullptr, nullptr, 1)), 32);
  EXPECT_EQ(ArgsOf("xdg-open"), "https://example.org/a?b=1&c=$(touch /tmp/x);d\n");
  fs::remove(Log("xdg-open"));

  fs::path doc = txtest::SandboxDir() / "-read me; rm.htm";
  txtest::WriteFile(doc, "<html/>");
  EXPECT_GT(Code(ShellExecuteW(nullptr, nullptr, doc.u16string().c_str(), nullptr, nullptr, 5)), 32);
  EXPECT_EQ(ArgsOf("xdg-open"), doc.string() + "\n");
}

TEST_F(ShellExecuteTest, PrintGoesToTheSpoolerAndProgramsGetTheirParameters) {
  fs::path photo = txtest::SandboxDir() / "-photo 1.jpg";
  txtest::WriteFile(photo, "jpeg");
  EXPECT_GT(Code(ShellExecuteW(nullptr, u"print", photo.u16string().c_str(), nullptr, nullptr, 0)), 32);
  EXPECT_EQ(ArgsOf("lp"), "--\n" + photo.string() + "\n");

  fs::path prog = bin_ / "prog";
  EXPECT_GT(Code(ShellExecuteW(nullptr, u"open", prog.u16string().c_str(), u"\"/a b/c.dzp\" -x", nullptr, 5)),
            32);
  EXPECT_EQ(ArgsOf("prog"), "/a b/c.dzp\n-x\n");
  // Named as a Windows program, with ".exe", it is the native file without.
  fs::remove(Log("prog"));
  EXPECT_GT(Code(ShellExecuteW(nullptr, u"open", (prog.u16string() + u".EXE").c_str(), u"/p", nullptr, 5)), 32);
  EXPECT_EQ(ArgsOf("prog"), "/p\n");
}

TEST_F(ShellExecuteTest, MissingFilesAndUnknownVerbsFail) {
  EXPECT_EQ(Code(ShellExecuteW(nullptr, u"open", u"/no/such/file.htm", nullptr, nullptr, 5)), SE_ERR_FNF);
  EXPECT_EQ(Code(ShellExecuteW(nullptr, u"open", nullptr, nullptr, nullptr, 5)), SE_ERR_FNF);
  fs::path doc = txtest::SandboxDir() / "a.txt";
  txtest::WriteFile(doc, "x");
  EXPECT_EQ(Code(ShellExecuteW(nullptr, u"frobnicate", doc.u16string().c_str(), nullptr, nullptr, 5)),
            SE_ERR_NOASSOC);
  EXPECT_FALSE(fs::exists(Log("xdg-open")));
}

// An opener that finds no program for an address says so in its exit status, as xdg-open does
// without a web browser; with no opener at all the address cannot be opened either.
TEST_F(ShellExecuteTest, AnAddressNoProgramTakesFails) {
  txtest::WriteFile(bin_ / "xdg-open", "#!/bin/sh\necho 'no method available' >&2\nexit 3\n");
  EXPECT_EQ(Code(ShellExecuteW(nullptr, u"open", u"https://example.org/", nullptr, nullptr, 1)), SE_ERR_NOASSOC);
  fs::remove(bin_ / "xdg-open");
  setenv("PATH", bin_.c_str(), 1);
  EXPECT_EQ(Code(ShellExecuteW(nullptr, u"open", u"https://example.org/", nullptr, nullptr, 1)), SE_ERR_NOASSOC);
}

// Holds this process's output and errors in a file for as long as it lives.
class CapturedTerminal {
 public:
  explicit CapturedTerminal(const fs::path& file) {
    std::fflush(stdout);
    std::fflush(stderr);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    m_out = dup(1);
    m_err = dup(2);
    dup2(fd, 1);
    dup2(fd, 2);
    close(fd);
  }
  ~CapturedTerminal() {
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(m_out, 1);
    dup2(m_err, 2);
    close(m_out);
    close(m_err);
  }
  CapturedTerminal(const CapturedTerminal&) = delete;
  CapturedTerminal& operator=(const CapturedTerminal&) = delete;

 private:
  int m_out = -1;
  int m_err = -1;
};

// An opener with no program for the address complains, as xdg-open does without a browser: the
// complaint joins the trace when there is one, and never reaches the terminal.
TEST_F(ShellExecuteTest, WhatAnOpenerPrintsGoesToTheTraceAndNeverToTheTerminal) {
  txtest::WriteFile(bin_ / "xdg-open",
                    "#!/bin/sh\necho \"opener saw $1\"\necho 'xdg-open: no method available' >&2\nexit 3\n");
  const fs::path trace = txtest::SandboxDir() / "trace.txt";
  const fs::path terminal = txtest::SandboxDir() / "terminal.txt";
  const char* saved = std::getenv("TX_DEBUG_OUTPUT_FILE");
  const std::string before = saved ? saved : "";
  for (bool traced : {true, false}) {
    if (traced) {
      setenv("TX_DEBUG_OUTPUT_FILE", trace.c_str(), 1);
    } else {
      unsetenv("TX_DEBUG_OUTPUT_FILE");
    }
    INT_PTR code = 0;
    {
      CapturedTerminal captured(terminal);
      // The opener's end is awaited for an address, so all it printed is written by the answer.
      code = Code(ShellExecuteW(nullptr, u"open", u"https://example.org/", nullptr, nullptr, 1));
    }
    EXPECT_EQ(code, SE_ERR_NOASSOC);
    EXPECT_EQ(txtest::ReadFile(terminal), "") << (traced ? "with a trace" : "without a trace");
  }
  EXPECT_EQ(txtest::ReadFile(trace), "opener saw https://example.org/\nxdg-open: no method available\n");
  if (saved) {
    setenv("TX_DEBUG_OUTPUT_FILE", before.c_str(), 1);
  } else {
    unsetenv("TX_DEBUG_OUTPUT_FILE");
  }
}

fs::path Trash() {
  const char* data = std::getenv("XDG_DATA_HOME");
  return fs::path(data ? data : (std::string(std::getenv("HOME")) + "/.local/share")) / "Trash";
}

TEST(TrashTest, DeletionWithUndoMovesToTheTrashWithARecordAndDistinctNames) {
  fs::path dir = txtest::MakeDir("pics");
  std::u16string list;
  for (int i = 0; i < 2; ++i) {
    fs::path f = i == 0 ? dir / "snap 1.jpg" : txtest::MakeDir("more") / "snap 1.jpg";
    txtest::WriteFile(f, "jpeg" + std::to_string(i));
    list += f.u16string();
    list.push_back(0);
  }
  list.push_back(0);
  SHFILEOPSTRUCTW op{};
  op.wFunc = FO_DELETE;
  op.pFrom = list.c_str();
  op.fFlags = 0x2454;
  ASSERT_EQ(SHFileOperationW(&op), 0);
  EXPECT_FALSE(fs::exists(dir / "snap 1.jpg"));
  EXPECT_EQ(txtest::ReadFile(Trash() / "files" / "snap 1.jpg"), "jpeg0");
  EXPECT_EQ(txtest::ReadFile(Trash() / "files" / "snap 1.jpg.2"), "jpeg1");
  std::string info = txtest::ReadFile(Trash() / "info" / "snap 1.jpg.trashinfo");
  EXPECT_NE(info.find("[Trash Info]\nPath=" + (dir / "snap").string() + "%201.jpg\nDeletionDate="),
            std::string::npos)
      << info;
}

TEST(TrashTest, DeletionWithoutUndoRemovesAndMissingNamesAreReported) {
  fs::path dir = txtest::MakeDir("gone");
  txtest::WriteFile(dir / "f", "x");
  std::u16string list = dir.u16string() + u'\0' + (dir.u16string() + u"-none") + u'\0' + u'\0';
  SHFILEOPSTRUCTW op{};
  op.wFunc = FO_DELETE;
  op.pFrom = list.c_str();
  op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION;
  EXPECT_NE(SHFileOperationW(&op), 0);
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_FALSE(fs::exists(Trash() / "files" / "gone"));
  EXPECT_FALSE(tx::MoveToTrash(u"/no/such/thing"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
