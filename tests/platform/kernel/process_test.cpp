// Starting processes with a raw command line, their exit codes, the process list, temporary files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/base/result.h"
#include "platform/base/wstr.h"
#include "platform/kernel/process.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/temp_file.h"
#include "platform/kernel/threads.h"
#include "tests/platform/kernel/child.h"
#include "tests/support/sandbox.h"

namespace {

std::u16string Self() {
  return tx::FromUtf8(txtest::SelfPath().string());
}

TEST(KernelChild, DISABLED_CheckCommandLine) {
  const char* want = std::getenv("TX_EXPECTED_LINE");
  ASSERT_NE(want, nullptr);
  std::_Exit(tx::ToUtf8(GetCommandLineW()) == want ? 5 : 6);
}

TEST(Processes, ChildSeesTheRawCommandLineAndReturnsItsExitCode) {
  std::u16string filter =
      u" --gtest_filter=KernelChild.DISABLED_CheckCommandLine --gtest_also_run_disabled_tests";
  struct Case {
    std::u16string program;  // as the caller names it
    std::u16string tail;
  } cases[] = {
      {u"\"" + Self() + u"\"", u" --tx_child /p /tmp/KVW1A2B.TMP   /i KVWebCamera_0"},
      {u"\"" + Self() + u".exe\"", u" --tx_child /E \"/home/u/My Effects/x.dzp\""},
  };
  for (const Case& c : cases) {
    std::u16string line = c.program + filter + c.tail;
    setenv("TX_EXPECTED_LINE", tx::ToUtf8(line).c_str(), 1);
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi))
        << "error " << GetLastError();
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 5u) << tx::ToUtf8(line) << " (6: the child saw another line)";
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  unsetenv("TX_EXPECTED_LINE");
}

// A child started by another starter than ours, with arguments of every kind and named by a path
// of its own: its line is its arguments as given, each quoted as the splitter reads it back, and a
// starter's line left in the environment for other arguments is not taken. (The line carries the
// name the starter used, as on Windows, not the executable's resolved path.)
TEST(Processes, OwnCommandLineWithoutAStarterIsBuiltFromTheArguments) {
  const std::string named = (txtest::SandboxDir() / "Murrow Helper").string();
  std::filesystem::create_symlink(txtest::SelfPath(), named);
  struct Case {
    std::vector<std::string> tail;  // after the filter and --tx_child
    const char* starterLine;        // TX_COMMAND_LINE left by an earlier starter, or null
    const char* want;               // after the program and the filter
  } cases[] = {
      {{"/p", "/tmp/KVW1A2B.TMP"}, nullptr, " /p /tmp/KVW1A2B.TMP"},
      {{"two words", "", "a\"quote", "back\\"}, nullptr, " \"two words\" \"\" \"a\\\"quote\" back\\"},
      {{"/i", "KVWebCamera_0"}, "\"C:\\Other.exe\" /i KVWebCamera_1", " /i KVWebCamera_0"},
  };
  const std::string filter = "--gtest_filter=KernelChild.DISABLED_CheckCommandLine";
  for (const Case& c : cases) {
    std::vector<std::string> args{named, filter, "--gtest_also_run_disabled_tests", "--tx_child"};
    args.insert(args.end(), c.tail.begin(), c.tail.end());
    std::string expected =
        "\"" + named + "\" " + filter + " --gtest_also_run_disabled_tests --tx_child" + c.want;
    std::vector<std::string> readBack;
    for (const std::u16string& a : tx::SplitCommandLine(tx::FromUtf8(expected)))
      readBack.push_back(tx::ToUtf8(a));
    EXPECT_EQ(readBack, args) << "the splitter gives the arguments back";
    kerneltest::Env env{{"TX_EXPECTED_LINE", expected}};
    if (c.starterLine) env.push_back({"TX_COMMAND_LINE", c.starterLine});
    pid_t child = kerneltest::StartProgram(args, env);
    ASSERT_GT(child, 0);
    EXPECT_EQ(kerneltest::WaitChild(child), 5) << expected << " (6: the child saw another line)";
  }
}

TEST(Processes, MissingProgramFails) {
  PROCESS_INFORMATION pi{};
  std::u16string line = u"/nonexistent/Murrow.exe /p x";
  EXPECT_FALSE(
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(tx::StartProcess(u"NoSuchProgramAnywhere.exe", u""), 0u);
}

// A helper program's output and errors (an office suite's, a mail program's) join the trace when
// there is one and go nowhere else: with this process's own output and errors held in a file, that
// file stays empty.
TEST(Processes, WhatAChildPrintsGoesToTheTraceAndNeverToTheTerminal) {
  const std::filesystem::path script = txtest::SandboxDir() / "talker";
  txtest::WriteFile(script, "#!/bin/sh\necho \"out $1\"\necho \"err $1\" >&2\n");
  chmod(script.c_str(), 0755);
  const std::filesystem::path trace = txtest::SandboxDir() / "trace.txt";
  const std::filesystem::path terminal = txtest::SandboxDir() / "terminal.txt";
  const char* saved = std::getenv("TX_DEBUG_OUTPUT_FILE");
  const std::string before = saved ? saved : "";
  for (const char* run : {"traced", "untraced"}) {
    if (std::string(run) == "traced") {
      setenv("TX_DEBUG_OUTPUT_FILE", trace.c_str(), 1);
    } else {
      unsetenv("TX_DEBUG_OUTPUT_FILE");
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const int held = open(terminal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int out = dup(1), err = dup(2);
    dup2(held, 1);
    dup2(held, 2);
    close(held);
    std::u16string line = u"\"" + tx::FromUtf8(script.string()) + u"\" " + tx::FromUtf8(run);
    PROCESS_INFORMATION pi{};
    const BOOL started =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi);
    const DWORD waited = started ? WaitForSingleObject(pi.hProcess, 30000) : WAIT_FAILED;
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    ASSERT_TRUE(started) << "error " << GetLastError();
    EXPECT_EQ(waited, WAIT_OBJECT_0);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    EXPECT_EQ(txtest::ReadFile(terminal), "") << run;
  }
  EXPECT_EQ(txtest::ReadFile(trace), "out traced\nerr traced\n");
  if (saved) {
    setenv("TX_DEBUG_OUTPUT_FILE", before.c_str(), 1);
  } else {
    unsetenv("TX_DEBUG_OUTPUT_FILE");
  }
}

TEST(KernelChild, DISABLED_Linger) {
  kerneltest::HoldUntilKilled();
}

TEST(Processes, SnapshotFindsRunningCopiesByExecutableName) {
  std::u16string name = tx::FromUtf8(txtest::SelfPath().filename().string());
  pid_t copy = kerneltest::StartChild("Linger");
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  ASSERT_NE(snap, INVALID_HANDLE_VALUE);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  int copies = 0;
  bool sawSelf = false;
  for (BOOL ok = Process32FirstW(snap, &entry); ok; ok = Process32NextW(snap, &entry)) {
    if (tx::EqualsNoCase(entry.szExeFile, name)) {
      ++copies;
      sawSelf |= entry.th32ProcessID == GetCurrentProcessId();
    }
  }
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  CloseHandle(snap);
  EXPECT_TRUE(sawSelf);
  EXPECT_GE(copies, 2) << "this process and its copy";
  std::vector<DWORD> found = tx::FindProcessesByName(tx::ToUpper(name));
  EXPECT_NE(std::find(found.begin(), found.end(), static_cast<DWORD>(copy)), found.end());
  kerneltest::KillChild(copy);
  kerneltest::WaitChild(copy);
}

TEST(Processes, AnOpenedProcessIsSignalledWhenItEnds) {
  pid_t child = kerneltest::StartChild("Linger");
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(child));
  ASSERT_NE(process, nullptr);
  // A handle closed while the process runs takes its watch with it.
  HANDLE closedEarly = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(child));
  ASSERT_NE(closedEarly, nullptr);
  EXPECT_TRUE(CloseHandle(closedEarly));
  EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_TIMEOUT);
  kerneltest::KillChild(child);
  // The end wakes the wait; its deadline only bounds a fault.
  EXPECT_EQ(WaitForSingleObject(process, 60000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_OBJECT_0);
  kerneltest::WaitChild(child);
  EXPECT_TRUE(CloseHandle(process));

  EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(child)), nullptr) << "reaped";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(OpenProcess(0x1FFFFF, FALSE, GetCurrentProcessId()), nullptr);
}

TEST(Processes, SplitsCommandLinesAsTheWindowsRuntime) {
  struct Case {
    std::u16string line;
    std::vector<std::u16string> args;
  } cases[] = {
      {u"prog a b", {u"prog", u"a", u"b"}},
      {u"\"C:/Program Files/x.exe\" /p  path", {u"C:/Program Files/x.exe", u"/p", u"path"}},
      {u"p \"a b\" c\\\\\"d e\"", {u"p", u"a b", u"c\\d e"}},
      {u"p a\\\"b \\\\x", {u"p", u"a\"b", u"\\\\x"}},
      {u"p \"say \"\"hi\"\"\"", {u"p", u"say \"hi\""}},
      {u"  p\t", {u"p"}},
  };
  for (const auto& c : cases) EXPECT_EQ(tx::SplitCommandLine(c.line), c.args) << tx::ToUtf8(c.line);
}

TEST(TempFiles, NamesFollowThePrefixAndNumberRules) {
  std::u16string dir = tx::FromUtf8(txtest::MakeDir("temp").string());
  WCHAR name[MAX_PATH];
  // Unique 0: a number is chosen and the file created.
  UINT n = GetTempFileNameW(dir.c_str(), u"KVWCS", 0, name);
  ASSERT_NE(n, 0u);
  std::string made = tx::ToUtf8(name);
  std::string file = std::filesystem::path(made).filename().string();
  EXPECT_EQ(file.size(), 3u + 4u + 4u) << file;
  EXPECT_EQ(file.substr(0, 3), "KVW");
  char digits[8];
  snprintf(digits, sizeof digits, "%04X", n);
  EXPECT_EQ(file.substr(3, 4), digits);
  EXPECT_EQ(file.substr(7), ".TMP");
  EXPECT_TRUE(std::filesystem::exists(made));
  EXPECT_EQ(std::filesystem::file_size(made), 0u);
  WCHAR second[MAX_PATH];
  ASSERT_NE(GetTempFileNameW((dir + u"/").c_str(), u"KVWCS", 0, second), 0u);
  EXPECT_NE(tx::ToUtf8(second), made) << "the existing file forces another number";

  // Other numbers: the low 16 bits, nothing created.
  struct Case {
    UINT unique;
    const char* file;
  } cases[] = {{1, "WC0001.TMP"}, {0xABCD, "WCABCD.TMP"}, {0x12345, "WC2345.TMP"}};
  for (const auto& c : cases) {
    EXPECT_EQ(GetTempFileNameW(dir.c_str(), u"WC", c.unique, name), c.unique);
    EXPECT_EQ(std::filesystem::path(tx::ToUtf8(name)).filename().string(), c.file);
    EXPECT_FALSE(std::filesystem::exists(tx::ToUtf8(name)));
  }
  EXPECT_EQ(GetTempFileNameW(u"/nonexistent/folder", u"WC", 0, name), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

}  // namespace
